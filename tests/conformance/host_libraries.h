// The host-loaded libraries as the tests provide them: the catalogue and
// value-conversion doubles, module tables, and binding the plug-in to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doubles.h"
#include "test_host.h"

namespace hxtest {

// A catalogue double, loaded once for the whole program. `variant` is one of
// "catalg", "catalg_without_LoadDB", "catalg_without_ReadPCharDB",
// "catalg_without_ReadNumDB", "catalg_without_CloseDB".
class CatalogueDouble {
 public:
  static CatalogueDouble& get(const std::string& variant = "catalg");

  std::uint64_t handle() const { return library_.handle(); }
  void reset();  // no records, no forced counts, empty log
  void addRecord(const std::u16string& name, const std::vector<double>& values);
  void setCounts(std::int32_t recordCount, std::int32_t fieldCount);
  std::vector<std::string> log() const;  // one entry per call
  void clearLog();                       // records and counts stay
  bool isOpen() const;

 private:
  explicit CatalogueDouble(const std::string& variant);
  Library library_;
  CatalgResetFn* reset_;
  CatalgAddRecordFn* addRecord_;
  CatalgSetCountsFn* setCounts_;
  CatalgLogFn* log_;
  CatalgClearLogFn* clearLog_;
  CatalgIsOpenFn* isOpen_;
};

// A value-conversion double: "numconv" or "numconv_without_StrHepToFloat".
class NumconvDouble {
 public:
  static NumconvDouble& get(const std::string& variant = "numconv");

  std::uint64_t handle() const { return library_.handle(); }
  void reset();
  std::int32_t calls() const;

 private:
  explicit NumconvDouble(const std::string& variant);
  Library library_;
  NumconvResetFn* reset_;
  NumconvCallCountFn* calls_;
};

// One row of a module table: a file name (up to 17 units) and a handle.
struct ModuleRow {
  std::u16string name;
  std::uint64_t handle;
};

// A module table in host memory, one TModuleRow per row.
class ModuleTable {
 public:
  explicit ModuleTable(const std::vector<ModuleRow>& rows);
  void* variable() { return memory_.variable(); }

 private:
  HostArrayMemory memory_;
};

// PElectro with the given window, language and module table.
void bindPlugin(std::uint64_t hostWnd, const std::vector<ModuleRow>& rows,
                std::uint16_t language = 9);

// Binds the standard doubles, "catalg.dll" and "numconv.dll", reset and empty.
void bindStandardDoubles(std::uint64_t hostWnd, std::uint16_t language = 9);

}  // namespace hxtest
