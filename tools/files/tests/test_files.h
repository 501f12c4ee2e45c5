// What the tests of tools/files share: a fresh folder for each test, files
// made and read back there, and a FIFO (POSIX) or named pipe (Windows) with a
// writer on a thread of the test, whose every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace xtal::testing {

// FILES_TEST_OUTPUT/<test name>, empty.
std::filesystem::path freshFolder();

void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string readBytes(const std::filesystem::path& path);

// A stream between the test and the code it tests. With TestWrites,
// write() starts a writer that connects (waiting at most 10 s for the
// reader), writes the bytes, keeps the stream open for linger more and
// closes it. With TestReads, read() starts a reader that takes every byte
// until the writer closes the stream (each wait at most 10 s); taken()
// waits for it and answers them.
class TestPipe {
 public:
  enum class End { TestWrites, TestReads };

  explicit TestPipe(const std::filesystem::path& folder, End end = End::TestWrites);
  ~TestPipe();
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;

  const std::string& path() const { return path_; }
  void write(std::string bytes, std::chrono::milliseconds linger);
  void read();
  std::string taken();

 private:
  std::string path_;
  void* server_ = nullptr;  // Windows: the pipe's server end
  std::thread thread_;
  std::string taken_;
};

// A path of a device that takes every byte and holds none.
const char* nullDevice();

}  // namespace xtal::testing
