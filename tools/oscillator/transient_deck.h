// The oscillator's start-up in a SPICE transient (ngspice): a deck of the
// very circuit the exact analysis solves, with a smooth limiter in the
// amplifier, that measures what the analysis predicts. It runs alone
// (ngspice -b DECK) and writes its measurements and node voltages to files
// beside it.
//
// Two runs from the same initial state, the mode of the critical point at
// the steady amplitude the limiter is chosen for:
//  1. the linear start-up, the limiter scaled far out of reach: two windows
//     of K whole cycles after a settling stretch; the growth rate is the log
//     of their RMS ratio over the time between their middles, the frequency
//     the count of rising zero crossings over their time;
//  2. the limited oscillator from there, 4000 cycles: the last 500 give the
//     steady frequency, the amplitude (half the peak to peak swing at A),
//     the drive level (the mean power in the crystal's resistors), and the
//     amplitude's drift against the 500 before. (From a small start it
//     would take the crystal's loaded time constant, tens of thousands of
//     cycles, to settle.)
// The step is fixed (no truncation-error control) so that the trapezoidal
// rule's warping can be undone: it maps a pole s to z = (1 + s h / 2) /
// (1 - s h / 2), so a measured z = exp(s_d h) came from s = (2 / h)
// tanh(s_d h / 2); uncorrected, a frequency reads low by (w h)^2 / 12.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "oscillator/oscillation.h"

namespace xtal::oscillator {

struct TransientPlan {
  int stepsPerCycle;       // of the crystal's pole at the given gm
  double stepS;            // h
  double periodS;          // of the crystal's pole at the given gm
  int settleCycles;        // before the first linear window
  int windowCycles;        // K, each of the two linear windows
  double startAmplitudeV;  // V(A) of the initial mode: amplitudeV
  double limiterCurrentA;  // Imax; NaN when the crystal does not start
  double amplitudeV;       // the steady V(A) amplitude Imax is chosen for
  int steadyCycles;        // of run 2; 0 when there is none
  int steadyWindowCycles;  // M
};

// The plan for a network whose figures are `figures`, its limiter set so
// that V(A) settles at amplitudeV. The linear windows are long enough for
// the envelope to change by 5 % (50 to 20 000 cycles). AnalysisError
// without a critical point.
TransientPlan planTransient(const ExactFigures& figures, double amplitudeV, int stepsPerCycle);

// The waveform file's points per cycle (run 2, interpolated on an even grid).
inline constexpr int kWaveformPointsPerCycle = 32;

struct TransientFiles {
  std::string title;
  std::string subcircuitName;  // of the crystal's elements
  std::string results;         // measurements, "name = value" lines
  std::string waveform;        // time, V(A), V(B) of run 2
};

// The deck: the network's elements, the initial state (the critical point's
// mode, rotated so that the inductors' current starts at 0), both runs and
// their measurements written to files.results and files.waveform.
std::string transientDeck(const PierceNetwork& network, const ExactFigures& figures,
                          const TransientPlan& plan, const TransientFiles& files);

// What the deck measured. The steady figures are absent when run 2 was not
// made (the crystal does not start).
struct SimulatedFigures {
  double stepS;
  double growthPerS;                   // the warping undone
  double startupFrequencyHz;           // the warping undone
  double startupFrequencyAsSampledHz;  // as the samples show it
  std::optional<double> steadyFrequencyHz;
  std::optional<double> steadyAmplitudeV;
  std::optional<double> amplitudeDriftPerS;  // relative change per second at the end
  std::optional<double> driveLevelW;
};

struct ResultsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The results file as the deck writes it; ResultsError naming what is
// missing or not a number.
SimulatedFigures readTransientResults(std::string_view text);

}  // namespace xtal::oscillator
