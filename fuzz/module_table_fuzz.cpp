// PElectro with random module tables, allocated to their exact size.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz_host.h"
#include "plugin/exports.h"

using namespace hxfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::int64_t rows = in.ConsumeIntegralInRange<std::int64_t>(0, 6);
  // The stored count may be negative or too small but never above the rows allocated, so reading
  // as many rows as it claims stays inside the block.
  const std::int64_t claimed =
      in.ConsumeBool() ? rows : in.ConsumeIntegralInRange<std::int64_t>(-3, rows);
  const std::size_t tableBytes = hxtest::TModuleRow::size * static_cast<std::size_t>(rows);
  ExactBuffer table(hxtest::kArrayCountSize + tableBytes);
  std::memcpy(table.data(), &claimed, hxtest::kArrayCountSize);
  std::byte* first = table.data() + hxtest::kArrayCountSize;
  const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(tableBytes);
  // The input may run out and yield fewer bytes than the table holds, so only those received are
  // copied.
  if (!bytes.empty()) std::memcpy(first, bytes.data(), bytes.size());
  // A null array variable is tried only when the table has no rows.
  const bool null = in.ConsumeBool() && rows == 0;
  std::byte* variable = null ? nullptr : first;

  // The row contents are arbitrary, yet the call must return normally.
  const Outcome outcome = outcomeOf([&] { PElectro(0, 0, 9, &variable); });
  require(outcome == Outcome::Returned, "PElectro raised");
  return 0;
}
