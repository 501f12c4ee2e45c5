// A sweep written as CSV, one row per frequency, numbers that read back to the
// same doubles.
#pragma once

#include <ostream>

#include "sweep.h"

namespace xtalfit {

// The header, then one row per frequency. One-port: f_hz,s11_re,s11_im.
// Two-port: f_hz and the real and imaginary parts of s11, s21, s12, s22.
// Impedance: f_hz,r_ohm,x_ohm. Scalar: f_hz,s21_mag (|S21|, linear), which the
// CSV reader reads back.
void writeSweepCsv(const Sweep& sweep, std::ostream& out);

}  // namespace xtalfit
