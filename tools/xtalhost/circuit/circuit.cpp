/*
 * Turns a run of simulator element records into a small netlist and solves it for the impedance
 * between two pins. Decoding takes three passes that depend on each other in order: the first
 * checks the records and maps ids to positions, the second uses that map to join touching
 * terminals, and the third gives the joined groups node numbers. The solve fills a complex nodal
 * matrix for one frequency and eliminates it in place, in fixed arrays that hold only because
 * decoding limits the element count. A circuit of the crystal's four-element shape is recognised
 * by its nodes, and its resonances then come from formulas instead of the solve.
 */
#include "xtalhost/circuit/circuit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "crystal/pi.h"
#include "xtalhost/host_error.h"

namespace xtalhost {
namespace {

// The solve works in fixed arrays: no allocation per frequency.
constexpr std::size_t kMaxElements = 8;
// Eight elements have 16 terminals, and each node of a decoded circuit holds at least one of them,
// the pins included, so 16 nodes are the most there can be. The matrix needs one row fewer.
constexpr int kMaxNodes = 2 * kMaxElements;

// Joined terminals: union-find over terminal 2i + t of element i and the two
// pins after them.
class Joins {
 public:
  explicit Joins(std::size_t items) : parent_(items) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  // Halves the path while climbing: each visited item is pointed at its grandparent. That write is
  // why even a lookup needs a Joins that is not const.
  std::size_t root(std::size_t item) {
    while (parent_[item] != item) item = parent_[item] = parent_[parent_[item]];
    return item;
  }
  // Joining two items of the same group only makes the root its own parent again, so a link
  // recorded from both of its ends does no harm.
  void join(std::size_t a, std::size_t b) { parent_[root(a)] = root(b); }

 private:
  std::vector<std::size_t> parent_;
};

bool knownKind(std::uint16_t kind) {
  return kind == static_cast<std::uint16_t>(ElementKind::Resistor) ||
         kind == static_cast<std::uint16_t>(ElementKind::Inductor) ||
         kind == static_cast<std::uint16_t>(ElementKind::Capacitor);
}

// A record named as the element table names it, by its id and kind; by its
// place in the element array when it carries no element marker.
std::string recordError(const std::byte* record, std::size_t index, const std::string& what) {
  // Without the marker the id and kind fields mean nothing, so the message falls back on the
  // position in the whole array.
  if (get<std::uint32_t>(record, TElemRec::marker) != kElementMarker) {
    return "element record " + std::to_string(index) + " of the array: " + what;
  }
  const auto kind = get<std::uint16_t>(record, TElemRec::kind);
  const std::string name =
      knownKind(kind) ? std::string(" (") + traits(static_cast<ElementKind>(kind)).name + ")" : "";
  return "element " + std::to_string(get<std::uint16_t>(record, TElemRec::id)) + name + ": " + what;
}

std::string valueText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Needs omega above 0, since the inductor's term divides by it. Inductor and capacitor get
// imaginary parts of opposite sign, which is what lets them cancel at a resonance.
std::complex<double> admittance(const Element& element, double omega) {
  switch (element.kind) {
    case ElementKind::Resistor:
      return 1.0 / element.value;
    case ElementKind::Inductor:
      return 1.0 / std::complex<double>(0.0, omega * element.value);
    case ElementKind::Capacitor:
      return {0.0, omega * element.value};
  }
  return 0.0;
}

}  // namespace

const KindTraits& traits(ElementKind kind) {
  static const KindTraits resistor{"resistor", "Ω", 'R'}, inductor{"inductor", "H", 'L'},
      capacitor{"capacitor", "F", 'C'};
  switch (kind) {
    case ElementKind::Resistor:
      return resistor;
    case ElementKind::Inductor:
      return inductor;
    case ElementKind::Capacitor:
      // Whatever is neither resistor nor inductor ends up as the capacitor, so a raw kind has to
      // pass knownKind before it is cast and looked up here.
      break;
  }
  return capacitor;
}

std::string nodeName(int node) {
  return node < 2 ? "pin " + std::to_string(node) : "n" + std::to_string(node);
}

namespace {

// Pass 1: each record on its own, as a simulator reads it: marker, kind,
// terminal count, a positive finite value, an id not taken before.
Circuit readElements(const HostArray& records, std::size_t first, std::size_t count,
                     std::map<int, std::size_t>& elementOfId) {
  Circuit circuit;
  for (std::size_t i = 0; i < count; ++i) {
    const std::byte* record = records.record(first + i);
    const auto marker = get<std::uint32_t>(record, TElemRec::marker);
    const auto kind = get<std::uint16_t>(record, TElemRec::kind);
    const int id = get<std::uint16_t>(record, TElemRec::id);
    const double value = get<double>(record, TElemRec::values.unit(0));
    if (marker != kElementMarker) {
      throw HostError(recordError(record, first + i, "no element marker"));
    }
    if (!knownKind(kind)) {
      throw HostError(
          recordError(record, first + i,
                      "element kind " + std::to_string(kind) + " is not one of this simulator's"));
    }
    if (get<std::uint16_t>(record, TElemRec::terminalCount) != 2) {
      throw HostError(recordError(record, first + i, "an element needs two terminals"));
    }
    // Written as a negated comparison so that NaN fails too; the second test catches infinity. The
    // separate error type lets a caller tell a bad value from a malformed record.
    if (!(value > 0.0) || !std::isfinite(value)) {
      throw ElementValueError(recordError(
          record, first + i, "value " + valueText(value) + " is not a positive number"));
    }
    // The map holds the position within the decoded range, not within the array: with first = 3,
    // record 5 is stored as 2. The terminal numbers of the next pass are built on it.
    if (!elementOfId.emplace(id, i).second) {
      throw HostError(
          recordError(record, first + i, "id " + std::to_string(id) + " is taken twice"));
    }
    // The two zeros are placeholders until numberNodes fills them in.
    circuit.elements.push_back({static_cast<ElementKind>(kind), id, value, {0, 0}});
  }
  return circuit;
}

// Pass 2: the joins of terminal 2i + t of record i, and of the two pins after
// them, from each terminal's pin and link.
Joins joinTerminals(const HostArray& records, std::size_t first, std::size_t count,
                    const std::map<int, std::size_t>& elementOfId) {
  // With four records the terminals are items 0 to 7, pin 0 is item 8 and pin 1 is item 9.
  const std::size_t pins = 2 * count;
  Joins joins(pins + 2);
  bool pinCarried[2] = {false, false};
  for (std::size_t i = 0; i < count; ++i) {
    const std::byte* record = records.record(first + i);
    for (std::size_t t = 0; t < 2; ++t) {
      const std::size_t terminal = 2 * i + t;
      if (get<std::uint32_t>(record, TElemRec::terminal[t].marker) != kElementMarker) {
        throw HostError(recordError(record, first + i, "a terminal has no marker"));
      }
      // A pin of -1 marks a terminal that touches no pin and is connected by its link alone.
      const auto pin = get<std::int16_t>(record, TElemRec::terminal[t].pin);
      if (pin < -1 || pin > 1) throw HostError(recordError(record, first + i, "no such pin"));
      if (pin >= 0) {
        joins.join(terminal, pins + static_cast<std::size_t>(pin));
        pinCarried[static_cast<std::size_t>(pin)] = true;
      }
      const int linkId = get<std::uint16_t>(record, TElemRec::terminal[t].linkId);
      const auto side = get<std::uint8_t>(record, TElemRec::terminal[t].linkSide);
      // A link names an element by id and one of its terminals by side: id 2 at position 1 with
      // side 0 is terminal 2. The link is required even of a terminal that carries a pin.
      const auto linked = elementOfId.find(linkId);
      if (linked == elementOfId.end() || side > 1) {
        throw HostError(recordError(
            record, first + i,
            "a link to id " + std::to_string(linkId) + " leads to no element of the instance"));
      }
      joins.join(terminal, 2 * linked->second + side);
    }
  }
  for (std::size_t pin = 0; pin < 2; ++pin) {
    if (!pinCarried[pin]) {
      throw HostError("no element record carries pin " + std::to_string(pin));
    }
  }
  // Must be ruled out before numbering: with one shared root, the map there would keep only the
  // entry for node 0 and no terminal could ever get node 1.
  if (joins.root(pins) == joins.root(pins + 1)) {
    throw HostError("the element records join pin 0 to pin 1 directly");
  }
  return joins;
}

// Pass 3: node numbers, pin 0 and pin 1 first, then the inner joins in the
// order their terminals come.
void numberNodes(Circuit& circuit, Joins& joins) {
  const std::size_t pins = 2 * circuit.elements.size();
  std::map<std::size_t, int> nodeOfRoot = {{joins.root(pins), 0}, {joins.root(pins + 1), 1}};
  for (std::size_t i = 0; i < circuit.elements.size(); ++i) {
    for (std::size_t t = 0; t < 2; ++t) {
      // Offers the next free number, which is used up only if this root is new. For a crystal
      // listed as C0, R1, L1, C1 the nodes come out as 0-1, 0-2, 2-3 and 3-1, and nodeCount ends
      // at 4.
      const auto found = nodeOfRoot.emplace(joins.root(2 * i + t), circuit.nodeCount);
      if (found.second) ++circuit.nodeCount;
      circuit.elements[i].nodes[t] = found.first->second;
    }
  }
}

}  // namespace

Circuit decodeElements(const HostArray& records, std::size_t first, std::size_t last) {
  // Both ends are inclusive. The order is tested first because the unsigned subtraction below
  // would wrap round if last were smaller.
  if (last < first || last >= records.count()) {
    throw HostError("element records " + std::to_string(first) + " to " + std::to_string(last) +
                    " are not in the element array");
  }
  const std::size_t count = last - first + 1;
  if (count > kMaxElements) {
    throw HostError(std::to_string(count) + " element records: this host solves up to " +
                    std::to_string(kMaxElements));
  }
  std::map<int, std::size_t> elementOfId;
  Circuit circuit = readElements(records, first, count, elementOfId);
  Joins joins = joinTerminals(records, first, count, elementOfId);
  numberNodes(circuit, joins);
  return circuit;
}

namespace {

// The nodal equations Y v = i at one frequency: the voltages of every node
// but pin 1, which is the reference, with 1 A flowing into pin 0.
struct NodalSystem {
  int size;
  std::complex<double> y[kMaxNodes][kMaxNodes];
  std::complex<double> v[kMaxNodes];
};

void assemble(const Circuit& circuit, double frequency, NodalSystem& system) {
  const int size = system.size = circuit.nodeCount - 1;
  // Pin 1 has no row, so the nodes after it move up by one: node 0 is row 0, node 2 is row 1, node
  // 3 is row 2. Callers must leave out node 1 themselves, as it would share row 0.
  auto row = [](int node) { return node == 0 ? 0 : node - 1; };
  for (int r = 0; r < size; ++r) {
    system.v[r] = r == 0 ? 1.0 : 0.0;
    for (int c = 0; c < size; ++c) system.y[r][c] = 0.0;
  }
  const double omega = xtal::kTwoPi * frequency;
  auto& y = system.y;
  for (const Element& element : circuit.elements) {
    const std::complex<double> g = admittance(element, omega);
    const int a = element.nodes[0], b = element.nodes[1];
    // Each element adds its admittance to the diagonal at both ends and subtracts it between them;
    // whatever touches the reference drops out. An element with both ends on one node adds twice
    // and subtracts twice, so it has no effect.
    if (a != 1) y[row(a)][row(a)] += g;
    if (b != 1) y[row(b)][row(b)] += g;
    if (a != 1 && b != 1) y[row(a)][row(b)] -= g, y[row(b)][row(a)] -= g;
  }
}

// Gaussian elimination with partial pivoting, in place; the voltage of pin 0.
// NaN for a floating node.
std::complex<double> pinVoltage(NodalSystem& system) {
  const int size = system.size;
  auto& y = system.y;
  auto& v = system.v;
  for (int k = 0; k < size; ++k) {
    int pivot = k;
    for (int r = k + 1; r < size; ++r) {
      // The norm is the squared magnitude, which orders the candidates the same way without a
      // square root.
      if (std::norm(y[r][k]) > std::norm(y[pivot][k])) pivot = r;
    }
    if (y[pivot][k] == 0.0) return {std::nan(""), std::nan("")};
    if (pivot != k) {
      // Swaps whole rows, so the right-hand side has to move along. The unknowns keep their order,
      // and v[0] still belongs to pin 0 at the end.
      std::swap(y[k], y[pivot]);
      std::swap(v[k], v[pivot]);
    }
    for (int r = k + 1; r < size; ++r) {
      const std::complex<double> factor = y[r][k] / y[k][k];
      for (int c = k; c < size; ++c) y[r][c] -= factor * y[k][c];
      v[r] -= factor * v[k];
    }
  }
  // Back substitution from the last row up: the voltages to the right of the diagonal are already
  // solved when a row needs them.
  for (int k = size - 1; k >= 0; --k) {
    for (int c = k + 1; c < size; ++c) v[k] -= y[k][c] * v[c];
    v[k] /= y[k][k];
  }
  return v[0];
}

}  // namespace

std::complex<double> impedance(const Circuit& circuit, double frequency) {
  NodalSystem system;
  assemble(circuit, frequency, system);
  // With 1 A flowing in, the voltage of pin 0 in volts is the impedance in ohms.
  return pinVoltage(system);
}

std::optional<xtal::Crystal> crystalForm(const Circuit& circuit) {
  if (circuit.elements.size() != 4 || circuit.nodeCount != 4) return std::nullopt;
  const Element* shunt = nullptr;
  // Indexed by the numeric value of ElementKind, so it must stay longer than the largest of them.
  const Element* byKind[11] = {};
  for (const Element& element : circuit.elements) {
    // Node numbers are not negative, so a sum of 1 means nodes 0 and 1 in either order. The first
    // such capacitor is taken as C0; any other element across the pins rules the form out.
    const bool acrossPins = element.nodes[0] + element.nodes[1] == 1;
    if (element.kind == ElementKind::Capacitor && acrossPins && shunt == nullptr) {
      shunt = &element;
      continue;
    }
    const auto kind = static_cast<std::size_t>(element.kind);
    if (byKind[kind] != nullptr || acrossPins) return std::nullopt;
    byKind[kind] = &element;
  }
  const Element* r1 = byKind[static_cast<std::size_t>(ElementKind::Resistor)];
  const Element* l1 = byKind[static_cast<std::size_t>(ElementKind::Inductor)];
  const Element* c1 = byKind[static_cast<std::size_t>(ElementKind::Capacitor)];
  // Four nodes and three elements off the pins, each of the two inner nodes
  // shared by two of them: a chain from pin to pin.
  if (shunt == nullptr || r1 == nullptr || l1 == nullptr || c1 == nullptr) return std::nullopt;
  // For R1 on 0-2, L1 on 2-3 and C1 on 3-1 the counts are 1, 1, 2, 2. They stay the same whatever
  // the order of the three or the direction of their terminals.
  int uses[4] = {};
  for (const Element* element : {r1, l1, c1}) ++uses[element->nodes[0]], ++uses[element->nodes[1]];
  if (uses[0] != 1 || uses[1] != 1 || uses[2] != 2 || uses[3] != 2) return std::nullopt;
  return xtal::Crystal{r1->value, l1->value, c1->value, shunt->value};
}

std::optional<Resonance> closedForm(const Circuit& circuit) {
  const std::optional<xtal::Crystal> crystal = crystalForm(circuit);
  if (!crystal) return std::nullopt;
  return Resonance{xtal::seriesResonanceHz(*crystal), xtal::parallelResonanceHz(*crystal),
                   xtal::qualityFactor(*crystal)};
}

}  // namespace xtalhost
