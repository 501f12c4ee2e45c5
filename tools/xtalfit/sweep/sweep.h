// A measured sweep as the readers hand it to the fit: one row per frequency,
// frequencies strictly increasing, values as measured (no fixture removed).
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace xtalfit {

using Complex = std::complex<double>;

struct Sweep {
  // What the file holds: S-parameters of one or two ports, or the impedance of
  // the part itself (a CSV of R and X, or |Z| and phase).
  enum class Kind { OnePort, TwoPort, Impedance };

  std::string file;  // as the user named it, for messages
  Kind kind = Kind::OnePort;
  double z0Ohm = 50.0;  // reference impedance of every port's S-parameters

  std::vector<double> frequencyHz;
  // OnePort: s11 only. TwoPort: all four. Impedance: zOhm only. Each filled
  // vector has one value per frequency.
  std::vector<Complex> s11, s21, s12, s22;
  std::vector<Complex> zOhm;

  std::size_t size() const { return frequencyHz.size(); }
};

}  // namespace xtalfit
