// NumChgCompo with random component and owner arrays (idents that match or
// not), entries, change flags and indexes with noise above their low bits,
// owner and entry indexes at and beyond their ends, catalogue field counts,
// catalogue libraries lacking an entry point and entry points that raise a
// fault of the host's own. Both host arrays are of their exact size. The
// outcome (the fault itself included), the answer, the report, the catalogue
// calls and the bytes of the instance's record must be the ones the host is
// promised; the owner rows and the other records are only read.
#include <climits>
#include <optional>

#include "fuzz_host.h"

using namespace hxfuzz;

namespace {

namespace TCompoRec = hxtest::TCompoRec;
namespace TOwnerRow = hxtest::TOwnerRow;

constexpr const char* kVariants[] = {"catalg", "catalg_without_LoadDB", "catalg_without_ReadNumDB",
                                     "catalg_without_CloseDB"};
constexpr std::uint8_t kFill = 0xC3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string variant = kVariants[in.ConsumeIntegralInRange<int>(0, 3)];
  const InputCatalogue input(variant);
  hxtest::CatalogueDouble& catalogue = input.get();
  std::int32_t fieldCount = 0;
  for (std::size_t records = in.ConsumeIntegralInRange<std::size_t>(0, 4); records > 0; --records) {
    std::vector<double> fields(in.ConsumeIntegralInRange<std::size_t>(0, 5));
    for (double& field : fields) field = in.ConsumeFloatingPoint<double>();
    catalogue.addRecord(u"entry", fields);
    fieldCount = std::max(fieldCount, static_cast<std::int32_t>(fields.size()));
  }
  if (in.ConsumeBool()) {
    fieldCount = in.PickValueInArray<std::int32_t>({-1, INT_MIN, 0, 1, 4, 7, 1000});
    catalogue.setCounts(in.ConsumeIntegral<std::int32_t>(), fieldCount);
  }

  // The host's arrays: 0 to 3 component records and owner rows (or null
  // arrays), with idents from a small set so that they often match.
  const auto consumeIdent = [&] {
    return in.PickValueInArray<std::uint32_t>({0, 1, 7, 0xFFFFFFFF});
  };
  const std::size_t componentCount = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const bool nullComponents = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  ExactArray components(TCompoRec::size, componentCount, kFill, nullComponents);
  for (std::size_t i = 0; i < componentCount; ++i) {
    hxtest::put(components.record(i), TCompoRec::ident, consumeIdent());
    const std::uint16_t entry = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint16_t>(0, 7)
                                                 : in.ConsumeIntegral<std::uint16_t>();
    hxtest::put(components.record(i), TCompoRec::catalogIndex, entry);
  }
  const std::size_t ownerCount = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const bool nullOwners = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  ExactArray owners(TOwnerRow::size, ownerCount, kFill, nullOwners);
  for (std::size_t i = 0; i < ownerCount; ++i) {
    hxtest::put(owners.record(i), TOwnerRow::ident, consumeIdent());
  }
  const std::vector<std::byte> ownersBefore = owners.bytes();

  const std::uint16_t index = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
  const std::uintptr_t indexNoise = in.ConsumeIntegral<std::uintptr_t>() << 16;
  const std::uint8_t changedByte = in.PickValueInArray<std::uint8_t>({0, 1, 2, 0x80, 0xFF});
  const std::uintptr_t changedNoise = in.ConsumeIntegral<std::uintptr_t>() << 8;
  const std::int32_t ownerIndex =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-1, 4)
                       : in.PickValueInArray<std::int32_t>({-2, INT_MIN, INT_MAX, 65536});
  const std::int32_t newIndex =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(0, 7)
                       : in.PickValueInArray<std::int32_t>({-1, -2, 65535, 65536, INT_MAX, INT_MIN,
                                                            in.ConsumeIntegral<std::int32_t>()});
  // Perhaps one entry point of the complete library raises a fault of the
  // host's own.
  const CatalogueFault fault(in, catalogue, variant, {"LoadDB", "ReadNumDB", "CloseDB"});

  // What the host is promised, step by step; `record` is the instance's
  // record as it must end up.
  const bool validIndex = !nullComponents && index < componentCount;
  std::vector<std::byte> record(TCompoRec::size);
  if (validIndex) std::memcpy(record.data(), components.record(index), record.size());
  Outcome outcome = Outcome::Returned;
  HostBool answer = 0;
  int report = 0;
  std::string log;
  bool open = false;
  [&] {
    const auto applies = [&]() -> std::optional<bool> {
      if (changedByte == 0 || ownerIndex == -1) return false;
      if (!validIndex) return std::nullopt;
      const auto entry = hxtest::get<std::uint16_t>(record.data(), TCompoRec::catalogIndex);
      if (std::int32_t{entry} == newIndex) return false;
      if (nullOwners || ownerIndex < 0 || static_cast<std::size_t>(ownerIndex) >= ownerCount) {
        return std::nullopt;
      }
      return hxtest::get<std::uint32_t>(owners.record(static_cast<std::size_t>(ownerIndex)),
                                        TOwnerRow::ident) ==
             hxtest::get<std::uint32_t>(record.data(), TCompoRec::ident);
    }();
    if (!applies) {
      outcome = Outcome::RangeError;
      return;
    }
    if (*applies) {
      if (variant == "catalg_without_LoadDB") {
        report = 56;
        answer = 1;
        return;
      }
      if (!fault.opens(log)) {
        outcome = Outcome::HostFault;
        return;
      }
      // Once opened, the catalogue is closed on every way out, where CloseDB
      // can be found.
      const std::string closing = fault.closing();
      open = fault.leftOpen();
      if (fieldCount < 0) {
        outcome = Outcome::RangeError;
        log += closing;
        return;
      }
      if (variant == "catalg_without_ReadNumDB") {
        report = 57;
        answer = 1;
        log += closing;
        return;
      }
      if (newIndex == INT_MAX) {
        outcome = Outcome::OverflowError;
        log += closing;
        return;
      }
      if (fault.raises("ReadNumDB")) {
        outcome = Outcome::HostFault;
        log += "ReadNumDB(" + std::to_string(newIndex + 1) + ") raised\n" + closing;
        return;
      }
      log += "ReadNumDB(" + std::to_string(newIndex + 1) + "," +
             (fieldCount == 0 ? "null" : "values") + "," + std::to_string(fieldCount - 1) + ")\n" +
             closing;
      if (newIndex < 0 || newIndex > 65535) {
        outcome = Outcome::RangeError;
        return;
      }
      hxtest::put(record.data(), TCompoRec::catalogIndex, static_cast<std::uint16_t>(newIndex));
      if (fault.raises("CloseDB")) {
        outcome = Outcome::HostFault;
        return;
      }
      if (variant == "catalg_without_CloseDB") {
        report = 58;
        answer = 1;
        return;
      }
    }
    if (!validIndex) {
      outcome = Outcome::RangeError;
      return;
    }
    putKindName(record.data());
  }();

  bindModules(reportWindow().handle(), {{u"catalg.dll", catalogue.handle()}});
  reportWindow().clear();
  catalogue.clearLog();
  std::vector<std::byte> componentsExpected = components.bytes();
  if (validIndex) {
    std::memcpy(componentsExpected.data() + hxtest::kArrayCountSize + TCompoRec::size * index,
                record.data(), record.size());
  }
  HostBool got = 0xEE;
  const Outcome gotOutcome = outcomeOf([&] {
    got = NumChgCompo(0, index | indexNoise, 0, components.variable(), owners.variable(), 0,
                      changedByte | changedNoise, ownerIndex, newIndex);
  });

  require(gotOutcome == outcome, "unexpected outcome");
  if (outcome == Outcome::Returned) require(got == answer, "unexpected answer");
  if (outcome == Outcome::HostFault) {
    require(sameFault(lastHostFault(), fault.fault()), "another fault raised");
  }
  requireReport(reportWindow(), report);
  require(fault.logMatches(catalogue.logText(), log), "unexpected catalogue calls");
  require(catalogue.isOpen() == open, "catalogue left open, or closed");
  require(owners.holds(ownersBefore), "owner rows written");
  // A run-time error comes before anything is stored.
  require(components.holds(componentsExpected), "component records not as promised");
  return 0;
}
