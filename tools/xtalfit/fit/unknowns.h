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
#pragma once

#include <Eigen/Dense>
#include <array>

#include "model.h"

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
  const Model& frame_;
  double dFsDUnknown_;
  double fs_, r1_, c1_, c0_, rs_, cp_;
};

}  // namespace xtalfit::detail
