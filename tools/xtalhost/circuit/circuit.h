// A simulator netlist decoded from element records: each element's kind,
// value and the two nodes its terminals reach, and the impedance between the
// component's pins.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crystal/crystal.h"
#include "xtalhost/host_error.h"
#include "xtalhost/host_memory.h"

namespace xtalhost {

struct Element {
  ElementKind kind;
  int id;
  double value;  // ohm, henry or farad
  int nodes[2];  // node numbers of terminal 1 and terminal 2
};

// Node 0 is pin 0, node 1 is pin 1; the others are the elements' inner joins.
struct Circuit {
  std::vector<Element> elements;
  int nodeCount = 2;
};

struct KindTraits {
  const char* name;  // "resistor"
  const char* unit;  // "Ω"
  char spiceLetter;  // 'R'
};
const KindTraits& traits(ElementKind kind);
std::string nodeName(int node);  // "pin 0", "pin 1", "n2", ...

// A record whose value is not a positive finite number: what a tolerance of
// 100 % gives when a draw lands on a factor of 0.
struct ElementValueError : HostError {
  using HostError::HostError;
};

// Decodes records first..last of `elements`: nodes from the terminals' pins
// and links alone. HostError for a record this simulator would reject,
// ElementValueError for one whose value it would reject.
Circuit decodeElements(const HostArray& elements, std::size_t first, std::size_t last);

// The impedance between pin 0 and pin 1 at `frequency` (Hz), by nodal
// analysis with pin 1 as reference.
std::complex<double> impedance(const Circuit& circuit, double frequency);

struct Resonance {
  double fs;  // series resonance: the reactance between the pins crosses 0 upwards
  double fp;  // parallel resonance: the next crossing, downwards, above fs
  double q;   // fs over the bandwidth between the -45 and +45 degree phase points
};

// The four values of a circuit that has the crystal's equivalent form: a
// capacitor C0 across the pins, a series R1, L1, C1 chain between them.
std::optional<xtal::Crystal> crystalForm(const Circuit& circuit);

// The closed-form fs, fp and Q of a circuit of the crystal's form
// (crystal/crystal.h).
std::optional<Resonance> closedForm(const Circuit& circuit);

}  // namespace xtalhost
