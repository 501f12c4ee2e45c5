// GetValCompo with random capacities and languages: the host text writer.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_host.h"
#include "plugin/exports.h"

using namespace hxfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint16_t language = in.ConsumeIntegral<std::uint16_t>();
  const std::int32_t capacity = in.ConsumeBool() ? in.PickValueInArray({0, -1, -2, INT32_MIN})
                                                 : in.ConsumeIntegralInRange<std::int32_t>(1, 64);

  // The full descriptor in this language, for comparison.
  ExactBuffer full(64 * sizeof(char16_t));
  GetValCompo(full.data(), 64, 0, language);
  // c_str() ends the text at its first NUL, so what lies behind the terminator in the 64 units
  // does not count as descriptor.
  const std::u16string expected = readUnits(full.data(), 64).c_str();

  // A capacity below 1 still gets a real buffer of 4 units, so that a write made despite the error
  // changes bytes that can be compared.
  const std::size_t units = capacity < 1 ? 4 : static_cast<std::size_t>(capacity);
  ExactBuffer buffer(units * sizeof(char16_t));
  std::memset(buffer.data(), 0x55, buffer.size());
  const std::u16string before = readUnits(buffer.data(), units);
  const Outcome outcome = outcomeOf([&] { GetValCompo(buffer.data(), capacity, 0, language); });
  require(outcome == capacityOutcome(capacity), "unexpected outcome for the capacity");
  const std::u16string after = readUnits(buffer.data(), units);
  if (outcome != Outcome::Returned) {
    require(after == before, "buffer written despite a raised error");
    return 0;
  }
  // One unit is kept for the NUL: capacity 1 gives length 0, and the NUL alone is expected.
  const std::size_t length = std::min(expected.size(), units - 1);
  require(after.compare(0, length, expected, 0, length) == 0,
          "text is not the descriptor's prefix");
  require(after[length] == 0, "no NUL after the text");
  // When the text fills the buffer, length + 1 equals units; substr at exactly the end gives an
  // empty string, so this case needs no branch.
  require(after.substr(length + 1) == before.substr(length + 1), "units written after the NUL");
  return 0;
}
