// What each fixture turns the impedance between its terminals into, the
// derivative of that, and the way back from a measured value to the impedance.
#pragma once

#include <cmath>

#include "xtalfit/fit/model.h"

namespace xtalfit::detail {

// 1 / z and |z| without the library's care for infinities and overflow: the
// circuit's values lie far inside the range of a double, and these run at
// every point of every step of the fit.
inline Complex inverse(Complex z) {
  const double norm = z.real() * z.real() + z.imag() * z.imag();
  return Complex(z.real() / norm, -z.imag() / norm);
}
inline double magnitude(Complex z) { return std::sqrt(z.real() * z.real() + z.imag() * z.imag()); }

struct FixtureResponse {
  Complex value;       // S21, S11 or Z
  Complex derivative;  // d value / d Z
};

// The resistance in series with the crystal's terminals that a transmission
// fixture puts around it: 2 Z0 (series), 2 R (pi).
inline double loopResistance(const Model& model) {
  return model.fixture == Fixture::Pi ? 2.0 * model.terminationOhm : 2.0 * model.z0Ohm;
}

inline FixtureResponse fixtureResponse(const Model& model, Complex z) {
  const double z0 = model.z0Ohm;
  switch (model.fixture) {
    case Fixture::Series:
    case Fixture::Pi: {
      const double loop = loopResistance(model);
      const Complex value = loop * inverse(loop + z);
      return {value, -value * value / loop};
    }
    case Fixture::Shunt: {
      const Complex d = inverse(2.0 * z + z0);
      return {2.0 * z * d, 2.0 * z0 * d * d};
    }
    case Fixture::Reflection: {
      const Complex d = inverse(z + z0);
      return {(z - z0) * d, 2.0 * z0 * d * d};
    }
    case Fixture::Impedance:
      return {z, 1.0};
  }
  return {z, 1.0};
}

// The impedance between the terminals that makes the fixture read `measured`.
inline Complex impedanceFromResponse(const Model& model, Complex measured) {
  const double z0 = model.z0Ohm;
  switch (model.fixture) {
    case Fixture::Series:
    case Fixture::Pi:
      return loopResistance(model) * (1.0 / measured - 1.0);
    case Fixture::Shunt:
      return z0 * measured / (2.0 * (1.0 - measured));
    case Fixture::Reflection:
      return z0 * (1.0 + measured) / (1.0 - measured);
    case Fixture::Impedance:
      return measured;
  }
  return measured;
}

}  // namespace xtalfit::detail
