// Adding the fitted crystal to a catalogue file (DBXtal.xml): the entry is
// spliced into the document's text, the new file is written beside the old
// one, loaded back by the catalogue library's rules and compared with what
// was meant, and only then moved over the old file, which is kept as .bak.
// From the read to the rename the update holds the catalogue's lock
// (tools/files/file_lock.h): updates of one catalogue by several programs at
// once are made one after another, and none is lost.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/file_lock.h"
#include "files/output_file.h"
#include "xtalfit/fit/fit.h"

namespace xtalfit {

// Why the catalogue was not changed: "catalogue PATH: why".
class CatalogueUpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CatalogueAddition {
  std::string catalogue;        // the file, or the folder holding DBXtal.xml
  std::string name;             // the entry's name
  bool replace = false;         // replace an entry of that name instead of refusing
  Crystal crystal;              // fields R1, C1, C0, L1 (crystal/catalogue_fields.h)
  double nominalHz = 0;         // for a declared Fnom field
  double loadCapacitanceF = 0;  // for a declared CL field; 0: series resonance
  std::string source;           // the source attribute
  xtal::LockWait lockWait;      // for another program's update of the catalogue
};

// The steps of an update, in order; a test names one to make it fail.
enum class UpdateStep {
  Read,            // the catalogue file
  Load,            // by the catalogue library's rules
  CheckName,       // new, or replaced with --replace
  Build,           // the new document's text
  WriteTemporary,  // beside the catalogue, flushed to the disk
  LoadBack,        // the temporary file, compared with what was meant
  WriteBackup,     // the old file's bytes as CATALOGUE.bak, beside the file a link leads to
  Replace,         // the temporary file moved over the catalogue
};
const char* updateStepName(UpdateStep step);

// Called before each step; whatever it throws fails that step as an error
// of the step would. Tests use it; the program passes none.
using UpdateStepHook = std::function<void(UpdateStep)>;

class CatalogueUpdate {
 public:
  // Takes the catalogue's lock, then Read to LoadBack. Throws
  // CatalogueUpdateError; the catalogue is then unchanged, no temporary file
  // is left and the lock is released. The lock is held until commit() is
  // done, or the update is destroyed.
  static CatalogueUpdate prepare(const CatalogueAddition& addition, UpdateStepHook hook = {});

  // WriteBackup and Replace. Throws CatalogueUpdateError; the catalogue is
  // then unchanged (the .bak may have been rewritten with its bytes).
  void commit();

  const std::string& path() const { return path_; }
  // Declared fields the entry leaves out (they read as 0), for the user.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  CatalogueUpdate() = default;
  void step(UpdateStep step) const;
  // "catalogue PATH: why".
  CatalogueUpdateError failure(const std::string& why) const;
  // Reads the catalogue; one that exists stays locked while the update lives.
  void readLocked(const CatalogueAddition& addition);
  // Writes the new document under a temporary name beside the catalogue.
  void stage(const std::string& newBytes);

  std::string path_;
  std::string file_;  // path_ with every link followed
  std::string oldBytes_;
  std::unique_ptr<xtal::FileLock> lock_;
  std::unique_ptr<xtal::OutputFile> staged_;
  std::vector<std::string> notes_;
  UpdateStepHook hook_;
};

}  // namespace xtalfit
