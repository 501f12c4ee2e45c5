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

// A stream that readWholeFile reads. write() starts a writer that connects
// (waiting at most 10 s for the reader), writes the bytes, keeps the stream
// open for linger more and closes it.
class TestPipe {
 public:
  explicit TestPipe(const std::filesystem::path& folder);
  ~TestPipe();
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;

  const std::string& path() const { return path_; }
  void write(std::string bytes, std::chrono::milliseconds linger);

 private:
  std::string path_;
  void* server_ = nullptr;  // Windows: the pipe's server end
  std::thread writer_;
};

// A path of a device that takes every byte and holds none.
const char* nullDevice();

}  // namespace xtal::testing
