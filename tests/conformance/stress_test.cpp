// Eight host threads calling a mix of exports at once on the shared catalogue
// and value-conversion doubles. Each call's result must be one of the valid
// ones; a watchdog ends the program with a failure if the threads do not
// finish, so that a deadlock fails instead of hanging. Under ThreadSanitizer
// (the tsan preset) this is also the data race check.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "catalogue_host.h"
#include "element_call.h"
#include "host_text_checks.h"
#include "localized_texts.h"
#include "watchdog.h"

namespace hxtest {
namespace {

// Runs a random mix of plug-in exports from several threads and checks that interleaving changes
// no result. The test binds the doubles and fills the catalogue first, then builds one host per
// thread with its own instance memory, random generator and report; the plug-in, its bindings and
// the doubles are shared. Each host works out the expected answer itself and records mismatches.
// After the join the test gathers the reports and compares their catalogue uses with the double's
// log.
constexpr int kThreads = 8;
constexpr int kCallsPerThread = 2000;
// The threads start no new call after this; the count above is the bound
// that a normal run reaches first.
constexpr auto kCallTime = std::chrono::seconds(60);
// Time for the threads to finish their calls before the run counts as hung.
constexpr auto kWatchdog = std::chrono::seconds(240);

// The order matters: printed line n shows entry n - 1, and the entry at index i carries the fields
// 10 * (i + 1) to 10 * (i + 1) + 3.
const std::vector<std::u16string> kEntries{u"A", u"B", u"C", u"D", u"E", u"F"};

std::u16string fullListing(const LocalizedTexts& language) {
  std::u16string listing = language.heading;
  for (const std::u16string& entry : kEntries) listing += u"I" + entry + u";";
  return listing;
}

// Module tables that all leave the same two doubles bound.
std::vector<std::vector<ModuleRow>> equivalentBindings() {
  const std::uint64_t catalogue = CatalogueDouble::get().handle();
  const std::uint64_t numconv = NumconvDouble::get().handle();
  // The tables differ in row order and in the case of the names, so a call that runs during a
  // rebind should find the same doubles whichever table is in force.
  return {{{u"catalg.dll", catalogue}, {u"numconv.dll", numconv}},
          {{u"NUMCONV.DLL", numconv}, {u"Catalg.DLL", catalogue}},
          {{u"catalg.dll", catalogue}}};  // keeps the bound numconv.dll
}

// The exports the threads call, looked up once before they start.
struct Exports {
  GetCompoFn* getCompo = pluginExport<GetCompoFn>("GetCompo");
  CtlValCompoFn* ctlValCompo = pluginExport<CtlValCompoFn>("CtlValCompo");
  NumChgCompoFn* numChgCompo = pluginExport<NumChgCompoFn>("NumChgCompo");
  PrintCompoFn* printCompo = pluginExport<PrintCompoFn>("PrintCompo");
  PElectroFn* pElectro = pluginExport<PElectroFn>("PElectro");
  std::vector<std::vector<ModuleRow>> bindings = equivalentBindings();
};

// What one thread saw: its catalogue brackets and the first mismatches.
struct ThreadReport {
  int calls = 0;
  int catalogueBrackets = 0;
  int mismatches = 0;
  std::vector<std::string> firstMismatches;

  // Counts every mismatch but keeps the text of the first five only, so a fault that hits each
  // call does not flood the output.
  void check(bool valid, const std::string& what) {
    if (valid) return;
    if (++mismatches <= 5) firstMismatches.push_back(what);
  }
};

// One simulated host with its own records, so that no two threads pass the same instance. It holds
// the exports and the report by reference, so both must outlive it.
class HostThread {
 public:
  // The seed depends only on the thread number (1 for thread 0, 7920 for thread 1), so each thread
  // repeats its own sequence of draws on the next run.
  HostThread(int number, const Exports& exports, ThreadReport& report)
      : exports_(exports), random_(static_cast<unsigned>(number) * 7919u + 1u), report_(report) {
    // The thread's own instance and the owner row it belongs to.
    const std::uint32_t ident = 0x5000u + static_cast<std::uint32_t>(number);
    put<std::uint32_t>(components_.memory.record(0), TCompoRec::ident, ident);
    put<std::uint32_t>(owners_.record(0), TOwnerRow::ident, ident);
    instance_.setCell(0, 0, u"10");
  }

  void run(std::chrono::steady_clock::time_point stop) {
    // The clock is read between calls, so a call under way at the stop time still completes and is
    // counted.
    for (int i = 0; i < kCallsPerThread && std::chrono::steady_clock::now() < stop; ++i) {
      switch (pick(6)) {
        case 0:
          listing();
          break;
        case 1:
          parameterCheck();
          break;
        case 2:
          entryChange();
          break;
        case 3:
          printLine();
          break;
        case 4:
          rebind();
          break;
        case 5:
          elements();
          break;
      }
      ++report_.calls;
    }
  }

 private:
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  const LocalizedTexts& language() {
    return kLocalizedTexts[static_cast<std::size_t>(pick(std::size(kLocalizedTexts)))];
  }

  void listing() {
    const LocalizedTexts& lang = language();
    // Capacities run from 1 to 48 and include the terminator, so both cut and whole listings
    // occur. With the heading PQuartz; the full text is 8 + 6 * 3 = 26 units: a capacity of 5
    // leaves PQua, and 27 or more takes it all.
    const std::int32_t capacity = 1 + pick(48);
    GuardedText dest(static_cast<std::size_t>(capacity));
    exports_.getCompo(dest.data(), capacity, lang.language, 0);
    ++report_.catalogueBrackets;
    const std::u16string expected =
        fullListing(lang).substr(0, static_cast<std::size_t>(capacity) - 1);
    report_.check(dest.text() == expected, "GetCompo gave \"" + utf8(dest.text()) + "\"");
  }

  void parameterCheck() {
    // The expected texts hold in every language, so the language is drawn freely. The values 101
    // and abc become 0, and a tail without its closing semicolon is dropped: 7;x becomes 7;.
    static const std::pair<std::u16string, std::u16string> cases[] = {
        {u"5;x;", u"5;x;"},     {u"101;", u"0;"},     {u" +5;", u" +5;"},
        {u"$64;y;", u"$64;y;"}, {u"abc;z;", u"0;z;"}, {u"7;x", u"7;"}};
    const auto& [input, expected] = cases[pick(std::size(cases))];
    GuardedText text(16);
    text.set(input);
    exports_.ctlValCompo(text.data(), text.capacity(), 0, language().language);
    report_.check(text.text() == expected, "CtlValCompo gave \"" + utf8(text.text()) + "\"");
  }

  // Moves the thread's own instance to another entry: a real change.
  void entryChange() {
    std::byte* record = components_.memory.record(0);
    // Overwritten first, so that a name left by an earlier change cannot pass for a new stamp.
    std::memset(record + TCompoRec::kindName.offset, 0xA5, TCompoRec::kindName.size());
    const std::uint16_t current = components_.catalogIndex(0);
    // The step is 1 to 5 over six entries, so it cannot land on the current one: from entry 4 a
    // step of 4 gives 8 % 6 = 2.
    const auto next = static_cast<std::int32_t>((current + 1 + pick(5)) % kEntries.size());
    const std::uint8_t answer =
        exports_.numChgCompo(0, 0, 0, components_.variable(), owners_.variable(), 0, 1, 0, next);
    ++report_.catalogueBrackets;
    report_.check(answer == 0, "NumChgCompo answered " + std::to_string(answer));
    report_.check(components_.catalogIndex(0) == next,
                  "NumChgCompo left entry " + std::to_string(components_.catalogIndex(0)));
    std::u16string kindName;
    for (std::size_t i = 0; i < 10; ++i)
      kindName += get<char16_t>(record, TCompoRec::kindName.unit(i));
    // The explicit length of 10 keeps the six NULs in the comparison; without it the string would
    // end after Xtal.
    report_.check(kindName == std::u16string(u"Xtal\0\0\0\0\0\0", 10),
                  "NumChgCompo did not stamp the kind name");
  }

  void printLine() {
    const LocalizedTexts& lang = language();
    const auto line = static_cast<std::int32_t>(pick(static_cast<int>(kEntries.size()) + 3));
    GuardedText dest(300);
    double numberA = 0, numberB = 0;
    std::uint8_t done = 0xEE;
    exports_.printCompo(0, dest.data(), dest.capacity(), line, lang.language, 0, &numberA, &numberB,
                        &done);
    // Counted before the early return below, because the line past the end is expected to use the
    // catalogue too.
    ++report_.catalogueBrackets;
    const auto entries = static_cast<std::int32_t>(kEntries.size());
    std::string what =
        "PrintCompo line " + std::to_string(line) + " gave \"" + utf8(dest.text()) + "\"";
    if (line > entries + 1) {
      report_.check(done == 1, what + " without the end flag");
      return;
    }
    report_.check(done == 0 && numberB == -1.0 && numberA == (line == 0 ? -1.0 : 0.0), what);
    if (line == 0) {
      const std::u16string& heading = lang.heading;
      // The first and last units of the heading are dropped: PQuartz; is printed as Quartz.
      report_.check(
          dest.text() == u"Components HepXtal: " + heading.substr(1, heading.size() - 2) + u":",
          what);
    } else if (line <= entries) {
      report_.check(dest.text() == kEntries[static_cast<std::size_t>(line) - 1], what);
    } else {
      report_.check(dest.text().rfind(u"HepXtal Ozy V16.0 ", 0) == 0, what);
    }
  }

  // The four element records of the thread's own instance, on a random entry
  // at a tolerance of 10 %.
  void elements() {
    const auto entry = static_cast<std::size_t>(pick(static_cast<int>(kEntries.size())));
    instance_.setCatalogIndex(0, static_cast<std::uint16_t>(entry));
    instance_.elementIndex = 0;
    // At most 59999, so four more ids reach 60003 and the 16-bit counter does not wrap.
    const auto firstId = static_cast<std::uint16_t>(pick(60000));
    instance_.idCounter = firstId;
    const std::uint8_t answer = instance_(0, language().language);
    ++report_.catalogueBrackets;
    report_.check(answer == 1, "InitParCompo answered " + std::to_string(answer));
    // Four ids are used up, but the index stops on the last record, 3.
    report_.check(instance_.idCounter == firstId + 4 && instance_.elementIndex == 3,
                  "InitParCompo left the counters at " + std::to_string(instance_.idCounter) +
                      " and " + std::to_string(instance_.elementIndex));
    const double base = 10.0 * static_cast<double>(entry + 1);
    // The records take the fields in this order, not in catalogue order. Entry 2 has base 30, so
    // the values must lie around 32, 30, 33 and 31, the first from 28.8 up to but not including
    // 35.2.
    const std::vector<double> fields{base + 2, base, base + 3, base + 1};  // F2, F0, F3, F1
    const std::vector<double> values = instance_.values(0);
    for (std::size_t i = 0; i < 4; ++i) {
      report_.check(values[i] >= 0.9 * fields[i] && values[i] < 1.1 * fields[i],
                    "InitParCompo value " + std::to_string(values[i]) + " for field " +
                        std::to_string(fields[i]));
    }
  }

  void rebind() {
    ModuleTable table(exports_.bindings[static_cast<std::size_t>(pick(3))]);
    exports_.pElectro(0x1234, 0, language().language, table.variable());
  }

  const Exports& exports_;
  std::mt19937 random_;
  ThreadReport& report_;
  ComponentRecords components_{{{0, 0}}};
  HostArrayMemory owners_{TOwnerRow::size, 1};
  ElementCall instance_;
};

TEST(Stress, EightHostThreadsGetValidResultsWithoutDeadlock) {
  CatalogueDouble& catalogue = CatalogueDouble::get();
  bindStandardDoubles(0);
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    const double base = 10.0 * static_cast<double>(i + 1);
    catalogue.addRecord(kEntries[i], {base, base + 1, base + 2, base + 3});
  }

  const Exports exports;
  // Sized before the hosts are built, since each host keeps a reference to its element and a
  // reallocation would leave it dangling.
  std::vector<ThreadReport> reports(kThreads);
  std::vector<std::unique_ptr<HostThread>> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.push_back(std::make_unique<HostThread>(t, exports, reports[static_cast<std::size_t>(t)]));
  }
  const auto stop = std::chrono::steady_clock::now() + kCallTime;
  finishOrEndProgram(
      [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          threads.emplace_back([&, t] { hosts[static_cast<std::size_t>(t)]->run(stop); });
        }
        // Joined inside the watched call, so a stuck thread holds that call up until the watchdog
        // acts; once it returns, the reports can be read without a lock.
        for (std::thread& thread : threads) thread.join();
      },
      kWatchdog, "Stress");

  int calls = 0, brackets = 0;
  for (std::size_t t = 0; t < reports.size(); ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(reports[t].mismatches, 0);
    for (const std::string& what : reports[t].firstMismatches) ADD_FAILURE() << what;
    calls += reports[t].calls;
    brackets += reports[t].catalogueBrackets;
  }
  if (calls < kThreads * kCallsPerThread) {
    std::printf("Stress: the time bound ended the run after %d of %d calls\n", calls,
                kThreads * kCallsPerThread);
  }
  // Every catalogue use opened and closed the catalogue once.
  const std::vector<std::string> log = catalogue.log();
  const auto count = [&](const std::string& call) {
    return static_cast<int>(std::count(log.begin(), log.end(), call));
  };
  // Comparing both counts with the threads' own total shows a missing close or an extra load even
  // when every result was right.
  EXPECT_EQ(count("LoadDB(DBXtal.xml)"), brackets);
  EXPECT_EQ(count("CloseDB()"), brackets);
  EXPECT_FALSE(catalogue.isOpen());
}

}  // namespace
}  // namespace hxtest
