// OutputFile's permissions and streams on Windows.
#include <windows.h>

#include <cstdio>

#include "files/bounds.h"
#include "files/output_file.h"
#include "files/system_reason.h"
#include "files/windows_path.h"

namespace xtal {

namespace {

// Either empty value may be held: CreateEventW reports failure with null, CreateFileW with
// INVALID_HANDLE_VALUE.
struct Handle {
  HANDLE handle;
  ~Handle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// Every byte to a pipe opened for overlapped writes, each wait bounded.
void writeToPipe(HANDLE pipe, const char* bytes, DWORD size, const std::string& shown,
                 std::chrono::milliseconds wait) {
  // Manual-reset, so that a wait does not use up the signal: the GetOverlappedResult after a
  // cancel may still have to wait on the same event.
  const Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  for (DWORD done = 0; done < size;) {
    OVERLAPPED writing{};
    writing.hEvent = event.handle;
    DWORD put = 0;
    if (!WriteFile(pipe, bytes + done, size - done, nullptr, &writing)) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
        throw FileError("write", shown, "its reader went away");
      }
      if (error != ERROR_IO_PENDING) throw FileError("write", shown, systemReason(error));
      // The limit runs anew for each WriteFile, so a slow reader that keeps taking bytes may
      // exceed it in total.
      if (WaitForSingleObject(event.handle, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // CancelIo only asks for the end. The system may use writing and bytes until the operation
        // is over, so this waits for that before the throw unwinds the stack.
        GetOverlappedResult(pipe, &writing, &put, TRUE);
        throw FileError("write", shown, "its reader took nothing for " + seconds(wait));
      }
    }
    if (!GetOverlappedResult(pipe, &writing, &put, FALSE)) {
      throw FileError("write", shown, systemReason(GetLastError()));
    }
    // A write may take less than was offered: after 4096 of 65536 bytes, the next round offers the
    // 61440 left.
    done += put;
  }
}

// Plain blocking writes, with no time limit. A write that succeeds but takes nothing counts as a
// failure, since done would otherwise stand still and the loop never end.
void writeToDevice(HANDLE device, const char* bytes, DWORD size, const std::string& shown) {
  for (DWORD done = 0; done < size;) {
    DWORD put = 0;
    if (!WriteFile(device, bytes + done, size - done, &put, nullptr) || put == 0) {
      throw FileError("write", shown, systemReason(GetLastError()));
    }
    done += put;
  }
}

}  // namespace

void OutputFile::keepPermissions(const std::string& of) {
  // Access rules come with the folder, to the new file as to the old one.
  // Of the attributes, all but the read-only one, which would keep the
  // rename out.
  if (of.empty()) return;
  const DWORD attributes = GetFileAttributesW(widePath(of).c_str());
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // INVALID_FILE_ATTRIBUTES has every bit set, so it is ruled out before the mask is trusted. A
  // hidden, read-only file (0x3) passes on just hidden (0x2); with nothing to keep, the temporary
  // file's attributes stay as they are.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0) {
    SetFileAttributesW(widePath(staged_->path()).c_str(), attributes & kKept);
  }
}

void OutputFile::writeToStream() {
  // Closed first, so that the bytes are all in the file and no writing handle of ours conflicts
  // with the open below, which shares reading alone.
  staged_->close();
  const Handle staged{CreateFileW(widePath(staged_->path()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr)};
  if (staged.handle == INVALID_HANDLE_VALUE) {
    throw FileError("write", path_, systemReason(GetLastError()));
  }
  // target_.pipe chooses the open mode here and the writer in the loop below, and the two must
  // agree: a handle opened overlapped needs an OVERLAPPED for each write.
  const Handle stream{CreateFileW(widePath(target_.path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  target_.pipe ? FILE_FLAG_OVERLAPPED : 0, nullptr)};
  if (stream.handle == INVALID_HANDLE_VALUE) {
    throw FileError("write", path_, systemReason(GetLastError()));
  }
  char piece[1 << 16];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(staged.handle, piece, sizeof piece, &got, nullptr)) {
      throw FileError("write", path_, systemReason(GetLastError()));
    }
    // A successful read of zero bytes is the end of the staged file.
    if (got == 0) break;
    if (target_.pipe) {
      writeToPipe(stream.handle, piece, got, path_, options_.streamWait);
    } else {
      writeToDevice(stream.handle, piece, got, path_);
    }
  }
}

}  // namespace xtal
