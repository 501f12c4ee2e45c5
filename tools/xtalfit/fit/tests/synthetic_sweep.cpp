/*
 * Turns a known circuit into the sweep an analyser would report, so that a fit can be checked
 * against the truth. The model's response is computed over the whole grid at once, then seeded
 * noise is applied point by point. The scalar sweep is cut down from the vector one, so both carry
 * the same noise.
 */
#include "xtalfit/fit/tests/synthetic_sweep.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "crystal/pi.h"

namespace xtalfit::testing {

std::vector<double> uniformGrid(double lowHz, double highHz, std::size_t points) {
  std::vector<double> f(points);
  for (std::size_t i = 0; i < points; ++i) {
    // Needs two points or more, since one would divide zero by zero; 11 points from 9.9 to 10.1
    // MHz step by 20 kHz.
    f[i] = lowHz + (highHz - lowHz) * static_cast<double>(i) / static_cast<double>(points - 1);
  }
  return f;
}

std::vector<double> mergedGrids(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> f = a;
  f.insert(f.end(), b.begin(), b.end());
  std::sort(f.begin(), f.end());
  // Drops only exactly equal neighbours, hence the sort first.
  f.erase(std::unique(f.begin(), f.end()), f.end());
  return f;
}

Sweep sweepOf(const Model& model, const std::vector<double>& frequencyHz, TraceNoise noise,
              std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  Sweep sweep;
  sweep.file = "synthetic";
  sweep.z0Ohm = model.z0Ohm;
  sweep.frequencyHz = frequencyHz;
  // In the order of the frequencies: with a time per point, as a stepped
  // sweep reads them.
  const std::vector<Complex> response = responseOf(model, frequencyHz);
  for (std::size_t i = 0; i < frequencyHz.size(); ++i) {
    // Both deviates are drawn even at zero sigma, gain first, so a seed gives the same sequence at
    // any noise level.
    const double gainDb = noise.sigmaDb * normal(random);
    const double turn = xtal::radiansFromDegrees(noise.sigmaDegrees * normal(random));
    const Complex value = response[i] * std::polar(std::pow(10.0, gainDb / 20.0), turn);
    switch (model.fixture) {
      case Fixture::Series:
      case Fixture::Shunt:
      case Fixture::Pi:
        sweep.kind = Sweep::Kind::TwoPort;
        sweep.s21.push_back(value);
        sweep.s12.push_back(value);
        // Reflections are not modelled here; the zeros keep these vectors as long as the frequency
        // list.
        sweep.s11.push_back(0.0);
        sweep.s22.push_back(0.0);
        break;
      case Fixture::Reflection:
        sweep.kind = Sweep::Kind::OnePort;
        sweep.s11.push_back(value);
        break;
      case Fixture::Impedance:
        sweep.kind = Sweep::Kind::Impedance;
        sweep.zOhm.push_back(value);
        break;
    }
  }
  return sweep;
}

Sweep scalarSweepOf(const Model& model, const std::vector<double>& frequencyHz, TraceNoise noise,
                    std::uint64_t seed) {
  const Sweep vector = sweepOf(model, frequencyHz, noise, seed);
  Sweep sweep;
  sweep.file = vector.file;
  sweep.kind = Sweep::Kind::Scalar;
  sweep.z0Ohm = vector.z0Ohm;
  sweep.frequencyHz = vector.frequencyHz;
  // Reflection and impedance models leave s21 empty, which would give frequencies without
  // readings.
  for (const Complex& s21 : vector.s21) sweep.s21.push_back(std::abs(s21));
  return sweep;
}

Crystal crystalOf(double r1Ohm, double l1H, double c1F, double c0F) {
  Crystal c;
  c.r1Ohm = r1Ohm;
  c.l1H = l1H;
  c.c1F = c1F;
  c.c0F = c0F;
  return c;
}

}  // namespace xtalfit::testing
