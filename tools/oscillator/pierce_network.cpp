#include "oscillator/pierce_network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace xtal::oscillator {
namespace {

constexpr int kGround = -1;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void requirePositive(const char* name, double value) {
  if (!(value > 0.0) || !std::isfinite(value)) {
    throw NetworkError(std::string(name) + " " + number(value) + " is not a positive number");
  }
}

// Adds admittance g between nodes a and b (kGround for ground).
template <typename Matrix>
void stamp(Matrix& y, int a, int b, Complex g) {
  if (a != kGround) y(a, a) += g;
  if (b != kGround) y(b, b) += g;
  if (a != kGround && b != kGround) {
    y(a, b) -= g;
    y(b, a) -= g;
  }
}

Complex admittance(ElementKind kind, double value, Complex s) {
  switch (kind) {
    case ElementKind::Resistor:
      return 1.0 / value;
    case ElementKind::Inductor:
      return 1.0 / (s * value);
    case ElementKind::Capacitor:
      break;
  }
  return s * value;
}

Complex admittanceDerivative(ElementKind kind, double value, Complex s) {
  switch (kind) {
    case ElementKind::Resistor:
      return 0.0;
    case ElementKind::Inductor:
      return -1.0 / (s * s * value);
    case ElementKind::Capacitor:
      break;
  }
  return value;
}

}  // namespace

double loadCapacitanceF(const PierceCircuit& circuit) {
  return circuit.cl1F * circuit.cl2F / (circuit.cl1F + circuit.cl2F) + circuit.strayF;
}

std::vector<CrystalElement> butterworthVanDyke(double r1Ohm, double l1H, double c1F, double c0F) {
  return {{ElementKind::Capacitor, c0F, {0, 1}},
          {ElementKind::Resistor, r1Ohm, {0, 2}},
          {ElementKind::Inductor, l1H, {2, 3}},
          {ElementKind::Capacitor, c1F, {3, 1}}};
}

namespace {

// NetworkError unless every value of the circuit around the crystal is one
// a circuit can have.
void checkCircuit(const PierceCircuit& circuit) {
  requirePositive("gm", circuit.gmAPerV);
  if (circuit.routOhm) requirePositive("Rout", *circuit.routOhm);
  if (circuit.rfOhm) requirePositive("Rf", *circuit.rfOhm);
  if (!(circuit.rextOhm >= 0.0) || !std::isfinite(circuit.rextOhm)) {
    throw NetworkError("Rext " + number(circuit.rextOhm) + " is not 0 or a positive number");
  }
  requirePositive("Cs", circuit.strayF);
  requirePositive("CL1", circuit.cl1F);
  requirePositive("CL2", circuit.cl2F);
}

// The crystal's nodes, its two pins and its inner nodes, each reached by an
// element; NetworkError for an element that is no two-pin element of them.
int checkedCrystalNodes(const std::vector<CrystalElement>& crystal) {
  if (crystal.empty()) throw NetworkError("the crystal has no elements");
  int crystalNodes = 2;
  for (const CrystalElement& element : crystal) {
    requirePositive("a crystal element's value", element.value);
    for (int node : element.nodes) {
      if (node < 0 || node >= PierceNetwork::kMaxCrystalNodes) {
        throw NetworkError("a crystal element's node " + std::to_string(node) +
                           " is not one of 0 to " +
                           std::to_string(PierceNetwork::kMaxCrystalNodes - 1));
      }
      crystalNodes = std::max(crystalNodes, node + 1);
    }
    if (element.nodes[0] == element.nodes[1]) {
      throw NetworkError("a crystal element joins node " + std::to_string(element.nodes[0]) +
                         " to itself");
    }
  }
  for (int node = 2; node < crystalNodes; ++node) {
    const bool used = std::any_of(crystal.begin(), crystal.end(), [node](const CrystalElement& e) {
      return e.nodes[0] == node || e.nodes[1] == node;
    });
    if (!used) throw NetworkError("no crystal element reaches node " + std::to_string(node));
  }
  return crystalNodes;
}

}  // namespace

PierceNetwork::PierceNetwork(std::vector<CrystalElement> crystal, const PierceCircuit& circuit)
    : crystal_(std::move(crystal)), circuit_(circuit) {
  checkCircuit(circuit);
  const int crystalNodes = checkedCrystalNodes(crystal_);
  // Node A, node B, node B' when Rext is not 0, then the crystal's inner nodes.
  bPrime_ = circuit.rextOhm > 0.0 ? 2 : 1;
  size_ = bPrime_ + 1 + (crystalNodes - 2);
  crystalNodes_.resize(static_cast<std::size_t>(crystalNodes));
  crystalNodes_[0] = nodeA();
  crystalNodes_[1] = bPrime_;
  for (int node = 2; node < crystalNodes; ++node) {
    crystalNodes_[static_cast<std::size_t>(node)] = bPrime_ + node - 1;
  }
}

PierceNetwork::Matrix PierceNetwork::passive(Complex s, bool withCrystal) const {
  Matrix y = Matrix::Zero(size_, size_);
  if (withCrystal) {
    for (const CrystalElement& element : crystal_) {
      stamp(y, crystalNode(element.nodes[0]), crystalNode(element.nodes[1]),
            admittance(element.kind, element.value, s));
    }
  }
  stamp(y, nodeA(), bPrime_, s * circuit_.strayF);
  stamp(y, nodeA(), kGround, s * circuit_.cl1F);
  stamp(y, bPrime_, kGround, s * circuit_.cl2F);
  if (circuit_.rfOhm) stamp(y, nodeA(), nodeB(), 1.0 / *circuit_.rfOhm);
  if (circuit_.routOhm) stamp(y, nodeB(), kGround, 1.0 / *circuit_.routOhm);
  if (bPrime_ != nodeB()) stamp(y, nodeB(), bPrime_, 1.0 / circuit_.rextOhm);
  return y;
}

PierceNetwork::Matrix PierceNetwork::passiveDerivative(Complex s) const {
  Matrix y = Matrix::Zero(size_, size_);
  for (const CrystalElement& element : crystal_) {
    stamp(y, crystalNode(element.nodes[0]), crystalNode(element.nodes[1]),
          admittanceDerivative(element.kind, element.value, s));
  }
  stamp(y, nodeA(), bPrime_, circuit_.strayF);
  stamp(y, nodeA(), kGround, circuit_.cl1F);
  stamp(y, bPrime_, kGround, circuit_.cl2F);
  return y;
}

PierceNetwork::Transimpedance PierceNetwork::transimpedance(Complex s) const {
  const Eigen::PartialPivLU<Matrix> lu(passive(s, true));
  // The passive network is reciprocal (its matrix symmetric): the response
  // at A to a unit current into B is the response at B to one into A, and
  // dZ/ds = -(Y^-1 e_A)^T Y' (Y^-1 e_B).
  const Vector fromB = lu.solve(Vector::Unit(size_, nodeB()));
  const Vector fromA = lu.solve(Vector::Unit(size_, nodeA()));
  return {fromB(nodeA()), -(fromA.transpose() * passiveDerivative(s) * fromB)(0, 0)};
}

PierceNetwork::RequiredGain PierceNetwork::requiredGain(Complex s) const {
  const Transimpedance t = transimpedance(s);
  return {-1.0 / t.z, t.dzds / (t.z * t.z)};
}

PierceNetwork::Vector PierceNetwork::oscillatingVoltages(double omega, double gm,
                                                         Complex va) const {
  const Eigen::PartialPivLU<Matrix> lu(passive(Complex(0.0, omega), true));
  return lu.solve(Vector::Unit(size_, nodeB())) * (-gm * va);
}

Complex PierceNetwork::restImpedance(double omega, double gm) const {
  Matrix y = passive(Complex(0.0, omega), false);
  if (size_ > bPrime_ + 1) {
    // The crystal's inner nodes are not part of the rest: tie them down.
    for (int node = bPrime_ + 1; node < size_; ++node) y(node, node) = 1.0;
  }
  y(nodeB(), nodeA()) += gm;  // KCL at B: the amplifier draws gm V(A) out of it
  Vector injected = Vector::Zero(size_);
  injected(nodeA()) = 1.0;
  injected(bPrime_) = -1.0;
  const Vector v = y.partialPivLu().solve(injected);
  return v(nodeA()) - v(bPrime_);
}

}  // namespace xtal::oscillator
