// The result of oscillator: a Pierce oscillator around one instance of a
// catalogue entry, its figures from the exact circuit and from the design
// guides' closed forms, and what else was asked for (Monte Carlo runs, the
// frequency budget, the transient deck and its measurements); its text and
// JSON views. Figures are SI; NaN where there is none (null in JSON).
#pragma once

#include <optional>
#include <string>

#include "oscillator/design_guide.h"
#include "oscillator/transient_deck.h"
#include "xtalhost/commands/emit.h"
#include "xtalhost/commands/spread.h"

namespace xtalhost {

// How the load capacitors came about.
struct LoadOrigin {
  enum class Kind { kCapacitors, kTarget, kEntry } kind;
  double targetF;  // the CL asked for (--cl or the entry's), NaN for --cl1/--cl2
  double costPpm;  // fL with the chosen capacitors against fL at the target
};

// The options as numbers, for the text view's heading.
struct OscillatorCircuitText {
  std::optional<double> routOhm, rfOhm;
  double rextOhm;
  bool strayGiven;
};

struct OscillatorRuns {
  int count;     // asked for
  int analysed;  // runs whose figures were computed
  double tolerancePercent;
  Spread flHz;
  Spread gainMargin;     // over the runs that have a critical point
  double shareMarginOk;  // of the analysed runs, with gain margin >= 5
};

struct OscillatorResult {
  int entryNumber;
  std::string entryName;
  double nominalHz;  // Fnom, NaN without
  double gmAPerV;
  OscillatorCircuitText circuit;
  LoadOrigin load;

  double clF, cl1F, cl2F, strayF;
  double flHz, flPpm;  // flPpm NaN without Fnom
  double trimPpmPerPf;
  double esrLoadOhm;
  double gmCritClosedAPerV;
  double gmCritAPerV, fOscHz;  // NaN when no gain starts the crystal
  double gainMargin, gainMarginClosed;
  double negativeResistanceOhm;
  double growthPerS, startupS;  // startupS infinite when it does not start (null in JSON)
  double poleFrequencyHz;       // the crystal's pole at gm, for the text view
  double vppV;                  // NaN without --vpp
  double driveLevelW, driveLevelClosedW;
  double maxDriveW;            // NaN without --max-drive or DL
  std::string maxDriveSource;  // "--max-drive" or "the entry's DL"
  std::optional<bool> budgetOk, driveOk;
  bool starts, marginOk;
  std::optional<xtal::oscillator::Budget> budget;
  double budgetPpm;
  std::string noCriticalPoint;  // why there is none, when there is none

  std::optional<OscillatorRuns> runs;
  bool pluginToleranceMeetsBudget = false;

  struct Deck {
    std::string path;     // empty: a temporary deck for --verify
    std::string results;  // the files its run writes
    std::string waveform;
  };
  std::optional<Deck> deck;
  std::string deckSkipped;  // why --spice, --verify or --plot made no deck
  struct Simulated {
    xtal::oscillator::SimulatedFigures figures;
    double predictedAmplitudeV;
    double predictedDriveW;
    double limiterCurrentA;
  };
  std::optional<Simulated> simulated;
  std::string plot;

  void writeText(std::FILE* out) const;
  Json json() const;
};

}  // namespace xtalhost
