// A file this host writes: written under a temporary name in the same folder
// and moved over the target only once complete, so that a failed write never
// leaves a cut or mixed file behind.
#pragma once

#include <cstdio>
#include <string>

namespace xtalhost {

class OutputFile {
 public:
  // HostError "cannot write PATH: why" when the temporary file cannot be made.
  explicit OutputFile(std::wstring path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* get() const { return file_; }
  // Closes the file and moves it over the target; HostError on failure.
  void commit();

 private:
  std::wstring path_;
  std::wstring temporary_;
  std::FILE* file_ = nullptr;
};

}  // namespace xtalhost
