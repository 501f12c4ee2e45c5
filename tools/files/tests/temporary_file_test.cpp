// TemporaryFile: what a program killed outright left beside a target is
// removed by the next one (and nothing else is), and an interruption removes
// the files of the program it ends (POSIX; under Wine, xtalfit_cli_test.sh
// interrupts the program itself).
#include "files/temporary_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "files/tests/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#endif

namespace xtal {
namespace {

namespace fs = std::filesystem;
using testing::freshFolder;
using testing::writeBytes;

#ifdef _WIN32
constexpr const char* kSuffix = "0123abcd";  // eight hexadecimal digits
unsigned long thisProcess() { return GetCurrentProcessId(); }
#else
constexpr const char* kSuffix = "Ab12cD";  // mkstemp's six
unsigned long thisProcess() { return static_cast<unsigned long>(getpid()); }
#endif
// No process has this id: pids stay far below it, and on Windows they are
// multiples of four.
constexpr unsigned long kEnded = 999999999;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string partial(const std::string& name, unsigned long pid, const std::string& suffix) {
  return name + ".partial-" + std::to_string(pid) + "-" + suffix;
}

TEST(TemporaryFile, RemovesWhatEndedProgramsLeftBesideItsTargetOnly) {
  const fs::path folder = freshFolder();
  const struct {
    const char* why;
    std::string name;
    bool removed;
  } rows[] = {
      {"an ended program's", partial("DBXtal.xml", kEnded, kSuffix), true},
      {"this program's own", partial("DBXtal.xml", thisProcess(), kSuffix), false},
#ifndef _WIN32
      {"a live program's", partial("DBXtal.xml", static_cast<unsigned long>(getppid()), kSuffix),
       false},
#endif
      {"another target's", partial("DBXtal.xml.bak", kEnded, kSuffix), false},
      {"a name of another form", "DBXtal.xml.partial-cswlVn", false},
      {"a suffix of another length", partial("DBXtal.xml", kEnded, "abc"), false},
      {"a user's file", "DBXtal.xml.partial-notes", false},
  };
  for (const auto& row : rows) writeBytes(folder / row.name, "left");
  {
    const TemporaryFile made(folder.string(), "DBXtal.xml", "DBXtal.xml");
    for (const auto& row : rows) {
      SCOPED_TRACE(row.why);
      EXPECT_EQ(fs::exists(folder / row.name), !row.removed);
    }
  }
  EXPECT_EQ(namesIn(folder).size(), sizeof rows / sizeof rows[0] - 1) << "its own file is left";
}

TEST(TemporaryFile, KeepsAFileItsLiveOwnerHolds) {
  // An owner elsewhere (another machine, another system's process ids)
  // whose process id reads as ended here: its hold on the file tells.
  const fs::path folder = freshFolder();
  const fs::path held = folder / partial("DBXtal.xml", kEnded, kSuffix);
  writeBytes(held, "in use");
#ifdef _WIN32
  const HANDLE hold =
      CreateFileW(held.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  { const TemporaryFile made(folder.string(), "DBXtal.xml", "DBXtal.xml"); }
  CloseHandle(hold);
#else
  const int hold = open(held.c_str(), O_RDONLY);
  ASSERT_EQ(flock(hold, LOCK_EX), 0);
  { const TemporaryFile made(folder.string(), "DBXtal.xml", "DBXtal.xml"); }
  close(hold);
#endif
  EXPECT_TRUE(fs::exists(held));
  // Once it lets go, the next one removes it.
  { const TemporaryFile made(folder.string(), "DBXtal.xml", "DBXtal.xml"); }
  EXPECT_FALSE(fs::exists(held));
}

#ifndef _WIN32
// The file is made, then the signal comes: the process ends by that signal,
// and the file is gone. A signal the program was started to ignore stays
// ignored.
TEST(TemporaryFile, AnInterruptionRemovesItAndTakesItsCourse) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path folder = freshFolder();
    EXPECT_EXIT(
        {
          TemporaryFile made(folder.string(), "out.json", "out.json");
          std::fputs("half", made.stream());
          made.close();
          raise(signal);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_TRUE(fs::is_empty(folder)) << "left: " << *namesIn(folder).begin();
  }
  const fs::path folder = freshFolder();
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        const TemporaryFile made(folder.string(), "out.json", "out.json");
        raise(SIGHUP);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}
#endif

}  // namespace
}  // namespace xtal
