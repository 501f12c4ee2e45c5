/*
 * Binds the host to its libraries at run time: exports are looked up by name, and the catalogue is
 * loaded, read and closed through them. A Catalogue spans one LoadDB and its CloseDB, and its
 * destructor still calls into the library, so the module must stay loaded until the catalogue is
 * gone. The field count learnt on loading sizes each later read of numbers.
 */
#include "host_libraries.h"

#include <windows.h>

#include <limits>

#include "text.h"

namespace xtalhost {
namespace {

// The four entry points the plug-in uses, and the library's own two: the
// catalogue folder and the reason the last LoadDB failed.
using LoadDBFn = std::int32_t(const wchar_t* fileName, std::int32_t* fieldCount);
using ReadPCharDBFn = void(std::int32_t recordNo, std::int32_t fieldNo, wchar_t* buffer);
using ReadNumDBFn = void(std::int32_t recordNo, double* values, std::int64_t lastIndex);
using CloseDBFn = void();
using SetFolderDBFn = void(const wchar_t* folder);
using LastErrorDBFn = std::int32_t(wchar_t* buffer, std::int32_t capacity);

constexpr int kNameUnits = 256;  // the library writes at most 255 units and a NUL

}  // namespace

Library::Library(const std::wstring& path, const char* what) : path_(path), what_(what) {
  module_ = LoadLibraryW(path.c_str());
  // A throw here means the destructor never runs, so FreeLibrary is not handed a null module.
  if (module_ == nullptr) {
    throw HostError(std::string("cannot load ") + what + " " + utf8(path) + ": " +
                    lastSystemError());
  }
}

Library::~Library() { FreeLibrary(static_cast<HMODULE>(module_)); }

void* Library::entry(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

void setCatalogueFolder(const Library& library, const std::wstring& folder) {
  library.required<SetFolderDBFn>("SetFolderDB")(folder.c_str());
}

Catalogue::Catalogue(const Library& library, const std::wstring& folder, const std::wstring& file)
    : library_(library) {
  std::int32_t fields = 0;
  records_ = library.required<LoadDBFn>("LoadDB")(file.c_str(), &fields);
  fields_ = fields;
  std::wstring reason;
  // LastErrorDB is optional: without it the reason stays empty and only a negative count marks a
  // failed load.
  if (auto* lastError = reinterpret_cast<LastErrorDBFn*>(library.entry("LastErrorDB"))) {
    TextBuffer text(1024);
    lastError(static_cast<wchar_t*>(text.data()), text.capacity());
    reason = text.text();
  }
  if (!reason.empty() || records_ < 0 || fields_ < 0) {
    // The destructor does not run when the constructor throws, so the close belongs here as well.
    library.required<CloseDBFn>("CloseDB")();
    const std::wstring path = folder.empty() ? file : folder + L"\\" + file;
    throw HostError("cannot read the catalogue " + utf8(path) + ": " +
                    (reason.empty() ? "the catalogue library answers no records" : utf8(reason)));
  }
}

Catalogue::~Catalogue() { library_.required<CloseDBFn>("CloseDB")(); }

std::wstring Catalogue::name(int record) const {
  TextBuffer name(kNameUnits);
  library_.required<ReadPCharDBFn>("ReadPCharDB")(record, 1, static_cast<wchar_t*>(name.data()));
  return name.text();
}

std::vector<double> Catalogue::numbers(int record) const {
  // Fields start as NaN, so one the library leaves unwritten is not mistaken for 0. With 5 fields
  // the last index passed is 4; with none, a null pointer and -1.
  std::vector<double> values(static_cast<std::size_t>(fields_),
                             std::numeric_limits<double>::quiet_NaN());
  library_.required<ReadNumDBFn>("ReadNumDB")(record, values.empty() ? nullptr : values.data(),
                                              static_cast<std::int64_t>(values.size()) - 1);
  return values;
}

std::unique_ptr<HostArray> moduleTable(
    const std::vector<std::pair<std::wstring, std::uint64_t>>& modules) {
  // The extra row stays zeroed and its handle 0 ends the table: 3 modules make 4 rows.
  auto table = std::make_unique<HostArray>(ModuleRow::size, modules.size() + 1);
  for (std::size_t i = 0; i < modules.size(); ++i) {
    std::byte* row = table->record(i);
    const std::wstring& name = modules[i].first;
    // 17 units fill bytes 0 to 33, short of the handle at 40; a longer name is cut.
    for (std::size_t unit = 0; unit < name.size() && unit < ModuleRow::nameUnits; ++unit) {
      writeAt<std::uint16_t>(row, ModuleRow::name + 2 * unit, name[unit]);
    }
    writeAt<std::uint64_t>(row, ModuleRow::handle, modules[i].second);
  }
  return table;
}

}  // namespace xtalhost
