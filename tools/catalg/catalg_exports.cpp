// catalg.dll, the host's catalogue library. LoadDB reads one catalogue file
// of the catalogue folder into memory; the read calls answer from it until
// CloseDB or the next LoadDB. Every export takes the library's one lock and
// lets no C++ exception out.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "catalogue.h"
#include "catalogue_file.h"
#include "catalogue_xml.h"

namespace {

using xtal::Catalogue;
using xtal::CatalogueEntry;
using xtal::LoadError;

// ReadPCharDB is not given the buffer's size: 255 units and the NUL.
constexpr int32_t kFixedTextCapacity = 256;

struct LibraryState {
  std::mutex lock;
  std::optional<std::wstring> folder;  // none: the folder of catalg.dll
  std::optional<Catalogue> catalogue;  // none: nothing open
  std::wstring loadError;              // empty after a successful load
};

LibraryState& state() {
  static LibraryState instance;
  return instance;
}

const CatalogueEntry* entryAt(const LibraryState& library, int32_t recordNo) {
  if (!library.catalogue || recordNo < 1 ||
      static_cast<std::size_t>(recordNo) > library.catalogue->entries.size())
    return nullptr;
  return &library.catalogue->entries[static_cast<std::size_t>(recordNo) - 1];
}

// Text field 1 is the entry's name, 2 its source; there are no others.
const std::wstring* textField(const CatalogueEntry& entry, int32_t fieldNo) {
  if (fieldNo == 1) return &entry.name;
  if (fieldNo == 2) return &entry.source;
  return nullptr;
}

// Writes at most capacity - 1 units and a NUL; answers the text's full length.
int32_t writeText(const std::wstring& text, wchar_t* buffer, int32_t capacity) {
  if (buffer != nullptr && capacity > 0) {
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.data(), length, buffer);
    buffer[length] = L'\0';
  }
  return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

Catalogue loadCatalogue(const LibraryState& library, const wchar_t* fileName) {
  if (fileName == nullptr) throw LoadError{L"no catalogue file name given"};
  const std::wstring name(fileName);
  if (!xtal::isBareFileName(name))
    throw LoadError{L"\"" + name + L"\" is not a plain file name of the catalogue folder"};
  const std::wstring folder = library.folder.value_or(xtal::libraryFolder());
  xtal::requireFolder(folder);
  const std::wstring path = xtal::pathInFolder(folder, name);
  const std::vector<unsigned char> bytes = xtal::readCatalogueFile(path);
  try {
    Catalogue catalogue = xtal::parseCatalogueXml(bytes);
    if (catalogue.entries.size() > INT32_MAX || catalogue.fields.size() > INT32_MAX)
      throw LoadError{L"too many entries"};
    return catalogue;
  } catch (LoadError& error) {
    error.message = L"\"" + path + L"\": " + error.message;
    throw;
  }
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
    const std::lock_guard<std::mutex> hold(library.lock);
    if (folder == nullptr || *folder == L'\0') {
      library.folder.reset();
    } else {
      library.folder = xtal::absoluteFolder(folder);
    }
    xtal::requireFolder(library.folder.value_or(xtal::libraryFolder()));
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
    const std::lock_guard<std::mutex> hold(library.lock);
    library.catalogue.reset();
    library.loadError.clear();
    try {
      Catalogue catalogue = loadCatalogue(library, fileName);
      count = static_cast<int32_t>(catalogue.entries.size());
      fields = static_cast<int32_t>(catalogue.fields.size());
      library.catalogue = std::move(catalogue);
    } catch (const LoadError& error) {
      library.loadError = error.message;
    } catch (const std::bad_alloc&) {
      library.loadError = L"out of memory while loading the catalogue";
    } catch (...) {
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
  try {
    LibraryState& library = state();
    const std::lock_guard<std::mutex> hold(library.lock);
    return writeText(library.loadError, buffer, capacity);
  } catch (...) {
    return writeText(std::wstring(), buffer, capacity);
  }
}

// Text field fieldNo of record recordNo (from 1): field 1 the name, 2 the
// source. Writes at most capacity - 1 units and a NUL; answers the field's
// full length, 0 for a record or field that does not exist.
int32_t ReadTextDB(int32_t recordNo, int32_t fieldNo, wchar_t* buffer, int32_t capacity) {
  try {
    LibraryState& library = state();
    const std::lock_guard<std::mutex> hold(library.lock);
    const CatalogueEntry* entry = entryAt(library, recordNo);
    const std::wstring* text = entry != nullptr ? textField(*entry, fieldNo) : nullptr;
    return writeText(text != nullptr ? *text : std::wstring(), buffer, capacity);
  } catch (...) {
    return writeText(std::wstring(), buffer, capacity);
  }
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
  try {
    LibraryState& library = state();
    const std::lock_guard<std::mutex> hold(library.lock);
    const CatalogueEntry* entry = entryAt(library, recordNo);
    for (int64_t i = 0; i <= lastIndex; ++i) {
      const auto k = static_cast<std::size_t>(i);
      values[i] =
          entry != nullptr && k < entry->values.size() ? entry->values[k].value_or(0.0) : 0.0;
    }
  } catch (...) {
    // Only the lock can fail, before anything is written.
  }
}

// How many of the declared numeric fields record recordNo gives; 0 for a
// record that does not exist.
int32_t NumCountDB(int32_t recordNo) {
  try {
    LibraryState& library = state();
    const std::lock_guard<std::mutex> hold(library.lock);
    const CatalogueEntry* entry = entryAt(library, recordNo);
    if (entry == nullptr) return 0;
    return static_cast<int32_t>(
        std::count_if(entry->values.begin(), entry->values.end(),
                      [](const std::optional<double>& value) { return value.has_value(); }));
  } catch (...) {
    return 0;
  }
}

// The name of numeric field fieldNo (from 0) as the open catalogue declares
// it, e.g. "R1". Same buffer rule and answer as ReadTextDB.
int32_t FieldNameDB(int32_t fieldNo, wchar_t* buffer, int32_t capacity) {
  try {
    LibraryState& library = state();
    const std::lock_guard<std::mutex> hold(library.lock);
    const bool known = library.catalogue && fieldNo >= 0 &&
                       static_cast<std::size_t>(fieldNo) < library.catalogue->fields.size();
    return writeText(
        known ? library.catalogue->fields[static_cast<std::size_t>(fieldNo)].name : std::wstring(),
        buffer, capacity);
  } catch (...) {
    return writeText(std::wstring(), buffer, capacity);
  }
}

// Closes the open catalogue, if any. The load error stays readable.
void CloseDB() {
  try {
    LibraryState& library = state();
    const std::lock_guard<std::mutex> hold(library.lock);
    library.catalogue.reset();
  } catch (...) {
  }
}

}  // extern "C"
