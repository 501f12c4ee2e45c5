// The crystal in its fixture: names, defaults, the measured quantity of each
// fixture, the crystal's resonances.
#include <cmath>

#include "xtalfit/fit/fixture_response.h"
#include "xtalfit/fit/model.h"

namespace xtalfit {

namespace {

struct FixtureTraits {
  Fixture fixture;
  const char* name;
  const char* measured;
};

// Names go both ways through these rows, so a name given by fixtureName is found again by
// fixtureFromName. A new fixture needs a row here, or traitsOf answers with the first one, series.
constexpr FixtureTraits kFixtures[] = {
    {Fixture::Series, "series", "S21"},         {Fixture::Shunt, "shunt", "S21"},
    {Fixture::Reflection, "reflection", "S11"}, {Fixture::Pi, "pi", "S21"},
    {Fixture::Impedance, "impedance", "Z"},
};

const FixtureTraits& traitsOf(Fixture fixture) {
  for (const FixtureTraits& traits : kFixtures) {
    if (traits.fixture == fixture) return traits;
  }
  return kFixtures[0];
}

}  // namespace

const char* fixtureName(Fixture fixture) { return traitsOf(fixture).name; }

const char* measuredName(Fixture fixture) { return traitsOf(fixture).measured; }

// The match is exact, case included: "pi" is found, "Pi" gives nullopt.
std::optional<Fixture> fixtureFromName(std::string_view name) {
  for (const FixtureTraits& traits : kFixtures) {
    if (name == traits.name) return traits.fixture;
  }
  return std::nullopt;
}

Fixture defaultFixture(const Sweep& sweep) {
  switch (sweep.kind) {
    case Sweep::Kind::OnePort:
      return Fixture::Reflection;
    case Sweep::Kind::TwoPort:
      return Fixture::Series;
    case Sweep::Kind::Impedance:
      return Fixture::Impedance;
    case Sweep::Kind::Scalar:
      return Fixture::Series;
  }
  // Reached only by a kind outside the cases above; the switch has no default label, so a compiler
  // can warn when a new enumerator is not handled.
  return Fixture::Series;
}

// The fixture chooses the vector, and the pointer stays null when the sweep's kind does not fit
// it; only a vector that fits has its length checked. The result is a copy, independent of the
// sweep.
std::vector<Complex> measuredQuantity(const Sweep& sweep, Fixture fixture) {
  const bool twoPort = sweep.kind == Sweep::Kind::TwoPort;
  const bool onePort = sweep.kind == Sweep::Kind::OnePort;
  const bool scalar = sweep.kind == Sweep::Kind::Scalar;
  const std::vector<Complex>* quantity = nullptr;
  switch (fixture) {
    case Fixture::Series:
    case Fixture::Shunt:
    case Fixture::Pi:
      if (twoPort || scalar) quantity = &sweep.s21;
      break;
    case Fixture::Reflection:
      // A two-port sweep serves a reflection fixture too, through its s11, though defaultFixture
      // picks series for it.
      if (onePort || twoPort) quantity = &sweep.s11;
      break;
    case Fixture::Impedance:
      if (sweep.kind == Sweep::Kind::Impedance) quantity = &sweep.zOhm;
      break;
  }
  if (quantity == nullptr) {
    const char* held = twoPort   ? "two-port S-parameters"
                       : onePort ? "one-port S-parameters"
                       : scalar  ? "|S21| of a scalar analyser"
                                 : "an impedance";
    throw FitError(std::string("the ") + fixtureName(fixture) + " fixture measures " +
                   measuredName(fixture) + ", but the sweep holds " + held);
  }
  // Each frequency needs its value: an s21 left empty beside 401 frequencies throws "the sweep
  // holds 0 S21 values for 401 frequencies".
  if (quantity->size() != sweep.size()) {
    throw FitError(std::string("the sweep holds ") + std::to_string(quantity->size()) + " " +
                   measuredName(fixture) + " values for " + std::to_string(sweep.size()) +
                   " frequencies");
  }
  return *quantity;
}

}  // namespace xtalfit
