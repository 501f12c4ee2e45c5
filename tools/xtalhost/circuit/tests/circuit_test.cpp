// The host's side of the element records: decoding them into a netlist from
// their pins and links alone, and the nodal solve of the impedance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "crystal/pi.h"
#include "xtalhost/circuit/circuit.h"
#include "xtalhost/circuit/resonance.h"
#include "xtalhost/host_error.h"

namespace xtalhost {
namespace {

using xtal::kTwoPi;

struct Terminal {
  int pin;
  int linkId;
  int linkSide;
};

void writeElement(HostArray& array, std::size_t index, ElementKind kind, int id, double value,
                  Terminal first, Terminal second) {
  std::byte* record = array.record(index);
  put(record, TElemRec::marker, kElementMarker);
  put(record, TElemRec::kind, static_cast<std::uint16_t>(kind));
  put(record, TElemRec::id, static_cast<std::uint16_t>(id));
  put(record, TElemRec::terminalCount, std::uint16_t{2});
  const Terminal terminals[2] = {first, second};
  for (std::size_t t = 0; t < 2; ++t) {
    put(record, TElemRec::terminal[t].marker, kElementMarker);
    put(record, TElemRec::terminal[t].pin, static_cast<std::int16_t>(terminals[t].pin));
    put(record, TElemRec::terminal[t].linkId, static_cast<std::uint16_t>(terminals[t].linkId));
    put(record, TElemRec::terminal[t].linkSide, static_cast<std::uint8_t>(terminals[t].linkSide));
  }
  put(record, TElemRec::values.unit(0), value);
}

// The 8 MHz HC-49 crystal (R1 8 ohm, C1 27 fF, C0 5.57 pF, L1 14.7 mH) as the
// plug-in links it, ids from 101, in records 1 to 4 of a six-record array and
// in an order of its own: C1, L1, C0, R1.
constexpr double kR1 = 8.0, kC1 = 2.7e-14, kC0 = 5.57e-12, kL1 = 0.0147;

void writeCrystal(HostArray& array) {
  writeElement(array, 1, ElementKind::Capacitor, 104, kC1, {-1, 103, 1}, {-1, 101, 1});
  writeElement(array, 2, ElementKind::Inductor, 103, kL1, {-1, 102, 1}, {-1, 104, 0});
  writeElement(array, 3, ElementKind::Capacitor, 101, kC0, {0, 102, 0}, {1, 104, 1});
  writeElement(array, 4, ElementKind::Resistor, 102, kR1, {-1, 101, 0}, {-1, 103, 0});
}

const Element& withId(const Circuit& circuit, int id) {
  for (const Element& element : circuit.elements) {
    if (element.id == id) return element;
  }
  throw std::logic_error("no element " + std::to_string(id));
}

TEST(CircuitTest, NodesComeFromPinsAndLinks) {
  HostArray array(TElemRec::size, 6);
  writeCrystal(array);
  const Circuit circuit = decodeElements(array, 1, 4);
  ASSERT_EQ(circuit.elements.size(), 4u);
  EXPECT_EQ(circuit.nodeCount, 4);
  const Element& c0 = withId(circuit, 101);
  const Element& r1 = withId(circuit, 102);
  const Element& l1 = withId(circuit, 103);
  const Element& c1 = withId(circuit, 104);
  EXPECT_EQ(c0.nodes[0], 0);
  EXPECT_EQ(c0.nodes[1], 1);
  EXPECT_EQ(r1.nodes[0], 0);
  EXPECT_EQ(r1.nodes[1], l1.nodes[0]);
  EXPECT_EQ(l1.nodes[1], c1.nodes[0]);
  EXPECT_EQ(c1.nodes[1], 1);
  EXPECT_NE(r1.nodes[1], c1.nodes[0]);
  EXPECT_GE(r1.nodes[1], 2);
  EXPECT_EQ(r1.value, kR1);
  EXPECT_EQ(l1.kind, ElementKind::Inductor);
}

TEST(CircuitTest, NodalSolveMeetsTheClosedForm) {
  HostArray array(TElemRec::size, 6);
  writeCrystal(array);
  const Circuit circuit = decodeElements(array, 1, 4);
  // The elements of the crystal's form, each in its place.
  const std::optional<xtal::Crystal> crystal = crystalForm(circuit);
  ASSERT_TRUE(crystal.has_value());
  EXPECT_EQ(crystal->r1Ohm, kR1);
  EXPECT_EQ(crystal->l1H, kL1);
  EXPECT_EQ(crystal->c1F, kC1);
  EXPECT_EQ(crystal->c0F, kC0);
  const double fs = xtal::seriesResonanceHz(*crystal), fp = xtal::parallelResonanceHz(*crystal);
  const double q = xtal::qualityFactor(*crystal);

  const std::optional<Resonance> exact = closedForm(circuit);
  ASSERT_TRUE(exact.has_value());
  EXPECT_DOUBLE_EQ(exact->fs, fs);
  EXPECT_DOUBLE_EQ(exact->fp, fp);
  EXPECT_DOUBLE_EQ(exact->q, q);

  // At fs the series branch is R1 alone, in parallel with C0.
  const std::complex<double> zC0(0.0, -1.0 / (kTwoPi * fs * kC0));
  const std::complex<double> expected = kR1 * zC0 / (kR1 + zC0);
  EXPECT_NEAR(std::abs(impedance(circuit, fs) - expected), 0.0, 1e-9 * std::abs(expected));

  const Resonance solved = findResonance(circuit);
  EXPECT_NEAR(solved.fs / fs - 1.0, 0.0, 1e-7) << "fs " << solved.fs << ", closed form " << fs;
  EXPECT_NEAR(solved.fp / fp - 1.0, 0.0, 1e-7) << "fp " << solved.fp << ", closed form " << fp;
  const double solvedQ = qualityFactor(circuit, solved);
  EXPECT_NEAR(solvedQ / q - 1.0, 0.0, 1e-3) << "Q " << solvedQ << ", closed form " << q;
  // The phase is 0 at both, to the last bits of the solve.
  EXPECT_NEAR(std::arg(impedance(circuit, solved.fs)), 0.0, 1e-6);
  EXPECT_NEAR(std::arg(impedance(circuit, solved.fp)), 0.0, 1e-6);

  // The scan finds the same crossings.
  const auto [low, high] = searchWindow(circuit);
  const Resonance scanned = scanResonance(circuit, low, high);
  EXPECT_NEAR(scanned.fs / solved.fs - 1.0, 0.0, 1e-12) << "scan fs " << scanned.fs;
  EXPECT_NEAR(scanned.fp / solved.fp - 1.0, 0.0, 1e-12) << "scan fp " << scanned.fp;
}

TEST(CircuitTest, LoadResonanceMeetsTheClosedForm) {
  HostArray array(TElemRec::size, 6);
  writeCrystal(array);
  const Circuit circuit = decodeElements(array, 1, 4);
  const Resonance solved = findResonance(circuit);
  const xtal::Crystal crystal = *crystalForm(circuit);
  EXPECT_EQ(solvedLoadResonance(circuit, solved, 0.0), solved.fs) << "series mode";
  for (double cl : {4e-12, 12.5e-12, 30e-12}) {
    SCOPED_TRACE("CL " + std::to_string(cl));
    const double expected = xtal::loadResonanceHz(crystal, cl);
    const double got = solvedLoadResonance(circuit, solved, cl);
    EXPECT_NEAR(got / expected - 1.0, 0.0, 1e-7) << "fL " << got << ", closed form " << expected;
    EXPECT_GT(got, solved.fs);
    EXPECT_LT(got, solved.fp);
  }
}

// Values whose resonance over- or underflows a double, or that damp it away:
// an error, never an endless search.
TEST(CircuitTest, AResonanceThatCannotBeFoundIsAnError) {
  struct Case {
    const char* name;
    double r1, c1, c0, l1;
    const char* message;
  };
  const Case cases[] = {
      {"all 1e-300", 1e-300, 1e-300, 1e-300, 1e-300, "cannot be computed"},
      {"all 1e300", 1e300, 1e300, 1e300, 1e300, "cannot be computed"},
      {"C1 1e-300", kR1, 1e-300, kC0, kL1, "cannot be computed"},
      {"L1 and C1 1e200", kR1, 1e200, kC0, 1e200, "cannot be computed"},
      {"C1 drawn near 0", kR1, kC1 * 1e-9, kC0, kL1, "damps"},
      {"R1 1 Mohm", 1e6, kC1, kC0, kL1, "damps"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    HostArray array(TElemRec::size, 6);
    writeElement(array, 1, ElementKind::Capacitor, 104, row.c1, {-1, 103, 1}, {-1, 101, 1});
    writeElement(array, 2, ElementKind::Inductor, 103, row.l1, {-1, 102, 1}, {-1, 104, 0});
    writeElement(array, 3, ElementKind::Capacitor, 101, row.c0, {0, 102, 0}, {1, 104, 1});
    writeElement(array, 4, ElementKind::Resistor, 102, row.r1, {-1, 101, 0}, {-1, 103, 0});
    const Circuit circuit = decodeElements(array, 1, 4);
    try {
      const Resonance found = findResonance(circuit);
      ADD_FAILURE() << "found fs " << found.fs << ", fp " << found.fp;
    } catch (const HostError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
          << "got \"" << error.what() << "\", expected it to mention \"" << row.message << "\"";
    }
  }
}

// A tolerance of 100 % can draw factors near 0 and near 2: each such crystal
// still resonates where its closed form says, within the shift of the
// zero-phase points that a Q lowered to some 90 brings (1e-5).
TEST(CircuitTest, ExtremeDrawsStillResonate) {
  const double factors[][4] = {
      {1e-9, 1.0, 1.0, 1.0}, {1.0, 1e-3, 1.0, 1.0},        {1.0, 1.0, 1e-6, 1.0},
      {1.0, 1.0, 1.0, 1e-3}, {1.999, 1.999, 1.999, 1.999}, {1e-6, 1.999, 1e-6, 1.999},
  };
  for (const auto& factor : factors) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>(factor, factor + 4)));
    HostArray array(TElemRec::size, 6);
    writeElement(array, 1, ElementKind::Capacitor, 104, kC1 * factor[1], {-1, 103, 1},
                 {-1, 101, 1});
    writeElement(array, 2, ElementKind::Inductor, 103, kL1 * factor[3], {-1, 102, 1}, {-1, 104, 0});
    writeElement(array, 3, ElementKind::Capacitor, 101, kC0 * factor[2], {0, 102, 0}, {1, 104, 1});
    writeElement(array, 4, ElementKind::Resistor, 102, kR1 * factor[0], {-1, 101, 0}, {-1, 103, 0});
    const Circuit circuit = decodeElements(array, 1, 4);
    const Resonance exact = *closedForm(circuit);
    const Resonance solved = findResonance(circuit);
    EXPECT_NEAR(solved.fs / exact.fs - 1.0, 0.0, 1e-4)
        << "fs " << solved.fs << ", closed form " << exact.fs;
    EXPECT_NEAR(solved.fp / exact.fp - 1.0, 0.0, 1e-4)
        << "fp " << solved.fp << ", closed form " << exact.fp;
    // The search works on the four values; the nodal solve of the same
    // circuit changes sign there too.
    for (const auto& [f, inductiveAbove] : {std::pair{solved.fs, true}, {solved.fp, false}}) {
      const double below = impedance(circuit, f * (1.0 - 1e-9)).imag();
      const double above = impedance(circuit, f * (1.0 + 1e-9)).imag();
      EXPECT_TRUE(inductiveAbove ? below < 0.0 && above > 0.0 : below > 0.0 && above < 0.0)
          << "at " << f << " Hz the nodal reactance goes from " << below << " to " << above;
    }
  }
}

TEST(CircuitTest, ACircuitOfAnotherFormHasNoClosedForm) {
  // C0 across the pins and R1, L1 in series beside it: a parallel resonance
  // with no series resonance below it.
  HostArray array(TElemRec::size, 3);
  writeElement(array, 0, ElementKind::Capacitor, 1, kC0, {0, 2, 0}, {1, 3, 1});
  writeElement(array, 1, ElementKind::Resistor, 2, kR1, {-1, 1, 0}, {-1, 3, 0});
  writeElement(array, 2, ElementKind::Inductor, 3, kL1, {-1, 2, 1}, {-1, 1, 1});
  const Circuit circuit = decodeElements(array, 0, 2);
  EXPECT_EQ(circuit.nodeCount, 3);
  EXPECT_FALSE(closedForm(circuit).has_value());
  EXPECT_THROW(findResonance(circuit), HostError);
}

TEST(CircuitTest, RecordsASimulatorWouldRejectAreReported) {
  struct Case {
    const char* name;
    std::function<void(std::byte*)> spoil;  // applied to the record holding C0
    const char* message;
  };
  // A record is named as the element table shows it, by id and kind (C0 is
  // element 101 in record 3); a record without the element marker by its place.
  const Case cases[] = {
      {"marker", [](std::byte* r) { put(r, TElemRec::marker, std::uint32_t{0}); },
       "element record 3 of the array: no element marker"},
      {"kind 7", [](std::byte* r) { put(r, TElemRec::kind, std::uint16_t{7}); },
       "element 101: element kind 7"},
      {"terminal count", [](std::byte* r) { put(r, TElemRec::terminalCount, std::uint16_t{3}); },
       "element 101 (capacitor): an element needs two terminals"},
      {"value 0", [](std::byte* r) { put(r, TElemRec::values.unit(0), 0.0); },
       "element 101 (capacitor): value 0 is not a positive number"},
      {"value NaN", [](std::byte* r) { put(r, TElemRec::values.unit(0), std::nan("")); },
       "element 101 (capacitor): value nan is not a positive"},
      {"value below 0", [](std::byte* r) { put(r, TElemRec::values.unit(0), -2.5e-21); },
       "value -2.5e-21 is not a positive"},
      {"link to nowhere",
       [](std::byte* r) { put(r, TElemRec::terminal[0].linkId, std::uint16_t{7}); }, "id 7"},
      {"link side 2", [](std::byte* r) { put(r, TElemRec::terminal[1].linkSide, std::uint8_t{2}); },
       "leads to no element"},
      {"pin 2", [](std::byte* r) { put(r, TElemRec::terminal[1].pin, std::int16_t{2}); },
       "no such pin"},
      {"pins joined",
       [](std::byte* r) {
         put(r, TElemRec::terminal[1].linkId, std::uint16_t{102});
         put(r, TElemRec::terminal[1].linkSide, std::uint8_t{0});
       },
       "pin 0 to pin 1"},
      {"pin 1 on no terminal",
       [](std::byte* r) { put(r, TElemRec::terminal[1].pin, std::int16_t{-1}); }, "pin 1"},
      {"id twice", [](std::byte* r) { put(r, TElemRec::id, std::uint16_t{102}); },
       "element 102 (resistor): id 102 is taken twice"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    HostArray array(TElemRec::size, 6);
    writeCrystal(array);
    row.spoil(array.record(3));
    try {
      decodeElements(array, 1, 4);
      ADD_FAILURE() << "decoded without complaint";
    } catch (const HostError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
          << "got \"" << error.what() << "\", expected it to mention \"" << row.message << "\"";
    }
  }
  HostArray array(TElemRec::size, 6);
  EXPECT_THROW(decodeElements(array, 4, 6), HostError) << "records beyond the array";
}

}  // namespace
}  // namespace xtalhost
