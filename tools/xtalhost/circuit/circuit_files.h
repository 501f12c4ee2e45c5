// Files written from a decoded circuit: an impedance sweep as CSV and a SPICE
// deck of the elements that runs on its own. Paths are UTF-8.
#pragma once

#include <string>

#include "xtalhost/circuit/circuit.h"

namespace xtalhost {

// |Z| and phase from 1.5 fs-fp gaps below fs to 1.5 gaps above fp, on an even
// grid refined around fs and fp so that the depth of the series dip and the
// height of the parallel peak show. Lines starting with "#" carry fs, fp and
// the four element values. Answers the number of points.
int writeSweep(const Circuit& circuit, const Resonance& resonance, const std::string& path);

// What a deck says of the instance it holds.
struct SpiceBench {
  std::string title;       // the deck's first line, a line of its own
  std::string entry;       // the catalogue entry's name: the subcircuit is named after it
  double loadCapacitance;  // CL, F: 0 or NaN when the entry gives none
};

// The elements as a subcircuit between p0 and p1, named after the entry (a
// safe SPICE name, a different one for every entry name), driven by 1 V AC
// across the pins (so Z = -1 / I(Vpins)), with an AC analysis around the
// resonance and a control section that runs it and writes |Z| and the phase
// of Z to a data file in the current folder: `ngspice -b deck.cir`. The data
// file's name is a word ngspice reads as one, made from the deck's name
// without its folder and extension; its run ends with exit status 1 and a
// message when the analysis gives no impedance. With a load capacitance the
// deck holds, commented out, the bench with CL in series. Answers the data
// file's name.
std::string writeSpiceDeck(const Circuit& circuit, const Resonance& resonance,
                           const SpiceBench& bench, const std::string& path);

}  // namespace xtalhost
