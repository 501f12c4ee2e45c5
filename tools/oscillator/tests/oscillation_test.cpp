// The exact analysis against what can be known of the circuit without it:
// the closed forms where they are exact, the textbook negative resistance,
// the loop's balance at the critical point, the energy balance of the
// oscillating circuit, and the circuit's poles from an eigenvalue solver.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <cmath>

#include "crystal/crystal.h"
#include "crystal/pi.h"
#include "oscillator/oscillation.h"

namespace xtal::oscillator {
namespace {

struct Crystal {
  const char* name;
  double r1, l1, c1, c0;
  xtal::Crystal values() const { return {r1, l1, c1, c0}; }
  double fs() const { return seriesResonanceHz(values()); }
  double fp() const { return parallelResonanceHz(values()); }
  double q() const { return qualityFactor(values()); }
  double fl(double cl) const { return loadResonanceHz(values(), cl); }
  Complex impedance(double omega) const {
    const Complex motional(r1, omega * l1 - 1.0 / (omega * c1));
    return motional / (1.0 + Complex(0.0, omega * c0) * motional);
  }
};

// Figures of the sample catalogue's entries.
const Crystal k8MHz{"8 MHz HC-49", 8, 0.0147, 2.7e-14, 5.57e-12};
const Crystal k32kHz{"32.768 kHz tuning fork", 35000, 6741.866, 3.5e-15, 1.6e-12};
const Crystal k27MHz{"27.12 MHz SMD 2016", 25, 0.0223635, 1.54e-15, 6e-13};
const Crystal k1MHz{"1 MHz extensional mode", 5000, 21.1086, 1.2e-15, 1e-12};

// An ideal amplifier (no Rout), no Rf, no Rext.
PierceCircuit ideal(double gm, double cl1, double cl2, double cs) {
  return {gm, std::nullopt, std::nullopt, 0.0, cs, cl1, cl2};
}

SearchWindow windowOf(const Crystal& crystal, const PierceCircuit& circuit) {
  const double bandwidth = crystal.fs() / crystal.q();
  return {crystal.fl(loadCapacitanceF(circuit)), bandwidth / 2,
          crystal.fp() - crystal.fs() + 10 * bandwidth};
}

PierceNetwork networkOf(const Crystal& crystal, const PierceCircuit& circuit) {
  return PierceNetwork(butterworthVanDyke(crystal.r1, crystal.l1, crystal.c1, crystal.c0), circuit);
}

CriticalPoint critical(const Crystal& crystal, const PierceCircuit& circuit) {
  const std::optional<CriticalPoint> point =
      criticalPoint(networkOf(crystal, circuit), windowOf(crystal, circuit));
  if (!point) ADD_FAILURE() << crystal.name << ": no critical point";
  return point.value_or(CriticalPoint{NAN, NAN});
}

// The design guides' form, 4 R1 (2 pi fL)^2 (C0 + CL)^2.
double closedGmCrit(const Crystal& crystal, const PierceCircuit& circuit) {
  const double cl = loadCapacitanceF(circuit);
  const double omega = kTwoPi * crystal.fl(cl);
  return 4.0 * crystal.r1 * omega * omega * (crystal.c0 + cl) * (crystal.c0 + cl);
}

// With an ideal amplifier, no Rf and no Rext, and CL1 = CL2, the critical
// gain is the closed form as long as R1 is small against the reactances
// around it: the crystal with Cs in parallel then has the real part
// R1 (1 + (C0 + Cs) / CL')^2 where its reactance meets the load CL' = CL1 / 2.
TEST(CriticalPoint, IdealCircuitWithEqualLoadsIsTheClosedForm) {
  struct Row {
    const Crystal& crystal;
    double cl1, cs;
  };
  const Row rows[] = {{k8MHz, 2.2e-12, 3e-12}, {k8MHz, 22e-12, 0.5e-12}, {k27MHz, 12e-12, 1e-12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.crystal.name) + ", CL1 = CL2 = " + std::to_string(row.cl1 * 1e12) +
                 " pF, Cs = " + std::to_string(row.cs * 1e12) + " pF");
    const PierceCircuit circuit = ideal(1e-3, row.cl1, row.cl1, row.cs);
    const CriticalPoint point = critical(row.crystal, circuit);
    EXPECT_NEAR(point.gmAPerV / closedGmCrit(row.crystal, circuit), 1.0, 1e-3);
    // The lossless fL and the lossy circuit's root part by terms in R1^2.
    EXPECT_NEAR(point.frequencyHz / row.crystal.fl(loadCapacitanceF(circuit)), 1.0, 1e-6);
  }
}

// Whatever R1, the critical point of the ideal circuit is where the
// crystal with Cs across it has the reactance of the loads in series,
// 1 / (w CL'), and its gain is w^2 CL1 CL2 Re(Z). The closed form drops R1
// against the reactances: 0.25 % at 32 kHz, 6 % for the 1 MHz crystal of 5
// kOhm with 47 pF loads.
TEST(CriticalPoint, IdealCircuitBalancesTheLoadReactance) {
  struct Row {
    const Crystal& crystal;
    double cl1, cl2, cs;
  };
  const Row rows[] = {{k8MHz, 2.2e-12, 2.2e-12, 3e-12},
                      {k32kHz, 18e-12, 18e-12, 3e-12},
                      {k32kHz, 6.8e-12, 22e-12, 1e-12},
                      {k1MHz, 47e-12, 47e-12, 5e-12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.crystal.name) + ", CL1 " + std::to_string(row.cl1 * 1e12) +
                 " pF, CL2 " + std::to_string(row.cl2 * 1e12) + " pF");
    const PierceCircuit circuit = ideal(1e-3, row.cl1, row.cl2, row.cs);
    const CriticalPoint point = critical(row.crystal, circuit);
    const double omega = kTwoPi * point.frequencyHz;
    const Complex z = 1.0 / (1.0 / row.crystal.impedance(omega) + Complex(0.0, omega * row.cs));
    const double series = row.cl1 * row.cl2 / (row.cl1 + row.cl2);
    EXPECT_NEAR(z.imag() * omega * series, 1.0, 1e-9);
    EXPECT_NEAR(point.gmAPerV / (omega * omega * row.cl1 * row.cl2 * z.real()), 1.0, 1e-9);
  }
}

// Unequal loads: the same circuit's critical gain is w^2 CL1 CL2 Rx with
// Rx = R1 (1 + (C0 + Cs) / CL')^2 and CL' = CL1 CL2 / (CL1 + CL2), which
// is the closed form times (CL1 + CL2)^2 / (4 CL1 CL2).
TEST(CriticalPoint, UnequalLoadsPartFromTheClosedFormByTheirRatio) {
  const double loads[][2] = {{10e-12, 20e-12}, {4.7e-12, 47e-12}, {22e-12, 2.2e-12}};
  for (const auto& load : loads) {
    SCOPED_TRACE(std::to_string(load[0] * 1e12) + " pF and " + std::to_string(load[1] * 1e12) +
                 " pF");
    const PierceCircuit circuit = ideal(1e-3, load[0], load[1], 3e-12);
    const double ratio = (load[0] + load[1]) * (load[0] + load[1]) / (4.0 * load[0] * load[1]);
    EXPECT_NEAR(critical(k8MHz, circuit).gmAPerV / (closedGmCrit(k8MHz, circuit) * ratio), 1.0,
                1e-3);
  }
}

// At the critical point the loop is closed: the crystal's impedance and
// that of the rest of the circuit at the critical gain add up to 0, though
// the two come from different solves.
TEST(CriticalPoint, CrystalAndRestCancelThere) {
  struct Row {
    const char* name;
    const Crystal& crystal;
    PierceCircuit circuit;
  };
  PierceCircuit everything = ideal(1e-3, 10e-12, 15e-12, 2e-12);
  everything.rfOhm = 1e6;
  everything.routOhm = 3e3;
  everything.rextOhm = 470;
  PierceCircuit slow = ideal(1e-5, 18e-12, 18e-12, 3e-12);
  slow.rfOhm = 20e6;
  const Row rows[] = {{"8 MHz, every resistor", k8MHz, everything},
                      {"32 kHz, Rf 20 MOhm", k32kHz, slow}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PierceNetwork network = networkOf(row.crystal, row.circuit);
    const CriticalPoint point = critical(row.crystal, row.circuit);
    const double omega = kTwoPi * point.frequencyHz;
    const Complex crystal = row.crystal.impedance(omega);
    const Complex rest = network.restImpedance(omega, point.gmAPerV);
    EXPECT_NEAR(std::abs(crystal + rest) / std::abs(crystal), 0.0, 1e-9)
        << "crystal " << crystal << ", rest " << rest;
  }
}

// The rest of an ideal circuit is the textbook one: Re Zc = -gm C1 C2 /
// ((gm C3)^2 + w^2 (C1 C2 + C1 C3 + C2 C3)^2) with C3 the capacitance across
// the crystal, here Cs alone.
TEST(NegativeResistance, IdealRestIsTheTextbookForm) {
  const double omega = kTwoPi * 8e6;
  const double c1 = 10e-12, c2 = 22e-12, c3 = 3e-12;
  for (double gm : {1e-5, 1e-3, 0.3}) {
    SCOPED_TRACE("gm " + std::to_string(gm));
    const PierceNetwork network = networkOf(k8MHz, ideal(gm, c1, c2, c3));
    const double sum = c1 * c2 + c1 * c3 + c2 * c3;
    const double expected = -gm * c1 * c2 / (gm * gm * c3 * c3 + omega * omega * sum * sum);
    EXPECT_NEAR(network.restImpedance(omega, gm).real() / expected, 1.0, 1e-12);
  }
}

// The oscillating circuit's energy balance: what the amplifier delivers,
// 1/2 Re(V(B) conj(I)) with I = -gm V(A) into B, is what every resistor
// dissipates; the drive level is the crystal's share.
TEST(Drive, AmplifierPowerIsDissipatedInTheResistors) {
  PierceCircuit circuit = ideal(1e-3, 12e-12, 15e-12, 3e-12);
  circuit.rfOhm = 1e6;
  circuit.routOhm = 5e3;
  circuit.rextOhm = 220;
  const PierceNetwork network = networkOf(k8MHz, circuit);
  const CriticalPoint point = critical(k8MHz, circuit);
  const double amplitude = 0.4;
  const auto v = network.oscillatingVoltages(kTwoPi * point.frequencyHz, point.gmAPerV,
                                             Complex(amplitude, 0.0));
  EXPECT_NEAR(std::abs(v(network.nodeA()) - amplitude), 0.0, 1e-9 * amplitude);
  const Complex vb = v(network.nodeB()), vbp = v(network.nodeBPrime()), va = v(network.nodeA());
  const double delivered = 0.5 * (vb * std::conj(-point.gmAPerV * va)).real();
  const double external = 0.5 * std::norm(va - vb) / *circuit.rfOhm +
                          0.5 * std::norm(vb) / *circuit.routOhm +
                          0.5 * std::norm(vb - vbp) / circuit.rextOhm;
  const Drive drive = driveAtCriticalPoint(network, point, amplitude);
  EXPECT_GT(drive.driveLevelW, 0.0);
  EXPECT_NEAR((drive.driveLevelW + external) / delivered, 1.0, 1e-8);
  EXPECT_NEAR(drive.driveLevelW, 0.5 * k8MHz.r1 * drive.motionalCurrentA * drive.motionalCurrentA,
              1e-12 * drive.driveLevelW);
}

// The circuit's poles, independently: modified nodal analysis with the
// inductor's current as an unknown, (G + s C) x = 0, a generalized
// eigenvalue problem in scaled units (time in 1 / w0, impedances in Z0).
std::vector<Complex> poles(const Crystal& crystal, const PierceCircuit& circuit) {
  const double w0 = kTwoPi * crystal.fs();
  const double z0 = 1.0 / (w0 * 1e-12);  // the reactance of 1 pF
  // Unknowns: V(A), V(B), V(B'), the node between R1 and L1, the node
  // between L1 and C1, and the current in L1.
  enum { A, B, Unused, M1, M2, IL, N };
  // B' is B when there is no Rext; its row is then an equation of its own.
  const int Bp = circuit.rextOhm > 0 ? Unused : B;
  Eigen::MatrixXd g = Eigen::MatrixXd::Zero(N, N), c = Eigen::MatrixXd::Zero(N, N);
  auto conductance = [&](int a, int b, double siemens) {
    const double y = siemens * z0;
    g(a, a) += y, g(b, b) += y, g(a, b) -= y, g(b, a) -= y;
  };
  auto capacitor = [&](int a, int b, double farad) {
    const double y = farad * w0 * z0;
    c(a, a) += y;
    if (b >= 0) c(b, b) += y, c(a, b) -= y, c(b, a) -= y;
  };
  conductance(A, M1, 1.0 / crystal.r1);
  capacitor(M2, Bp, crystal.c1);
  capacitor(A, Bp, crystal.c0 + circuit.strayF);
  capacitor(A, -1, circuit.cl1F);
  capacitor(Bp, -1, circuit.cl2F);
  // L1 from M1 to M2: the current leaves M1 and enters M2; V(M1) - V(M2) = s L I.
  g(M1, IL) += 1.0, g(M2, IL) -= 1.0;
  g(IL, M1) += 1.0, g(IL, M2) -= 1.0;
  c(IL, IL) -= crystal.l1 * w0 / z0;
  if (circuit.rfOhm) conductance(A, B, 1.0 / *circuit.rfOhm);
  if (circuit.routOhm) g(B, B) += z0 / *circuit.routOhm;
  if (circuit.rextOhm > 0) conductance(B, Bp, 1.0 / circuit.rextOhm);
  if (Bp == B) g(Unused, Unused) = 1.0;
  g(B, A) += circuit.gmAPerV * z0;
  // (G + s C) x = 0: the eigenvalues of G x = lambda (-C) x.
  Eigen::GeneralizedEigenSolver<Eigen::MatrixXd> solver(g, -c);
  std::vector<Complex> found;
  for (Eigen::Index i = 0; i < N; ++i) {
    if (std::abs(solver.betas()(i)) > 1e-12)
      found.push_back(solver.alphas()(i) / solver.betas()(i) * w0);
  }
  return found;
}

// The pole followed from the critical gain is the circuit's own pole near
// the crystal's resonance, below the critical gain, above it, and beyond
// the gain at which the crystal stops again.
TEST(CrystalPole, IsTheEigenvalueOfTheWholeCircuit) {
  PierceCircuit base = ideal(1e-3, 10e-12, 15e-12, 3e-12);
  base.rfOhm = 1e6;
  base.routOhm = 2e3;
  const CriticalPoint point = critical(k8MHz, base);
  for (double margin : {0.5, 0.8, 1.3, 5.0, 40.0, 400.0}) {
    SCOPED_TRACE("gain margin " + std::to_string(margin));
    PierceCircuit circuit = base;
    circuit.gmAPerV = margin * point.gmAPerV;
    const std::optional<Complex> pole =
        crystalPole(networkOf(k8MHz, circuit), point, circuit.gmAPerV);
    ASSERT_TRUE(pole.has_value());
    const std::vector<Complex> all = poles(k8MHz, circuit);
    const Complex* nearest = nullptr;
    for (const Complex& p : all) {
      if (nearest == nullptr || std::abs(p - *pole) < std::abs(*nearest - *pole)) nearest = &p;
    }
    ASSERT_NE(nearest, nullptr);
    EXPECT_NEAR(nearest->imag() / pole->imag(), 1.0, 1e-9) << *nearest << " against " << *pole;
    EXPECT_NEAR(nearest->real(), pole->real(), 1e-3 * std::abs(pole->real()) + 1e-2)
        << *nearest << " against " << *pole;
  }
}

TEST(Analyse, GrowthFollowsTheMarginAndStopsBeyondTheLargestGain) {
  PierceCircuit circuit = ideal(1e-3, 2.2e-12, 2.2e-12, 3e-12);
  circuit.rfOhm = 1e6;
  const CriticalPoint point = critical(k8MHz, circuit);
  struct Row {
    double margin;
    bool starts;
  };
  // With Cs across it, an amplifier of far too much gain no longer starts
  // the crystal: the negative resistance it presents falls off again.
  const Row rows[] = {{0.8, false}, {1.3, true}, {5.0, true}, {1300.0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE("gain margin " + std::to_string(row.margin));
    circuit.gmAPerV = row.margin * point.gmAPerV;
    const ExactFigures figures = analyse(networkOf(k8MHz, circuit), windowOf(k8MHz, circuit));
    ASSERT_TRUE(figures.critical.has_value());
    EXPECT_NEAR(figures.gainMargin, row.margin, 1e-9 * row.margin);
    EXPECT_EQ(figures.starts(), row.starts) << "growth " << figures.growthPerS << " /s";
    EXPECT_EQ(std::isfinite(figures.startupS), row.starts);
    if (row.starts) {
      EXPECT_NEAR(figures.startupS * figures.growthPerS, 3.0 * std::log(10.0), 1e-12);
    }
  }
}

// At 32 kHz a feedback resistor of 1 MOhm loads the crystal (its parallel
// loss resistance is tens of megohms): there is no gain at which it starts.
TEST(Analyse, NoCriticalPointIsAResult) {
  PierceCircuit circuit = ideal(1e-3, 18e-12, 18e-12, 3e-12);
  circuit.rfOhm = 1e6;
  const ExactFigures figures = analyse(networkOf(k32kHz, circuit), windowOf(k32kHz, circuit));
  EXPECT_FALSE(figures.critical.has_value());
  EXPECT_FALSE(figures.starts());
  EXPECT_TRUE(std::isnan(figures.gainMargin));
  circuit.rfOhm = 20e6;
  EXPECT_TRUE(analyse(networkOf(k32kHz, circuit), windowOf(k32kHz, circuit)).critical.has_value());
}

TEST(PierceNetwork, RefusesValuesItCannotTake) {
  struct Row {
    const char* name;
    void (*spoil)(PierceCircuit&, std::vector<CrystalElement>&);
    const char* message;
  };
  const Row rows[] = {
      {"gm 0", [](PierceCircuit& c, std::vector<CrystalElement>&) { c.gmAPerV = 0; }, "gm 0 "},
      {"gm NaN", [](PierceCircuit& c, std::vector<CrystalElement>&) { c.gmAPerV = NAN; }, "gm nan"},
      {"Rout negative", [](PierceCircuit& c, std::vector<CrystalElement>&) { c.routOhm = -1; },
       "Rout -1"},
      {"Rf infinite", [](PierceCircuit& c, std::vector<CrystalElement>&) { c.rfOhm = INFINITY; },
       "Rf inf"},
      {"Rext negative", [](PierceCircuit& c, std::vector<CrystalElement>&) { c.rextOhm = -5; },
       "Rext -5"},
      {"Cs 0", [](PierceCircuit& c, std::vector<CrystalElement>&) { c.strayF = 0; }, "Cs 0"},
      {"CL2 negative", [](PierceCircuit& c, std::vector<CrystalElement>&) { c.cl2F = -1e-12; },
       "CL2 -1e-12"},
      {"a crystal value of 0",
       [](PierceCircuit&, std::vector<CrystalElement>& e) { e[1].value = 0; }, "value 0"},
      {"a node left out",
       [](PierceCircuit&, std::vector<CrystalElement>& e) { e[2].nodes[1] = e[3].nodes[0] = 4; },
       "reaches node 3"},
      {"an element on one node",
       [](PierceCircuit&, std::vector<CrystalElement>& e) { e[0].nodes[1] = 0; }, "to itself"},
      {"no elements", [](PierceCircuit&, std::vector<CrystalElement>& e) { e.clear(); },
       "no elements"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PierceCircuit circuit = ideal(1e-3, 10e-12, 10e-12, 3e-12);
    std::vector<CrystalElement> crystal = butterworthVanDyke(8, 0.0147, 2.7e-14, 5.57e-12);
    row.spoil(circuit, crystal);
    try {
      PierceNetwork network(crystal, circuit);
      ADD_FAILURE() << "accepted";
    } catch (const NetworkError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace xtal::oscillator
