// What the crystal in its fixture makes the sweep read.
#include <vector>

#include "crystal/pi.h"
#include "xtalfit/fit/fixture_response.h"
#include "xtalfit/fit/model.h"
#include "xtalfit/fit/stepped_sweep.h"
#include "xtalfit/fit/unknowns.h"

namespace xtalfit {

namespace {

using xtal::kTwoPi;

}  // namespace

// Built from the inside out: the R1-L1-C1 arm, C0 across it, Rs in series, then Cp across the
// whole. Frequency and C1 must not be zero, as both are divided by.
Complex impedanceOf(const Crystal& crystal, const Strays& strays, double frequencyHz) {
  const double omega = kTwoPi * frequencyHz;
  const Complex motional(crystal.r1Ohm, omega * crystal.l1H - 1.0 / (omega * crystal.c1F));
  const Complex crystalZ = 1.0 / (1.0 / motional + Complex(0.0, omega * crystal.c0F));
  const Complex leg = strays.rsOhm + crystalZ;
  // Cp in parallel, written without 1 / leg, so a Cp of zero gives leg back unchanged.
  return leg / (1.0 + Complex(0.0, omega * strays.cpF) * leg);
}

Complex responseOf(const Model& model, double frequencyHz) {
  const Complex z = impedanceOf(model.crystal, model.strays, frequencyHz);
  return detail::fixtureResponse(model, z).value;
}

std::vector<Complex> responseOf(const Model& model, const std::vector<double>& frequencyHz) {
  // In a stepped sweep the order of frequencyHz matters, as each point inherits the ringing left
  // by the one before; otherwise each is computed alone, in its steady state.
  if (model.dwellS > 0 && detail::sweptThroughPorts(model.fixture)) {
    const detail::UnknownsMap map(model);
    return detail::sweepValues(map, map.unknownsOf(model), frequencyHz);
  }
  std::vector<Complex> response;
  response.reserve(frequencyHz.size());
  for (double f : frequencyHz) response.push_back(responseOf(model, f));
  return response;
}

}  // namespace xtalfit
