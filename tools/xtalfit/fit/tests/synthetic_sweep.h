// Sweeps made from a known circuit, with an analyser's noise, for the tests of
// the fit.
#pragma once

#include <cstdint>
#include <vector>

#include "xtalfit/fit/fit.h"

namespace xtalfit::testing {

// Noise of a vector analyser's trace: each value's magnitude scaled by a
// normal deviate of sigmaDb decibels and its phase turned by one of
// sigmaDegrees.
struct TraceNoise {
  double sigmaDb = 0;
  double sigmaDegrees = 0;
};

std::vector<double> uniformGrid(double lowHz, double highHz, std::size_t points);
// Two grids merged, as an analyser's segmented sweep lists them.
std::vector<double> mergedGrids(const std::vector<double>& a, const std::vector<double>& b);

// What the model's fixture measures at each frequency, noisy (with a time per
// point, as a stepped sweep through the frequencies in their order), in the sweep
// kind that fixture reads (a two-port for series, shunt and pi, a one-port
// for reflection, an impedance).
Sweep sweepOf(const Model& model, const std::vector<double>& frequencyHz, TraceNoise noise = {},
              std::uint64_t seed = 1);

// The same as a scalar analyser reads it: |S21| alone (series, shunt, pi).
Sweep scalarSweepOf(const Model& model, const std::vector<double>& frequencyHz,
                    TraceNoise noise = {}, std::uint64_t seed = 1);

Crystal crystalOf(double r1Ohm, double l1H, double c1F, double c0F);

}  // namespace xtalfit::testing
