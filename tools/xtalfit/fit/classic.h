// The resonance as the measured points show it (the peak at fs, the dip at fp,
// the -3 dB width), and the classic closed-form estimates drawn from it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "xtalfit/fit/classic_estimate.h"
#include "xtalfit/fit/model.h"

namespace xtalfit::detail {

// The points of a window and what the fixture made of them.
struct WindowData {
  Model frame;  // fixture and reference impedances; the crystal unused
  bool magnitudeOnly = false;
  std::vector<double> frequencyHz;
  std::vector<Complex> measured;  // S21, S11 or Z
  std::vector<bool> leftOut;      // points the fit does not use (a ring-down's trail)
};

// Where the crystal conducts most (fs) and least (fp), as found on a quantity
// that peaks at fs and dips at fp: |Y| of the impedance the fixture shows, or
// without phase the measured magnitude itself (series, pi), its inverse
// (shunt) or its shortfall from 1 (reflection).
struct ResonanceFeatures {
  std::size_t peakIndex = 0;
  double peakHz = 0;
  double peakValue = 0;                 // of the quantity above
  std::optional<std::size_t> dipIndex;  // empty: no dip above the peak in the window
  double dipHz = 0;
  double bandwidthHz = 0;  // -3 dB width of the peak; NaN when an edge is not reached
};

// The quantity that peaks at fs and dips at fp, of one value the fixture
// measures (or a model gives), and at every point of the window.
double conductanceLikeOf(const WindowData& data, Complex value);
std::vector<double> conductanceLike(const WindowData& data);

// Throws FitError when the window shows no resonance: its highest point on an
// edge, or not standing out from the rest.
ResonanceFeatures findResonance(const WindowData& data);

// A resonance swept faster than the crystal rings down trails on the side the
// sweep leaves it by: there the response exceeds its mirror image across fs,
// which a crystal's own response (lowered above fs by C0) never does, by more
// than relativeNoise (at each point, relative to the response) explains. The
// first and last index of the trail, when there is one.
struct Trail {
  std::size_t first = 0;
  std::size_t last = 0;
};
std::optional<Trail> findTrail(const WindowData& data, const ResonanceFeatures& features,
                               const std::vector<double>& relativeNoise);

// A second resonance in the window: a peak of the quantity that peaks at fs,
// away from fs and standing out of the valleys around it by more than its
// noise. Its frequency, when there is one.
std::optional<double> findSecondPeak(const WindowData& data, const ResonanceFeatures& features,
                                     const std::vector<double>& relativeNoise);

// The notch of the response near fp as measured: the lowest point of the
// quantity that peaks at fs, above fs, among the points the fit uses, not on
// the window's edge, when the window shows a dip there. It is known to within
// the span of the points as low as the geometric mean of it and the level at
// the window's top (halfway in decibels), or a step of the sweep where that is
// one point: sigma is that span over sqrt(12).
struct Notch {
  std::size_t index = 0;
  double hz = 0;
  double sigmaHz = 0;
};
std::optional<Notch> findNotch(const WindowData& data, const ResonanceFeatures& features);

// bandwidth_3db, phase_45, fs_fp in this order; NaN where a method cannot tell.
std::vector<ClassicEstimate> classicEstimates(const WindowData& data,
                                              const ResonanceFeatures& features);

}  // namespace xtalfit::detail
