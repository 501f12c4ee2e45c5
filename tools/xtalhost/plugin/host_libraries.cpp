/*
 * Reaches the two support libraries through entry points looked up by name at each use, so one
 * that is lacking shows only when it is needed. Library owns the loaded module, and Catalogue
 * brackets its reads between LoadDB in the constructor and CloseDB in the destructor. Texts of any
 * length go through wholeText, which calls the library twice. moduleTable packs the module names
 * and handles into the records that the plug-in is given when it is bound.
 */
#include "xtalhost/plugin/host_libraries.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/plugin/plugin_text.h"
#include "xtalhost/plugin/system_error.h"

namespace xtalhost {
namespace {

// The entry points the plug-in uses, and those the library has for a host:
// its folder, why a load failed, whole texts and how many fields a record gives.
using LoadDBFn = std::int32_t(const wchar_t* fileName, std::int32_t* fieldCount);
using ReadNumDBFn = void(std::int32_t recordNo, double* values, std::int64_t lastIndex);
using CloseDBFn = void();
using SetCatalogFolderFn = std::int32_t(const wchar_t* folder);
using LoadErrorDBFn = std::int32_t(wchar_t* buffer, std::int32_t capacity);
using ReadTextDBFn = std::int32_t(std::int32_t recordNo, std::int32_t fieldNo, wchar_t* buffer,
                                  std::int32_t capacity);
using NumCountDBFn = std::int32_t(std::int32_t recordNo);
using FieldNameDBFn = std::int32_t(std::int32_t fieldNo, wchar_t* buffer, std::int32_t capacity);
using StrHepToFloatFn = double(const wchar_t* cell);

// A text the library answers with its full length: asked for the length first.
template <typename Read>
std::wstring wholeText(Read read) {
  // The length leaves out the NUL, hence the extra unit: a text of 5 units gets a buffer of 6.
  // Both calls must read the same text, or the second may not fit.
  const std::int32_t length = read(nullptr, 0);
  TextBuffer text(length + 1);
  read(static_cast<wchar_t*>(text.data()), text.capacity());
  return text.text();
}

}  // namespace

Library::Library(const std::string& path, const char* what) : what_(what) {
  const std::wstring widePath = xtal::wideFromUtf8(path);
  module_ = LoadLibraryW(widePath.c_str());
  if (module_ == nullptr) {
    throw HostError(std::string("cannot load ") + what + " " + xtal::controlsEscaped(path) + ": " +
                    lastSystemError(path));
  }
}

Library::~Library() { FreeLibrary(static_cast<HMODULE>(module_)); }

std::wstring Library::folder() const {
  // Starts at 260 units and doubles up to 33280, the first size not below 32768, where the loop
  // ends whatever the answer. When the path fits, the length returned leaves out the NUL and so is
  // smaller than the buffer.
  std::vector<wchar_t> path(MAX_PATH);
  DWORD length = 0;
  // A longer path than the buffer is cut and fills it: ask again with more room.
  while ((length = GetModuleFileNameW(static_cast<HMODULE>(module_), path.data(),
                                      static_cast<DWORD>(path.size()))) == path.size() &&
         path.size() < 32768) {
    path.resize(path.size() * 2);
  }
  const std::wstring full(path.data(), length);
  return full.substr(0, full.find_last_of(L"\\/"));
}

void* Library::entry(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

void setCatalogueFolder(const Library& library, const std::wstring& folder) {
  // The library answers 0 for a folder it does not accept.
  if (library.required<SetCatalogFolderFn>("SetCatalogFolder")(folder.c_str()) == 0) {
    throw HostError("catalogue folder \"" + xtal::controlsEscaped(xtal::utf8FromWide(folder)) +
                    "\" does not exist");
  }
}

double convertCell(const Library& library, const std::wstring& text) {
  // Without the entry point the plug-in reports it at the expansion.
  auto* convert = reinterpret_cast<StrHepToFloatFn*>(library.entry("StrHepToFloat"));
  if (convert == nullptr) return std::numeric_limits<double>::quiet_NaN();
  // copy writes no NUL of its own. The zeroed sixteenth unit ends the text, so a text of 20 units
  // is converted from its first 15.
  wchar_t cell[16] = {};
  text.copy(cell, 15);
  return convert(cell);
}

// Keeps a reference to the library, which must outlive this object. Success is judged by an empty
// reason from LoadErrorDB, asked right after LoadDB, and not by the record count: a catalogue
// without records can still be a readable one. Negative counts become 0, so that loops and vector
// sizes built on them stay valid.
Catalogue::Catalogue(const Library& library, const std::wstring& file) : library_(library) {
  std::int32_t fields = 0;
  const std::int32_t records = library.required<LoadDBFn>("LoadDB")(file.c_str(), &fields);
  auto* loadError = library.required<LoadErrorDBFn>("LoadErrorDB");
  const std::wstring reason = wholeText(
      [&](wchar_t* buffer, std::int32_t capacity) { return loadError(buffer, capacity); });
  if (!reason.empty()) throw CatalogueRefusal(xtal::controlsEscaped(xtal::utf8FromWide(reason)));
  records_ = std::max(records, 0);
  fields_ = std::max(fields, 0);
}

Catalogue::~Catalogue() { library_.required<CloseDBFn>("CloseDB")(); }

// Text field 1 holds the name; source() reads field 2 in the same way.
std::wstring Catalogue::name(int record) const {
  auto* readText = library_.required<ReadTextDBFn>("ReadTextDB");
  return wholeText([&](wchar_t* buffer, std::int32_t capacity) {
    return readText(record, 1, buffer, capacity);
  });
}

int Catalogue::givenFields(int record) const {
  return library_.required<NumCountDBFn>("NumCountDB")(record);
}

std::wstring Catalogue::fieldName(int field) const {
  auto* read = library_.required<FieldNameDBFn>("FieldNameDB");
  return wholeText(
      [&](wchar_t* buffer, std::int32_t capacity) { return read(field, buffer, capacity); });
}

// Compares exactly, case included, and the first match wins. Each step asks the library for a
// name, so a caller that needs a number often should keep it.
int Catalogue::fieldNumber(const std::wstring& name) const {
  for (int field = 0; field < fields_; ++field) {
    if (fieldName(field) == name) return field;
  }
  return -1;
}

std::wstring Catalogue::source(int record) const {
  auto* readText = library_.required<ReadTextDBFn>("ReadTextDB");
  return wholeText([&](wchar_t* buffer, std::int32_t capacity) {
    return readText(record, 2, buffer, capacity);
  });
}

std::vector<double> Catalogue::numbers(int record) const {
  // ReadNumDB takes the last index, not the count: 3 fields pass 2, and a catalogue without
  // numeric fields passes null and -1. The vector starts as zeros, so a field the library leaves
  // unwritten reads as 0.
  std::vector<double> values(static_cast<std::size_t>(fields_));
  library_.required<ReadNumDBFn>("ReadNumDB")(record, values.empty() ? nullptr : values.data(),
                                              static_cast<std::int64_t>(values.size()) - 1);
  return values;
}

std::unique_ptr<HostArray> moduleTable(
    const std::vector<std::pair<std::wstring, std::uint64_t>>& modules) {
  // The loop leaves the one extra row unfilled; it is the row that ends the table.
  auto table = std::make_unique<HostArray>(TModuleRow::size, modules.size() + 1);
  for (std::size_t i = 0; i < modules.size(); ++i) {
    std::byte* row = table->record(i);
    const std::wstring& name = modules[i].first;
    // A name longer than the row's name field is cut to the field's unit count instead of being
    // written past it.
    for (std::size_t unit = 0; unit < name.size() && unit < TModuleRow::name.count; ++unit) {
      put(row, TModuleRow::name.unit(unit), static_cast<char16_t>(name[unit]));
    }
    put(row, TModuleRow::handle, modules[i].second);
  }
  return table;
}

}  // namespace xtalhost
