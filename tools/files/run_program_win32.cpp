/*
 * Runs a program through CreateProcessW and waits for its exit status. programOnPath settles which
 * file is meant, for runProgram and findProgram alike, so both give the same answer for a name.
 * runProgram then builds one quoted command line, since Windows passes a single string and not a
 * list, opens the redirected streams as inheritable handles, and leaves the wait and the closing
 * of the process's handles to exitStatusOf.
 */
#include <windows.h>

#include <algorithm>
#include <memory>

#include "files/file_error.h"
#include "files/run_program.h"
#include "files/system_reason.h"
#include "files/windows_path.h"
#include "text/utf.h"

namespace xtal {

namespace {

// The command line that gives a C program these arguments (backslashes
// doubled only before a quote, quotes escaped).
std::wstring quotedArgument(const std::wstring& argument) {
  // Quoted even when it needs no quotes, so an empty argument survives as "". Backslashes are
  // counted and held back until the next character shows whether they must be doubled: for a\"b,
  // one backslash before the quote becomes three, giving "a\\\"b".
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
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

// The folders of the PATH, in order.
std::vector<std::wstring> pathFolders() {
  const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(length, L'\0');
  // The first call counts the terminating null and the second does not, so this resize cuts it
  // off. An unset PATH gives 0 and an empty list.
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), length));
  std::vector<std::wstring> folders;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(L';', start), path.size());
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    // Ends each folder with a separator, so that callers can append a file name directly.
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    folders.push_back(folder);
  }
  return folders;
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// program.exe in the first folder of the PATH that has it, else program
// without an extension. Unlike CreateProcessW's own search, never the
// current folder.
std::wstring programOnPath(const std::string& program) {
  const std::wstring bare = widePath(program);
  // A name with a separator is a path: it is taken as it stands, with no search and no .exe added.
  if (bare.find_first_of(L"\\/") != std::wstring::npos) return isFile(bare) ? bare : L"";
  std::wstring name = bare;
  if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, L".exe") != 0) name += L".exe";
  const std::vector<std::wstring> folders = pathFolders();
  for (const std::wstring& folder : folders) {
    if (isFile(folder + name)) return folder + name;
  }
  // The name already ended in .exe, so a second pass would look for the same files again.
  // Otherwise that pass comes after the whole first one: an .exe in a late folder wins over a bare
  // name in an early one.
  if (name == bare) return {};
  for (const std::wstring& folder : folders) {
    if (isFile(folder + bare)) return folder + bare;
  }
  return {};
}

// An inheritable handle, closed when it goes.
class InheritedHandle {
 public:
  InheritedHandle(const std::wstring& path, DWORD access, DWORD disposition) {
    // TRUE marks the handle as inheritable; without it the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~InheritedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  InheritedHandle(const InheritedHandle&) = delete;
  InheritedHandle& operator=(const InheritedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The command line the program is given: its own path and the arguments,
// each quoted.
std::wstring commandLineOf(const std::wstring& application,
                           const std::vector<std::string>& arguments) {
  std::wstring commandLine = quotedArgument(application);
  for (const std::string& argument : arguments)
    commandLine += L" " + quotedArgument(widePath(argument));
  return commandLine;
}

// Waits for the process to end and closes its handles: its exit status.
int exitStatusOf(const PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  // Stays 1, a failure, if the status cannot be had. A status above the range of int turns
  // negative: 0xC0000005 becomes -1073741819.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const RunOptions& options) {
  const std::wstring application = programOnPath(program);
  if (application.empty()) throw FileError("run", program, "not found on the PATH");
  // Not const, because CreateProcessW may write into the buffer it is given.
  std::wstring commandLine = commandLineOf(application, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Held until the function returns, so the handles are still open when the child inherits them.
  std::unique_ptr<InheritedHandle> input, output;
  const bool redirected = options.noInput || !options.outputFile.empty();
  if (options.noInput) {
    input = std::make_unique<InheritedHandle>(L"NUL", GENERIC_READ, OPEN_EXISTING);
  }
  if (!options.outputFile.empty()) {
    output = std::make_unique<InheritedHandle>(widePath(options.outputFile), GENERIC_WRITE,
                                               CREATE_ALWAYS);
    if (output->get() == INVALID_HANDLE_VALUE) {
      throw FileError("write", options.outputFile, systemReason(GetLastError()));
    }
  }
  if (redirected) {
    // This flag makes all three handles count, so a stream that is not redirected is given the
    // caller's own.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input ? input->get() : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output ? output->get() : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = output ? output->get() : GetStdHandle(STD_ERROR_HANDLE);
  }
  // An empty folder must be passed as null, which starts the child in the caller's current folder.
  const std::wstring folder = widePath(options.workingFolder);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, redirected, 0,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    throw FileError("run", program, systemReason(GetLastError()));
  }
  return exitStatusOf(process);
}

std::string findProgram(const std::string& program) { return utf8FromWide(programOnPath(program)); }

}  // namespace xtal
