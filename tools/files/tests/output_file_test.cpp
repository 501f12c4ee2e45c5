// OutputFile against each kind of target: files replaced whole (written
// through links), streams written as they are and never replaced, what
// cannot be written refused with nothing changed, and what a replaced file
// keeps.
#include "files/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "files/tests/test_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace xtal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::freshFolder;
using testing::readBytes;
using testing::TestPipe;
using testing::writeBytes;

constexpr const char* kText = "the new text\n";

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Writes kText to path through an OutputFile: "" when committed, else the
// FileError's why (with its path checked).
std::string writeThrough(const std::string& path, OutputOptions options = {}) {
  try {
    OutputFile file(path, std::move(options));
    file.write(kText);
    file.commit();
    return "";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), path);
    EXPECT_EQ(error.verb(), "write");
    return error.why();
  }
}

TEST(OutputFile, ReplacesAFileWholeThroughItsLinks) {
  const fs::path folder = freshFolder();
  const struct {
    const char* name;
    std::function<std::string()> make;  // the path to write; the file that gets the text
    const char* receiver;
  } rows[] = {
      {"a new file", [&] { return (folder / "new.txt").string(); }, "new.txt"},
      {"an old file",
       [&] {
         writeBytes(folder / "old.txt", "old");
         return (folder / "old.txt").string();
       },
       "old.txt"},
#ifndef _WIN32
      // Under Wine, links are the system's own: xtalfit_cli_test.sh makes them.
      {"a link to a file",
       [&] {
         writeBytes(folder / "linked.txt", "old");
         fs::create_symlink("linked.txt", folder / "link.txt");
         return (folder / "link.txt").string();
       },
       "linked.txt"},
      {"a chain of links into another folder",
       [&] {
         fs::create_directories(folder / "inner");
         writeBytes(folder / "inner" / "end.txt", "old");
         fs::create_symlink("end.txt", folder / "inner" / "second.txt");
         fs::create_symlink("inner/second.txt", folder / "first.txt");
         return (folder / "first.txt").string();
       },
       "inner/end.txt"},
      {"a link to nothing yet",
       [&] {
         fs::create_symlink("made.txt", folder / "dangling.txt");
         return (folder / "dangling.txt").string();
       },
       "made.txt"},
#endif
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = row.make();
    const bool wasLink = fs::is_symlink(path);
    EXPECT_EQ(writeThrough(path), "");
    EXPECT_EQ(readBytes(folder / row.receiver), kText);
    EXPECT_EQ(fs::is_symlink(path), wasLink) << "the link itself was replaced";
  }
  for (const std::string& name : namesIn(folder)) {
    EXPECT_EQ(name.find(".partial-"), std::string::npos) << name << " left behind";
  }
}

TEST(OutputFile, WritesStreamsAsTheyAreAndNeverReplacesThem) {
  TestPipe pipe(freshFolder(), TestPipe::End::TestReads);
  pipe.read();
  EXPECT_EQ(writeThrough(pipe.path()), "");
  EXPECT_EQ(pipe.taken(), kText);

  EXPECT_EQ(writeThrough(testing::nullDevice()), "");
#ifndef _WIN32
  struct stat device {};
  ASSERT_EQ(stat(testing::nullDevice(), &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode)) << "the device was replaced";

  // A descriptor of this process: written through it, at its place.
  int ends[2];
  ASSERT_EQ(pipe2(ends, 0), 0);
  EXPECT_EQ(writeThrough("/dev/fd/" + std::to_string(ends[1])), "");
  close(ends[1]);
  char got[64] = {};
  EXPECT_EQ(::read(ends[0], got, sizeof got), static_cast<ssize_t>(std::string(kText).size()));
  EXPECT_EQ(std::string(got), kText);
  close(ends[0]);
#endif
}

#ifndef _WIN32
// A named pipe on Windows exists only while its reader serves it.
TEST(OutputFile, RefusesAFifoThatNobodyReads) {
  const TestPipe pipe(freshFolder(), TestPipe::End::TestReads);  // and no reader
  OutputOptions options;
  options.streamWait = 200ms;
  EXPECT_EQ(writeThrough(pipe.path(), options), "no program reads it (waited 0.2 s)");
}
#endif

TEST(OutputFile, RefusesWhatCannotBeWrittenAndChangesNothing) {
  const fs::path folder = freshFolder();
  writeBytes(folder / "read-only.txt", "old");
  fs::permissions(folder / "read-only.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directories(folder / "a folder");
  const std::set<std::string> before = namesIn(folder);
  const struct {
    const char* name;
    std::string path;
    const char* why;  // the start of the refusal
  } rows[] = {
      {"a folder", (folder / "a folder").string(), "a folder, not a file"},
      {"a read-only file", (folder / "read-only.txt").string(), "it is read-only"},
      {"in a folder that is not there", (folder / "none" / "x.txt").string(), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string why = writeThrough(row.path);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.rfind(row.why, 0), 0u) << why;
  }
  EXPECT_EQ(namesIn(folder), before);
  EXPECT_EQ(readBytes(folder / "read-only.txt"), "old");
  // Windows removes no read-only file: the next run's folder is emptied.
  fs::permissions(folder / "read-only.txt", fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
// POSIX modes and owners; Windows keeps access rules with ReplaceFileW, and
// under Wine they are not the files' modes.
TEST(OutputFile, ReplacedFileKeepsItsModeAndOwnerAndABackupTakesItsOriginals) {
  const fs::path folder = freshFolder();
  const fs::path file = folder / "catalogue.xml";
  writeBytes(file, "old");
  chmod(file.c_str(), 0640);
  // Another owner only root may give.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  stat(file.c_str(), &before);

  EXPECT_EQ(writeThrough(file.string()), "");
  OutputOptions backup;
  backup.permissionsOf = file.string();
  EXPECT_EQ(writeThrough((folder / "catalogue.xml.bak").string(), backup), "");
  for (const fs::path& written : {file, folder / "catalogue.xml.bak"}) {
    SCOPED_TRACE(written.string());
    struct stat after {};
    ASSERT_EQ(stat(written.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
  if (!root) GTEST_SKIP() << "the owner kept is this user's own: run as root to give another";
}

TEST(OutputFile, RefusesAFileThisUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  // A file of another user in a folder anyone may write: root may write it,
  // so the test takes another user's rights for the question.
  const fs::path folder = freshFolder();
  chmod(folder.c_str(), 0777);
  writeBytes(folder / "theirs.txt", "old");
  chmod((folder / "theirs.txt").c_str(), 0644);
  ASSERT_EQ(setegid(65534), 0);
  ASSERT_EQ(seteuid(65534), 0);
  const std::string why = writeThrough((folder / "theirs.txt").string());
  ASSERT_EQ(seteuid(0), 0);
  ASSERT_EQ(setegid(0), 0);
  EXPECT_NE(why.find("you may not write it (mode 0644)"), std::string::npos) << why;
  EXPECT_EQ(readBytes(folder / "theirs.txt"), "old");
}
#endif

TEST(OutputFile, LeavesNothingWhenNotCommitted) {
  const fs::path folder = freshFolder();
  writeBytes(folder / "kept.txt", "old");
  {
    OutputFile file((folder / "kept.txt").string());
    file.write(kText);
    file.finish();
    EXPECT_TRUE(fs::exists(file.temporaryPath()));
  }
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"kept.txt"});
  EXPECT_EQ(readBytes(folder / "kept.txt"), "old");
}

}  // namespace
}  // namespace xtal
