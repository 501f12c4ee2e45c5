// The result of simulate: the instance placed, its tolerance as checked, the
// elements of its first expansion and their resonances, and what else was
// asked for (Monte Carlo runs, files); its text and JSON views.
#pragma once

#include <optional>
#include <string>

#include "xtalhost/circuit/circuit.h"
#include "xtalhost/commands/emit.h"
#include "xtalhost/commands/monte_carlo_result.h"

namespace xtalhost {

// The catalogue entry of the instance. Text is UTF-8.
struct SimulatedEntry {
  int number;        // from 1
  std::string name;  // as the catalogue gives it
  std::string text;  // InfoCompo's entry text
  std::string source;
  double nominal;  // Fnom, Hz; NaN where the entry gives none
  double load;     // CL, F; 0 for series mode, NaN where the entry gives none
};

// The tolerance as typed and as the plug-in's check gave it back.
struct CheckedTolerance {
  std::string typed;    // as the user typed it
  std::string checked;  // the whole checked parameter text
  double percent;       // what the expansion reads from the checked cell
  bool changed;         // the check changed the cell
};

// One figure as solved on the nodal circuit and in closed form.
struct SolvedFigure {
  double solved;
  double closedForm;  // NaN without one
};

struct ResonanceFigures {
  SolvedFigure fs, fp;
  std::optional<SolvedFigure> fL;  // where the entry gives a load capacitance
  SolvedFigure q;
  bool closedForm;  // the elements have the crystal's form
};

struct SimulateResult {
  SimulatedEntry entry;
  CheckedTolerance tolerance;
  int firstId, lastId;
  Circuit circuit;
  std::optional<ResonanceFigures> resonance;
  std::string noResonance;  // why this expansion has none, when it has none
  std::optional<MonteCarlo> runs;
  struct SweepFile {
    std::string path;
    int points;
  };
  std::optional<SweepFile> sweep;
  struct SpiceFile {
    std::string path;
    std::string results;  // the file the deck's own run writes
  };
  std::optional<SpiceFile> spice;

  void writeText(std::FILE* out) const;
  Json json() const;
};

}  // namespace xtalhost
