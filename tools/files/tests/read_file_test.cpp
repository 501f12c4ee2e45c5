// readWholeFile: regular files within their limit, refused by their size
// before a byte is read, streams read to their end within the limit and
// within a bounded silence, and what is not a file refused at once.
#include "files/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/file_error.h"
#include "files/tests/test_files.h"

namespace xtal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::freshFolder;
using testing::readBytes;
using testing::TestPipe;
using testing::writeBytes;

// The FileError's verb and why, or "read" and "" when the read succeeds with
// the expected bytes.
struct Outcome {
  std::string verb;
  std::string why;
};

Outcome outcomeOf(const std::string& path, std::size_t limit, const ReadOptions& options,
                  const std::string& expected) {
  try {
    const std::string bytes = readWholeFile(path, limit, options);
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected) << "the bytes differ";
    return {"read", ""};
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), path);
    EXPECT_EQ(std::string(error.what()).rfind("cannot " + error.verb() + " " + path + ": ", 0), 0u)
        << error.what();
    return {error.verb(), error.why()};
  }
}

TEST(ReadWholeFile, RegularFilesWithinTheirLimit) {
  const fs::path folder = freshFolder();
  const std::string kib(1024, 'x');
  const struct {
    const char* name;
    std::string bytes;
    std::size_t limit;
    const char* why;  // "" when read
  } rows[] = {
      {"empty", "", 1024, ""},
      {"bytes of every value", std::string("\0\x01\xFF\r\n\x1A", 6), 1024, ""},
      {"exactly the limit", kib, 1024, ""},
      {"a byte past the limit", kib + "y", 1024, "larger than 1 KiB (1025 bytes)"},
      {"a limit of no whole KiB", kib, 1000, "larger than 1000 bytes (1024 bytes)"},
      {"several reads' worth", std::string(3 << 20, 'z') + "end", 4 << 20, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = folder / row.name;
    writeBytes(path, row.bytes);
    const Outcome got = outcomeOf(path.string(), row.limit, {}, row.bytes);
    EXPECT_EQ(got.why, row.why);
  }
}

TEST(ReadWholeFile, RefusesAFileByItsSizeBeforeReadingIt) {
  // 8 GiB of nothing (a sparse file): read, it would take seconds and 8 GiB.
  const fs::path path = freshFolder() / "sparse.s2p";
  writeBytes(path, "");
  fs::resize_file(path, std::uintmax_t{8} << 30);
  const Outcome got = outcomeOf(path.string(), 256u << 20, {}, "");
  EXPECT_EQ(got.why, "larger than 256 MiB (8589934592 bytes)");
}

#ifdef __linux__
// A file of the system shows a size of 0: it is read to its end all the
// same, and refused once it passes the limit.
TEST(ReadWholeFile, ReadsAFileThatShowsNoSizeWithinTheLimit) {
  const std::string path = "/proc/self/cmdline";
  ASSERT_EQ(fs::file_size(path), 0u);
  const std::string expected = readBytes(path);
  ASSERT_GT(expected.size(), 1u);
  EXPECT_EQ(outcomeOf(path, expected.size(), {}, expected).why, "");
  EXPECT_EQ(outcomeOf(path, expected.size() - 1, {}, expected).why,
            "larger than " + std::to_string(expected.size() - 1) + " bytes");
}
#endif

TEST(ReadWholeFile, RefusesWhatIsNotAFileAtOnce) {
  const fs::path folder = freshFolder();
  TestPipe pipe(folder);  // no writer: a blocking open or read would wait for ever
  ReadOptions streams;
  streams.streams = true;
  const struct {
    const char* name;
    std::string path;
    ReadOptions options;
    const char* verb;
    const char* why;
  } rows[] = {
      {"a folder", folder.string(), streams, "read", "a folder, not a file"},
      {"a device", testing::nullDevice(), streams, "read", "a device, not a file"},
      {"a pipe where streams are refused",
       pipe.path(),
       {},
       "read",
       "a FIFO (named pipe), not a file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome got = outcomeOf(row.path, 1024, row.options, "");
    EXPECT_EQ(got.verb, row.verb);
    EXPECT_EQ(got.why, row.why);
  }
  const Outcome missing = outcomeOf((folder / "missing").string(), 1024, {}, "");
  EXPECT_EQ(missing.verb, "open");
  EXPECT_FALSE(missing.why.empty());
}

TEST(ReadWholeFile, ReadsAStreamToItsEndWithinTheLimit) {
  ReadOptions streams;
  streams.streams = true;
  const std::string bytes = std::string(3 << 20, 's') + "end";  // pieces of 1 MiB and a rest
  const struct {
    const char* name;
    std::size_t limit;
    const char* why;
  } rows[] = {
      {"within the limit", bytes.size(), ""},
      {"past the limit", bytes.size() - 1, "larger than 3145730 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestPipe pipe(freshFolder());
    pipe.write(bytes, 0ms);
    const Outcome got = outcomeOf(pipe.path(), row.limit, streams, bytes);
    EXPECT_EQ(got.why, row.why);
  }
}

TEST(ReadWholeFile, RefusesAStreamThatKeepsSilent) {
  ReadOptions streams;
  streams.streams = true;
  streams.silence = 200ms;
  TestPipe pipe(freshFolder());
  pipe.write("", 1s);  // connected, and nothing comes
  const Outcome got = outcomeOf(pipe.path(), 1024, streams, "");
  EXPECT_EQ(got.why, "nothing came for 0.2 s: no program writes to it");
}

}  // namespace
}  // namespace xtal
