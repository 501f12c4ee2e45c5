// The progress line on a clock the test moves: silent for the first second
// and for one thing of work, then rewritten in place on a terminal or written
// as lines into a file, always ended with the count reached.
#include "progress/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace xtal {
namespace {

using Clock = Progress::Clock;
using std::chrono::milliseconds;

using TemporaryFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The pointer may be null, which each caller checks; closing the file also deletes it.
TemporaryFile temporaryFile() { return TemporaryFile(std::tmpfile(), &std::fclose); }

// The rewind is needed both to read from the beginning and because a stream must be repositioned
// between writing and reading. The character stays an int so that EOF differs from every byte.
std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    text.push_back(static_cast<char>(c));
  return text;
}

// How the two programs word their lines.
struct Wording {
  std::string lead;
  std::string unit;
};
const Wording kFitted{"xtalfit: ", "files read and fitted"};
const Wording kRuns{"xtalhost: simulate: ", "runs"};
const Wording kLines{"xtalhost: print: ", "lines"};

// At `atMs` after the start, one more done, or with `reached` that count.
struct Step {
  // Measured from the start, not from the step before: 1000, 1020, 1040 are 20 ms apart.
  int atMs;
  // A running total for reached(), not an increment; when absent the step calls done().
  std::optional<std::size_t> reached;
};

enum class Ending { Finish, Destructor };

// What a Progress wrote when the steps were taken and the work then ended.
std::string written(const Wording& wording, std::size_t total, bool terminal,
                    const std::vector<Step>& steps, Ending ending) {
  const TemporaryFile sink = temporaryFile();
  if (sink == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  // Any origin would do, since Progress only uses differences between times.
  const Clock::time_point start{};
  Clock::time_point now = start;
  {
    // The lambda holds now by reference, so assigning to it moves the clock Progress reads. The
    // constructor already reads it once for its start, so now must be set before. The inner block
    // makes the destructor run before the sink is read below.
    Progress progress(wording.lead, total, wording.unit, sink.get(), terminal, [&] { return now; });
    for (const Step& step : steps) {
      now = start + milliseconds(step.atMs);
      if (step.reached) {
        progress.reached(*step.reached);
      } else {
        progress.done();
      }
    }
    // With Destructor nothing is called here, and leaving the block has to end the line. With
    // Finish the destructor is one more call that must write nothing.
    if (ending == Ending::Finish) {
      progress.finish();
      progress.finish();  // once only
      progress.done();    // nothing after it
    }
  }
  return contents(sink.get());
}

TEST(Progress, QuietForASecondThenCounts) {
  struct Row {
    const char* name;
    Wording wording;
    std::size_t total;
    bool terminal;
    std::vector<Step> steps;
    std::string expected;
    Ending ending = Ending::Finish;
  };
  const std::string fitted = "xtalfit: ";
  const std::string runs = "xtalhost: simulate: ";
  const std::string lines = "xtalhost: print: ";
  // In the first row that writes to a terminal, 500 ms is too early, 1000 ms is just due and
  // writes 2, 1050 ms comes only 50 ms later and is held back, and 1200 ms writes 4, so finishing
  // adds just the newline. In the five-second file row, 1500 ms writes 1, 6400 ms is 4900 ms later
  // and held back, 6600 ms writes 4, and finishing writes the 5 counted at 7000 ms.
  const Row rows[] = {
      {"all within a second", kFitted, 4, true, {{100}, {200}, {900}, {999}}, ""},
      {"one file, however long", kFitted, 1, true, {{5000}}, ""},
      {"terminal: rewritten in place, ended with the total",
       kFitted,
       4,
       true,
       {{500}, {1000}, {1050}, {1200}},
       fitted + "2 of 4 files read and fitted\r" + fitted + "4 of 4 files read and fitted\n"},
      {"terminal: at most ten a second",
       kFitted,
       3,
       true,
       {{1000}, {1020}, {1040}},
       fitted + "1 of 3 files read and fitted\r" + fitted + "3 of 3 files read and fitted\n"},
      {"file: one line every five seconds, and the total",
       kFitted,
       5,
       false,
       {{1500}, {2000}, {6400}, {6600}, {7000}},
       fitted + "1 of 5 files read and fitted\n" + fitted + "4 of 5 files read and fitted\n" +
           fitted + "5 of 5 files read and fitted\n"},
      {"the total already written",
       kFitted,
       2,
       false,
       {{1000}, {6000}},
       fitted + "1 of 2 files read and fitted\n" + fitted + "2 of 2 files read and fitted\n"},
      {"file: counts reached, whole lines without a carriage return",
       kRuns,
       100000,
       false,
       {{500, 5000}, {1200, 12000}, {3000, 30000}, {6500, 65000}, {9000, 100000}},
       runs + "12000 of 100000 runs\n" + runs + "65000 of 100000 runs\n" + runs +
           "100000 of 100000 runs\n"},
      {"terminal: a count below the one reached changes nothing",
       kLines,
       10,
       true,
       {{1000, 5}, {1200, 3}, {1300, 10}},
       lines + "5 of 10 lines\r" + lines + "10 of 10 lines\n"},
      {"ended before the total: the count reached, not the total",
       kFitted,
       5,
       false,
       {{1500}, {2000}},
       fitted + "1 of 5 files read and fitted\n" + fitted + "2 of 5 files read and fitted\n"},
      {"terminal: ended by the destructor",
       kLines,
       9,
       true,
       {{1500, 7}, {1550, 9}},
       lines + "7 of 9 lines\r" + lines + "9 of 9 lines\n",
       Ending::Destructor},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(written(row.wording, row.total, row.terminal, row.steps, row.ending), row.expected);
  }
}

// Threads that each count their own share lose none of it.
TEST(Progress, CountsEveryThreadsWork) {
  constexpr std::size_t kThreads = 8, kEach = 1000, kTotal = kThreads * kEach;
  const TemporaryFile sink = temporaryFile();
  ASSERT_NE(sink, nullptr) << "no temporary file";
  const Clock::time_point start{};
  Clock::time_point now = start;
  Progress progress(kFitted.lead, kTotal, kFitted.unit, sink.get(), false, [&] { return now; });
  // Moved past the quiet second after construction, which took the start time, and before any
  // thread exists; from here the threads only read it, so it needs no lock.
  now = start + milliseconds(2000);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = 0; i < kEach; ++i) progress.done();
    });
  }
  // Counts made after finish() are dropped, so every thread must have ended first.
  for (std::thread& thread : threads) thread.join();
  progress.finish();
  // Whichever thread counts first writes 1. The clock then stands still, so no later count is five
  // seconds on, and finish() writes the 8000.
  EXPECT_EQ(contents(sink.get()),
            "xtalfit: 1 of 8000 files read and fitted\n"
            "xtalfit: 8000 of 8000 files read and fitted\n");
}

}  // namespace
}  // namespace xtal
