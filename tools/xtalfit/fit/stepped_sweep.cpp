#include "xtalfit/fit/stepped_sweep.h"

#include <cmath>

#include "crystal/pi.h"
#include "xtalfit/fit/fixture_response.h"
#include "xtalfit/fit/jet.h"

namespace xtalfit::detail {

namespace {

using xtal::kTwoPi;
const Complex kJ(0.0, 1.0);

// The circuit's values as S: plain values, or jets carrying their derivatives.
template <class S>
struct Circuit {
  S fs, r1, c1, c0, rs, cp, dwell;
};

Circuit<Complex> valuesOf(const Model& m) {
  return {seriesResonanceHz(m.crystal),
          m.crystal.r1Ohm,
          m.crystal.c1F,
          m.crystal.c0F,
          m.strays.rsOhm,
          m.strays.cpF,
          m.dwellS};
}

Circuit<Jet> jetsOf(const UnknownsMap& map, const Model& m) {
  Circuit<Complex> v = valuesOf(m);
  return {Jet::variable(v.fs, kFs, kPpm * map.fsReferenceHz()),
          Jet::variable(v.r1, kR1, v.r1),
          Jet::variable(v.c1, kC1, v.c1),
          Jet::variable(v.c0, kC0, v.c0),
          Jet::variable(v.rs, kRs, 1.0),
          Jet::variable(v.cp, kCp, kPico),
          Jet::variable(v.dwell, kDwell, v.dwell)};
}

template <class S>
S fixtureValue(const Model& frame, const S& z) {
  const double z0 = frame.z0Ohm;
  switch (frame.fixture) {
    case Fixture::Series:
    case Fixture::Pi: {
      const double loop = loopResistance(frame);
      return Complex(loop) * inverse(S(loop) + z);
    }
    case Fixture::Shunt:
      return Complex(2.0) * z * inverse(Complex(2.0) * z + S(z0));
    case Fixture::Reflection:
      return (z - S(z0)) * inverse(z + S(z0));
    case Fixture::Impedance:
      return z;
  }
  return z;
}

// The impedance the crystal's terminals see: the source and load of a
// transmission fixture in series, or both ports in parallel across a shunt
// one, or the port of a reflection.
Complex sourceImpedance(const Model& frame) {
  switch (frame.fixture) {
    case Fixture::Series:
    case Fixture::Pi:
      return loopResistance(frame);
    case Fixture::Shunt:
      return 0.5 * frame.z0Ohm;
    case Fixture::Reflection:
    case Fixture::Impedance:
      return frame.z0Ohm;
  }
  return frame.z0Ohm;
}

// The fixture's reading when the crystal, C0 and the strays around it show
// `crystalZ` between C0's terminals.
template <class S>
S readingWith(const Model& frame, const Circuit<S>& c, double omega, const S& crystalZ) {
  const S leg = c.rs + crystalZ;
  return fixtureValue(frame, leg * inverse(S(1.0) + kJ * omega * c.cp * leg));
}

// What one point contributes: the reading with the arm open, the arm's share
// in the steady state, and lambda T.
template <class S>
struct PointTerms {
  S open, share, decay;
};

template <class S>
PointTerms<S> pointTerms(const Model& frame, const Circuit<S>& c, double f) {
  const double omega = kTwoPi * f;
  // The motional reactance without the cancellation of two large terms (see
  // CircuitAt::evaluate).
  const S reactance = (S(f) - c.fs) * (S(f) + c.fs) * inverse(c.fs * c.fs * omega * c.c1);
  const S arm = c.r1 + kJ * reactance;
  const S capacitor = kJ * omega * c.c0;
  const S open = readingWith(frame, c, omega, inverse(capacitor));
  const S shorted = readingWith(frame, c, omega, S(0.0));
  // The arm sees C0 across Rs in series with the fixture's source, Cp across
  // that; the response's pole is where the arm's impedance is minus this.
  const Complex source = sourceImpedance(frame);
  const S sourceWithCp = Complex(source) * inverse(S(1.0) + kJ * omega * source * c.cp);
  const S seen = inverse(capacitor + inverse(c.rs + sourceWithCp));
  const S weight = (shorted - open) * seen;
  const S loop = arm + seen;
  // L1 + 1 / (omega^2 C1), with L1 = 1 / ((2 pi fs)^2 C1).
  const S slope =
      (inverse(kTwoPi * kTwoPi * c.fs * c.fs) + S(1.0 / (omega * omega))) * inverse(c.c1);
  return {open, weight * inverse(loop), -loop * inverse(slope) * c.dwell};
}

template <class S, class Out>
void sweep(const Model& frame, const Circuit<S>& c, const std::vector<double>& f, Out out) {
  S carried(0.0), share(0.0);
  for (std::size_t k = 0; k < f.size(); ++k) {
    const PointTerms<S> t = pointTerms(frame, c, f[k]);
    if (k > 0) carried = carried + share - t.share;
    share = t.share;
    out(k, t.open + t.share + carried * expm1OverArgument(t.decay));
    carried = carried * exp(t.decay);
  }
}

}  // namespace

bool sweptThroughPorts(Fixture fixture) { return fixture != Fixture::Impedance; }

void forEachSweepResponse(
    const UnknownsMap& map, const Unknowns& p, const std::vector<double>& f,
    const std::function<void(std::size_t, const ResponseAndDerivatives&)>& each) {
  if (!map.stepped()) {
    const CircuitAt circuit(map, p);
    for (std::size_t k = 0; k < f.size(); ++k) each(k, circuit.evaluate(f[k]));
    return;
  }
  const Model model = map.modelOf(p);
  const double fs = seriesResonanceHz(model.crystal);
  ResponseAndDerivatives point;
  sweep(map.frame(), jetsOf(map, model), f, [&](std::size_t k, const Jet& r) {
    point.value = r.value;
    point.derivative = r.derivative;
    map.passC0On(fs, point.derivative);
    each(k, point);
  });
}

std::vector<ResponseAndDerivatives> sweepResponses(const UnknownsMap& map, const Unknowns& p,
                                                   const std::vector<double>& f) {
  std::vector<ResponseAndDerivatives> out(f.size());
  forEachSweepResponse(map, p, f,
                       [&](std::size_t k, const ResponseAndDerivatives& e) { out[k] = e; });
  return out;
}

std::vector<Complex> sweepValues(const UnknownsMap& map, const Unknowns& p,
                                 const std::vector<double>& f) {
  std::vector<Complex> out(f.size());
  if (!map.stepped()) {
    const CircuitAt circuit(map, p);
    for (std::size_t k = 0; k < f.size(); ++k) out[k] = circuit.response(f[k]);
    return out;
  }
  sweep(map.frame(), valuesOf(map.modelOf(p)), f, [&](std::size_t k, Complex r) { out[k] = r; });
  return out;
}

}  // namespace xtalfit::detail
