// The reports of xtalfit: a table for people, JSON and CSV for programs, and
// the crystals grouped by fs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "xtalfit/fit/fit.h"
#include "xtalfit/report/load_figures.h"

namespace xtalfit {

// One file of the command line as the reports show it: its fit, or why it
// has none.
struct FittedFile {
  std::string file;  // as the user named it
  FitResult result;  // meaningful when fitted()
  // The reader's notes about the file (code "reader_note"), then the fit's
  // warnings.
  std::vector<Warning> warnings;
  // The crystal at the load capacitance or nominal frequency asked for;
  // empty when neither was.
  std::optional<LoadFigures> load;
  // Why the file could not be read or fitted, as the message on standard
  // error says it ("FILE:LINE:COLUMN: why"); empty for a fit.
  std::string error;

  bool fitted() const { return error.empty(); }
};

// Indices into the fits in rising fs, a fit without fs after them and the
// files not fitted last; equal fs keep their order.
std::vector<std::size_t> orderByFs(const std::vector<FittedFile>& fits);

// Crystals whose fs lie within a span of each other: indices into the fits,
// each group in rising fs, the groups in rising fs.
using CrystalGroups = std::vector<std::vector<std::size_t>>;

// Groups the fits by fs: sorted by fs, each group takes the following
// crystals while their fs lie within withinHz of its first. Every pair in a
// group is then within withinHz, and no fewer groups could hold them all so.
// Files not fitted are in no group.
CrystalGroups groupByFs(const std::vector<FittedFile>& fits, double withinHz);

// The table: per file the fitted values with their 1-sigma uncertainties,
// the classic estimates beside them, the residual and the warnings; for a
// file not fitted, why.
std::string tableReport(const std::vector<FittedFile>& fits);

// The groups as a table, one line per crystal.
std::string groupsReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups,
                         double withinHz);

// An array of one JSON object per file, however many there are. A fit's
// object has the keys file, fixture, points_used, fs_hz, fp_hz, r1_ohm,
// l1_h, c1_f, c0_f, q, sigma (those seven keys), rms, classic (an object per
// method with fs_hz, r1_ohm, l1_h, c1_f, c0_f) and warnings (an object per
// warning with code and text), SI units, null for a value not known; a file not fitted has file and
// error. The objects come in the order of the files; with groups, a fit's object begins with group
// (its number from 1, null for a file not fitted) and they come group by group, the files not
// fitted last.
std::string jsonReport(const std::vector<FittedFile>& fits);
std::string jsonReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups);

// One CSV row per file, sorted by fs, the files not fitted last with only
// their file and error cells; with groups, a first column with the group's
// number from 1 (empty for a file not fitted).
std::string csvReport(const std::vector<FittedFile>& fits);
std::string csvReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups);

}  // namespace xtalfit
