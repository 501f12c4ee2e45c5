// The smooth limiter of the transient deck's amplifier, I = Imax tanh(gm
// V(A) / Imax): gm for small signals, Imax at most. In the steady state its
// effective gain for the fundamental (its describing function) falls to the
// critical gain; that fixes the amplitude.
#pragma once

#include <vector>

#include "oscillator/oscillation.h"

namespace xtal::oscillator {

// The describing function of tanh: the fundamental of tanh(x sin t) over x,
// N(x) = (1 / (pi x)) integral over a period of tanh(x sin t) sin t dt.
// N(0) = 1; it falls to 4 / (pi x) for large x.
double tanhDescribingFunction(double x);

// The Imax at which the amplifier of gain gm settles with V(A) at
// amplitudeV: gm N(gm A / Imax) = gmCrit. NaN unless gm > gmCrit.
double limiterCurrentFor(double gmAPerV, double gmCritAPerV, double amplitudeV);

// The start-up envelope as the describing function predicts it: V(A)'s
// amplitude rises at the growth rate of the crystal's pole at the effective
// gain gm N(gm A / Imax), so t(A) is the integral of d ln A over that rate,
// from A0 = steady / 1000 (the 60 dB of the start-up time) to 99 % of the
// steady amplitude, at `points` amplitudes evenly spaced in ln A. Empty when
// the crystal does not start.
struct EnvelopePoint {
  double timeS;
  double amplitudeV;
};
std::vector<EnvelopePoint> startupEnvelope(const PierceNetwork& network,
                                           const ExactFigures& figures, double limiterCurrentA,
                                           double steadyAmplitudeV, int points);

}  // namespace xtal::oscillator
