// GetCompo with random catalogues, counts, languages and capacities: the host
// text writer filled from the catalogue library, and the reports of a library
// that lacks an entry point.
#include <climits>

#include "fuzz_host.h"

using namespace hxfuzz;

namespace {

constexpr const char* kVariants[] = {"catalg", "catalg_without_LoadDB",
                                     "catalg_without_ReadPCharDB", "catalg_without_CloseDB"};

// Units that matter to the listing and its readers, picked more often.
constexpr char16_t kNameAlphabet[] = u"AB;;IPz 0";

// The calls a complete library must see, one read per record from 1 up. A count of 0 or below
// skips the loop and leaves only LoadDB and CloseDB.
std::string listingLog(std::int32_t records) {
  std::string log = "LoadDB(DBXtal.xml)\n";
  for (std::int32_t record = 1; record <= records; ++record) {
    log += "ReadPCharDB(" + std::to_string(record) + ",1)\n";
  }
  return log + "CloseDB()\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string variant = kVariants[in.ConsumeIntegralInRange<int>(0, 3)];
  const std::uint16_t language = in.ConsumeIntegral<std::uint16_t>();
  const std::u16string heading = headingIn(language);

  const InputCatalogue input(variant);
  hxtest::CatalogueDouble& catalogue = input.get();
  std::vector<std::u16string> names(in.ConsumeIntegralInRange<std::size_t>(0, 12));
  for (std::u16string& name : names) {
    name = consumeUnits(in, in.ConsumeBool() ? 300 : 8, kNameAlphabet);
    catalogue.addRecord(name, {});
  }
  // A record count that differs from the records: none, negative, or beyond
  // them (the library answers empty names there).
  std::int32_t records = static_cast<std::int32_t>(names.size());
  if (in.ConsumeBool()) {
    // The list is built before the assignment, so with 3 names the last two choices are 4 and 6.
    records = in.PickValueInArray<std::int32_t>({0, -1, INT_MIN, records + 1, records + 3});
    catalogue.setCounts(records, in.ConsumeIntegral<std::int32_t>());
  }
  const std::int32_t capacity = in.ConsumeBool()
                                    ? in.PickValueInArray<std::int32_t>({0, -1, -2, INT_MIN})
                                    : in.ConsumeIntegralInRange<std::int32_t>(1, 4000);
  bindModules(reportWindow().handle(), {{u"catalg.dll", catalogue.handle()}});
  // Drops whatever binding reported, so that only the reports of GetCompo are counted below.
  reportWindow().clear();

  std::u16string expected = heading;
  std::string log;
  int report = 0;
  if (variant == "catalg_without_LoadDB") {
    report = 50;
  } else if (variant == "catalg_without_ReadPCharDB") {
    report = 51;
    // The catalogue opens before the missing reader is noticed, so it must be closed again, and
    // the text is the heading alone.
    log = "LoadDB(DBXtal.xml)\nCloseDB()\n";
  } else {
    for (std::int32_t record = 1; record <= records; ++record) {
      const std::size_t i = static_cast<std::size_t>(record) - 1;
      // A 300-unit name gives 257 units: "I", its first 255 and ";". A ";" inside a name stays as
      // it is, and a record beyond the names gives "I;".
      expected += u"I" + (i < names.size() ? names[i].substr(0, 255) : u"") + u";";
    }
    log = listingLog(records);
    if (variant == "catalg_without_CloseDB") {
      report = 52;
      // CloseDB is the log's last line, so cutting its length off the end leaves the opening and
      // all reads. The text is still complete.
      log.erase(log.size() - std::string("CloseDB()\n").size());
    }
  }

  // A capacity below 1 still gets 4 real units, so that a write can be noticed.
  const std::size_t units = capacity < 1 ? 4 : static_cast<std::size_t>(capacity);
  ExactBuffer buffer(units * sizeof(char16_t));
  std::memset(buffer.data(), 0x66, buffer.size());
  const std::u16string before = readUnits(buffer.data(), units);
  const Outcome outcome = outcomeOf([&] { GetCompo(buffer.data(), capacity, language, 0); });
  // This holds for all variants: the capacity alone decides the outcome, and a missing entry point
  // only changes the report and the text.
  require(outcome == capacityOutcome(capacity), "unexpected outcome for the capacity");
  const std::u16string after = readUnits(buffer.data(), units);
  // The capacity must be refused before anything else happens, so even a library without LoadDB
  // gives no report here.
  if (outcome != Outcome::Returned) {
    require(after == before, "buffer written despite a raised error");
    require(catalogue.logText().empty(), "catalogue used despite a capacity below 1");
    require(reportWindow().messages().empty(), "report sent for a capacity below 1");
    return 0;
  }
  // One unit is kept for the NUL: capacity 10 holds at most 9 units of text, capacity 1 only the
  // NUL.
  const std::size_t length = std::min(expected.size(), units - 1);
  require(after.compare(0, length, expected, 0, length) == 0, "text is not the listing's prefix");
  require(after[length] == 0, "no NUL after the text");
  require(after.substr(length + 1) == before.substr(length + 1), "units written after the NUL");
  // The log does not depend on the capacity: records whose text no longer fits must still be read.
  require(catalogue.logText() == log, "unexpected catalogue calls");
  require(catalogue.isOpen() == (variant == "catalg_without_CloseDB"),
          "catalogue left open, or closed without CloseDB");
  requireReport(reportWindow(), report);
  return 0;
}
