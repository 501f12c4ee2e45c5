#include <windows.h>

#include <algorithm>

#include "file_error.h"
#include "run_program.h"
#include "system_reason.h"
#include "windows_path.h"

namespace xtal {

namespace {

// The command line that gives a C program these arguments (backslashes
// doubled only before a quote, quotes escaped).
std::wstring quotedArgument(const std::wstring& argument) {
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

// program.exe in the first folder of the PATH that has it. Unlike
// CreateProcessW's own search, never the current folder.
std::wstring programOnPath(const std::string& program) {
  std::wstring name = widePath(program);
  if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, L".exe") != 0) name += L".exe";
  const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(length, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), length));
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(L';', start), path.size());
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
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
  if (application.empty()) throw FileError("run", program, "not found on the PATH");
  std::wstring commandLine = quotedArgument(application);
  for (const std::string& argument : arguments)
    commandLine += L" " + quotedArgument(widePath(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw FileError("run", program, systemReason(GetLastError()));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace xtal
