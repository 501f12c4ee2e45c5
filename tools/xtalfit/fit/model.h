// A crystal's Butterworth-Van Dyke circuit in its measurement fixture: the
// fixtures, the circuit, what each fixture measures and what the circuit
// makes it read. Part of fit.h, which includes it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "crystal/crystal.h"
#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// How the crystal sits in the measurement, and so which quantity of the sweep
// the fit reads.
enum class Fixture {
  Series,      // between port 1 and port 2, Z0 each side: S21 = 2 Z0 / (2 Z0 + Z)
  Shunt,       // from the through line to ground: S21 = 2 Z / (2 Z + Z0)
  Reflection,  // one port, crystal to ground: S11 = (Z - Z0) / (Z + Z0)
  Pi,          // IEC 60444 pi network, R each side: S21 = 2 R / (2 R + Z), the
               // transmission normalised to the network with the crystal shorted
  Impedance,   // the crystal's own impedance Z (CSV of R and X, or |Z| and phase)
};

// "series", "shunt", "reflection", "pi", "impedance".
const char* fixtureName(Fixture fixture);
// Empty when the name is none of fixtureName's.
std::optional<Fixture> fixtureFromName(std::string_view name);
// A one-port file: reflection; a two-port file or a scalar analyser's |S21|:
// series; an impedance: impedance.
Fixture defaultFixture(const Sweep& sweep);
// The quantity the fixture measures, as messages and plots name it: "S21",
// "S11" or "Z".
const char* measuredName(Fixture fixture);

// The resistance each side of the pi network unless told otherwise.
constexpr double kPiTerminationOhm = 12.5;

// The four elements of the crystal, and its fs, fp and Q.
using xtal::Crystal;
using xtal::parallelResonanceHz;
using xtal::qualityFactor;
using xtal::seriesResonanceHz;

// Terms of the fixture around the crystal: Rs in series with the crystal (leads
// and contacts), Cp across both (pads and socket). Zero: an ideal fixture.
struct Strays {
  double cpF = 0;
  double rsOhm = 0;
};

// A crystal in its fixture: everything needed to compute what the sweep
// should read at a frequency.
struct Model {
  Fixture fixture = Fixture::Series;
  double z0Ohm = 50.0;                        // the ports' reference impedance
  double terminationOhm = kPiTerminationOhm;  // pi only
  Crystal crystal;
  Strays strays;
  // The time a stepped-frequency analyser spent on each point, measuring
  // through the whole of it, in seconds; 0: every point read in the crystal's
  // steady state. With it the crystal carries its motional current from one
  // point to the next, in the order of the frequencies given to responseOf.
  double dwellS = 0;
};

// The impedance between the fixture's terminals: (Rs + Zcrystal) || Cp.
Complex impedanceOf(const Crystal& crystal, const Strays& strays, double frequencyHz);
// What the fixture measures at a frequency in the crystal's steady state: S21,
// S11 or Z (see Fixture).
Complex responseOf(const Model& model, double frequencyHz);
// The same at every frequency of a sweep taken in this order: with a time per
// point (Model::dwellS), as the stepped sweep reads it.
std::vector<Complex> responseOf(const Model& model, const std::vector<double>& frequencyHz);

// What went wrong with a sweep the fit cannot use, as a short sentence
// without the file name ("no resonance in 9.99 MHz to 10.02 MHz: ...").
class FitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The measured quantity of the fixture at every point of the sweep: s21 of a
// two-port or |S21| of a scalar sweep (series, shunt, pi), s11 (reflection),
// zOhm (impedance). Throws
// FitError when the sweep does not hold it (a one-port sweep in a series
// fixture, an impedance in a reflection fixture).
std::vector<Complex> measuredQuantity(const Sweep& sweep, Fixture fixture);

}  // namespace xtalfit
