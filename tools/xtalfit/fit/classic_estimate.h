// What the classic closed-form methods tell of a sweep. Part of fit.h, which
// includes it.
#pragma once

#include <string>

namespace xtalfit {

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

}  // namespace xtalfit
