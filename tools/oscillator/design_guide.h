// The oscillator design guides' figures: closed forms that hold for an
// ideal amplifier, equal load capacitors and a crystal whose R1 is small
// against the reactances around it. They are printed beside the exact
// circuit's figures, labelled as the guides' approximations; the load
// capacitors chosen from the E12 series and the frequency budget are the
// guides' procedure.
#pragma once

#include <optional>
#include <stdexcept>

namespace xtal::oscillator {

// The resistance of the crystal at its load resonance, R1 (1 + C0 / CL)^2.
double esrAtLoadOhm(double r1Ohm, double c0F, double loadF);

// gm_crit = 4 (R1 + Rext) (2 pi fL)^2 (C0 + CL)^2.
double gmCritClosedAPerV(double r1Ohm, double rextOhm, double loadResonanceHz, double c0F,
                         double loadF);

// The drive level for a swing of vppV peak to peak at the amplifier's
// input: R1 (pi fL (CL1 + Cs / 2) Vpp)^2 / 2.
double driveLevelClosedW(double r1Ohm, double loadResonanceHz, double cl1F, double strayF,
                         double vppV);

// The E12 value nearest to capacitanceF on a logarithmic scale (the series
// is geometric): 2.04 pF gives 2.2 pF. Nothing for a capacitance that is
// not a positive finite number.
std::optional<double> nearestE12(double capacitanceF);

// A target load capacitance at or below the stray capacitance: no positive
// load capacitor gives it.
struct LoadError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The guides' choice for a target CL: CL1 = CL2, the E12 value nearest to
// 2 (CL - Cs); the CL that choice gives is CL1 / 2 + Cs. LoadError when the
// target is not above Cs.
struct LoadChoice {
  double capacitorF;  // CL1 = CL2
  double loadF;       // the CL it gives
};
LoadChoice loadCapacitorsFor(double targetLoadF, double strayF);

// The worst case of |fL - Fnom| in ppm: this circuit's own offset of fL
// from Fnom, the crystal's frequency tolerance, and the pulling of fL by
// CL1 and CL2 both at the same end of their tolerance, through the trim
// sensitivity: |S| CL1 CL2 / (CL1 + CL2) t.
struct BudgetInput {
  double offsetPpm;            // fL from Fnom
  double crystalTolerancePpm;  // the crystal's own, from its datasheet
  double trimPpmPerF;          // (d fL / d CL) / fL
  double cl1F, cl2F;
  double capToleranceFraction;  // 0.05 for 5 %
  double budgetPpm;
};
struct Budget {
  double offsetPpm;
  double crystalPpm;
  double pullingPpm;
  double worstPpm;  // the sum of the three magnitudes
  bool ok;          // worstPpm <= the budget
};
Budget frequencyBudget(const BudgetInput& input);

}  // namespace xtal::oscillator
