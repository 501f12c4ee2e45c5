/*
 * Closed-form estimates for a crystal oscillator: resistance under load, critical gain, drive
 * level, load capacitors and a frequency budget. The functions share no state and take SI units,
 * with ppm for frequency errors. Choosing load capacitors goes through the E12 rounding and throws
 * LoadError when no value fits.
 */
#include "oscillator/design_guide.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "crystal/pi.h"

namespace xtal::oscillator {
namespace {

std::string picofarads(double farads) {
  char text[48];
  std::snprintf(text, sizeof text, "%g pF", farads * 1e12);
  return text;
}

}  // namespace

double esrAtLoadOhm(double r1Ohm, double c0F, double loadF) {
  const double factor = 1.0 + c0F / loadF;
  return r1Ohm * factor * factor;
}

double gmCritClosedAPerV(double r1Ohm, double rextOhm, double loadResonanceHz, double c0F,
                         double loadF) {
  const double omega = kTwoPi * loadResonanceHz;
  const double capacitance = c0F + loadF;
  return 4.0 * (r1Ohm + rextOhm) * omega * omega * capacitance * capacitance;
}

double driveLevelClosedW(double r1Ohm, double loadResonanceHz, double cl1F, double strayF,
                         double vppV) {
  // Peak current is 2*pi*f*C times half the peak-to-peak voltage, hence the single kPi; the halved
  // square below is its mean square.
  const double current = kPi * loadResonanceHz * (cl1F + strayF / 2.0) * vppV;
  return r1Ohm * current * current / 2.0;
}

std::optional<double> nearestE12(double capacitanceF) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(capacitanceF > 0.0) || !std::isfinite(capacitanceF)) return std::nullopt;
  static const double kSeries[] = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
  const double decade = std::pow(10.0, std::floor(std::log10(capacitanceF)));
  double best = 0.0, distance = HUGE_VAL;
  // The decade's values and the next decade's first: 9.5 pF is nearer 10 than 8.2.
  for (double scale : {decade, 10.0 * decade}) {
    for (double value : kSeries) {
      const double candidate = value * scale;
      // Logarithms compare by ratio: for 14 pF, 15 is 7 % off and 12 is 17 % off, so 15 wins.
      const double d = std::abs(std::log(candidate / capacitanceF));
      if (d < distance) best = candidate, distance = d;
    }
  }
  return best;
}

LoadChoice loadCapacitorsFor(double targetLoadF, double strayF) {
  if (!(targetLoadF > strayF)) {
    throw LoadError("a load capacitance of " + picofarads(targetLoadF) + " is not above the " +
                    picofarads(strayF) +
                    " of stray capacitance: no positive load capacitor gives it");
  }
  // Two equal capacitors in series count half: a 10 pF target with 3 pF stray asks for 14 pF, gets
  // 15 pF and is reported as 10.5 pF.
  const std::optional<double> capacitor = nearestE12(2.0 * (targetLoadF - strayF));
  if (!capacitor) throw LoadError("no E12 capacitor for a load of " + picofarads(targetLoadF));
  return {*capacitor, *capacitor / 2.0 + strayF};
}

Budget frequencyBudget(const BudgetInput& input) {
  const double series = input.cl1F * input.cl2F / (input.cl1F + input.cl2F);
  Budget budget{};
  budget.offsetPpm = std::abs(input.offsetPpm);
  budget.crystalPpm = std::abs(input.crystalTolerancePpm);
  // The same fractional error in both capacitors shifts their series value by that fraction;
  // magnitudes keep opposite signs from cancelling in the sum.
  budget.pullingPpm = std::abs(input.trimPpmPerF) * series * std::abs(input.capToleranceFraction);
  budget.worstPpm = budget.offsetPpm + budget.crystalPpm + budget.pullingPpm;
  budget.ok = budget.worstPpm <= input.budgetPpm;
  return budget;
}

}  // namespace xtal::oscillator
