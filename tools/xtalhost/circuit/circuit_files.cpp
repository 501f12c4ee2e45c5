/*
 * Writes a circuit's impedance curve as a CSV table and the circuit itself as a deck for ngspice.
 * Both take their frequency range from the resonance handed in, four fs-fp gaps wide, so fp has to
 * lie above fs. The table is calculated here, one nodal solve per row, while the deck leaves the
 * calculation to ngspice and carries the commands that check and save its result. Each writer
 * commits its output file only after the last line is printed.
 */
#include "xtalhost/circuit/circuit_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "crystal/catalogue_fields.h"
#include "crystal/pi.h"
#include "crystal/spice_subcircuit.h"
#include "files/output_file.h"

namespace xtalhost {
namespace {

// Pins become p0 and p1, the port names given to the subcircuit below; the two must agree. The
// "pin 0" of nodeName would not do, as SPICE splits words at spaces.
std::string spiceNode(int node) {
  return node < 2 ? "p" + std::to_string(node) : "n" + std::to_string(node);
}

// The file name of a path without its folder and extension.
std::string stem(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Only the last extension goes, so "deck.v2.cir" gives "deck.v2"; a name whose only dot comes
  // first is kept whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

int writeSweep(const Circuit& circuit, const Resonance& resonance, const std::string& path) {
  // An even grid of 4000 steps over four gaps puts fs and fp on points 1500
  // and 2500; 400 more points within 20 bandwidths of each resolve the dip
  // and the peak, which are far narrower than one step.
  const double gap = resonance.fp - resonance.fs;
  const double low = resonance.fs - 1.5 * gap;
  constexpr int kSteps = 4000, kFine = 400;
  std::vector<double> grid;
  for (int i = 0; i <= kSteps; ++i) grid.push_back(low + 4.0 * gap * i / kSteps);
  // Without a usable Q a bandwidth of gap / 4000 stands in. The window then reaches gap / 200 to
  // each side, and its points lie gap / 40000 apart, against gap / 1000 on the even grid.
  const double bandwidth =
      std::isfinite(resonance.q) && resonance.q > 0 ? resonance.fs / resonance.q : gap / kSteps;
  for (double centre : {resonance.fs, resonance.fp}) {
    // The cap of a quarter gap keeps the windows around fs and fp from overlapping when Q is low.
    const double half = std::min(20.0 * bandwidth, gap / 4.0);
    for (int i = 0; i <= kFine; ++i) grid.push_back(centre - half + 2.0 * half * i / kFine);
  }
  // The fine points were appended behind the even grid, and unique drops only neighbours that are
  // equal. The row count can therefore fall below 4001 + 802, which is why it is returned.
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());

  xtal::OutputFile file(path);
  std::fprintf(file.stream(), "# fs %.6f\n# fp %.6f\n", resonance.fs, resonance.fp);
  if (const std::optional<xtal::Crystal> crystal = crystalForm(circuit)) {
    for (const xtal::CrystalField& field : xtal::kCrystalFields) {
      // Reads as (*crystal).*(field.value): each table entry holds a pointer to the member it
      // prints.
      std::fprintf(file.stream(), "# %s %.9g\n", field.name, *crystal.*field.value);
    }
  }
  std::fprintf(file.stream(), "frequency_hz,impedance_ohm,phase_deg\n");
  for (double f : grid) {
    const std::complex<double> z = impedance(circuit, f);
    std::fprintf(file.stream(), "%.6f,%.9g,%.6f\n", f, std::abs(z),
                 xtal::degreesFromRadians(std::arg(z)));
  }
  file.commit();
  return static_cast<int>(grid.size());
}

namespace {

// The run's control section: the sweep, then |Z| and phase into `results`,
// or exit status 1 when the analysis gave no impedance of `points` points.
void writeControl(std::FILE* out, int points, const std::string& results) {
  // The flag starts at 0 and is set only when z has exactly the expected length, so a failed
  // analysis quits before wrdata. The current is negated because SPICE counts it as flowing into
  // the source's positive terminal, and ph gives radians, hence the factor 180 / pi.
  std::fprintf(out,
               "* ngspice -b runs the sweep and writes frequency, |Z| and phase of Z (degrees).\n"
               ".control\nset swept = 0\nrun\nlet z = -1 / i(vpins)\n"
               "if length(z) = %d\n  set swept = 1\nend\n"
               "if $swept = 0\n  echo \"error: the AC analysis gave no impedance: %s not "
               "written\"\n  quit 1\nend\n"
               "let impedance_ohm = mag(z)\nlet phase_deg = 180 / pi * ph(z)\n"
               "set wr_singlescale\nset wr_vecnames\n"
               "wrdata %s impedance_ohm phase_deg\nquit 0\n.endc\n.end\n",
               points, results.c_str(), results.c_str());
}

}  // namespace

std::string writeSpiceDeck(const Circuit& circuit, const Resonance& resonance,
                           const SpiceBench& bench, const std::string& path) {
  const std::string results = xtal::spiceSubcircuitName(stem(path)) + "-impedance.txt";
  const std::string name = xtal::spiceSubcircuitName(bench.entry);
  xtal::OutputFile file(path);
  std::FILE* out = file.stream();
  std::fprintf(out, "* %s\n", bench.title.c_str());
  std::fprintf(out, "* The element records of one instance; nodes from their pins and links.\n");
  std::vector<xtal::SpiceElement> elements;
  for (const Element& element : circuit.elements) {
    // SPICE tells an element's type from the first letter of its name, so a resistor with id 2
    // becomes R2.
    elements.push_back({traits(element.kind).spiceLetter + std::to_string(element.id),
                        {spiceNode(element.nodes[0]), spiceNode(element.nodes[1])},
                        element.value});
  }
  std::fputs(xtal::spiceSubcircuit(name, "p0", "p1", elements).c_str(), out);
  std::fprintf(out, "* Impedance between the pins: 1 V AC across them, Z = -1 / I(Vpins).\n");
  std::fprintf(out, "Xcrystal pin0 0 %s\nVpins pin0 0 DC 0 AC 1\n", name.c_str());
  // False for 0 and for NaN alike, the two ways an entry says it has no load capacitance.
  if (bench.loadCapacitance > 0.0) {
    std::fprintf(out,
                 "* With the entry's load capacitance in series, Z is zero in reactance at fL:\n"
                 "* these two lines in place of the Xcrystal line above.\n"
                 "*Xcrystal pin0 load %s\n*Cload load 0 %s\n",
                 name.c_str(), xtal::spiceNumber(bench.loadCapacitance).c_str());
  }
  // 4000 steps over four gaps are gap / 1000 each, which puts fs and fp on grid points. The
  // control section compares against the same count, so both must use this constant.
  constexpr int kPoints = 4001;
  const double gap = resonance.fp - resonance.fs;
  std::fprintf(out, ".ac lin %d %.9g %.9g\n", kPoints, resonance.fs - 1.5 * gap,
               resonance.fp + 1.5 * gap);
  writeControl(out, kPoints, results);
  file.commit();
  return results;
}

}  // namespace xtalhost
