/*
 * Derives the figures at a load from the fitted crystal and words the warning when fL is far from
 * the nominal. loadFigures runs one spread formula over the fit's three kinds of uncertainty, and
 * offNominalWarning reads only the finished figures.
 */
#include "xtalfit/report/load_figures.h"

#include <cmath>
#include <cstdio>

#include "crystal/crystal.h"

namespace xtalfit {

namespace {

// Scales a ratio up to ppm, the inverse of the constant of the same name in unknowns.h.
constexpr double kPpm = 1e6;
constexpr double kPerPf = 1e-12;

// A part of fL's uncertainty from the same part of fs, C1 and C0:
// d ln fL = d ln fs + (dC1 - C1 dC0 / S) / (2 S (1 + C1 / S)), S = C0 + CL.
double loadSpreadHz(const FitResult& fit, const Parameters& s, double loadCapacitanceF,
                    double flHz) {
  const Parameters& v = fit.value;
  if (loadCapacitanceF == 0) return s.fsHz;
  const double shunt = v.c0F + loadCapacitanceF;
  // Equals 1 / (2 (S + C1)). With S 20 pF and C1 0.02 pF it is about 0.025 per pF, so a C1 part of
  // 0.001 pF moves fL by 25 ppm.
  const double pull = 1.0 / (2.0 * shunt * (1.0 + v.c1F / shunt));
  const double byFs = s.fsHz / v.fsHz, byC1 = pull * s.c1F, byC0 = pull * v.c1F / shunt * s.c0F;
  return flHz * std::sqrt(byFs * byFs + byC1 * byC1 + byC0 * byC0);
}

}  // namespace

LoadFigures loadFigures(const FitResult& fit, double loadCapacitanceF,
                        std::optional<double> nominalHz) {
  const xtal::Crystal& crystal = fit.model.crystal;
  LoadFigures load;
  load.loadCapacitanceF = loadCapacitanceF;
  load.flHz = xtal::loadResonanceHz(crystal, loadCapacitanceF);
  load.flSigmaHz = loadSpreadHz(fit, fit.sigma, loadCapacitanceF, load.flHz);
  load.flSystematicHz = loadSpreadHz(fit, fit.systematic, loadCapacitanceF, load.flHz);
  load.flUncertaintyHz = loadSpreadHz(fit, fit.uncertainty, loadCapacitanceF, load.flHz);
  load.trimPpmPerPf = xtal::trimSensitivityPerF(crystal, loadCapacitanceF) * kPpm * kPerPf;
  load.trimFirstOrderPpmPerPf =
      xtal::trimSensitivityFirstOrderPerF(crystal, loadCapacitanceF) * kPpm * kPerPf;
  load.nominalHz = nominalHz;
  if (nominalHz) {
    load.offsetPpm = xtal::ppmFrom(load.flHz, *nominalHz);
    load.loadForNominalF = xtal::loadCapacitanceForHz(crystal, *nominalHz);
  }
  return load;
}

std::optional<Warning> offNominalWarning(const LoadFigures& load) {
  // Without a nominal the offset is NaN and fails this test, so the nominal is read below only
  // when there is one.
  if (!(std::abs(load.offsetPpm) > kOffNominalPpm)) return std::nullopt;
  char text[320];
  const int written = std::snprintf(
      text, sizeof text, "fL %.3f Hz misses the nominal %.3f Hz by %+.1f ppm (more than %.0f ppm)",
      load.flHz, *load.nominalHz, load.offsetPpm, kOffNominalPpm);
  // Copied out because the buffer is used again for the second half.
  std::string said(text, static_cast<std::size_t>(written));
  if (std::isfinite(load.loadForNominalF)) {
    std::snprintf(text, sizeof text, ": a load of %.4g pF would meet it",
                  load.loadForNominalF / kPerPf);
  } else {
    // More load lowers fL towards fs, less raises it towards fp; the sign of the offset tells
    // which limit stands in the way.
    std::snprintf(text, sizeof text, ": no load meets it (the nominal is %s)",
                  load.offsetPpm > 0 ? "at or below fs" : "at or above fp");
  }
  return Warning{"fl_off_nominal", said + text};
}

}  // namespace xtalfit
