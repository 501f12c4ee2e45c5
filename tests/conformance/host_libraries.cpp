/*
 * Loads the library doubles, looks up their control functions and hands their module handles to
 * the plug-in. Each variant is loaded at its first get() and then shared through a function-local
 * map, so records, counts and logs persist from one test to the next until reset() is called.
 * bindPlugin copies its rows into a table in host memory and passes that to PElectro, and
 * bindStandardDoubles empties both default doubles before it binds them.
 */
#include "host_libraries.h"

#include <map>
#include <memory>

#include "plugin.h"

namespace hxtest {

// Reports an absent symbol as a non-fatal failure and returns null, so a constructor goes on to
// name the other absent symbols too.
template <typename Function>
Function* requireSymbol(const Library& library, const char* name) {
  auto* function = library.function<Function>(name);
  if (function == nullptr) ADD_FAILURE() << "test double lacks " << name;
  return function;
}

CatalogueDouble& CatalogueDouble::get(const std::string& variant) {
  static std::map<std::string, std::unique_ptr<CatalogueDouble>> loaded;
  // operator[] inserts a null entry for a new variant. The map owns each double through a pointer,
  // so references handed out earlier stay valid as it grows.
  auto& entry = loaded[variant];
  if (!entry) entry.reset(new CatalogueDouble(variant));
  return *entry;
}

// library_ has to stay the first member: members are initialised in declaration order, and the
// lookups below read it.
CatalogueDouble::CatalogueDouble(const std::string& variant)
    : library_(variant),
      reset_(requireSymbol<CatalgResetFn>(library_, "CatalgReset")),
      addRecord_(requireSymbol<CatalgAddRecordFn>(library_, "CatalgAddRecord")),
      setCounts_(requireSymbol<CatalgSetCountsFn>(library_, "CatalgSetCounts")),
      log_(requireSymbol<CatalgLogFn>(library_, "CatalgLog")),
      clearLog_(requireSymbol<CatalgClearLogFn>(library_, "CatalgClearLog")),
      isOpen_(requireSymbol<CatalgIsOpenFn>(library_, "CatalgIsOpen")) {
  if (!library_.loaded()) ADD_FAILURE() << "test double " << variant << " did not load";
}

void CatalogueDouble::reset() { reset_(); }

void CatalogueDouble::addRecord(const std::u16string& name, const std::vector<double>& values) {
  addRecord_(name.c_str(), values.data(), static_cast<std::int32_t>(values.size()));
}

void CatalogueDouble::setCounts(std::int32_t recordCount, std::int32_t fieldCount) {
  setCounts_(recordCount, fieldCount);
}

std::vector<std::string> CatalogueDouble::log() const {
  // The first call, without a buffer, asks for the length; the extra unit leaves room for a NUL.
  // Text is split at newlines, so "LoadDB(DBXtal.xml)\nCloseDB()\n" gives two entries and the NUL
  // after the last newline gives none.
  std::string text(log_(nullptr, 0) + 1, '\0');
  log_(text.data(), text.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

void CatalogueDouble::clearLog() { clearLog_(); }

bool CatalogueDouble::isOpen() const { return isOpen_() != 0; }

NumconvDouble& NumconvDouble::get(const std::string& variant) {
  static std::map<std::string, std::unique_ptr<NumconvDouble>> loaded;
  auto& entry = loaded[variant];
  if (!entry) entry.reset(new NumconvDouble(variant));
  return *entry;
}

NumconvDouble::NumconvDouble(const std::string& variant)
    : library_(variant),
      reset_(requireSymbol<NumconvResetFn>(library_, "NumconvReset")),
      calls_(requireSymbol<NumconvCallCountFn>(library_, "NumconvCallCount")) {
  if (!library_.loaded()) ADD_FAILURE() << "test double " << variant << " did not load";
}

void NumconvDouble::reset() { reset_(); }

std::int32_t NumconvDouble::calls() const { return calls_(); }

ModuleTable::ModuleTable(const std::vector<ModuleRow>& rows)
    : memory_(TModuleRow::size, static_cast<std::int64_t>(rows.size()), std::byte{0x5A}) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::byte* row = memory_.record(i);
    const std::u16string& name = rows[i].name;
    const std::size_t units = TModuleRow::name.count;
    for (std::size_t k = 0; k < name.size() && k < units; ++k)
      put(row, TModuleRow::name.unit(k), name[k]);
    // A name that fills the field gets no NUL, and a longer one is cut at the field's length.
    if (name.size() < units) put(row, TModuleRow::name.unit(name.size()), char16_t{0});
    put(row, TModuleRow::handle, rows[i].handle);
  }
}

void bindPlugin(std::uint64_t hostWnd, const std::vector<ModuleRow>& rows, std::uint16_t language) {
  // The table is destroyed when this function returns, so the plug-in has to take what it needs
  // from it during PElectro.
  ModuleTable table(rows);
  pluginExport<PElectroFn>("PElectro")(0x1234, hostWnd, language, table.variable());
}

void bindStandardDoubles(std::uint64_t hostWnd, std::uint16_t language) {
  CatalogueDouble& catalogue = CatalogueDouble::get();
  NumconvDouble& numconv = NumconvDouble::get();
  catalogue.reset();
  numconv.reset();
  bindPlugin(hostWnd, {{u"catalg.dll", catalogue.handle()}, {u"numconv.dll", numconv.handle()}},
             language);
}

}  // namespace hxtest
