// Files written from a decoded circuit: an impedance sweep as CSV and a SPICE
// deck of the elements that runs on its own. Paths are UTF-8.
#pragma once

#include <string>

#include "circuit.h"

namespace xtalhost {

// |Z| and phase from 1.5 fs-fp gaps below fs to 1.5 gaps above fp, on an even
// grid refined around fs and fp so that the depth of the series dip and the
// height of the parallel peak show. Lines starting with "#" carry fs, fp and
// the four element values. Answers the number of points.
int writeSweep(const Circuit& circuit, const Resonance& resonance, const std::string& path);

// The elements as a subcircuit between pin0 and pin1, driven by 1 V AC across
// the pins (so Z = -1 / I(Vpins)), with an AC analysis around the resonance
// and a control section that runs it and writes |Z| and the phase of Z to
// "<deck name without extension>-impedance.txt" in the current folder:
// `ngspice -b deck.cir`. Answers that file's name.
std::string writeSpiceDeck(const Circuit& circuit, const Resonance& resonance,
                           const std::string& title, const std::string& path);

}  // namespace xtalhost
