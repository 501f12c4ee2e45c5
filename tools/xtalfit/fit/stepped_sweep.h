// A stepped-frequency analyser's sweep of the crystal: the analyser holds each
// frequency for the time T and measures through it; the crystal's motional
// current does not start anew at each point but carries over from the one
// before, decaying with the loop's time constant and turning at the crystal's
// own frequency. Swept faster than it rings down, the crystal trails: on the
// side the sweep leaves the resonance by, the analyser still reads its
// ringing.
//
// Whatever the fixture, the response is a bilinear function of the motional
// arm's impedance Zm, R(Zm) = Rinf + K / (Zm + Zth): Rinf with the arm open,
// Zth the impedance the arm sees, K its weight. Near resonance the arm's
// current deviation D from its steady state then obeys dD/dt = lambda D with
// lambda = -(Zm + Zth) / (L1 + 1 / (omega^2 C1)) (real part: the decay, the
// loop resistance over 2 L1; imaginary: the crystal's frequency less the
// drive's). At point k the analyser reads
//   R_k = Rinf_k + c_k + D_k (e^(lambda_k T) - 1) / (lambda_k T),  c_k = K_k / (Zm_k + Zth_k),
// and the next point starts with D_k+1 = D_k e^(lambda_k T) + c_k - c_k+1, the
// current being continuous when the frequency steps. The first point starts in
// its steady state.
#pragma once

#include <functional>
#include <vector>

#include "xtalfit/fit/unknowns.h"

namespace xtalfit::detail {

// Whether a fixture's readings come from ports driving the crystal, so that a
// stepped sweep can leave it trailing (not so an impedance given as such).
bool sweptThroughPorts(Fixture fixture);

// The response at every frequency of f, taken in that order, of the circuit
// of map and p: stepped when map.stepped(), else each point's steady state.
std::vector<ResponseAndDerivatives> sweepResponses(const UnknownsMap& map, const Unknowns& p,
                                                   const std::vector<double>& f);
// The same handed to `each` point by point in sweep order, none kept: memory
// does not grow with the sweep.
void forEachSweepResponse(
    const UnknownsMap& map, const Unknowns& p, const std::vector<double>& f,
    const std::function<void(std::size_t, const ResponseAndDerivatives&)>& each);
std::vector<Complex> sweepValues(const UnknownsMap& map, const Unknowns& p,
                                 const std::vector<double>& f);

}  // namespace xtalfit::detail
