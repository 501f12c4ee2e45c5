// The fitted crystal as an ngspice deck.
#pragma once

#include <string>

#include "xtalfit/report/reports.h"

namespace xtalfit {

// A deck that ngspice runs as it is (ngspice -b FILE): the crystal as a
// subcircuit named after `name` (xtal::spiceSubcircuitName; pins 1 and 2:
// R1, L1, C1 in series, C0 across), the
// fixture it was measured in around it (with the fitted strays), an AC sweep
// over the fitted window, the measured quantity as a vector (s21, s11 or z)
// and measurements of its magnitude at fs and fp (VECTOR_at_fs, _at_fp) and
// of the resonance: the quantity's peak (series, pi) or dip (shunt,
// reflection, impedance), VECTOR_resonance, at VECTOR_resonance_hz printed
// with twelve digits.
std::string spiceDeck(const FittedFile& fit, const std::string& name);

}  // namespace xtalfit
