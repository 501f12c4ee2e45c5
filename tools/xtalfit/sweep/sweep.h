// A measured sweep as the readers hand it to the fit: one row per frequency,
// frequencies strictly increasing, values as measured (no fixture removed),
// each within the limits of sweep_limits.h (frequencies above 0 Hz and at most
// 10 THz, magnitudes at most 1e30).
// z0Ohm is the reference of S-parameters; an Impedance sweep leaves it 50.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace xtalfit {

using Complex = std::complex<double>;

struct Sweep {
  // What the file holds: S-parameters of one or two ports, the impedance of
  // the part itself (a CSV of R and X, or |Z| and phase), or the magnitude of
  // S21 alone, as a scalar analyser (a spectrum analyser with a tracking
  // generator) measures it.
  enum class Kind { OnePort, TwoPort, Impedance, Scalar };

  std::string file;  // as the user named it, for messages
  Kind kind = Kind::OnePort;
  double z0Ohm = 50.0;  // reference impedance of every port's S-parameters

  std::vector<double> frequencyHz;
  // OnePort: s11 only. TwoPort: s21 and those of s11, s12, s22 measured (a
  // Touchstone file gives all four, a CSV those it names). Impedance: zOhm
  // only. Scalar: s21 only, each value |S21| (real, 0 or above; no phase).
  // Each filled vector has one value per frequency; the others are empty.
  std::vector<Complex> s11, s21, s12, s22;
  std::vector<Complex> zOhm;

  // What the reader had to assume or change to read the file, one sentence
  // each, for the user (for instance frequencies rebuilt on the uniform grid
  // that the file's too short numbers round from).
  std::vector<std::string> notes;

  std::size_t size() const { return frequencyHz.size(); }
};

}  // namespace xtalfit
