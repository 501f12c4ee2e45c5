#include "catalogue_file.h"

#include <windows.h>

#include <cwctype>
#include <memory>

#include "catalogue.h"

namespace xtal {
namespace {

constexpr LONGLONG kLargestCatalogue = 16 * 1024 * 1024;
constexpr std::size_t kLongestFileName = 255;

std::wstring systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (std::iswspace(message.back()) || message.back() == L'.'))
    message.pop_back();
  if (message.empty()) message = L"system error";
  return message + L" (error " + std::to_wstring(code) + L")";
}

[[noreturn]] void failOn(const std::wstring& path, const std::wstring& what) {
  throw LoadError{L"\"" + path + L"\": " + what};
}

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, with or
// without an extension: Windows opens the device whatever the folder.
bool isDeviceName(std::wstring_view name) {
  std::wstring stem(name.substr(0, name.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& unit : stem) unit = static_cast<wchar_t>(std::towupper(unit));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
      stem == L"CONOUT$")
    return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         stem[3] >= L'0' && stem[3] <= L'9';
}

struct HandleCloser {
  void operator()(void* handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

bool isBareFileName(std::wstring_view name) {
  if (name.empty() || name.size() > kLongestFileName) return false;
  for (wchar_t unit : name) {
    if (unit < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(unit) != std::wstring_view::npos)
      return false;
  }
  if (name.back() == L'.' || name.back() == L' ') return false;  // also "." and ".."
  return !isDeviceName(name);
}

std::wstring libraryFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<const wchar_t*>(&libraryFolder), &self);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring absoluteFolder(const std::wstring& folder) {
  const DWORD needed = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return folder;
  std::wstring absolute(needed, L'\0');
  const DWORD length = GetFullPathNameW(folder.c_str(), needed, absolute.data(), nullptr);
  if (length == 0 || length >= needed) return folder;
  absolute.resize(length);
  return absolute;
}

void requireFolder(const std::wstring& folder) {
  if (folder.empty()) throw LoadError{L"the catalogue folder is not known"};
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      throw LoadError{L"catalogue folder \"" + folder + L"\" does not exist"};
    throw LoadError{L"catalogue folder \"" + folder + L"\": " + systemMessage(error)};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    throw LoadError{L"catalogue folder \"" + folder + L"\" is not a folder"};
}

std::wstring pathInFolder(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path.append(name);
}

std::vector<unsigned char> readCatalogueFile(const std::wstring& path) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    failOn(path, L"cannot open: " + systemMessage(GetLastError()));
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) failOn(path, L"not a file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) failOn(path, systemMessage(GetLastError()));
  if (size.QuadPart > kLargestCatalogue) failOn(path, L"larger than 16 MiB");

  std::vector<unsigned char> bytes(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read,
                  nullptr))
      failOn(path, L"cannot read: " + systemMessage(GetLastError()));
    if (read == 0) break;
    done += read;
  }
  bytes.resize(done);
  if (bytes.empty()) failOn(path, L"the file is empty");
  return bytes;
}

}  // namespace xtal
