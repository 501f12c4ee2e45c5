/*
 * Decides which file names and folders may be used for catalogues, and reads a catalogue file into
 * memory. The name check works on text alone, while the read checks the opened handle, so a
 * swapped path cannot change what was checked. readCatalogueFile does not repeat the name or
 * folder checks; callers make them first with isBareFileName and requireFolder, then join the two
 * with pathInFolder. Refusals on the reading path end in a thrown CatalogueError, whereas the path
 * and stamp helpers report failure through their return value. No state is kept between calls.
 */
#include "catalg/catalogue_file.h"

#include <windows.h>

#include <cwctype>
#include <memory>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_error.h"

namespace xtal {
namespace {

constexpr std::size_t kLongestFileName = 255;

// Copies unit for unit, which keeps surrogate pairs intact because wchar_t is 16 bits wide on
// Windows.
std::u16string u16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

std::wstring systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in text, hence the cast; that
  // buffer must be copied before LocalFree. IGNORE_INSERTS is needed because no arguments are
  // passed for placeholders such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break, which would split the sentence: "Access
  // is denied.\r\n" becomes "Access is denied (error 5)".
  while (!message.empty() && (std::iswspace(message.back()) || message.back() == L'.'))
    message.pop_back();
  if (message.empty()) message = L"system error";
  return message + L" (error " + std::to_wstring(code) + L")";
}

[[noreturn]] void failOn(const std::wstring& path, const std::wstring& what) {
  throw CatalogueError(u16(what), {}, u16(path));
}

[[noreturn]] void fail(const std::wstring& what) { throw CatalogueError(u16(what)); }

// CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM and LPT with a
// superscript 1, 2 or 3, CONIN$, CONOUT$, with or without an extension:
// Windows opens the device whatever the folder.
bool isDeviceName(std::wstring_view name) {
  // Only the part before the first dot counts, less trailing spaces, so "nul .tar.gz" is tested as
  // "nul".
  std::wstring_view stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  const auto startsAs = [&](std::wstring_view device) {  // ASCII, ignoring case
    if (stem.size() < device.size()) return false;
    for (std::size_t i = 0; i < device.size(); ++i) {
      const wchar_t unit = stem[i] >= L'a' && stem[i] <= L'z' ? stem[i] - (L'a' - L'A') : stem[i];
      if (unit != device[i]) return false;
    }
    return true;
  };
  const auto is = [&](std::wstring_view device) {
    return stem.size() == device.size() && startsAs(device);
  };
  if (is(L"CON") || is(L"PRN") || is(L"AUX") || is(L"NUL") || is(L"CONIN$") || is(L"CONOUT$"))
    return true;
  // Exactly four units are needed: "com1.xml" gives the stem "com1" and is a device, while "COM10"
  // has five and is an ordinary name.
  if (stem.size() != 4 || (!startsAs(L"COM") && !startsAs(L"LPT"))) return false;
  const wchar_t number = stem[3];
  return (number >= L'0' && number <= L'9') || number == L'\u00B9' || number == L'\u00B2' ||
         number == L'\u00B3';
}

// unique_ptr calls this for any pointer but null, so INVALID_HANDLE_VALUE must be released or kept
// out of a FileHandle.
struct HandleCloser {
  void operator()(void* handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

std::uint64_t ticks(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// The path of an open file or folder with every link followed, in the form
// the system names devices by; empty when the system cannot tell.
std::wstring finalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    if (length == 0) return std::wstring();
    // On success the length leaves out the closing NUL and so is below the buffer size. Otherwise
    // it is the size needed, and the second attempt uses a buffer that large; if the path has
    // grown again by then, the result is empty.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return std::wstring();
}

bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Refuses a file that is a link, or that lies outside the folder once every
// link on the way is followed.
void requireInside(HANDLE file, const std::wstring& path, const std::wstring& folder) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    failOn(path, systemMessage(GetLastError()));
  // This sees the link's own attributes only because readCatalogueFile opens with
  // FILE_FLAG_OPEN_REPARSE_POINT.
  if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    failOn(path, L"is a link: only files that lie in the catalogue folder are read");

  // Opening a folder requires FILE_FLAG_BACKUP_SEMANTICS, and access 0 is enough to ask for its
  // path. Links are followed here, so the catalogue folder may itself be a link.
  const HANDLE openedFolder =
      CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (openedFolder == INVALID_HANDLE_VALUE)
    failOn(path, L"cannot open its folder: " + systemMessage(GetLastError()));
  const FileHandle folderHandle(openedFolder);
  const std::wstring fileFinal = finalPath(file);
  const std::wstring folderFinal = finalPath(folderHandle.get());
  if (fileFinal.empty() || folderFinal.empty())
    failOn(path, L"cannot tell where it lies: " + systemMessage(GetLastError()));
  // The file's direct parent must equal the folder, so a file in a subfolder is refused too. For
  // "\Device\HarddiskVolume3\cat\a.xml" the part compared is "\Device\HarddiskVolume3\cat".
  const std::size_t separator = fileFinal.find_last_of(L'\\');
  if (separator == std::wstring::npos ||
      !sameIgnoringCase(std::wstring_view(fileFinal).substr(0, separator), folderFinal))
    failOn(path, L"leads outside the catalogue folder, to \"" + fileFinal + L"\"");
}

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
  // Looking the module up by an address inside it finds the library rather than the host program.
  // The reference count is left alone, so there is nothing to free.
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<const wchar_t*>(&libraryFolder), &self);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A length equal to the buffer size means the path was cut, so the buffer doubles, from 260 to
    // 520 and on, until it fits.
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
  // The first call counts the NUL and the second does not: "C:\cat" gives 7, then 6. A second
  // result of 7 or more means the path grew in between, for instance through a changed current
  // directory.
  if (length == 0 || length >= needed) return folder;
  absolute.resize(length);
  return absolute;
}

void requireFolder(const std::wstring& folder) {
  if (folder.empty()) fail(L"the catalogue folder is not known");
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Read before any other call can overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      fail(L"catalogue folder \"" + folder + L"\" does not exist");
    fail(L"catalogue folder \"" + folder + L"\": " + systemMessage(error));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    fail(L"catalogue folder \"" + folder + L"\" is not a folder");
}

std::wstring pathInFolder(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path.append(name);
}

std::optional<FileStamp> fileStamp(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // For a link this gives the link's own size and times, not its target's.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return FileStamp{(std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                   ticks(data.ftCreationTime), ticks(data.ftLastWriteTime)};
}

std::uint64_t timeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return ticks(now);
}

std::string readCatalogueFile(const std::wstring& path, const std::wstring& folder) {
  // A link is opened as itself, so that it can be refused.
  FileHandle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // Gives up the invalid value so that the deleter does not try to close it.
    file.release();
    failOn(path, L"cannot open: " + systemMessage(GetLastError()));
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) failOn(path, L"not a file");
  requireInside(file.get(), path, folder);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) failOn(path, systemMessage(GetLastError()));
  // Checked before the buffer is allocated; the limit also keeps the remaining size within the
  // DWORD that ReadFile takes.
  if (size.QuadPart > static_cast<LONGLONG>(kLargestCatalogueFile))
    failOn(path, L"larger than 16 MiB");

  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read,
                  nullptr))
      failOn(path, L"cannot read: " + systemMessage(GetLastError()));
    // End of file before the expected size; stopping here avoids an endless loop, and the resize
    // below drops the unfilled zeros.
    if (read == 0) break;
    done += read;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace xtal
