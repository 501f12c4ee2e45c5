/*
 * Gives the test programs typed access to the control functions of the double libraries and writes
 * the module tables that a host would hand over. The get functions construct a double on first use
 * through loadedOnce, and its constructor looks up the control functions by name before any test
 * can call them. Later calls forward through those stored pointers, so all users of one variant
 * share its records, log and armed faults until they reset it.
 */
#include "library_doubles.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace hxtest {
namespace {

[[noreturn]] void brokenBuild(const std::string& variant, const char* what) {
  std::fprintf(stderr, "test double %s: %s\n", variant.c_str(), what);
  std::abort();
}

const BuiltLibrary& loaded(const BuiltLibrary& library, const std::string& variant) {
  // Passing the library through lets the first lookup in a constructor's initializer list include
  // this check. Members initialize in declaration order, so it runs after library_ and before the
  // other lookups.
  if (!library.loaded()) brokenBuild(variant, "does not load");
  return library;
}

template <typename Function>
Function* control(const BuiltLibrary& library, const std::string& variant, const char* name) {
  auto* function = library.function<Function>(name);
  if (function == nullptr) brokenBuild(variant, name);
  return function;
}

// One double per variant for the whole program, made by `load` on first use.
template <typename Double, typename Load>
Double& loadedOnce(const std::string& variant, Load&& load) {
  // Each Double type gets its own map, so equal variant names of different types cannot collide.
  // Nothing here locks the map.
  static std::map<std::string, std::unique_ptr<Double>> doubles;
  std::unique_ptr<Double>& entry = doubles[variant];
  if (!entry) entry.reset(load(variant));
  return *entry;
}

}  // namespace

CatalogueDouble& CatalogueDouble::get(const std::string& variant) {
  return loadedOnce<CatalogueDouble>(
      variant, [](const std::string& name) { return new CatalogueDouble(name); });
}

CatalogueDouble::CatalogueDouble(const std::string& variant)
    : library_(variant),
      reset_(control<CatalgResetFn>(loaded(library_, variant), variant, "CatalgReset")),
      addRecord_(control<CatalgAddRecordFn>(library_, variant, "CatalgAddRecord")),
      setCounts_(control<CatalgSetCountsFn>(library_, variant, "CatalgSetCounts")),
      log_(control<CatalgLogFn>(library_, variant, "CatalgLog")),
      clearLog_(control<CatalgClearLogFn>(library_, variant, "CatalgClearLog")),
      isOpen_(control<CatalgIsOpenFn>(library_, variant, "CatalgIsOpen")),
      raiseAt_(control<CatalgRaiseAtFn>(library_, variant, "CatalgRaiseAt")) {}

void CatalogueDouble::reset() { reset_(); }

void CatalogueDouble::addRecord(const std::u16string& name, const std::vector<double>& values) {
  addRecord_(name.c_str(), values.data(), static_cast<std::int32_t>(values.size()));
}

void CatalogueDouble::setCounts(std::int32_t recordCount, std::int32_t fieldCount) {
  setCounts_(recordCount, fieldCount);
}

std::string CatalogueDouble::logText() const {
  // The call without a buffer yields the length; one more char leaves room for the terminator,
  // which pop_back then drops. A 12-char log uses a 13-char buffer, an empty one a single char.
  std::string text(log_(nullptr, 0) + 1, '\0');
  log_(text.data(), text.size());
  text.pop_back();
  return text;
}

std::vector<std::string> CatalogueDouble::log() const {
  const std::string text = logText();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text ended by a newline becomes an entry: "a\nb\n" gives two, while an unfinished last
  // line is left out.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

void CatalogueDouble::clearLog() { clearLog_(); }

bool CatalogueDouble::isOpen() const { return isOpen_() != 0; }

void CatalogueDouble::raiseAt(const char* name, const DoubleFault& fault) {
  raiseAt_(name, &fault);
}

NumconvDouble& NumconvDouble::get(const std::string& variant) {
  return loadedOnce<NumconvDouble>(variant,
                                   [](const std::string& name) { return new NumconvDouble(name); });
}

NumconvDouble::NumconvDouble(const std::string& variant)
    : library_(variant),
      reset_(control<NumconvResetFn>(loaded(library_, variant), variant, "NumconvReset")),
      calls_(control<NumconvCallCountFn>(library_, variant, "NumconvCallCount")),
      raise_(control<NumconvRaiseFn>(library_, variant, "NumconvRaise")) {}

void NumconvDouble::reset() { reset_(); }

std::int32_t NumconvDouble::calls() const { return calls_(); }

void NumconvDouble::raise(const DoubleFault& fault) { raise_(&fault); }

void putModuleRow(std::byte* row, const ModuleRow& module) {
  const auto& name = TModuleRow::name;
  // A 16-unit name fills units 0 to 15 and gets its NUL at unit 16, byte 32; a 17-unit name fills
  // the field and has none.
  for (std::size_t i = 0; i < module.name.size() && i < name.count; ++i) {
    put(row, name.unit(i), module.name[i]);
  }
  if (module.name.size() < name.count) put(row, name.unit(module.name.size()), char16_t{0});
  put(row, TModuleRow::handle, module.handle);
}

ModuleTable::ModuleTable(const std::vector<ModuleRow>& rows)
    : memory_(TModuleRow::size, static_cast<std::int64_t>(rows.size()), std::byte{0x5A}) {
  // Bytes that putModuleRow leaves alone keep the 0x5A fill. No ending row is added, so a caller
  // that needs a zero handle at the end passes that row itself.
  for (std::size_t i = 0; i < rows.size(); ++i) putModuleRow(memory_.record(i), rows[i]);
}

}  // namespace hxtest
