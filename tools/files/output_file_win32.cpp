// Files and programs on Windows: UTF-8 paths become UTF-16 for the wide API.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.h"

namespace xtal {

namespace {

// Does the same work through the wide Windows API: wide() converts each path just before a call,
// and cannot() joins the reason, from systemMessage() or strerror, into the FileError text. An
// OutputFile fills a temporary file beside its target, finish() flushes and closes it, and
// commit() then moves it over the target; write() only records a failure, which finish() reports.
// runProgram() finds the executable with programOnPath(), builds one command line with
// quotedArgument() and waits for the process to end.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  // Called without a buffer, it returns the number of UTF-16 units needed. No terminator is
  // counted, because the length passed in does not include one.
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
  return out;
}

std::string systemMessage(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no values are
  // passed for them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                      : "system error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break, which would spoil an error line.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

std::string cannot(const char* what, const std::string& path, const std::string& why) {
  return std::string("cannot ") + what + " " + path + ": " + why;
}

// One name per output file of this process.
std::atomic<unsigned> temporaryCount{0};

// The command line that gives a C program these arguments (backslashes
// doubled only before a quote, quotes escaped).
std::wstring quotedArgument(const std::wstring& argument) {
  std::wstring out = L"\"";
  // Counts a run of backslashes not yet written, since how it is written depends on the character
  // after it.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // The run is doubled and one more backslash escapes the quote: one backslash before a quote
      // becomes three.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  // The process id keeps the names of concurrent processes apart, the counter those within one
  // process.
  temporary_ = path_ + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(temporaryCount++);
  // "x": fails rather than opening a file that is already there.
  file_ = _wfopen(wide(temporary_).c_str(), L"wbx");
  if (file_ == nullptr) {
    const std::string why = std::strerror(errno);
    temporary_.clear();
    throw FileError(cannot("write", path_, why));
  }
}

OutputFile::~OutputFile() {
  // Closing comes first, because Windows does not delete a file that the C runtime still holds
  // open.
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) DeleteFileW(wide(temporary_).c_str());
}

void OutputFile::write(std::string_view bytes) {
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void OutputFile::finish() {
  if (file_ == nullptr) return;
  // The handle stays the stream's own: fclose closes it, so it must not be closed separately.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  const bool flushed =
      !failed_ && std::ferror(file_) == 0 && std::fflush(file_) == 0 && FlushFileBuffers(handle);
  // Fetched before fclose, which may change the thread's last error.
  const std::string why = flushed ? "" : systemMessage(GetLastError());
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw FileError(cannot("write", path_, flushed ? "close failed" : why));
}

void OutputFile::commit() {
  finish();
  // Without REPLACE_EXISTING the move fails when the target exists. WRITE_THROUGH returns only
  // once the move is on the disk, so no folder needs syncing afterwards.
  if (!MoveFileExW(wide(temporary_).c_str(), wide(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw FileError(cannot("write", path_, systemMessage(GetLastError())));
  }
  committed_ = true;
}

std::string readWholeFile(const std::string& path, std::size_t limit) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  // Catches a folder early to give a clear reason. A missing path falls through, and _wfopen
  // reports it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError("cannot read " + path + ": not a file");
  }
  std::FILE* file = _wfopen(wide(path).c_str(), L"rb");
  if (file == nullptr) throw FileError(cannot("read", path, std::strerror(errno)));
  std::string bytes;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, got);
    if (bytes.size() > limit) {
      std::fclose(file);
      throw FileError("cannot read " + path + ": larger than " + std::to_string(limit >> 20) +
                      " MiB");
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw FileError("cannot read " + path + ": read error");
  return bytes;
}

bool pathExists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool sameFile(const std::string& a, const std::string& b) {
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for the file's attributes only, not its contents. Folders can be opened only
    // with BACKUP_SEMANTICS.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (!identity(a, first) || !identity(b, second)) return false;
  // A file index is unique only within its volume, so the serial number is compared as well.
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

namespace {

// program.exe in the first folder of the PATH that has it. Unlike
// CreateProcessW's own search, never the current folder.
std::wstring programOnPath(const std::string& program) {
  std::wstring name = wide(program);
  // "tool" becomes "tool.exe", while "TOOL.EXE" stays as it is.
  if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, L".exe") != 0) name += L".exe";
  const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(length, L'\0');
  // The first call's length counts the terminator, the second's does not, so resize drops it. An
  // unset PATH leaves path empty, and the search finds nothing.
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), length));
  std::size_t start = 0;
  while (start <= path.size()) {
    // Without a further semicolon, find gives npos and min turns it into the end of the path. Then
    // start becomes size + 1, which ends the loop.
    const std::size_t end = std::min(path.find(L';', start), path.size());
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    // An empty entry, as in "A;;B", would otherwise stand for the current folder.
    if (folder.empty()) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const DWORD attributes = GetFileAttributesW((folder + name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return folder + name;
    }
  }
  return {};
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring application = programOnPath(program);
  if (application.empty()) throw FileError(cannot("run", program, "not found on the PATH"));
  // By convention the first word is the program's own name, which a C program sees as argv[0].
  std::wstring commandLine = quotedArgument(application);
  for (const std::string& argument : arguments)
    commandLine += L" " + quotedArgument(wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. Naming the
  // application in full keeps it from searching for one.
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw FileError(cannot("run", program, systemMessage(GetLastError())));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Codes from 0x80000000 up, such as 0xC0000005, come out negative.
  return static_cast<int>(status);
}

}  // namespace xtal
