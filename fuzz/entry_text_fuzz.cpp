// InfoCompo with random catalogues (names of up to 300 units, ";" inside),
// component arrays and their entries, indexes with noise above their 16 bits,
// capacities, languages, catalogue libraries lacking an entry point and
// entry points that raise a fault of the host's own. The host's text buffer
// and component array are each of their exact size. The outcome (the fault
// itself included), the report, the catalogue calls and the text must be the
// ones the host is promised; the component records are only read.
#include <climits>

#include "fuzz_host.h"

using namespace hxfuzz;

namespace {

namespace TCompoRec = hxtest::TCompoRec;

constexpr const char* kVariants[] = {"catalg", "catalg_without_LoadDB",
                                     "catalg_without_ReadPCharDB", "catalg_without_CloseDB"};

constexpr char16_t kNameAlphabet[] = u"AB;;Iz 0";
constexpr std::uint8_t kFill = 0x5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string variant = kVariants[in.ConsumeIntegralInRange<int>(0, 3)];
  const InputCatalogue input(variant);
  hxtest::CatalogueDouble& catalogue = input.get();
  std::vector<std::u16string> names(in.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (std::u16string& name : names) {
    name = consumeUnits(in, in.ConsumeBool() ? 300 : 8, kNameAlphabet);
    catalogue.addRecord(name, {});
  }

  // The components: 0 to 3 records (or a null array), each with its entry.
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  const bool nullArray = in.ConsumeIntegralInRange<int>(0, 15) == 15;
  ExactArray components(TCompoRec::size, count, kFill, nullArray);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t entry = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint16_t>(0, 7)
                                                 : in.ConsumeIntegral<std::uint16_t>();
    hxtest::put(components.record(i), TCompoRec::catalogIndex, entry);
  }
  const std::vector<std::byte> componentsBefore = components.bytes();
  const std::uint16_t index = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
  const std::uintptr_t indexNoise = in.ConsumeIntegral<std::uintptr_t>() << 16;
  const std::uint16_t language = in.ConsumeIntegral<std::uint16_t>();
  const std::uintptr_t languageNoise = in.ConsumeIntegral<std::uintptr_t>() << 16;
  const std::int32_t capacity = in.ConsumeBool()
                                    ? in.PickValueInArray<std::int32_t>({0, -1, -2, INT_MIN})
                                    : in.ConsumeIntegralInRange<std::int32_t>(1, 300);
  // Perhaps one entry point of the complete library raises a fault of the
  // host's own.
  const CatalogueFault fault(in, catalogue, variant, {"LoadDB", "ReadPCharDB", "CloseDB"});

  // What the host is promised, step by step.
  Outcome outcome = Outcome::Returned;
  int report = 0;
  std::string log;
  bool open = false;
  bool written = false;
  std::u16string text;
  [&] {
    if (variant == "catalg_without_LoadDB") {
      report = 53;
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
    if (variant == "catalg_without_ReadPCharDB") {
      report = 54;
      log += closing;
      return;
    }
    if (nullArray || index >= count) {
      outcome = Outcome::RangeError;
      log += closing;
      return;
    }
    const std::size_t recordNo =
        hxtest::get<std::uint16_t>(components.record(index), TCompoRec::catalogIndex) + 1u;
    const std::string read = "ReadPCharDB(" + std::to_string(recordNo) + ",1)";
    if (fault.raises("ReadPCharDB")) {
      outcome = Outcome::HostFault;
      log += read + " raised\n" + closing;
      return;
    }
    log += read + "\n" + closing;
    if (fault.raises("CloseDB")) {
      outcome = Outcome::HostFault;
      return;
    }
    if (variant == "catalg_without_CloseDB") {
      report = 55;
      return;
    }
    outcome = capacityOutcome(capacity);
    if (outcome != Outcome::Returned) return;
    written = true;
    text = (recordNo <= names.size() ? names[recordNo - 1].substr(0, 255) : u"") + u";";
  }();

  bindModules(reportWindow().handle(), {{u"catalg.dll", catalogue.handle()}});
  reportWindow().clear();
  catalogue.clearLog();
  const std::size_t units = capacity < 1 ? 4 : static_cast<std::size_t>(capacity);
  ExactBuffer dest(units * sizeof(char16_t));
  std::memset(dest.data(), 0x66, dest.size());
  const std::u16string before = readUnits(dest.data(), units);
  const Outcome got = outcomeOf([&] {
    InfoCompo(0, index | indexNoise, 0, components.variable(), 0, 0, dest.data(), capacity,
              language | languageNoise);
  });

  require(got == outcome, "unexpected outcome");
  if (got == Outcome::HostFault)
    require(sameFault(lastHostFault(), fault.fault()), "another fault raised");
  requireReport(reportWindow(), report);
  require(fault.logMatches(catalogue.logText(), log), "unexpected catalogue calls");
  require(catalogue.isOpen() == open, "catalogue left open, or closed");
  require(components.holds(componentsBefore), "component records written");
  const std::u16string after = readUnits(dest.data(), units);
  if (!written) {
    require(after == before, "text buffer written");
    return 0;
  }
  const std::size_t length = std::min(text.size(), units - 1);
  require(after.compare(0, length, text, 0, length) == 0, "not the entry text, cut to capacity");
  require(after[length] == 0, "no NUL after the text");
  require(after.substr(length + 1) == before.substr(length + 1), "units written after the NUL");
  return 0;
}
