// A simulator netlist decoded from element records: each element's kind,
// value and the two nodes its terminals reach, and the impedance between the
// component's pins.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_layout.h"
#include "host_memory.h"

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

// Decodes records first..last of `elements`: nodes from the terminals' pins
// and links alone. HostError for a record this simulator would reject.
Circuit decodeElements(const HostArray& elements, std::size_t first, std::size_t last);

// The impedance between pin 0 and pin 1 at `frequency` (Hz), by nodal
// analysis with pin 1 as reference.
std::complex<double> impedance(const Circuit& circuit, double frequency);

struct Resonance {
  double fs;  // series resonance: the |Z| minimum
  double fp;  // parallel resonance: the |Z| maximum above fs
  double q;   // fs over the bandwidth between the +-45 degree phase points
};

// The first |Z| minimum and the maximum after it between fLow and fHigh,
// found on a logarithmic scan fine enough to see a crystal's fs-fp gap and
// then refined. HostError when there is none.
Resonance findResonance(const Circuit& circuit, double fLow, double fHigh);

// Where a search for the resonances starts and ends: half the lowest and twice
// the highest natural frequency 1/(2 pi sqrt(L C)) of any inductor with any
// capacitor of the circuit.
std::pair<double, double> searchWindow(const Circuit& circuit);

// The closed-form values of a circuit that has the crystal's equivalent form
// (a capacitor C0 across the pins, a series R1, L1, C1 chain between them):
// fs = 1/(2 pi sqrt(L1 C1)), fp = fs sqrt(1 + C1/C0), Q = 2 pi fs L1 / R1.
std::optional<Resonance> closedForm(const Circuit& circuit);

}  // namespace xtalhost
