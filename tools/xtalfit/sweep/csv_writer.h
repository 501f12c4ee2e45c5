// A sweep written as CSV, one row per frequency, numbers that read back to the
// same doubles.
#pragma once

#include <functional>
#include <ostream>
#include <string_view>

#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// The header, then one row per frequency, which the CSV reader reads back to
// the same sweep. One-port: f_hz,s11_re,s11_im,z0_ohm. Two-port: f_hz, the
// real and imaginary parts of those of s11, s21, s12, s22 the sweep holds,
// and z0_ohm (the reference, the same on every row). Impedance:
// f_hz,r_ohm,x_ohm. Scalar: f_hz,s21_mag (|S21|, linear).
// The text goes to write in pieces of about 64 KiB as they are made: a long
// sweep's is never held whole.
void writeSweepCsv(const Sweep& sweep, const std::function<void(std::string_view)>& write);
void writeSweepCsv(const Sweep& sweep, std::ostream& out);

}  // namespace xtalfit
