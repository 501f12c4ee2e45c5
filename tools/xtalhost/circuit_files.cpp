/*
 * Writes a decoded circuit to disk in two forms, a CSV table of impedance against frequency and a
 * SPICE deck of the same elements. Both writers open the file through create, print to it and hand
 * it to finish, which turns a failed write into a HostError. An exception in between still closes
 * the file, leaving it partly written.
 */
#include "circuit_files.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "host_error.h"
#include "text.h"

namespace xtalhost {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File create(const std::wstring& path) {
  File file(_wfopen(path.c_str(), L"wb"));
  if (file == nullptr) throw HostError("cannot write " + utf8(path));
  return file;
}

// Takes ownership, since buffered data may fail to reach the disk only at fclose, whose result the
// deleter drops. release() keeps the deleter from closing a second time; after a stream error the
// deleter does close.
void finish(File file, const std::wstring& path) {
  if (std::ferror(file.get()) != 0 || std::fclose(file.release()) != 0) {
    throw HostError("cannot write " + utf8(path));
  }
}

// Nodes 0 and 1 are the pins and must match the p0 and p1 of the .subckt line; node 2 becomes
// "n2".
std::string spiceNode(int node) {
  return node < 2 ? "p" + std::to_string(node) : "n" + std::to_string(node);
}

}  // namespace

int writeSweep(const Circuit& circuit, const Resonance& resonance, const std::wstring& path) {
  // 1.5 gaps below fs to 1.5 above fp in 4000 steps: fs and fp are points
  // 1500 and 2500.
  const double gap = resonance.fp - resonance.fs;
  const double low = resonance.fs - 1.5 * gap;
  constexpr int kSteps = 4000;
  File file = create(path);
  std::fprintf(file.get(), "# fs %.6f\n# fp %.6f\nfrequency_hz,impedance_ohm,phase_deg\n",
               resonance.fs, resonance.fp);
  for (int i = 0; i <= kSteps; ++i) {
    // Computed from i rather than summed, so rounding does not build up over the steps.
    const double f = low + 4.0 * gap * i / kSteps;
    const std::complex<double> z = impedance(circuit, f);
    std::fprintf(file.get(), "%.6f,%.9g,%.6f\n", f, std::abs(z), std::arg(z) * 180.0 / kPi);
  }
  finish(std::move(file), path);
  return kSteps + 1;
}

void writeSpiceDeck(const Circuit& circuit, const Resonance& resonance, const std::string& title,
                    const std::wstring& path) {
  File file = create(path);
  std::FILE* out = file.get();
  std::fprintf(out, "* %s\n", title.c_str());
  std::fprintf(out, "* The element records of one instance; nodes from their pins and links.\n");
  std::fprintf(out, ".subckt hepxtal p0 p1\n");
  for (const Element& element : circuit.elements) {
    // 17 significant digits let the value read back as the same double.
    std::fprintf(out, "%c%d %s %s %.17g\n", traits(element.kind).spiceLetter, element.id,
                 spiceNode(element.nodes[0]).c_str(), spiceNode(element.nodes[1]).c_str(),
                 element.value);
  }
  std::fprintf(out, ".ends hepxtal\n");
  std::fprintf(out, "* Impedance between the pins: 1 V AC across them, Z = -1 / I(Vpins).\n");
  std::fprintf(out, "Xcrystal pin0 0 hepxtal\nVpins pin0 0 DC 0 AC 1\n");
  const double gap = resonance.fp - resonance.fs;
  std::fprintf(out, ".ac lin 4001 %.9g %.9g\n.end\n", resonance.fs - 1.5 * gap,
               resonance.fp + 1.5 * gap);
  finish(std::move(file), path);
}

}  // namespace xtalhost
