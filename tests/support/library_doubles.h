// The host-loaded libraries as the test programs provide them: the catalogue
// and value-conversion doubles of the build's bin folder, with their control
// functions, and the module table that names them to the plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doubles.h"
#include "test_host.h"

namespace hxtest {

// A catalogue double, loaded once for the whole program. `variant` is one of
// "catalg", "catalg_without_LoadDB", "catalg_without_ReadPCharDB",
// "catalg_without_ReadNumDB", "catalg_without_CloseDB". A double that does
// not load, or lacks a control function, ends the program: the build is broken.
class CatalogueDouble {
 public:
  static CatalogueDouble& get(const std::string& variant = "catalg");

  std::uint64_t handle() const { return library_.handle(); }
  void reset();  // no records, no forced counts, empty log
  void addRecord(const std::u16string& name, const std::vector<double>& values);
  void setCounts(std::int32_t recordCount, std::int32_t fieldCount);
  std::string logText() const;           // the call log, one line per call
  std::vector<std::string> log() const;  // one entry per call
  void clearLog();                       // records and counts stay
  bool isOpen() const;
  // The next call of entry point `name` raises `fault` instead of answering.
  void raiseAt(const char* name, const DoubleFault& fault);

 private:
  explicit CatalogueDouble(const std::string& variant);
  BuiltLibrary library_;
  CatalgResetFn* reset_;
  CatalgAddRecordFn* addRecord_;
  CatalgSetCountsFn* setCounts_;
  CatalgLogFn* log_;
  CatalgClearLogFn* clearLog_;
  CatalgIsOpenFn* isOpen_;
  CatalgRaiseAtFn* raiseAt_;
};

// A value-conversion double: "numconv" or "numconv_without_StrHepToFloat".
class NumconvDouble {
 public:
  static NumconvDouble& get(const std::string& variant = "numconv");

  std::uint64_t handle() const { return library_.handle(); }
  void reset();
  std::int32_t calls() const;
  // The next call of StrHepToFloat raises `fault` instead of answering.
  void raise(const DoubleFault& fault);

 private:
  explicit NumconvDouble(const std::string& variant);
  BuiltLibrary library_;
  NumconvResetFn* reset_;
  NumconvCallCountFn* calls_;
  NumconvRaiseFn* raise_;
};

// One row of a module table: a file name (up to 17 units) and a handle.
struct ModuleRow {
  std::u16string name;
  std::uint64_t handle;
};

// Writes one TModuleRow: the name, cut to 17 units and NUL-terminated when
// shorter, and the handle. The other bytes of the row keep their value.
void putModuleRow(std::byte* row, const ModuleRow& module);

// A module table in host memory, one TModuleRow per row, ending at a guard page.
class ModuleTable {
 public:
  explicit ModuleTable(const std::vector<ModuleRow>& rows);
  void* variable() { return memory_.variable(); }

 private:
  HostArrayMemory memory_;
};

}  // namespace hxtest
