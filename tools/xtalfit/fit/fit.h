// xtalfit's numerical core: a crystal's Butterworth-Van Dyke circuit in its
// measurement fixture, the classic closed-form estimates, and the weighted
// least-squares fit of the circuit to a measured sweep.
//
// Every function is reentrant: no global state, nothing shared between calls.
// Sweeps may be fitted on as many threads at once as there are.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sweep.h"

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
// A one-port file: reflection; a two-port file: series; an impedance: impedance.
Fixture defaultFixture(const Sweep& sweep);
// The quantity the fixture measures, as messages and plots name it: "S21",
// "S11" or "Z".
const char* measuredName(Fixture fixture);

// The resistance each side of the pi network unless told otherwise.
constexpr double kPiTerminationOhm = 12.5;

// The four elements of the crystal: R1, L1, C1 in series (the motional arm),
// C0 across them.
struct Crystal {
  double r1Ohm = 0;
  double l1H = 0;
  double c1F = 0;
  double c0F = 0;
};
double seriesResonanceHz(const Crystal& crystal);    // 1 / (2 pi sqrt(L1 C1))
double parallelResonanceHz(const Crystal& crystal);  // fs sqrt(1 + C1 / C0)
double qualityFactor(const Crystal& crystal);        // 2 pi fs L1 / R1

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
};

// The impedance between the fixture's terminals: (Rs + Zcrystal) || Cp.
Complex impedanceOf(const Crystal& crystal, const Strays& strays, double frequencyHz);
// What the fixture measures at a frequency: S21, S11 or Z (see Fixture).
Complex responseOf(const Model& model, double frequencyHz);
std::vector<Complex> responseOf(const Model& model, const std::vector<double>& frequencyHz);

// What went wrong with a sweep the fit cannot use, as a short sentence
// without the file name ("no resonance in 9.99-10.02 MHz").
class FitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The measured quantity of the fixture at every point of the sweep: s21 of a
// two-port (series, shunt, pi), s11 (reflection), zOhm (impedance). Throws
// FitError when the sweep does not hold it (a one-port sweep in a series
// fixture, an impedance in a reflection fixture).
std::vector<Complex> measuredQuantity(const Sweep& sweep, Fixture fixture);

struct FrequencyWindow {
  double lowHz = 0;
  double highHz = 0;
};

struct FitOptions {
  std::optional<Fixture> fixture;             // empty: defaultFixture(sweep)
  double terminationOhm = kPiTerminationOhm;  // pi only
  bool magnitudeOnly = false;                 // fit |S21|, |S11| or |Z| only
  bool strays = false;                        // fit Cp and Rs as well
  std::optional<FrequencyWindow> window;      // empty: chosen around fs and fp
};

// The reported values, SI units. In FitResult::sigma each is its 1-sigma
// uncertainty, NaN for a value the data could not tell and that was held.
struct Parameters {
  double fsHz = 0;
  double fpHz = 0;
  double r1Ohm = 0;
  double l1H = 0;
  double c1F = 0;
  double c0F = 0;
  double q = 0;
};

// Keys of the classic closed-form methods, stable for machine output:
//   bandwidth_3db  fs at the peak of the transmission (the admittance's for a
//                  reflection or impedance), Q from its -3 dB width, R1 from
//                  its height; no C0
//   phase_45       fs where the crystal's reactance is zero, Q from the +-45
//                  degree points of its phase, R1 = Re Z at fs; no C0; needs
//                  the phase
//   fs_fp          fs and fp at the extremes of |Z|, C0 from the capacitance
//                  at the window's lower edge, C1 = C0 ((fp/fs)^2 - 1)
constexpr const char* kClassicBandwidth3Db = "bandwidth_3db";
constexpr const char* kClassicPhase45 = "phase_45";
constexpr const char* kClassicFsFp = "fs_fp";

// One method's figures; NaN where the method cannot tell (C0 from the
// bandwidth, anything from the phase when only magnitudes are fitted).
struct ClassicEstimate {
  std::string method;  // one of the keys above
  double fsHz = 0;
  double r1Ohm = 0;
  double l1H = 0;
  double c1F = 0;
  double c0F = 0;
};

struct FitResult {
  Fixture fixture = Fixture::Series;
  bool magnitudeOnly = false;  // only magnitudes fitted: asked for, or the phase was unusable
  Model model;                 // the fitted circuit in its fixture, for responseOf
  Parameters value;
  Parameters sigma;
  bool straysFitted = false;
  Strays strays;       // as fitted; zero unless straysFitted
  Strays straysSigma;  // 1 sigma of each, NaN where held
  // Root mean square of the difference between the measured quantity and the
  // model over the window, linear: of the complex S-parameter (of |S| when
  // only magnitudes are fitted), relative to |Z| for an impedance.
  double rms = 0;
  std::size_t pointsUsed = 0;
  FrequencyWindow window;                // the frequencies fitted
  std::vector<std::string> warnings;     // short sentences, empty when all is well
  std::vector<ClassicEstimate> classic;  // bandwidth_3db, phase_45, fs_fp in this order
};

// Fits the crystal in its fixture to the sweep. Throws FitError when the
// sweep cannot give a fit (too few points, no resonance in the window, a
// window outside the sweep, a quantity the sweep does not hold).
FitResult fitSweep(const Sweep& sweep, const FitOptions& options = {});

// Runs job(0) ... job(count - 1) on up to `threads` threads (0: one per core),
// each index once; returns when all are done. The first exception a job
// throws is rethrown once every thread has stopped; jobs not yet started are
// then skipped.
void forEachInParallel(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t)>& job);

// One sweep's fit or, when it could not be fitted, why.
struct FitOutcome {
  std::optional<FitResult> result;
  std::string error;  // FitError's text when result is empty
};
// fitSweep of each sweep on up to `threads` threads; outcomes in the order of
// the sweeps.
std::vector<FitOutcome> fitSweeps(const std::vector<Sweep>& sweeps, const FitOptions& options,
                                  unsigned threads = 0);

}  // namespace xtalfit
