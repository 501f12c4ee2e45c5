// The progress line of many files, on a clock the test moves: silent for the
// first second and for one file, then rewritten in place on a terminal or
// written as lines into a file, always ended with the total.
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace xtalfit {
namespace {

using Clock = Progress::Clock;
using std::chrono::milliseconds;

// What a Progress wrote when files finished at the given times after its
// start, and then finish() was called.
std::string written(std::size_t total, bool terminal, const std::vector<int>& doneAtMs) {
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  const Clock::time_point start{};
  Clock::time_point now = start;
  {
    Progress progress(total, sink, terminal, [&] { return now; });
    for (int ms : doneAtMs) {
      now = start + milliseconds(ms);
      progress.done();
    }
    progress.finish();
    progress.finish();  // once only
  }
  std::string text;
  std::rewind(sink);
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink))
    text.push_back(static_cast<char>(c));
  std::fclose(sink);
  return text;
}

TEST(Progress, QuietForASecondThenCountsTheFiles) {
  struct Row {
    const char* name;
    std::size_t total;
    bool terminal;
    std::vector<int> doneAtMs;
    std::string expected;
  };
  const std::string line = "xtalfit: ";
  const Row rows[] = {
      {"all within a second", 4, true, {100, 200, 900, 999}, ""},
      {"one file, however long", 1, true, {5000}, ""},
      {"terminal: rewritten in place, ended with the total",
       4,
       true,
       {500, 1000, 1050, 1200},
       line + "2 of 4 files read and fitted\r" + line + "4 of 4 files read and fitted\n"},
      {"terminal: at most ten a second",
       3,
       true,
       {1000, 1020, 1040},
       line + "1 of 3 files read and fitted\r" + line + "3 of 3 files read and fitted\n"},
      {"file: one line every five seconds, and the total",
       5,
       false,
       {1500, 2000, 6400, 6600, 7000},
       line + "1 of 5 files read and fitted\n" + line + "4 of 5 files read and fitted\n" + line +
           "5 of 5 files read and fitted\n"},
      {"the total already written",
       2,
       false,
       {1000, 6000},
       line + "1 of 2 files read and fitted\n" + line + "2 of 2 files read and fitted\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(written(row.total, row.terminal, row.doneAtMs), row.expected);
  }
}

}  // namespace
}  // namespace xtalfit
