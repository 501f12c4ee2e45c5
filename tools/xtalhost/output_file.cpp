/*
 * Writes to a temporary file beside the target and swaps it in on commit(), the last call of a
 * successful write. An emptied temporary_ marks the commit; until then the destructor closes and
 * deletes what is there.
 */
#include "output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "host_error.h"
#include "system_error.h"
#include "utf8.h"

namespace xtalhost {
namespace {

std::string cannotWrite(const std::wstring& path, const std::string& why) {
  return "cannot write " + utf8(path) + ": " + why;
}

}  // namespace

OutputFile::OutputFile(std::wstring path)
    : path_(std::move(path)),
      temporary_(path_ + L".partial-" + std::to_wstring(GetCurrentProcessId())) {
  file_ = _wfopen(temporary_.c_str(), L"wb");
  if (file_ == nullptr) throw HostError(cannotWrite(path_, std::strerror(errno)));
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
}

void OutputFile::commit() {
  // Read before fclose, after which the stream may not be touched.
  const bool written = std::ferror(file_) == 0;
  const int closed = std::fclose(file_);
  // Keeps the destructor from closing it twice.
  file_ = nullptr;
  if (!written || closed != 0) throw HostError(cannotWrite(path_, std::strerror(errno)));
  if (!MoveFileExW(temporary_.c_str(), path_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw HostError(cannotWrite(path_, lastSystemError(path_)));
  }
  temporary_.clear();
}

}  // namespace xtalhost
