// The two libraries a host loads for the plug-in, catalg.dll (the part
// catalogue) and numconv.dll (parameter texts to numbers), and the module table
// that names them to the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xtalhost/host_error.h"
#include "xtalhost/host_memory.h"

namespace xtalhost {

// A library loaded by path and kept until destruction.
class Library {
 public:
  // A UTF-8 path; HostError when it does not load.
  Library(const std::string& path, const char* what);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  std::uint64_t handle() const { return reinterpret_cast<std::uint64_t>(module_); }
  std::wstring folder() const;          // the folder the library was loaded from
  void* entry(const char* name) const;  // null when missing

  template <typename Function>
  Function* required(const char* name) const;  // HostError when missing

 private:
  void* module_;
  const char* what_;
};

template <typename Function>
Function* Library::required(const char* name) const {
  void* function = entry(name);
  if (function == nullptr) throw HostError(std::string(what_) + " has no entry point " + name);
  return reinterpret_cast<Function*>(function);
}

// The catalogue library cannot read a catalogue: its reason, in UTF-8.
struct CatalogueRefusal : HostError {
  explicit CatalogueRefusal(const std::string& why)
      : HostError("cannot read the catalogue: " + why), reason(why) {}
  std::string reason;
};

// The catalogue as this host reads it for its own checks: through the entry
// points the plug-in uses, and those the library offers a host.
class Catalogue {
 public:
  // Opens the catalogue file, a bare file name in the library's folder;
  // CatalogueRefusal with the library's reason when it cannot be read.
  explicit Catalogue(const Library& library, const std::wstring& file = L"DBXtal.xml");
  ~Catalogue();  // closes it
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  int records() const { return records_; }
  int numericFields() const { return fields_; }
  std::wstring name(int record) const;  // record from 1, whole however long
  // The record's numeric fields, 0 where it gives none.
  std::vector<double> numbers(int record) const;
  // How many of the numeric fields the record gives.
  int givenFields(int record) const;
  // The declared name of numeric field `field`, from 0.
  std::wstring fieldName(int field) const;
  // The number of the numeric field declared as `name`, or -1.
  int fieldNumber(const std::wstring& name) const;
  // Text field 2 of the record, where its figures come from.
  std::wstring source(int record) const;

 private:
  const Library& library_;
  int records_ = 0;
  int fields_ = 0;
};

// Points the catalogue library at the folder holding the catalogue; HostError
// when the folder does not exist.
void setCatalogueFolder(const Library& library, const std::wstring& folder);

// The value-conversion library's StrHepToFloat on one parameter cell's text
// (at most 15 units are handed over, NUL-terminated): NaN when it denotes no
// number, or when the library has no StrHepToFloat.
double convertCell(const Library& library, const std::wstring& text);

// A module table of the given (file name, handle) rows, ended by a row of
// handle 0.
std::unique_ptr<HostArray> moduleTable(
    const std::vector<std::pair<std::wstring, std::uint64_t>>& modules);

}  // namespace xtalhost
