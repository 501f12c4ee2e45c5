#include "oscillator/limiter.h"

#include <cmath>
#include <limits>

#include "crystal/pi.h"

namespace xtal::oscillator {

double tanhDescribingFunction(double x) {
  if (x == 0.0) return 1.0;
  // The integrand is smooth and periodic: the trapezoidal rule over one
  // period converges geometrically; 512 points hold to double precision for
  // any x where tanh has not become a sign function, and beyond it too.
  constexpr int kPoints = 512;
  double sum = 0.0;
  for (int k = 0; k < kPoints; ++k) {
    const double s = std::sin(2.0 * kPi * (k + 0.5) / kPoints);
    sum += std::tanh(x * s) * s;
  }
  return sum * (2.0 / kPoints) / x;
}

double limiterCurrentFor(double gm, double gmCrit, double amplitudeV) {
  const double ratio = gmCrit / gm;  // the describing function's value at the steady state
  if (!(ratio > 0.0 && ratio < 1.0) || !(amplitudeV > 0.0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  // N falls from 1 at x = 0 towards 4 / (pi x): bracket, then bisect.
  double low = 0.0, high = 1.0;
  for (int i = 0; i < 200 && tanhDescribingFunction(high) > ratio; ++i) high *= 2.0;
  for (int i = 0; i < 200; ++i) {
    const double middle = 0.5 * (low + high);
    (tanhDescribingFunction(middle) > ratio ? low : high) = middle;
  }
  return gm * amplitudeV / (0.5 * (low + high));
}

std::vector<EnvelopePoint> startupEnvelope(const PierceNetwork& network,
                                           const ExactFigures& figures, double limiterCurrentA,
                                           double steadyAmplitudeV, int points) {
  std::vector<EnvelopePoint> envelope;
  if (!figures.critical || !figures.starts() || !std::isfinite(limiterCurrentA) || points < 2) {
    return envelope;
  }
  const double gm = figures.critical->gmAPerV * figures.gainMargin;
  const double low = std::log(steadyAmplitudeV / 1000.0), high = std::log(0.99 * steadyAmplitudeV);
  double time = 0.0, previousRate = 0.0;
  for (int i = 0; i < points; ++i) {
    const double logAmplitude = low + (high - low) * i / (points - 1);
    const double amplitude = std::exp(logAmplitude);
    const double effective = gm * tanhDescribingFunction(gm * amplitude / limiterCurrentA);
    const std::optional<Complex> pole = crystalPole(network, *figures.critical, effective);
    if (!pole || !(pole->real() > 0.0)) break;
    // The trapezoidal rule in ln A on 1 / rate.
    if (i > 0)
      time += 0.5 * (1.0 / previousRate + 1.0 / pole->real()) * (high - low) / (points - 1);
    previousRate = pole->real();
    envelope.push_back({time, amplitude});
  }
  return envelope;
}

}  // namespace xtal::oscillator
