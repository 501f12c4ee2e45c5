// The crystal in its fixtures, the derivatives the fit descends along, and the
// descent itself on a problem whose answer is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "xtalfit/fit/fit.h"
#include "xtalfit/fit/levenberg_marquardt.h"
#include "xtalfit/fit/stepped_sweep.h"
#include "xtalfit/fit/tests/synthetic_sweep.h"
#include "xtalfit/fit/unknowns.h"

namespace xtalfit {
namespace {

using detail::CircuitAt;
using detail::kUnknownCount;
using detail::Unknowns;
using detail::UnknownsMap;

const Crystal kTenMegahertz = testing::crystalOf(8.5, 0.0102, 2.49e-14, 3.2e-12);

constexpr Fixture kFixtures[] = {Fixture::Series, Fixture::Shunt, Fixture::Reflection, Fixture::Pi,
                                 Fixture::Impedance};

TEST(Fixtures, NamesRoundTripAndUnknownNamesAreRefused) {
  for (Fixture f : kFixtures) {
    SCOPED_TRACE(fixtureName(f));
    EXPECT_EQ(fixtureFromName(fixtureName(f)), f);
  }
  for (const char* name : {"", "Series", "series ", "pi-network"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fixtureFromName(name).has_value());
  }
}

TEST(Fixtures, DefaultFollowsWhatTheFileHolds) {
  struct Row {
    Sweep::Kind kind;
    Fixture expected;
  };
  for (const Row& row :
       {Row{Sweep::Kind::OnePort, Fixture::Reflection}, Row{Sweep::Kind::TwoPort, Fixture::Series},
        Row{Sweep::Kind::Impedance, Fixture::Impedance}}) {
    Sweep s;
    s.kind = row.kind;
    EXPECT_EQ(defaultFixture(s), row.expected) << fixtureName(row.expected);
  }
}

TEST(Fixtures, MeasuredQuantityRefusesWhatTheSweepDoesNotHold) {
  Model m;
  m.crystal = kTenMegahertz;
  const std::vector<double> f = testing::uniformGrid(9.9e6, 10.1e6, 11);
  struct Row {
    Fixture model;  // the sweep's kind follows this fixture
    Fixture asked;
    bool accepted;
  };
  const Row rows[] = {
      {Fixture::Series, Fixture::Reflection, true},  // a two-port holds S11
      {Fixture::Series, Fixture::Pi, true},
      {Fixture::Reflection, Fixture::Series, false},
      {Fixture::Reflection, Fixture::Shunt, false},
      {Fixture::Impedance, Fixture::Reflection, false},
      {Fixture::Series, Fixture::Impedance, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(fixtureName(row.model)) + " sweep read as " + fixtureName(row.asked));
    m.fixture = row.model;
    const Sweep s = testing::sweepOf(m, f);
    if (row.accepted) {
      EXPECT_EQ(measuredQuantity(s, row.asked).size(), f.size());
    } else {
      EXPECT_THROW(measuredQuantity(s, row.asked), FitError);
    }
  }
  // A scalar analyser's |S21|: the transmission fixtures read it, the others
  // do not.
  m.fixture = Fixture::Series;
  const Sweep scalar = testing::scalarSweepOf(m, f);
  for (Fixture asked : kFixtures) {
    SCOPED_TRACE(std::string("scalar sweep read as ") + fixtureName(asked));
    if (asked == Fixture::Series || asked == Fixture::Shunt || asked == Fixture::Pi) {
      EXPECT_EQ(measuredQuantity(scalar, asked).size(), f.size());
    } else {
      EXPECT_THROW(measuredQuantity(scalar, asked), FitError);
    }
  }
  EXPECT_EQ(defaultFixture(scalar), Fixture::Series);
  Sweep short21 = testing::sweepOf(m, f);
  short21.s21.pop_back();
  EXPECT_THROW(measuredQuantity(short21, Fixture::Series), FitError);
}

// At fs the motional arm is R1 alone; with C0 negligible each fixture shows
// its textbook value of a resistor.
TEST(Fixtures, ResponseAtSeriesResonanceIsThatOfR1) {
  Crystal c = kTenMegahertz;
  c.c0F = 1e-21;
  const double r1 = c.r1Ohm, fs = seriesResonanceHz(c);
  struct Row {
    Fixture fixture;
    double rs;
    Complex expected;
  };
  const Row rows[] = {
      {Fixture::Series, 0, 100.0 / (100.0 + r1)},
      {Fixture::Series, 4, 100.0 / (104.0 + r1)},
      {Fixture::Pi, 0, 25.0 / (25.0 + r1)},
      {Fixture::Shunt, 0, 2 * r1 / (2 * r1 + 50.0)},
      {Fixture::Reflection, 0, (r1 - 50.0) / (r1 + 50.0)},
      {Fixture::Impedance, 0, r1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(fixtureName(row.fixture)) + ", Rs " + std::to_string(row.rs));
    Model m;
    m.fixture = row.fixture;
    m.crystal = c;
    m.strays.rsOhm = row.rs;
    const Complex got = responseOf(m, fs);
    EXPECT_NEAR(got.real(), row.expected.real(), 1e-9 * std::abs(row.expected));
    EXPECT_NEAR(got.imag(), row.expected.imag(), 1e-6 * std::abs(row.expected));
  }
}

TEST(Fixtures, ReflectionOfALosslessCrystalIsTotalOffResonance) {
  Model m;
  m.fixture = Fixture::Reflection;
  m.crystal = kTenMegahertz;
  for (double f : {9e6, 11e6}) {
    // Only R1 loses power, and far from fs almost no current flows in it.
    EXPECT_NEAR(std::abs(responseOf(m, f)), 1.0, 1e-6) << f;
  }
}

const char* const kUnknownNames[kUnknownCount] = {"fs", "R1", "C1", "C0", "Rs", "Cp", "T"};

// Each analytic derivative of the response at f against central differences,
// whose error, of order h^2 and of the rounding of the response over h, sets
// the tolerance.
void expectDerivativesAt(const UnknownsMap& map, const Unknowns& p, double f,
                         const std::string& where) {
  const auto e = CircuitAt(map, p).evaluate(f);
  for (int k = 0; k < kUnknownCount; ++k) {
    SCOPED_TRACE(where + ", d/d" + kUnknownNames[k]);
    const double h = 1e-4;
    Unknowns up = p, down = p;
    up[k] += h;
    down[k] -= h;
    const Complex numeric =
        (CircuitAt(map, up).response(f) - CircuitAt(map, down).response(f)) / (2 * h);
    EXPECT_LT(std::abs(e.derivative[k] - numeric),
              1e-5 * std::abs(numeric) + 1e-9 * std::abs(e.value))
        << "analytic " << e.derivative[k] << ", numeric " << numeric;
  }
  EXPECT_LT(std::abs(CircuitAt(map, p).response(f) - e.value), 1e-12 * std::abs(e.value)) << where;
}

// The fit descends along analytic derivatives: each must match the response's
// change under a small step of its unknown, for every fixture, below, at and
// above both resonances, with strays in place, and with fp held (C0 then
// following fs and C1, and no unknown of its own).
TEST(Unknowns, DerivativesMatchFiniteDifferences) {
  const double fs = seriesResonanceHz(kTenMegahertz), fp = parallelResonanceHz(kTenMegahertz);
  const double frequencies[] = {fs - 20e3, fs - 300, fs, fs + 150, 0.5 * (fs + fp), fp, fp + 5e3};
  for (const double heldFp : {0.0, fp - 300.0}) {
    for (Fixture fixture : kFixtures) {
      Model seed;
      seed.fixture = fixture;
      seed.crystal = kTenMegahertz;
      seed.strays = {0.7e-12, 2.0};
      UnknownsMap map(seed);
      map.holdFp(heldFp);
      Unknowns p = map.unknownsOf(seed);
      p[detail::kFs] += 0.3;  // away from the reference, so that it matters
      for (double f : frequencies) {
        expectDerivativesAt(map, p, f,
                            std::string(fixtureName(fixture)) + (heldFp > 0 ? ", fp held" : "") +
                                " at " + std::to_string(f) + " Hz");
      }
    }
  }
}

// With fp held, the model's own fp is the one held, wherever fs and C1 go.
TEST(Unknowns, HeldFpStaysWhereItIsHeld) {
  const double fp = parallelResonanceHz(kTenMegahertz) - 300.0;
  Model seed;
  seed.crystal = kTenMegahertz;
  UnknownsMap map(seed);
  map.holdFp(fp);
  for (const auto& [fsPpm, lnC1] : {std::pair{0.0, 0.0}, {-40.0, 0.3}, {25.0, -0.5}}) {
    Unknowns p = map.unknownsOf(seed);
    p[detail::kFs] = fsPpm;
    p[detail::kC1] = lnC1;
    EXPECT_NEAR(parallelResonanceHz(map.modelOf(p).crystal), fp, 1e-6) << fsPpm << " " << lnC1;
  }
}

// A stepped sweep's readings depend on the points before them: their
// derivatives, carried through the sweep, must match finite differences of
// the whole sweep, in every fixture that drives the crystal through ports,
// at a time per point short enough to leave it ringing.
TEST(SteppedSweep, DerivativesMatchFiniteDifferences) {
  const double fs = seriesResonanceHz(kTenMegahertz);
  const std::vector<double> f = testing::uniformGrid(fs - 3e3, fs + 6e3, 181);
  for (const double heldFp : {0.0, parallelResonanceHz(kTenMegahertz) - 300.0}) {
    for (Fixture fixture : {Fixture::Series, Fixture::Shunt, Fixture::Reflection, Fixture::Pi}) {
      Model seed;
      seed.fixture = fixture;
      seed.crystal = kTenMegahertz;
      seed.strays = {0.7e-12, 2.0};
      seed.dwellS = 40e-6;
      UnknownsMap map(seed);
      map.holdFp(heldFp);
      ASSERT_TRUE(map.stepped());
      Unknowns p = map.unknownsOf(seed);
      p[detail::kFs] += 0.3;
      const auto e = detail::sweepResponses(map, p, f);
      const auto values = detail::sweepValues(map, p, f);
      for (int k = 0; k < kUnknownCount; ++k) {
        // T enters through exponentials of up to tens: a shorter step keeps the
        // differences' own error below the tolerance.
        const double h = k == detail::kDwell ? 1e-5 : 1e-4;
        Unknowns up = p, down = p;
        up[k] += h;
        down[k] -= h;
        const auto a = detail::sweepValues(map, up, f), b = detail::sweepValues(map, down, f);
        for (std::size_t i = 0; i < f.size(); i += 9) {
          SCOPED_TRACE(std::string(fixtureName(fixture)) + (heldFp > 0 ? ", fp held" : "") +
                       ", d/d" + kUnknownNames[k] + " at " + std::to_string(f[i]) + " Hz");
          const Complex numeric = (a[i] - b[i]) / (2 * h);
          EXPECT_LT(std::abs(e[i].derivative[k] - numeric),
                    1e-5 * std::abs(numeric) + 1e-9 * std::abs(e[i].value))
              << "analytic " << e[i].derivative[k] << ", numeric " << numeric;
          EXPECT_LT(std::abs(values[i] - e[i].value), 1e-12 * std::abs(e[i].value));
        }
      }
    }
  }
}

// The stepped sweep's limits. A long time per point reads each point in its
// steady state but for the transient after each step, a share of tau / T of
// the dwell. A shorter one lags: below fs the reading has not yet risen to its
// steady state, above it the crystal still rings with the current of the
// points before; shorter still, the ringing beats against the drive.
TEST(SteppedSweep, SlowSweepIsTheSteadyStateFastOneTrailsAndRings) {
  const double fs = seriesResonanceHz(kTenMegahertz);
  const std::vector<double> f = testing::uniformGrid(fs - 3e3, fs + 6e3, 361);
  for (Fixture fixture : {Fixture::Series, Fixture::Shunt, Fixture::Reflection, Fixture::Pi}) {
    SCOPED_TRACE(fixtureName(fixture));
    Model m;
    m.fixture = fixture;
    m.crystal = kTenMegahertz;
    const std::vector<Complex> steady = responseOf(m, f);
    auto lift = [&](double dwellS) {
      m.dwellS = dwellS;
      const std::vector<Complex> r = responseOf(m, f);
      std::vector<double> out(f.size());
      for (std::size_t i = 0; i < f.size(); ++i) out[i] = std::abs(r[i]) - std::abs(steady[i]);
      return out;
    };
    auto largest = [](const std::vector<double>& v) {
      double top = 0;
      for (double x : v) top = std::max(top, std::fabs(x));
      return top;
    };
    const double slow = largest(lift(1.0)), slower = largest(lift(10.0));
    EXPECT_LT(slow, 1e-4);
    EXPECT_NEAR(slower / slow, 0.1, 0.02) << "the transient's share should fall as 1 / T";

    const std::vector<double> lagging = lift(30e-6);
    double lowest = 0, highest = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i] < fs - 200) lowest = std::min(lowest, lagging[i]);
      if (f[i] > fs + 200) highest = std::max(highest, lagging[i]);
    }
    EXPECT_LT(lowest, -0.01) << "below fs the reading should lag under the steady state";
    EXPECT_GT(highest, 0.03) << "above fs the reading should trail over the steady state";

    // Beats: the lift above fs rises and falls again and again.
    const std::vector<double> ringing = lift(10e-6);
    int turns = 0;
    for (std::size_t i = 2; i < f.size(); ++i) {
      if (f[i] > fs && (ringing[i] > ringing[i - 1]) != (ringing[i - 1] > ringing[i - 2])) ++turns;
    }
    EXPECT_GE(turns, 6) << "no ringing above fs";
  }
}

TEST(Unknowns, ModelOfUnknownsOfIsTheModel) {
  Model seed;
  seed.crystal = kTenMegahertz;
  seed.strays = {1e-12, 3.0};
  const UnknownsMap map(seed);
  Model other = seed;
  other.crystal = testing::crystalOf(9.0, 0.0103, 2.45e-14, 3.5e-12);
  const Model back = map.modelOf(map.unknownsOf(other));
  EXPECT_NEAR(back.crystal.r1Ohm, 9.0, 1e-12);
  EXPECT_NEAR(back.crystal.l1H / 0.0103, 1.0, 1e-12);
  EXPECT_NEAR(back.crystal.c1F / 2.45e-14, 1.0, 1e-12);
  EXPECT_NEAR(back.crystal.c0F / 3.5e-12, 1.0, 1e-12);
  EXPECT_NEAR(back.strays.rsOhm, 3.0, 1e-12);
  EXPECT_NEAR(back.strays.cpF / 1e-12, 1.0, 1e-12);
}

// r = A p - b with a known least-squares answer.
class Quadratic : public detail::LeastSquares {
 public:
  explicit Quadratic(Unknowns target) : target_(target) {}
  double cost(const Unknowns& p) const override { return (p - target_).squaredNorm(); }
  double normalEquations(const Unknowns& p, detail::NormalMatrix& jtj,
                         Unknowns& jtr) const override {
    jtj.setIdentity();
    jtr = p - target_;
    return cost(p);
  }

 private:
  Unknowns target_;
};

TEST(LevenbergMarquardt, ReachesTheMinimumWithinItsBoundsAndLeavesHeldUnknowns) {
  Unknowns target;
  target << 3, -2, 0.5, 7, -4, 2, 1.5;
  detail::Descent descent;
  descent.start = Unknowns::Zero();
  descent.fitted = {true, true, true, false, true, true, true};
  descent.lower[detail::kRs] = 0;  // target below: stops on the bound
  descent.upper[detail::kCp] = 1;  // target above: stops on the bound
  const detail::Solution s = detail::levenbergMarquardt(Quadratic(target), descent);
  EXPECT_TRUE(s.converged);
  EXPECT_NEAR(s.p[0], 3, 1e-9);
  EXPECT_NEAR(s.p[1], -2, 1e-9);
  EXPECT_NEAR(s.p[2], 0.5, 1e-9);
  EXPECT_EQ(s.p[3], 0);  // held
  EXPECT_EQ(s.p[4], 0);
  EXPECT_EQ(s.p[5], 1);
  EXPECT_NEAR(s.p[6], 1.5, 1e-9);
  EXPECT_FALSE(s.atBound[0]);
  EXPECT_FALSE(s.atBound[3]);
  EXPECT_TRUE(s.atBound[4]);
  EXPECT_TRUE(s.atBound[5]);
}

}  // namespace
}  // namespace xtalfit
