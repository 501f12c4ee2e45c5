/*
 * Derives a crystal's resonances, load, quality factor and trim sensitivities from its four
 * circuit values, in farads, henries, ohms and hertz. Most scale or compare with
 * seriesResonanceHz, so a change there moves them too.
 */
#include "crystal/crystal.h"

#include <cmath>
#include <limits>

#include "crystal/pi.h"

namespace xtal {

double seriesResonanceHz(const Crystal& crystal) {
  return 1.0 / (kTwoPi * std::sqrt(crystal.l1H * crystal.c1F));
}

double parallelResonanceHz(const Crystal& crystal) {
  return seriesResonanceHz(crystal) * std::sqrt(1.0 + crystal.c1F / crystal.c0F);
}

double loadResonanceHz(const Crystal& crystal, double loadCapacitanceF) {
  // Without this case a load of 0 would give the parallel resonance, the formula's other end.
  if (loadCapacitanceF == 0.0) return seriesResonanceHz(crystal);
  return seriesResonanceHz(crystal) *
         std::sqrt(1.0 + crystal.c1F / (crystal.c0F + loadCapacitanceF));
}

double loadCapacitanceForHz(const Crystal& crystal, double hz) {
  const double ratio = hz / seriesResonanceHz(crystal);
  const double load = crystal.c1F / (ratio * ratio - 1.0) - crystal.c0F;
  // The negated comparisons also catch NaN input. At fs the division by zero gives infinity; below
  // fs the ratio fails, and from fp up the load is no longer positive.
  if (!(ratio > 1.0) || !(load > 0.0) || !std::isfinite(load)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return load;
}

double qualityFactor(const Crystal& crystal) {
  return kTwoPi * seriesResonanceHz(crystal) * crystal.l1H / crystal.r1Ohm;
}

double trimSensitivityPerF(const Crystal& crystal, double loadCapacitanceF) {
  if (!(loadCapacitanceF > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double shunt = crystal.c0F + loadCapacitanceF;
  // With C1 0.02 pF and a shunt of 20 pF this is about -24.98 ppm per pF, against -25 to first
  // order.
  return -crystal.c1F / (2.0 * shunt * (shunt + crystal.c1F));
}

double trimSensitivityFirstOrderPerF(const Crystal& crystal, double loadCapacitanceF) {
  if (!(loadCapacitanceF > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double shunt = crystal.c0F + loadCapacitanceF;
  return -crystal.c1F / (2.0 * shunt * shunt);
}

}  // namespace xtal
