// The reports of xtalfit: a table for people, JSON and CSV for programs, and
// the crystals grouped by fs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fit.h"

namespace xtalfit {

// One file's fit as the reports show it.
struct FittedFile {
  std::string file;  // as the user named it
  FitResult result;
  // The reader's notes about the file (code "reader_note"), then the fit's
  // warnings.
  std::vector<Warning> warnings;
};

// Indices into the fits in rising fs, a fit without fs last; equal fs keep
// their order.
std::vector<std::size_t> orderByFs(const std::vector<FittedFile>& fits);

// Crystals whose fs lie within a span of each other: indices into the fits,
// each group in rising fs, the groups in rising fs.
using CrystalGroups = std::vector<std::vector<std::size_t>>;

// Groups the fits by fs: sorted by fs, each group takes the following
// crystals while their fs lie within withinHz of its first. Every pair in a
// group is then within withinHz, and no fewer groups could hold them all so.
CrystalGroups groupByFs(const std::vector<FittedFile>& fits, double withinHz);

// The table: per file the fitted values with their 1-sigma uncertainties,
// the classic estimates beside them, the residual and the warnings.
std::string tableReport(const std::vector<FittedFile>& fits);

// The groups as a table, one line per crystal.
std::string groupsReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups,
                         double withinHz);

// One JSON object per fit, with the keys file, fixture, points_used, fs_hz,
// fp_hz, r1_ohm, l1_h, c1_f, c0_f, q, sigma (those seven keys), rms, classic
// (an object per method with fs_hz, r1_ohm, l1_h, c1_f, c0_f) and warnings
// (an object per warning with code and text), SI units, null for a value not
// known. One fit gives its object, several an
// array of them; with groups, an array of the groups' arrays.
std::string jsonReport(const std::vector<FittedFile>& fits);
std::string jsonReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups);

// One CSV row per fit, sorted by fs; with groups, a first column with the
// group's number from 1.
std::string csvReport(const std::vector<FittedFile>& fits);
std::string csvReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups);

}  // namespace xtalfit
