// PrintCompo with random catalogue names (";" inside, up to 255 units and
// beyond), line numbers, languages and capacities. The host's text buffer,
// number variables and end flag are each allocated to their exact size.
#include <climits>

#include "fuzz_host.h"

using namespace hxfuzz;

namespace {

// A name may contain the separator, so one record can give several lines: "A;B" is listed as
// "IA;B;", which is two tokens.
constexpr char16_t kNameAlphabet[] = u"AB;;;IPz ";

hxtest::CatalogueDouble& catalogue() {
  static hxtest::CatalogueDouble& instance = hxtest::CatalogueDouble::get("catalg");
  return instance;
}

// Copy of everything PrintCompo can write, taken out of the exact-size buffers so that the checks
// can run after those are gone.
struct Printed {
  Outcome outcome;
  HostBool answer;
  std::u16string units;  // the whole buffer
  double numberA;
  double numberB;
  HostBool done;
};

// Start values that no successful call stores (numbers 0 or -1, flag 0 or 1), so a variable left
// alone can be told from one written.
constexpr double kUnsetA = 7.25;
constexpr double kUnsetB = 8.5;
constexpr HostBool kUnsetDone = 0xEE;

Printed print(std::int32_t capacity, std::int32_t line, std::uint16_t language) {
  // A capacity below 1 still gets four units of memory, so that a write made despite it shows up
  // in the comparison with the fill.
  const std::size_t units = capacity < 1 ? 4 : static_cast<std::size_t>(capacity);
  ExactBuffer dest(units * sizeof(char16_t));
  std::memset(dest.data(), 0x44, dest.size());
  ExactBuffer numberA(sizeof(double)), numberB(sizeof(double)), done(sizeof(HostBool));
  store(numberA, kUnsetA);
  store(numberB, kUnsetB);
  store(done, kUnsetDone);
  Printed printed{};
  printed.answer = 0xEE;
  // When the call raises, the assignment never happens and answer keeps 0xEE.
  printed.outcome = outcomeOf([&] {
    printed.answer = PrintCompo(
        0, dest.data(), capacity, line, language, 0, reinterpret_cast<double*>(numberA.data()),
        reinterpret_cast<double*>(numberB.data()), reinterpret_cast<HostBool*>(done.data()));
  });
  printed.units = readUnits(dest.data(), units);
  printed.numberA = load<double>(numberA);
  printed.numberB = load<double>(numberB);
  printed.done = load<HostBool>(done);
  return printed;
}

// The identity line: the line after the heading of an empty catalogue.
const std::u16string& identityLine() {
  // Runs once per process. It resets the shared catalogue and rebinds the modules, so the first
  // call has to come before an input adds its records.
  static const std::u16string line = [] {
    catalogue().reset();
    bindModules(0, {{u"catalg.dll", catalogue().handle()}});
    const Printed printed = print(1024, 1, 9);
    // Going through c_str() stops at the NUL and drops the 0x4444 fill behind it.
    const std::u16string text = printed.units.c_str();
    require(text.rfind(u"HepXtal Ozy V16.0 ", 0) == 0, "identity line does not start as it should");
    return text;
  }();
  return line;
}

// The lines the host may ask for: one per ";"-terminated token of the
// listing, then the identity line.
std::int32_t lineCount(const std::u16string& listing) {
  // "PQuartz;IA;B;" has three separators, so four lines, 0 to 3, the last being the identity line.
  return static_cast<std::int32_t>(std::count(listing.begin(), listing.end(), u';')) + 1;
}

// Line `line` (below lineCount): its token without the first unit, the
// heading wrapped, or the identity line.
std::u16string expectedLine(const std::u16string& listing, std::int32_t line) {
  std::size_t start = 0;
  for (std::int32_t skipped = 0; skipped < line; ++skipped) {
    start = listing.find(u';', start);
    if (start == std::u16string::npos) return identityLine();
    ++start;
  }
  const std::size_t end = listing.find(u';', start);
  if (end == std::u16string::npos) return identityLine();
  // An empty token needs its own case: end - start - 1 would wrap around and take in the rest of
  // the listing.
  const std::u16string text = end == start ? u"" : listing.substr(start + 1, end - start - 1);
  return line == 0 ? u"Components HepXtal: " + text + u":" : text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Forces the one-time reset now; left to expectedLine, it would happen after the records were
  // added.
  identityLine();
  const std::uint16_t language = in.ConsumeIntegral<std::uint16_t>();
  const std::u16string heading = headingIn(language);

  const InputCatalogue input("catalg");
  std::u16string listing = heading;
  const std::size_t records = in.ConsumeIntegralInRange<std::size_t>(0, 10);
  for (std::size_t i = 0; i < records; ++i) {
    const std::u16string name = consumeUnits(in, in.ConsumeBool() ? 300 : 10, kNameAlphabet);
    catalogue().addRecord(name, {});
    // Repeats the cut that EntryName::read makes at 255 units, so a ";" beyond it adds no line.
    listing += u"I" + name.substr(0, 255) + u";";
  }
  const std::int32_t count = lineCount(listing);
  // Both ways of choosing can give count, the first line past the end; count - 1 is the identity
  // line.
  const std::int32_t line =
      in.ConsumeBool() ? in.PickValueInArray<std::int32_t>({-1, INT_MIN, INT_MAX, count, count + 1})
                       : in.ConsumeIntegralInRange<std::int32_t>(0, count);
  const std::int32_t capacity = in.ConsumeBool()
                                    ? in.PickValueInArray<std::int32_t>({0, -1, INT_MIN})
                                    : in.ConsumeIntegralInRange<std::int32_t>(1, 300);
  bindModules(0, {{u"catalg.dll", catalogue().handle()}});
  // Empties the log so that the LoadDB check below sees this call alone.
  catalogue().clearLog();

  const Printed printed = print(capacity, line, language);
  const std::u16string untouched(printed.units.size(), static_cast<char16_t>(0x4444));
  // The end flag is left out because a line past the end sets it while leaving the rest alone.
  const bool unchanged =
      printed.units == untouched && printed.numberA == kUnsetA && printed.numberB == kUnsetB;
  // These two checks stand before the branches because the catalogue is listed and closed even
  // when the line or the capacity is then refused.
  require(!catalogue().isOpen(), "catalogue left open");
  require(catalogue().logText().rfind("LoadDB(DBXtal.xml)\n", 0) == 0,
          "the catalogue was not listed");

  // The order of the branches is the expected precedence: a negative line raises a range error
  // even with capacity 0, and a line past the end returns normally even with capacity -1.
  if (line < 0) {
    require(printed.outcome == Outcome::RangeError, "a negative line did not raise a range error");
    require(unchanged && printed.done == kUnsetDone, "written for a negative line");
    return 0;
  }
  if (line >= count) {
    require(printed.outcome == Outcome::Returned && printed.answer == 0, "past the end: raised");
    require(unchanged && printed.done == 1, "past the end: not just the end flag");
    return 0;
  }
  if (capacity < 1) {
    require(printed.outcome == capacityOutcome(capacity), "unexpected outcome for the capacity");
    require(unchanged && printed.done == kUnsetDone, "written despite a capacity below 1");
    return 0;
  }
  require(printed.outcome == Outcome::Returned && printed.answer == 0, "a line raised");
  const std::u16string text = expectedLine(listing, line);
  // One unit is kept for the NUL: capacity 5 leaves "Comp" of the heading line, with the NUL at
  // index 4.
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
  require(printed.units.compare(0, length, text, 0, length) == 0, "line is not the expected one");
  require(printed.units[length] == 0, "no NUL after the line");
  // length is at most capacity - 1, so substr starts no later than the buffer's end and cannot
  // throw.
  require(printed.units.substr(length + 1) == untouched.substr(length + 1),
          "units written after the NUL");
  require(printed.numberA == (line == 0 ? -1.0 : 0.0) && printed.numberB == -1.0,
          "numbers of the line");
  require(printed.done == 0, "end flag set for an existing line");
  return 0;
}
