/*
 * Gives file tests an emptied folder, whole-file byte helpers and a pipe whose other end a
 * background thread serves. A test starts write() or read() on a TestPipe, then runs the code
 * under test on its path. The thread fills taken_ without a lock, so taken() joins it before
 * looking. Waits for the other side are limited to about 10 s a step, so an absent peer ends the
 * thread instead of hanging the test.
 */
#include "files/tests/test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace xtal::testing {

namespace fs = std::filesystem;

// Works only inside a running test, whose names form the path. A second call in the same test
// empties the same folder, which also clears a FIFO left by an earlier round of a loop.
fs::path freshFolder() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::path(FILES_TEST_OUTPUT) / test->test_suite_name() / test->name();
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The unnamed stream closes at the end of the statement, so the bytes are in the file on return.
// Binary mode keeps "\r\n" as it is.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Blocks until the thread sees the end of the stream or gives up.
std::string TestPipe::taken() {
  if (thread_.joinable()) thread_.join();
  return taken_;
}

#ifdef _WIN32

const char* nullDevice() { return "NUL"; }

namespace {

// Waits at most 10 s for an overlapped step of the pipe.
bool finished(HANDLE pipe, OVERLAPPED& step, BOOL started, DWORD& done) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  if (WaitForSingleObject(step.hEvent, 10000) != WAIT_OBJECT_0) {
    CancelIo(pipe);
    // Waits for the cancelled step to end, because the system may still use step and the caller's
    // buffer until then.
    GetOverlappedResult(pipe, &step, &done, TRUE);
    return false;
  }
  return GetOverlappedResult(pipe, &step, &done, FALSE) != 0;
}

bool connect(HANDLE pipe, HANDLE event) {
  OVERLAPPED step{};
  step.hEvent = event;
  DWORD done = 0;
  const BOOL started = ConnectNamedPipe(pipe, &step);
  // A client that came before, or has been and gone: what it wrote waits.
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  // Both codes are tested first, since finished() takes any error but ERROR_IO_PENDING for a
  // failure.
  return error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA ||
         finished(pipe, step, started, done);
}

}  // namespace

TestPipe::TestPipe(const fs::path& folder, End end) {
  static int count = 0;
  // The count keeps names apart when one test makes several pipes from the same folder name.
  path_ = "\\\\.\\pipe\\hepxtal-files-test-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(count++) + "-" + folder.filename().string();
  const DWORD direction = end == End::TestWrites ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND;
  server_ = CreateNamedPipeA(path_.c_str(), direction | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
  if (server_ == INVALID_HANDLE_VALUE) ADD_FAILURE() << "no named pipe: " << GetLastError();
}

TestPipe::~TestPipe() {
  if (thread_.joinable()) thread_.join();
  if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
}

void TestPipe::write(std::string bytes, std::chrono::milliseconds linger) {
  thread_ = std::thread([this, bytes = std::move(bytes), linger] {
    const HANDLE pipe = server_;
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool connected = connect(pipe, event);
    for (std::size_t at = 0; connected && at < bytes.size();) {
      OVERLAPPED step{};
      step.hEvent = event;
      DWORD done = 0;
      // At most 64 KiB a step: 3 MiB and 3 bytes go as 48 full pieces and one of 3.
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 16));
      if (!finished(pipe, step, WriteFile(pipe, bytes.data() + at, size, nullptr, &step), done))
        break;
      at += done;
    }
    std::this_thread::sleep_for(linger);
    // Closed, not disconnected: a disconnection would drop what is unread.
    CloseHandle(pipe);
    // Tells the destructor, which joins this thread first, not to close the handle again.
    server_ = INVALID_HANDLE_VALUE;
    CloseHandle(event);
  });
}

void TestPipe::read() {
  thread_ = std::thread([this] {
    const HANDLE pipe = server_;
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool connected = connect(pipe, event);
    char piece[1 << 16];
    while (connected) {
      OVERLAPPED step{};
      step.hEvent = event;
      DWORD done = 0;
      if (!finished(pipe, step, ReadFile(pipe, piece, sizeof piece, nullptr, &step), done) ||
          done == 0)
        break;
      taken_.append(piece, done);
    }
    CloseHandle(event);
  });
}

#else

const char* nullDevice() { return "/dev/null"; }

// The End goes unused here: a FIFO serves either direction.
TestPipe::TestPipe(const fs::path& folder, End) : path_((folder / "pipe").string()) {
  // A reader that stops early is an error of the write, not the end of the test.
  signal(SIGPIPE, SIG_IGN);
  if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "no FIFO at " << path_;
}

TestPipe::~TestPipe() {
  if (thread_.joinable()) thread_.join();
}

void TestPipe::write(std::string bytes, std::chrono::milliseconds linger) {
  thread_ = std::thread([this, bytes = std::move(bytes), linger] {
    // Without a reader the open fails at once (ENXIO): tried again for 10 s.
    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    for (std::size_t at = 0; at < bytes.size();) {
      pollfd ready{fd, POLLOUT, 0};
      // Both a timeout (0) and an error (-1) end the writing.
      if (poll(&ready, 1, 10000) != 1) break;
      const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (put < 0 && errno == EAGAIN) continue;
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    // Holding the end open makes the reader meet silence, not the end of the stream: a linger of 1
    // s outlasts a silence limit of 200 ms.
    std::this_thread::sleep_for(linger);
    close(fd);
  });
}

void TestPipe::read() {
  // Open before the thread starts: a writer finds its reader at once.
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  thread_ = std::thread([this, fd] {
    char piece[1 << 16];
    while (fd >= 0) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 10000) != 1) break;
      const ssize_t got = ::read(fd, piece, sizeof piece);
      if (got < 0 && errno == EAGAIN) continue;
      // A read of 0 means that every writer has closed, so taken_ is complete.
      if (got <= 0) break;
      taken_.append(piece, static_cast<std::size_t>(got));
    }
    if (fd >= 0) close(fd);
  });
}

#endif

}  // namespace xtal::testing
