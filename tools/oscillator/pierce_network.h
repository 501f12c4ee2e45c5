// The Pierce oscillator as one linear circuit: the crystal's own elements
// between node A (the amplifier's input) and node B' (after Rext), and the
// circuit around it. Every figure of the exact analysis comes from the
// nodal equations of this network at a complex frequency s.
//
//   +---------------------- Rf ----------------------+
//   |                                                |
//   A ---+---[ crystal ]---+--- B' ---- Rext ---- B -+--- amplifier: gm V(A) out of B
//   |    +------- Cs ------+    |                 |
//  CL1                         CL2              Rout
//   |                           |                 |
//  gnd                         gnd               gnd
#pragma once

#include <Eigen/Dense>
#include <complex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_records/host_records.h"

namespace xtal::oscillator {

using Complex = std::complex<double>;

// The kinds of the simulator's element records, as the plug-in writes them.
using ElementKind = records::ElementKind;

// A two-terminal element of the crystal: node 0 is the crystal's pin 0 (at
// A), node 1 its pin 1 (at B'), nodes from 2 on its inner joins.
struct CrystalElement {
  ElementKind kind;
  double value;  // ohm, henry or farad
  int nodes[2];
};

// The circuit around the crystal, in SI units.
struct PierceCircuit {
  double gmAPerV = 0;             // the inverting transconductor: gm V(A) drawn out of B
  std::optional<double> routOhm;  // B to ground; none: an ideal current source
  std::optional<double> rfOhm;    // A to B; none: open
  double rextOhm = 0;             // B to B'; 0: B' is B
  double strayF = 0;              // Cs, A to B', across the crystal
  double cl1F = 0;                // A to ground
  double cl2F = 0;                // B' to ground
};

// CL = CL1 CL2 / (CL1 + CL2) + Cs: the load the crystal sees when the
// amplifier is ideal.
double loadCapacitanceF(const PierceCircuit& circuit);

// A crystal or circuit that the analysis cannot take: what and why, naming
// the value.
struct NetworkError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The crystal's four values in the form of the plug-in's element records:
// C0 across the pins, R1, L1, C1 in series from pin 0 to pin 1.
std::vector<CrystalElement> butterworthVanDyke(double r1Ohm, double l1H, double c1F, double c0F);

// The network, checked once: every value positive and finite (Rext may be
// 0), the crystal's nodes numbered from 0 without a gap, at most
// kMaxCrystalNodes of them. NetworkError otherwise.
class PierceNetwork {
 public:
  static constexpr int kMaxCrystalNodes = 6;
  static constexpr int kMaxNodes = 3 + kMaxCrystalNodes - 2;
  using Matrix = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxNodes, kMaxNodes>;
  using Vector = Eigen::Matrix<Complex, Eigen::Dynamic, 1, 0, kMaxNodes, 1>;

  PierceNetwork(std::vector<CrystalElement> crystal, const PierceCircuit& circuit);

  const PierceCircuit& circuit() const { return circuit_; }
  const std::vector<CrystalElement>& crystal() const { return crystal_; }

  // The transimpedance V(A) / I(B) of the passive network (the amplifier
  // taken out) at s, and its derivative d/ds.
  struct Transimpedance {
    Complex z, dzds;
  };
  Transimpedance transimpedance(Complex s) const;

  // The transconductance that makes s a natural frequency of the whole
  // circuit: gm = -1 / Z_AB(s), since the loop closes when V(A) = Z_AB
  // (-gm V(A)). Its derivative d/ds with it.
  struct RequiredGain {
    Complex gm, dgmds;
  };
  RequiredGain requiredGain(Complex s) const;

  // The node voltages of the whole circuit (the amplifier at gm, as a
  // current gm V(A) out of B) when V(A) = va at s = j omega, which is a
  // natural frequency at that gm: the passive network driven by
  // -gm va into B. Indexed by node(); the crystal's node n at crystalNode(n).
  Vector oscillatingVoltages(double omega, double gm, Complex va) const;
  int nodeA() const { return 0; }
  int nodeB() const { return 1; }
  int nodeBPrime() const { return bPrime_; }
  int crystalNode(int node) const { return crystalNodes_[static_cast<std::size_t>(node)]; }
  // The crystal's nodes, its two pins and its inner joins.
  int crystalNodeCount() const { return static_cast<int>(crystalNodes_.size()); }

  // The impedance between A and B' of everything but the crystal (Cs, the
  // load capacitors, the resistors and the amplifier at gm) at s = j omega.
  Complex restImpedance(double omega, double gm) const;

 private:
  Matrix passive(Complex s, bool withCrystal) const;
  Matrix passiveDerivative(Complex s) const;

  std::vector<CrystalElement> crystal_;
  PierceCircuit circuit_;
  int size_ = 0;
  int bPrime_ = 1;
  std::vector<int> crystalNodes_;
};

}  // namespace xtal::oscillator
