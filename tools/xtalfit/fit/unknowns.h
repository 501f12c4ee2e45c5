// The fit's unknowns and the model's derivatives with respect to them.
//
// The unknowns are scaled so that a unit step in each moves the response by
// comparable amounts and none of them sits near zero:
//   fs   offset from the reference fs, in ppm
//   R1   ln(R1 / reference R1)
//   C1   ln(C1 / reference C1)   (L1 follows from fs and C1)
//   C0   ln(C0 / reference C0)
//   Rs   ohms                    (strays)
//   Cp   picofarads              (strays)
//   T    ln(T / reference T)     the analyser's time on each point of a stepped
//                                sweep (only when the sweep is modelled)
// With fp held (UnknownsMap::holdFp), C0 is no unknown of its own but follows
// from fs and C1, C0 = C1 fs^2 / (fp^2 - fs^2): the derivatives by ln C0 pass
// on to fs and ln C1, and the one by C0 is zero.
#pragma once

#include <Eigen/Dense>
#include <array>

#include "xtalfit/fit/model.h"

namespace xtalfit::detail {

enum Unknown { kFs, kR1, kC1, kC0, kRs, kCp, kDwell, kUnknownCount };

// The units of fs's offset (ppm) and of Cp (picofarads) as unknowns.
constexpr double kPpm = 1e-6;
constexpr double kPico = 1e-12;

using Unknowns = Eigen::Matrix<double, kUnknownCount, 1>;

struct ResponseAndDerivatives {
  Complex value;
  std::array<Complex, kUnknownCount> derivative;  // d value / d unknown
};

class UnknownsMap {
 public:
  // The reference values are the seed's: its unknowns are then fs = 0 ppm,
  // logarithms 0, and its strays as they are. A seed with a time per point
  // (Model::dwellS) makes the map model the stepped sweep; otherwise every
  // point is the steady state and the unknown T means nothing.
  explicit UnknownsMap(const Model& seed);

  Unknowns unknownsOf(const Model& model) const;
  Model modelOf(const Unknowns& unknowns) const;

  // Holds the crystal's fp at fpHz from here on, C0 following from fs and C1.
  void holdFp(double fpHz) { heldFpHz_ = fpHz; }
  // 0 unless fp is held.
  double heldFpHz() const { return heldFpHz_; }
  // C0 as fs and C1 make it with fp held.
  double c0WithFpHeld(double fsHz, double c1F) const;
  // d ln C0 / d (the unknown fs) with fp held, at fs.
  double c0SlopeWithFs(double fsHz) const;
  // With fp held, the derivatives by ln C0 of a response at fs passed on to
  // fs and ln C1; unchanged otherwise.
  void passC0On(double fsHz, std::array<Complex, kUnknownCount>& derivative) const;

  double fsReferenceHz() const { return fsReferenceHz_; }
  bool stepped() const { return dwellReferenceS_ > 0; }
  const Model& frame() const { return frame_; }

 private:
  friend class CircuitAt;
  Model frame_;  // fixture, reference impedances
  double fsReferenceHz_;
  double r1ReferenceOhm_;
  double c1ReferenceF_;
  double c0ReferenceF_;
  double dwellReferenceS_;  // 0: the steady state
  double heldFpHz_ = 0;
};

// The circuit of one set of unknowns, ready to be evaluated at many
// frequencies.
class CircuitAt {
 public:
  CircuitAt(const UnknownsMap& map, const Unknowns& unknowns);
  // The response at f, with its derivatives.
  ResponseAndDerivatives evaluate(double frequencyHz) const;
  // The response alone, cheaper.
  Complex response(double frequencyHz) const;

 private:
  const UnknownsMap& map_;
  const Model& frame_;
  double dFsDUnknown_;
  double fs_, r1_, c1_, c0_, rs_, cp_;
};

}  // namespace xtalfit::detail
