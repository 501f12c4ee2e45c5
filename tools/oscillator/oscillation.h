// The exact small-signal analysis of a Pierce network: where and at which
// gain its crystal pole pair crosses the j omega axis, where that pole pair
// sits at the amplifier's own gain, what the rest of the circuit presents
// to the crystal, and how hard the crystal is driven.
#pragma once

#include <optional>

#include "oscillator/pierce_network.h"

namespace xtal::oscillator {

// The root of the loop's determinant on the j omega axis: at gm the circuit
// has the natural frequencies +-j 2 pi frequencyHz.
struct CriticalPoint {
  double gmAPerV;
  double frequencyHz;
};

// Where the critical point of the crystal's branch is looked for: from
// nearHz (the closed form's fL) outward on both sides in steps of stepHz (a
// fraction of the crystal's bandwidth fs / Q, the narrowest feature of the
// loop's response) as far as spanHz from it, then in steps doubling each
// time as far as half and one and a half times nearHz.
struct SearchWindow {
  double nearHz;
  double stepHz;
  double spanHz;
};

// The critical point of the crystal's branch: the frequency nearest to
// window.nearHz at which -1 / Z_AB(j omega) is real and positive. Nothing
// when there is none: then no gain makes the crystal oscillate.
std::optional<CriticalPoint> criticalPoint(const PierceNetwork& network,
                                           const SearchWindow& window);

// The natural frequency of the whole circuit at gm on the crystal's branch:
// the pole at +j 2 pi f at the critical gain, followed there as gm moves to
// gm (Newton's method on gm = -1 / Z_AB(s), in steps of the gain that
// shrink where it does not converge). Nothing when it cannot be followed.
std::optional<Complex> crystalPole(const PierceNetwork& network, const CriticalPoint& critical,
                                   double gmAPerV);

// What the circuit oscillating at the critical point does when V(A) has
// the amplitude amplitudeV (half its peak-to-peak swing): the crystal's
// current through its resistors and the power they dissipate, the
// amplifier working at the critical gain as in the steady state.
struct Drive {
  double motionalCurrentA;  // amplitude of the current in the crystal's resistors
  double driveLevelW;       // the power dissipated in them, 1/2 R |I|^2 summed
};
Drive driveAtCriticalPoint(const PierceNetwork& network, const CriticalPoint& critical,
                           double amplitudeV);

// The figures of the exact circuit for the amplifier's gm. Without a
// critical point the rest are NaN (the start-up time infinite).
struct ExactFigures {
  std::optional<CriticalPoint> critical;
  double gainMargin;  // gm / gm_crit
  // Re of the impedance the rest of the circuit (Cs included, C0 not)
  // presents to the crystal at the critical frequency with the given gm.
  double negativeResistanceOhm;
  // The crystal's pole at the given gm, s = growthPerS + j 2 pi poleFrequencyHz.
  double growthPerS;
  double poleFrequencyHz;
  // The time the envelope takes to rise 60 dB at growthPerS; infinite when
  // it does not rise.
  double startupS;
  bool starts() const { return growthPerS > 0.0; }
};

// An analysis that cannot be done: a pole that cannot be followed.
struct AnalysisError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The exact figures of the network at its own gm (circuit().gmAPerV).
ExactFigures analyse(const PierceNetwork& network, const SearchWindow& window);

}  // namespace xtal::oscillator
