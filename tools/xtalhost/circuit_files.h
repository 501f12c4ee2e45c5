// Files written from a decoded circuit: an impedance sweep as CSV and a SPICE
// deck of the elements.
#pragma once

#include <string>

#include "circuit.h"

namespace xtalhost {

// |Z| and phase from below fs to above fp, with fs and fp among the points.
// Lines starting with "#" carry fs and fp. Answers the number of points.
int writeSweep(const Circuit& circuit, const Resonance& resonance, const std::wstring& path);

// The elements as a subcircuit between pin0 and pin1, driven by 1 V AC across
// the pins (so Z = -1 / I(Vpins)), with an AC analysis around the resonance.
void writeSpiceDeck(const Circuit& circuit, const Resonance& resonance, const std::string& title,
                    const std::wstring& path);

}  // namespace xtalhost
