// A complex value with its derivatives with respect to the fit's unknowns,
// carried through arithmetic by the chain rule (forward differentiation).
// The stepped sweep's response, whose every point depends on those before
// it, gets its exact derivatives this way.
#pragma once

#include <array>
#include <cmath>

#include "xtalfit/fit/fixture_response.h"
#include "xtalfit/fit/unknowns.h"

namespace xtalfit::detail {

struct Jet {
  Complex value;
  std::array<Complex, kUnknownCount> derivative{};

  Jet(Complex v = 0.0) : value(v) {}  // NOLINT: a constant converts implicitly
  // A value that is unknown k itself, moved by `slope` per unit of it.
  static Jet variable(Complex v, int k, Complex slope) {
    Jet j(v);
    j.derivative[k] = slope;
    return j;
  }
};

inline Jet operator+(Jet a, const Jet& b) {
  a.value += b.value;
  for (int k = 0; k < kUnknownCount; ++k) a.derivative[k] += b.derivative[k];
  return a;
}
inline Jet operator-(Jet a, const Jet& b) {
  a.value -= b.value;
  for (int k = 0; k < kUnknownCount; ++k) a.derivative[k] -= b.derivative[k];
  return a;
}
inline Jet operator-(Jet a) {
  a.value = -a.value;
  for (Complex& d : a.derivative) d = -d;
  return a;
}
inline Jet operator*(const Jet& a, const Jet& b) {
  Jet r(a.value * b.value);
  for (int k = 0; k < kUnknownCount; ++k) {
    r.derivative[k] = a.derivative[k] * b.value + a.value * b.derivative[k];
  }
  return r;
}
inline Jet operator*(Jet a, Complex c) {
  a.value *= c;
  for (Complex& d : a.derivative) d *= c;
  return a;
}
inline Jet operator*(Complex c, Jet a) { return a * c; }
inline Jet inverse(const Jet& a) {
  const Complex v = inverse(a.value);
  Jet r(v);
  const Complex slope = -v * v;
  for (int k = 0; k < kUnknownCount; ++k) r.derivative[k] = slope * a.derivative[k];
  return r;
}
inline Jet operator/(const Jet& a, const Jet& b) { return a * inverse(b); }
inline Jet exp(const Jet& a) {
  const Complex v = std::exp(a.value);
  Jet r(v);
  for (int k = 0; k < kUnknownCount; ++k) r.derivative[k] = v * a.derivative[k];
  return r;
}
// (e^a - 1) / a, 1 at a = 0, without the cancellation near it.
inline Jet expm1OverArgument(const Jet& a) {
  if (magnitude(a.value) > 1e-4) return (exp(a) - Jet(1.0)) / a;
  // 1 + a/2 + a^2/6 is exact to the last bits there.
  return Jet(1.0) + a * (Jet(0.5) + a * Complex(1.0 / 6.0));
}

// The same on plain complex values (inverse is fixture_response.h's), so that
// one template computes the response with derivatives or, cheaper, without.
inline Complex expm1OverArgument(Complex a) {
  if (magnitude(a) > 1e-4) return (std::exp(a) - 1.0) * inverse(a);
  return 1.0 + a * (0.5 + a / 6.0);
}
inline Complex valueOf(Complex a) { return a; }
inline Complex valueOf(const Jet& a) { return a.value; }

}  // namespace xtalfit::detail
