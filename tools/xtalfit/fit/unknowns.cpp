/*
 * Translates between a circuit model and the scaled unknowns a fit steps through, and computes the
 * response with its derivatives by those unknowns. UnknownsMap keeps the seed's values as
 * references, and modelOf undoes unknownsOf by means of them. CircuitAt turns one set of unknowns
 * into circuit values once, then evaluates them at each frequency by the chain rule, from the
 * motional arm outwards to the fixture. A held fp has to be set on the map before a CircuitAt is
 * built from it.
 */
#include "xtalfit/fit/unknowns.h"

#include <cmath>

#include "crystal/pi.h"
#include "xtalfit/fit/fixture_response.h"

namespace xtalfit::detail {

namespace {

using xtal::kTwoPi;
const Complex kJ(0.0, 1.0);

}  // namespace

UnknownsMap::UnknownsMap(const Model& seed)
    : frame_(seed),
      fsReferenceHz_(seriesResonanceHz(seed.crystal)),
      r1ReferenceOhm_(seed.crystal.r1Ohm),
      c1ReferenceF_(seed.crystal.c1F),
      c0ReferenceF_(seed.crystal.c0F),
      dwellReferenceS_(seed.dwellS > 0 ? seed.dwellS : 0.0) {}

Unknowns UnknownsMap::unknownsOf(const Model& model) const {
  Unknowns p;
  // With a reference of 10 MHz, a model at 10.0001 MHz gives a ratio of 1.00001 and so the unknown
  // 10.
  p[kFs] = (seriesResonanceHz(model.crystal) / fsReferenceHz_ - 1.0) / kPpm;
  p[kR1] = std::log(model.crystal.r1Ohm / r1ReferenceOhm_);
  p[kC1] = std::log(model.crystal.c1F / c1ReferenceF_);
  p[kC0] = std::log(model.crystal.c0F / c0ReferenceF_);
  p[kRs] = model.strays.rsOhm;
  p[kCp] = model.strays.cpF / kPico;
  // The test for a stepped sweep comes first because the reference is 0 otherwise and would be
  // divided by.
  p[kDwell] = stepped() && model.dwellS > 0 ? std::log(model.dwellS / dwellReferenceS_) : 0.0;
  return p;
}

// Needs fp above fs: equal values divide by zero and a lower fp makes C0 negative. For fs 10 MHz,
// fp 10.02 MHz and C1 0.02 pF it gives 0.02 * 100 / 0.4004, about 5 pF.
double UnknownsMap::c0WithFpHeld(double fsHz, double c1F) const {
  return c1F * fsHz * fsHz / ((heldFpHz_ - fsHz) * (heldFpHz_ + fsHz));
}

double UnknownsMap::c0SlopeWithFs(double fsHz) const {
  // d ln C0 / d fs = 2 fp^2 / (fs (fp^2 - fs^2)).
  const double fp = heldFpHz_;
  // The last two factors are the hertz in one unit of the unknown fs, turning a slope per Hz into
  // one per ppm.
  return 2.0 * fp * fp / (fsHz * (fp - fsHz) * (fp + fsHz)) * kPpm * fsReferenceHz_;
}

void UnknownsMap::passC0On(double fsHz, std::array<Complex, kUnknownCount>& derivative) const {
  if (heldFpHz_ <= 0) return;
  // Copied first, since the entry is cleared below; all the other derivatives must be filled in
  // before this call.
  const Complex byC0 = derivative[kC0];
  derivative[kC1] += byC0;  // d ln C0 / d ln C1 = 1
  derivative[kFs] += byC0 * c0SlopeWithFs(fsHz);
  derivative[kC0] = 0.0;
}

Model UnknownsMap::modelOf(const Unknowns& p) const {
  Model model = frame_;
  const double fs = fsReferenceHz_ * (1.0 + kPpm * p[kFs]);
  const double omegaS = kTwoPi * fs;
  model.crystal.r1Ohm = r1ReferenceOhm_ * std::exp(p[kR1]);
  model.crystal.c1F = c1ReferenceF_ * std::exp(p[kC1]);
  // L1 is chosen to resonate with the new C1 at fs, so C1 has to be set before it.
  model.crystal.l1H = 1.0 / (omegaS * omegaS * model.crystal.c1F);
  model.crystal.c0F =
      heldFpHz_ > 0 ? c0WithFpHeld(fs, model.crystal.c1F) : c0ReferenceF_ * std::exp(p[kC0]);
  model.strays.rsOhm = p[kRs];
  model.strays.cpF = p[kCp] * kPico;
  model.dwellS = stepped() ? dwellReferenceS_ * std::exp(p[kDwell]) : 0.0;
  return model;
}

// Keeps references to the map and its frame, so the map must outlive this object. C0 is settled
// here, while evaluate asks the map again whether fp is held: a holdFp in between would make
// values and derivatives disagree.
CircuitAt::CircuitAt(const UnknownsMap& map, const Unknowns& p)
    : map_(map),
      frame_(map.frame_),
      dFsDUnknown_(kPpm * map.fsReferenceHz_),
      fs_(map.fsReferenceHz_ * (1.0 + kPpm * p[kFs])),
      r1_(map.r1ReferenceOhm_ * std::exp(p[kR1])),
      c1_(map.c1ReferenceF_ * std::exp(p[kC1])),
      c0_(map.c0ReferenceF_ * std::exp(p[kC0])),
      rs_(p[kRs]),
      cp_(p[kCp] * kPico) {
  if (map.heldFpHz() > 0) c0_ = map.c0WithFpHeld(fs_, c1_);
}

// The motional reactance is written as (f - fs)(f + fs) / (fs^2 omega C1), which
// equals omega L1 - 1 / (omega C1) without the cancellation of two large terms
// near resonance.
ResponseAndDerivatives CircuitAt::evaluate(double f) const {
  const double omega = kTwoPi * f;
  const double reactance = (f - fs_) * (f + fs_) / (fs_ * fs_ * omega * c1_);
  const Complex motional(r1_, reactance);
  const Complex dMotionalDFs = kJ * (-2.0 * f * f / (fs_ * fs_ * fs_ * omega * c1_)) * dFsDUnknown_;
  const Complex dMotionalDR1 = r1_;
  // By ln C1, not C1: the reactance goes as 1 / C1, so its logarithmic derivative is the reactance
  // negated. R1 above is likewise its own derivative by ln R1.
  const Complex dMotionalDC1 = -kJ * reactance;

  const Complex motionalY = inverse(motional);
  const Complex crystalZ = inverse(motionalY + kJ * omega * c0_);
  // For Z = 1 / (1 / Zm + j omega C0), dZ / dZm is (Z / Zm)^2.
  const Complex dCrystalDMotional = (crystalZ * motionalY) * (crystalZ * motionalY);
  const Complex dCrystalDC0 = -crystalZ * crystalZ * kJ * omega * c0_;

  const Complex leg = rs_ + crystalZ;
  const Complex dInverse = inverse(1.0 + kJ * omega * cp_ * leg);
  const Complex z = leg * dInverse;
  const Complex dZDLeg = dInverse * dInverse;
  // kPico makes this a derivative per picofarad, the unit of the unknown Cp.
  const Complex dZDCp = -kJ * omega * leg * leg * dZDLeg * kPico;

  const FixtureResponse fixture = fixtureResponse(frame_, z);
  const Complex viaLeg = fixture.derivative * dZDLeg;
  const Complex viaMotional = viaLeg * dCrystalDMotional;

  ResponseAndDerivatives out;
  out.value = fixture.value;
  out.derivative[kFs] = viaMotional * dMotionalDFs;
  out.derivative[kR1] = viaMotional * dMotionalDR1;
  out.derivative[kC1] = viaMotional * dMotionalDC1;
  out.derivative[kC0] = viaLeg * dCrystalDC0;
  out.derivative[kRs] = viaLeg;
  out.derivative[kCp] = fixture.derivative * dZDCp;
  out.derivative[kDwell] = 0.0;  // the steady state does not depend on it
  map_.passC0On(fs_, out.derivative);
  return out;
}

// Repeats evaluate's circuit without the derivatives; a change to the circuit has to be made in
// both, or the derivatives no longer belong to this response.
Complex CircuitAt::response(double f) const {
  const double omega = kTwoPi * f;
  const Complex motional(r1_, (f - fs_) * (f + fs_) / (fs_ * fs_ * omega * c1_));
  const Complex crystalZ = inverse(inverse(motional) + kJ * omega * c0_);
  const Complex leg = rs_ + crystalZ;
  const Complex z = leg * inverse(1.0 + kJ * omega * cp_ * leg);
  return fixtureResponse(frame_, z).value;
}

}  // namespace xtalfit::detail
