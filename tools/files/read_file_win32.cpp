/*
 * Reads a whole file, or a pipe until its writer closes it, into one string through an overlapped
 * handle. readWholeFile opens the path and lets the type of the open handle choose the route: a
 * disk file goes through readRegular, which serves readSized's requests with readAt, and a pipe
 * goes through readStream, which fills StreamBytes piece by piece. Since the handle is overlapped,
 * ReadFile may return before its bytes have arrived, so both routes collect the count with
 * GetOverlappedResult. Failures leave as FileError, and the Handle objects close what was opened.
 */
#include <windows.h>

#include <algorithm>

#include "files/bounds.h"
#include "files/file_error.h"
#include "files/read_file.h"
#include "files/system_reason.h"
#include "files/windows_path.h"

namespace xtal {

namespace {

// Closes the handle however the read ends.
struct Handle {
  HANDLE handle;
  ~Handle() { CloseHandle(handle); }
};

// Reads up to room bytes at offset into `into`: how many, 0 at the file's
// end.
DWORD readAt(HANDLE file, const std::string& path, char* into, DWORD room, std::size_t offset) {
  DWORD got = 0;
  // An overlapped handle keeps no file position, so each read carries its own offset in two 32-bit
  // halves: 5 GiB (0x140000000) gives Offset 0x40000000 and OffsetHigh 1. The widening before the
  // shift matters where size_t has 32 bits, as shifting that by 32 is undefined.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  if (!ReadFile(file, into, room, nullptr, &at) && GetLastError() != ERROR_IO_PENDING) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    throw FileError("read", path, systemReason(GetLastError()));
  }
  // Waits until the read has finished, as `at` and the buffer must outlive it. The end of the file
  // can be reported here as well as by ReadFile, so both places turn it into 0.
  if (!GetOverlappedResult(file, &at, &got, TRUE)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    throw FileError("read", path, systemReason(GetLastError()));
  }
  return got;
}

std::string readRegular(HANDLE file, const std::string& path, std::size_t limit) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) throw FileError("read", path, systemReason(GetLastError()));
  const auto bytesOnDisk = static_cast<unsigned long long>(size.QuadPart);
  return readSized(path, bytesOnDisk, limit, [&](char* into, std::size_t room, std::size_t offset) {
    // ReadFile takes a 32-bit count: without the cap of 1 GiB, a room of exactly 4 GiB would be
    // cast to 0 and look like the end of the file.
    return readAt(file, path, into, static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30)),
                  offset);
  });
}

// The writer has closed the pipe (or, under Wine, a FIFO has none).
bool endOfStream(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

// A pipe, until its writer closes it: each read is overlapped, so that its
// wait is bounded.
std::string readStream(HANDLE pipe, const std::string& path, std::size_t limit,
                       std::chrono::milliseconds silence) {
  StreamBytes bytes(path, limit);
  // One manual-reset event serves all the reads in turn: ReadFile clears it as it starts, and no
  // two reads are under way at once.
  const Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (event.handle == nullptr) throw FileError("read", path, systemReason(GetLastError()));
  while (true) {
    const StreamBytes::Room room = bytes.room();
    OVERLAPPED reading{};
    reading.hEvent = event.handle;
    DWORD got = 0;
    if (!ReadFile(pipe, room.at, static_cast<DWORD>(room.size), nullptr, &reading)) {
      const DWORD error = GetLastError();
      if (endOfStream(error)) break;
      if (error != ERROR_IO_PENDING) throw FileError("read", path, systemReason(error));
      if (WaitForSingleObject(event.handle, static_cast<DWORD>(silence.count())) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Cancelling only asks for the read to stop. Waiting for its end keeps the system from
        // writing into `reading` or the buffer after the throw has released them.
        GetOverlappedResult(pipe, &reading, &got, TRUE);
        throw FileError("read", path,
                        "nothing came for " + seconds(silence) + ": no program writes to it");
      }
    }
    if (!GetOverlappedResult(pipe, &reading, &got, FALSE)) {
      const DWORD error = GetLastError();
      if (endOfStream(error)) break;
      throw FileError("read", path, systemReason(error));
    }
    if (got == 0) break;
    bytes.took(got);
  }
  return bytes.joined();
}

}  // namespace

std::string readWholeFile(const std::string& path, std::size_t limit, const ReadOptions& options) {
  // Overlapped, so that no read of a pipe waits without a bound; a folder
  // opens too, to be refused by its type.
  const HANDLE opened = CreateFileW(
      widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) throw FileError("open", path, systemReason(GetLastError()));
  // Wrapped only after the check, so that the destructor has a valid handle to close.
  const Handle file{opened};
  switch (GetFileType(file.handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION information{};
      if (GetFileInformationByHandle(file.handle, &information) &&
          (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError("read", path, "a folder, not a file");
      }
      return readRegular(file.handle, path, limit);
    }
    case FILE_TYPE_PIPE:
      if (!options.streams) throw FileError("read", path, "a FIFO (named pipe), not a file");
      return readStream(file.handle, path, limit, options.silence);
    default:
      throw FileError("read", path, "a device, not a file");
  }
}

}  // namespace xtal
