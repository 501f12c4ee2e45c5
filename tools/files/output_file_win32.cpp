// OutputFile on Windows.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.h"
#include "system_reason.h"
#include "windows_path.h"

namespace xtal {

namespace {

// One name per output file of this process.
std::atomic<unsigned> temporaryCount{0};

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  temporary_ = path_ + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(temporaryCount++);
  // "x": fails rather than opening a file that is already there.
  file_ = _wfopen(widePath(temporary_).c_str(), L"wbx");
  if (file_ == nullptr) {
    const std::string why = std::strerror(errno);
    temporary_.clear();
    throw FileError("write", path_, why);
  }
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) DeleteFileW(widePath(temporary_).c_str());
}

void OutputFile::write(std::string_view bytes) {
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void OutputFile::finish() {
  if (file_ == nullptr) return;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  const bool flushed =
      !failed_ && std::ferror(file_) == 0 && std::fflush(file_) == 0 && FlushFileBuffers(handle);
  const std::string why = flushed ? "" : systemReason(GetLastError());
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw FileError("write", path_, flushed ? "close failed" : why);
}

void OutputFile::commit() {
  finish();
  if (!MoveFileExW(widePath(temporary_).c_str(), widePath(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw FileError("write", path_, systemReason(GetLastError()));
  }
  committed_ = true;
}

}  // namespace xtal
