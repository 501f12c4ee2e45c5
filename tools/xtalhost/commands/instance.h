// One crystal instance placed as a simulator places it: its record on a
// catalogue entry, the tolerance text checked by the plug-in in parameter
// cell 0, and its expansion into element records.
#pragma once

#include <memory>
#include <string>

#include "xtalhost/circuit/circuit.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {

// The listing position (from 0) of an entry given by name or by number
// from 1. A name that more than one entry has chooses none of them.
// HostError when there is no such entry or it cannot be placed.
int entryIndex(Host& host, const std::string& entry);

class Instance {
 public:
  // Places an instance on entry `entry` (the listing position, from 0) with
  // the tolerance text the user typed. `spareRecords` more element records
  // than the plug-in writes let an expansion start at any of them.
  Instance(Host& host, int entry, const std::wstring& tolerance, int spareRecords = 0);

  const std::wstring& entryText() const { return entryText_; }
  // Field 0 of the checked parameter text, and the whole checked text.
  const std::wstring& checkedCell() const { return checkedCell_; }
  const std::wstring& checkedText() const { return checkedText_; }
  // The tolerance the expansion reads from the checked cell, in percent:
  // StrHepToFloat of the cell, rounded as the plug-in rounds it (0 for NaN).
  double tolerancePercent() const { return tolerancePercent_; }

  struct Expansion {
    Circuit circuit;
    int firstRecord;  // the element index handed over
    int lastRecord;   // the element index handed back
    int firstId;      // the id counter handed over
    int lastId;       // the id counter handed back
  };
  // One expansion by InitParCompo into element records firstRecord on, with
  // the id counter at firstId, decoded into a circuit. HostError when the
  // plug-in writes nothing or records a simulator would reject.
  Expansion expand(int firstId, int firstRecord = 0);

 private:
  Host& host_;
  HostArray components_;
  HostArray owners_;
  std::unique_ptr<HostArray> elements_;
  std::wstring entryText_;
  std::wstring checkedText_;
  std::wstring checkedCell_;
  double tolerancePercent_ = 0.0;
};

}  // namespace xtalhost
