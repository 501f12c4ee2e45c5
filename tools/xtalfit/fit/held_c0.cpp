#include "xtalfit/fit/held_c0.h"

#include <algorithm>
#include <cmath>

#include "xtalfit/fit/message_values.h"

namespace xtalfit::detail {

namespace {

// Without phase, C0 known no better than this (as the spread of ln C0) is
// held.
constexpr double kUntoldC0 = 0.25;
// The model's fp meets the notch within this share of fp - fs, or this many
// of the notch's sigma.
constexpr double kNotchMet = 0.05;
constexpr double kNotchSigmas = 3.0;

}  // namespace

std::optional<double> fpMissesNotch(const Model& model, const Notch& notch) {
  Crystal across = model.crystal;  // with Cp across C0
  across.c0F += model.strays.cpF;
  const double fs = seriesResonanceHz(across);
  const double fp = parallelResonanceHz(across);
  const double miss = std::fabs(fp - notch.hz);
  if (miss <= kNotchMet * (fp - fs) || miss <= kNotchSigmas * notch.sigmaHz) return std::nullopt;
  return fp;
}

std::optional<HeldC0> untoldC0(const UnknownsMap& map, const Descended& d, const Model& seed,
                               const std::vector<ClassicEstimate>& classic,
                               const std::optional<Notch>& notch) {
  const Model model = map.modelOf(d.solution.p);
  const double c0 = model.crystal.c0F;
  const double spread = std::sqrt(std::max(d.covariance(kC0, kC0), 0.0));  // of ln C0
  const bool offNotch = notch && fpMissesNotch(model, *notch);
  if (plausibleC0(c0) && !d.solution.atBound[kC0] && spread <= kUntoldC0 && !offNotch) {
    return std::nullopt;
  }
  std::string fitted = siText(c0, "F", 3);
  if (!d.solution.atBound[kC0]) fitted += " +- " + percentText(spread);
  const std::string untold = "C0 cannot be told from the magnitude alone (the fit gives " + fitted;
  HeldC0 held;
  if (notch) {
    held.notch = notch;
    held.warning = {"c0_held", untold + "): set so that the model's fp meets the measured notch, " +
                                   frequencyText(notch->hz) + " +- " +
                                   siText(notch->sigmaHz, "Hz", 2)};
    return held;
  }
  const double pair = classic[2].c0F;
  const bool fromPair = plausibleC0(pair);
  held.valueF = fromPair
                    ? pair
                    : std::clamp(seed.crystal.c0F, plausibleC0Range().low, plausibleC0Range().high);
  held.warning = {"c0_held", untold + "): held at " + siText(held.valueF, "F", 3) +
                                 (fromPair ? ", the fs/fp estimate"
                                           : ", an estimate from the response's shape")};
  return held;
}

}  // namespace xtalfit::detail
