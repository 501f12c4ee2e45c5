// catalg.dll, the host's catalogue library. LoadDB opens one catalogue file of
// the catalogue folder; the read calls answer from it until CloseDB or the
// next LoadDB. Catalogues once read stay in memory, shared and immutable, and
// a LoadDB of an unchanged file is a look-up (catalogue_cache.h). Every export
// takes the library's one lock and lets no C++ exception out.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "catalg/catalogue_cache.h"
#include "catalg/catalogue_file.h"
#include "catalogue/load_catalogue.h"

namespace {

using xtal::Catalogue;
using xtal::CatalogueEntry;
using xtal::CatalogueError;

// ReadPCharDB is not given the buffer's size: 255 units and the NUL.
constexpr int32_t kFixedTextCapacity = 256;

// How many catalogues stay in memory; the timing program builds a copy of the
// library that keeps none, to measure a load that reads the file every time.
#ifdef XTAL_CATALG_CACHED_CATALOGUES
constexpr std::size_t kCachedCatalogues = XTAL_CATALG_CACHED_CATALOGUES;
#else
constexpr std::size_t kCachedCatalogues = xtal::CatalogueCache::kCatalogues;
#endif

struct LibraryState {
  SRWLOCK lock = SRWLOCK_INIT;
  std::optional<std::wstring> folder;          // none: the folder of catalg.dll
  std::shared_ptr<const Catalogue> catalogue;  // null: nothing open
  std::wstring loadError;                      // empty after a successful load
  std::optional<std::wstring> ownFolder;       // catalg.dll's, once asked
  // The path of the file last loaded, by name, while the folder stays: a
  // load of the same file again makes no new strings.
  std::wstring lastName;
  std::wstring lastPath;
  std::u16string lastKey;
  xtal::CatalogueCache cache{kCachedCatalogues};
};

// The folder LoadDB reads from; the library's own is asked of the system once.
const std::wstring& catalogueFolder(LibraryState& library) {
  if (library.folder) return *library.folder;
  if (!library.ownFolder) library.ownFolder = xtal::libraryFolder();
  return *library.ownFolder;
}

LibraryState& state() {
  static LibraryState instance;
  return instance;
}

class Hold {
 public:
  explicit Hold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Hold() { ReleaseSRWLockExclusive(&lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  SRWLOCK& lock_;
};

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::optional<CatalogueEntry> entryAt(const LibraryState& library, int32_t recordNo) {
  if (!library.catalogue || recordNo < 1 ||
      static_cast<std::size_t>(recordNo) > library.catalogue->size())
    return std::nullopt;
  return library.catalogue->entry(static_cast<std::size_t>(recordNo) - 1);
}

// Text field 1 is the entry's name, 2 its source; there are no others.
std::u16string_view textField(const std::optional<CatalogueEntry>& entry, int32_t fieldNo) {
  if (!entry) return {};
  if (fieldNo == 1) return entry->name;
  if (fieldNo == 2) return entry->source;
  return {};
}

// Writes at most capacity - 1 units and a NUL; answers the text's full length.
int32_t writeText(std::u16string_view text, wchar_t* buffer, int32_t capacity) {
  if (buffer != nullptr && capacity > 0) {
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.data(), length, buffer);
    buffer[length] = L'\0';
  }
  return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

std::shared_ptr<const Catalogue> loadCatalogue(LibraryState& library, const wchar_t* fileName) {
  if (fileName == nullptr) throw CatalogueError(u"no catalogue file name given");
  const std::wstring_view name(fileName);
  if (!xtal::isBareFileName(name))
    throw CatalogueError(u"\"" + std::u16string(name.begin(), name.end()) +
                         u"\" is not a plain file name of the catalogue folder");
  const std::wstring& folder = catalogueFolder(library);
  if (folder.empty()) xtal::requireFolder(folder);
  if (library.lastPath.empty() || name != library.lastName) {
    library.lastName = name;
    library.lastPath = xtal::pathInFolder(folder, name);
    library.lastKey.assign(library.lastPath.begin(), library.lastPath.end());
  }
  const std::wstring& path = library.lastPath;
  const std::u16string& key = library.lastKey;

  // The file as it was read before, when its stamp says it has not changed.
  // A file that has a stamp is in an existing folder; without one, the
  // folder is asked first, to tell which of the two is missing.
  const std::optional<xtal::FileStamp> stamp = xtal::fileStamp(path);
  if (stamp) {
    if (std::shared_ptr<const Catalogue> held = library.cache.find(key, *stamp)) return held;
  } else {
    library.cache.forget(key);
    xtal::requireFolder(folder);
  }

  const std::uint64_t readAt = xtal::timeNow();
  const std::string bytes = xtal::readCatalogueFile(path, folder);
  std::shared_ptr<const Catalogue> catalogue;
  try {
    catalogue = std::make_shared<const Catalogue>(xtal::loadCatalogue(bytes));
  } catch (const CatalogueError& error) {
    throw error.inFile(key);
  }
  if (stamp) library.cache.keep(key, *stamp, readAt, catalogue);
  return catalogue;
}

}  // namespace

extern "C" {

// Sets the folder that LoadDB reads from; null or empty: the folder of
// catalg.dll again. A relative folder is taken against the current directory
// now. Answers 1 when it is an existing folder, 0 otherwise (LoadDB then
// fails with the reason). An open catalogue stays open.
int32_t SetCatalogFolder(const wchar_t* folder) {
  try {
    LibraryState& library = state();
    const Hold hold(library.lock);
    if (folder == nullptr || *folder == L'\0') {
      library.folder.reset();
    } else {
      library.folder = xtal::absoluteFolder(folder);
    }
    library.lastPath.clear();
    xtal::requireFolder(catalogueFolder(library));
    return 1;
  } catch (...) {
    return 0;
  }
}

// Opens fileName, a bare file name, in the catalogue folder and answers its
// entry count; *fieldCount receives the number of numeric fields it declares.
// Any failure opens nothing: count 0, field count 0, and LoadErrorDB tells why.
// A catalogue already open is closed first.
int32_t LoadDB(const wchar_t* fileName, int32_t* fieldCount) {
  int32_t count = 0;
  int32_t fields = 0;
  try {
    LibraryState& library = state();
    const Hold hold(library.lock);
    library.catalogue.reset();
    library.loadError.clear();
    try {
      std::shared_ptr<const Catalogue> catalogue = loadCatalogue(library, fileName);
      if (catalogue->size() > INT32_MAX) throw CatalogueError(u"too many entries");
      count = static_cast<int32_t>(catalogue->size());
      fields = static_cast<int32_t>(catalogue->fields().size());
      library.catalogue = std::move(catalogue);
    } catch (const CatalogueError& error) {
      count = fields = 0;
      library.loadError = wide(error.message());
    } catch (const std::bad_alloc&) {
      count = fields = 0;
      library.loadError = L"out of memory while loading the catalogue";
    } catch (...) {
      count = fields = 0;
      library.loadError = L"the catalogue could not be loaded";
    }
  } catch (...) {
    count = 0;
    fields = 0;
  }
  if (fieldCount != nullptr) *fieldCount = fields;
  return count;
}

// Why the last LoadDB failed, empty after a successful one. Writes at most
// capacity - 1 units and a NUL into buffer (may be null with capacity 0);
// answers the message's full length.
int32_t LoadErrorDB(wchar_t* buffer, int32_t capacity) {
  LibraryState& library = state();
  const Hold hold(library.lock);
  const std::wstring& error = library.loadError;
  return writeText(
      std::u16string_view(reinterpret_cast<const char16_t*>(error.data()), error.size()), buffer,
      capacity);
}

// Text field fieldNo of record recordNo (from 1): field 1 the name, 2 the
// source. Writes at most capacity - 1 units and a NUL; answers the field's
// full length, 0 for a record or field that does not exist.
int32_t ReadTextDB(int32_t recordNo, int32_t fieldNo, wchar_t* buffer, int32_t capacity) {
  LibraryState& library = state();
  const Hold hold(library.lock);
  return writeText(textField(entryAt(library, recordNo), fieldNo), buffer, capacity);
}

// ReadTextDB into a buffer of 256 units: at most 255 units and the NUL.
void ReadPCharDB(int32_t recordNo, int32_t fieldNo, wchar_t* buffer) {
  ReadTextDB(recordNo, fieldNo, buffer, kFixedTextCapacity);
}

// Fills values[0] to values[lastIndex] with the numeric fields of record
// recordNo (from 1); a field the record does not give, or that the catalogue
// does not declare, is 0. Writes nothing when lastIndex < 0 or values is null.
void ReadNumDB(int32_t recordNo, double* values, int64_t lastIndex) {
  if (values == nullptr || lastIndex < 0) return;
  LibraryState& library = state();
  const Hold hold(library.lock);
  std::fill(values, values + lastIndex + 1, 0.0);
  const std::optional<CatalogueEntry> entry = entryAt(library, recordNo);
  if (!entry) return;
  for (const xtal::CatalogueValue& value : entry->values) {
    if (value.field > static_cast<uint64_t>(lastIndex)) break;  // in field order
    values[value.field] = value.value;
  }
}

// How many of the declared numeric fields record recordNo gives; 0 for a
// record that does not exist.
int32_t NumCountDB(int32_t recordNo) {
  LibraryState& library = state();
  const Hold hold(library.lock);
  const std::optional<CatalogueEntry> entry = entryAt(library, recordNo);
  return entry ? static_cast<int32_t>(entry->values.size()) : 0;
}

// The name of numeric field fieldNo (from 0) as the open catalogue declares
// it, e.g. "R1". Same buffer rule and answer as ReadTextDB.
int32_t FieldNameDB(int32_t fieldNo, wchar_t* buffer, int32_t capacity) {
  LibraryState& library = state();
  const Hold hold(library.lock);
  const bool known = library.catalogue && fieldNo >= 0 &&
                     static_cast<std::size_t>(fieldNo) < library.catalogue->fields().size();
  return writeText(known ? std::u16string_view(
                               library.catalogue->fields()[static_cast<std::size_t>(fieldNo)].name)
                         : std::u16string_view(),
                   buffer, capacity);
}

// Closes the open catalogue, if any; it stays in memory for the next LoadDB
// of its file. The load error stays readable.
void CloseDB() {
  LibraryState& library = state();
  const Hold hold(library.lock);
  library.catalogue.reset();
}

}  // extern "C"
