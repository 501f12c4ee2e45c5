// The resonances of a decoded circuit: where the reactance between the pins
// crosses 0, and the crystal's quality factor and load resonance.
#pragma once

#include <utility>

#include "xtalhost/circuit/circuit.h"

namespace xtalhost {

// fs and fp of the circuit, each found by bisection of the reactance's sign
// change. For the crystal's form the brackets come from the closed form and
// the reactance from its four values; any other circuit is scanned on a
// logarithmic grid of searchWindow, at most kMaxScanPoints points, on its
// nodal solve (as are qualityFactor and solvedLoadResonance). q is left NaN. HostError when the
// circuit has no such pair, or when its resonance cannot be computed in doubles.
Resonance findResonance(const Circuit& circuit);

// fs over the bandwidth between the -45 and +45 degree phase points around
// fs; NaN when the phase reaches neither between fs/2 and the middle of fs
// and fp.
double qualityFactor(const Circuit& circuit, const Resonance& resonance);

// The frequency between fs and fp at which the circuit in series with
// loadCapacitance has no reactance; fs for a load capacitance of 0 (series
// mode). NaN when the circuit's reactance never reaches the load's.
double solvedLoadResonance(const Circuit& circuit, const Resonance& resonance,
                           double loadCapacitance);

// The scan of findResonance for circuits of another form: a logarithmic grid
// from low to high, a ratio of 1 + 1e-5 per step or coarser so that it has at
// most kMaxScanPoints points.
inline constexpr int kMaxScanPoints = 2'000'000;
Resonance scanResonance(const Circuit& circuit, double low, double high);

// Where a scan starts and ends: half the lowest and twice the highest natural
// frequency 1/(2 pi sqrt(L C)) of any inductor with any capacitor of the
// circuit. HostError when there is none, or one is not a finite frequency.
std::pair<double, double> searchWindow(const Circuit& circuit);

}  // namespace xtalhost
