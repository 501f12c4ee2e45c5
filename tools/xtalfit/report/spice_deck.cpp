#include "xtalfit/report/spice_deck.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "crystal/spice_subcircuit.h"
#include "xtalfit/report/quantity_text.h"

namespace xtalfit {

namespace {

using xtal::spiceNumber;

// Text for a comment line: a line end or control character would end the
// comment and put the rest into the deck.
std::string commentText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Without the cast, a signed char would make each byte above 0x7F negative, and names that are
    // not ASCII would turn into question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// The deck's own circuit around the crystal: its lines, the vector of the
// measured quantity and the expression that makes it, and whether the
// resonance is that quantity's highest point (a peak of S21 through the
// crystal) or its lowest (a dip of S21 past it, of S11, of |Z|).
struct FixtureCircuit {
  std::string lines;
  const char* vector;
  const char* expression;
  bool resonanceIsPeak;
};

// The crystal's subcircuit between t1 and t2 inside the fixture, with the
// fitted strays: Rs in series, Cp across both.
std::string crystalBetween(const FitResult& r, const std::string& subckt, const std::string& t1,
                           const std::string& t2) {
  const Strays& strays = r.model.strays;
  std::string part;
  if (r.straysFitted && strays.rsOhm != 0) {
    part += "Rstray " + t1 + " q1 " + spiceNumber(strays.rsOhm) + "\n";
    part += "Xcrystal q1 " + t2 + " " + subckt + "\n";
  } else {
    part += "Xcrystal " + t1 + " " + t2 + " " + subckt + "\n";
  }
  if (r.straysFitted && strays.cpF != 0) {
    part += "Cstray " + t1 + " " + t2 + " " + spiceNumber(strays.cpF) + "\n";
  }
  return part;
}

// A source of 1 V behind `ohms` into node, as a port drives the fixture.
std::string portInto(const std::string& node, double ohms) {
  return "Vsource source 0 dc 0 ac 1\nRsource source " + node + " " + spiceNumber(ohms) + "\n";
}

FixtureCircuit fixtureCircuit(const FitResult& r, const std::string& subckt) {
  const Model& model = r.model;
  const std::string z0 = spiceNumber(model.z0Ohm);
  switch (model.fixture) {
    case Fixture::Series:
      return {"* The series fixture: the crystal between two ports of " + z0 + " ohms.\n" +
                  portInto("in", model.z0Ohm) + crystalBetween(r, subckt, "in", "out") +
                  "Rload out 0 " + z0 + "\n",
              "s21", "2 * v(out)", true};
    case Fixture::Pi: {
      const std::string side = spiceNumber(model.terminationOhm);
      return {"* The pi network: " + side +
                  " ohms each side; s21 is normalised to the network with the crystal shorted.\n" +
                  portInto("in", model.terminationOhm) + crystalBetween(r, subckt, "in", "out") +
                  "Rload out 0 " + side + "\n",
              "s21", "2 * v(out)", true};
    }
    case Fixture::Shunt:
      return {"* The shunt fixture: the crystal from the through line to ground, ports of " + z0 +
                  " ohms.\n" + portInto("port", model.z0Ohm) +
                  crystalBetween(r, subckt, "port", "0") + "Rload port 0 " + z0 + "\n",
              "s21", "2 * v(port)", false};
    case Fixture::Reflection:
      return {"* The reflection fixture: the crystal from one port of " + z0 +
                  " ohms to ground.\n" + portInto("port", model.z0Ohm) +
                  crystalBetween(r, subckt, "port", "0"),
              "s11", "2 * v(port) - 1", false};
    case Fixture::Impedance:
      break;
  }
  return {"* The crystal's impedance: 1 A into its terminals.\nIsource 0 port dc 0 ac 1\n" +
              crystalBetween(r, subckt, "port", "0"),
          "z", "v(port)", false};
}

// The sweep over the fitted window and what is measured: the quantity's
// magnitude at fs and at fp, and the resonance, the quantity's peak or dip,
// with its frequency in twelve digits (meas prints seven, some ppm).
std::string analysis(const FitResult& r, const FixtureCircuit& circuit) {
  const std::string v = circuit.vector;
  std::string deck = "\n.ac lin " + std::to_string(std::max<std::size_t>(r.pointsUsed, 2001)) +
                     " " + spiceNumber(r.window.lowHz) + " " + spiceNumber(r.window.highHz) + "\n";
  deck += ".control\nrun\n";
  deck += "let " + v + " = " + circuit.expression + "\n";
  deck += "let " + v + "_mag = mag(" + v + ")\n";
  deck += "let " + v + "_deg = 180 / pi * cph(" + v + ")\n";
  // ngspice measures only inside the sweep.
  for (const auto& [label, hz] : {std::pair<const char*, double>{"fs", r.value.fsHz},
                                  std::pair<const char*, double>{"fp", r.value.fpHz}}) {
    if (!(hz >= r.window.lowHz && hz <= r.window.highHz)) continue;
    deck += "meas ac " + v + "_at_" + label + " find " + v + "_mag at=" + spiceNumber(hz) + "\n";
  }
  deck += "let " + v + "_resonance = " + (circuit.resonanceIsPeak ? "vecmax(" : "vecmin(") + v +
          "_mag)\n";
  deck += "let " + v + "_resonance_hz = vecmax((" + v + "_mag eq " + v +
          "_resonance) * real(frequency))\n";
  deck += "set numdgt=12\nprint " + v + "_resonance " + v + "_resonance_hz\n";
  return deck + ".endc\n.end\n";
}

}  // namespace

std::string spiceDeck(const FittedFile& fit, const std::string& name) {
  const FitResult& r = fit.result;
  const std::string subckt = xtal::spiceSubcircuitName(name);
  std::string deck;
  deck += "* " + commentText(subckt) + ": the crystal fitted by xtalfit to " +
          commentText(fit.file) + " (" + fixtureName(r.fixture) + " fixture)\n";
  deck += "* fs " + hertz(r.value.fsHz) + ", fp " + hertz(r.value.fpHz) + ", Q " +
          spiceNumber(r.value.q) + ", rms " + spiceNumber(r.rms) + "\n";
  deck += "* Run it with: ngspice -b FILE\n\n";
  deck += "* The crystal: R1, L1, C1 in series between the pins, C0 across them.\n";
  deck += xtal::crystalSubcircuit(subckt, r.model.crystal) + "\n";
  const FixtureCircuit circuit = fixtureCircuit(r, subckt);
  return deck + circuit.lines + analysis(r, circuit);
}

}  // namespace xtalfit
