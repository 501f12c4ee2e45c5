// A trail the stepped sweep may explain: the whole window fitted as the
// analyser's stepped sweep reads the crystal, whether that explains the trail,
// and the warnings that say which.
#pragma once

#include <optional>
#include <string>

#include "xtalfit/fit/classic.h"
#include "xtalfit/fit/descent.h"
#include "xtalfit/fit/fit_result.h"

namespace xtalfit::detail {

// What a stepped sweep made of a trail: the fit with the time per point and
// whether it explains the trail, or why not.
struct SteppedFit {
  std::optional<UnknownsMap> map;
  Descended d;
  bool explains = false;
  std::string whyNot;
};

// Fits the whole window, the trail with it, as the analyser's stepped sweep
// reads the crystal, from the steady state's fit without the trail
// (trailOut, steadyMap, steady; fp held where the steady map holds it) and
// from several times per point; keeps the one that ends lowest, and says
// whether it explains the trail: its time per point told, no value on a
// bound, the trail's residuals like the rest's, and the rest fitted about as
// well as without the trail.
SteppedFit fitSteppedSweep(const WindowData& trailOut, const Roughness& roughness,
                           const UnknownsMap& steadyMap, const Descended& steady, bool holdC0,
                           bool strays, const ResonanceFeatures& features, const Trail& trail);

// The stepped sweep modelled, with its time per point and that time's
// relative spread.
Warning trailModelledWarning(const ResonanceFeatures& features, double dwellS, double dwellSpread);
// The trail left out, and why no stepped sweep explains it (stepped: the one
// tried, or none).
Warning trailWarning(const WindowData& data, const ResonanceFeatures& features, const Trail& trail,
                     const SteppedFit* stepped);

}  // namespace xtalfit::detail
