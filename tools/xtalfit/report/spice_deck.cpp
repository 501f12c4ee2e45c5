#include "spice_deck.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "crystal/spice_subcircuit.h"
#include "quantity_text.h"

namespace xtalfit {

namespace {

using xtal::spiceNumber;

// Text for a comment line: a line end or control character would end the
// comment and put the rest into the deck.
std::string commentText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

}  // namespace

std::string spiceDeck(const FittedFile& fit, const std::string& name) {
  const FitResult& r = fit.result;
  const Model& model = r.model;
  const std::string subckt = xtal::spiceSubcircuitName(name);
  std::string deck;
  deck += "* " + commentText(subckt) + ": the crystal fitted by xtalfit to " +
          commentText(fit.file) + " (" + fixtureName(r.fixture) + " fixture)\n";
  deck += "* fs " + hertz(r.value.fsHz) + ", fp " + hertz(r.value.fpHz) + ", Q " +
          spiceNumber(r.value.q) + ", rms " + spiceNumber(r.rms) + "\n";
  deck += "* Run it with: ngspice -b FILE\n\n";

  deck += "* The crystal: R1, L1, C1 in series between the pins, C0 across them.\n";
  deck += xtal::crystalSubcircuit(subckt, model.crystal) + "\n";

  // The crystal's terminals t1 and t2 inside the fixture, with the fitted
  // strays: Rs in series, Cp across both.
  const auto crystalBetween = [&](const std::string& t1, const std::string& t2) {
    std::string part;
    if (r.straysFitted && model.strays.rsOhm != 0) {
      part += "Rstray " + t1 + " q1 " + spiceNumber(model.strays.rsOhm) + "\n";
      part += "Xcrystal q1 " + t2 + " " + subckt + "\n";
    } else {
      part += "Xcrystal " + t1 + " " + t2 + " " + subckt + "\n";
    }
    if (r.straysFitted && model.strays.cpF != 0) {
      part += "Cstray " + t1 + " " + t2 + " " + spiceNumber(model.strays.cpF) + "\n";
    }
    return part;
  };

  std::string vector, expression;
  switch (model.fixture) {
    case Fixture::Series:
    case Fixture::Pi: {
      const double side = model.fixture == Fixture::Pi ? model.terminationOhm : model.z0Ohm;
      deck +=
          model.fixture == Fixture::Pi
              ? "* The pi network: " + spiceNumber(side) +
                    " ohms each side; s21 is normalised to the network with the crystal shorted.\n"
              : "* The series fixture: the crystal between two ports of " + spiceNumber(side) +
                    " ohms.\n";
      deck += "Vsource source 0 dc 0 ac 1\nRsource source in " + spiceNumber(side) + "\n";
      deck += crystalBetween("in", "out");
      deck += "Rload out 0 " + spiceNumber(side) + "\n";
      vector = "s21";
      expression = "2 * v(out)";
      break;
    }
    case Fixture::Shunt:
      deck += "* The shunt fixture: the crystal from the through line to ground, ports of " +
              spiceNumber(model.z0Ohm) + " ohms.\n";
      deck += "Vsource source 0 dc 0 ac 1\nRsource source port " + spiceNumber(model.z0Ohm) + "\n";
      deck += crystalBetween("port", "0");
      deck += "Rload port 0 " + spiceNumber(model.z0Ohm) + "\n";
      vector = "s21";
      expression = "2 * v(port)";
      break;
    case Fixture::Reflection:
      deck += "* The reflection fixture: the crystal from one port of " + spiceNumber(model.z0Ohm) +
              " ohms to ground.\n";
      deck += "Vsource source 0 dc 0 ac 1\nRsource source port " + spiceNumber(model.z0Ohm) + "\n";
      deck += crystalBetween("port", "0");
      vector = "s11";
      expression = "2 * v(port) - 1";
      break;
    case Fixture::Impedance:
      deck += "* The crystal's impedance: 1 A into its terminals.\n";
      deck += "Isource 0 port dc 0 ac 1\n";
      deck += crystalBetween("port", "0");
      vector = "z";
      expression = "v(port)";
      break;
  }
  deck += "\n.ac lin " + std::to_string(std::max<std::size_t>(r.pointsUsed, 2001)) + " " +
          spiceNumber(r.window.lowHz) + " " + spiceNumber(r.window.highHz) + "\n";
  deck += ".control\nrun\n";
  deck += "let " + vector + " = " + expression + "\n";
  deck += "let " + vector + "_mag = mag(" + vector + ")\n";
  deck += "let " + vector + "_deg = 180 / pi * cph(" + vector + ")\n";
  // ngspice measures only inside the sweep.
  for (const auto& [label, hz] : {std::pair<const char*, double>{"fs", r.value.fsHz},
                                  std::pair<const char*, double>{"fp", r.value.fpHz}}) {
    if (!(hz >= r.window.lowHz && hz <= r.window.highHz)) continue;
    deck += "meas ac " + vector + "_at_" + label + " find " + vector +
            "_mag at=" + spiceNumber(hz) + "\n";
  }
  deck += "meas ac " + vector + "_peak max " + vector + "_mag\n";
  deck += ".endc\n.end\n";
  return deck;
}

}  // namespace xtalfit
