// The catalogue as check-catalogue reads it: through the catalogue library,
// as the plug-in does, or, for a file the library refuses, by the format's
// own rules (tools/catalogue/) with every value that is not a number gathered
// instead of ending the load, so that one run names every fault. Texts are
// UTF-16, records from 1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_error.h"
#include "xtalhost/plugin/host_libraries.h"

namespace xtal {
class Catalogue;
}

namespace xtalhost {

class CatalogueSource {
 public:
  virtual ~CatalogueSource() = default;

  virtual int records() const = 0;
  virtual int numericFields() const = 0;
  virtual std::wstring fieldName(int field) const = 0;  // from 0
  virtual std::wstring name(int record) const = 0;
  virtual std::wstring source(int record) const = 0;
  // The record's numeric fields, 0 where it gives none.
  virtual std::vector<double> numbers(int record) const = 0;
  // How many of the declared fields the record gives, readable or not.
  virtual int givenFields(int record) const = 0;

  // A value of the record that the format cannot read: its field and why,
  // with its line and column ("line 5, column 28: C1 "20f" is not a number").
  struct Unread {
    int field;
    std::string fault;  // UTF-8
  };
  virtual std::vector<Unread> unread(int record) const = 0;

  // The number of the field declared as `name`, or -1.
  int fieldNumber(const std::wstring& name) const;
};

// Through the catalogue library; HostError with the library's reason when it
// cannot read the file.
std::unique_ptr<CatalogueSource> libraryCatalogue(const Library& library, const std::wstring& file);

// The file at `path` by the format's rules, every unreadable value gathered.
// A fault that ends the load is thrown as xtal::CatalogueError; the values
// gathered before it are in `unread` then.
std::unique_ptr<CatalogueSource> fileCatalogue(const std::wstring& path,
                                               std::vector<xtal::UnreadValue>& unread);

}  // namespace xtalhost
