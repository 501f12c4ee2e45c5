#include <cmath>
#include <cstdio>
#include <string>

#include "crystal/crystal.h"
#include "text/columns.h"
#include "text/message_text.h"
#include "xtalfit/report/quantity_text.h"
#include "xtalfit/report/reports.h"

namespace xtalfit {

namespace {

// A cell of the table: the text and spaces up to `width` characters, and
// always at least one space after it.
std::string cell(const std::string& text, std::size_t width) {
  return xtal::padded(text + " ", width);
}

// The uncertainty as a share of the value: 0.5 Hz of 10 MHz gives 0.05 ppm. A value of 0 has no
// such share and gives "-".
std::string relative(double sigma, double value, bool ppm) {
  if (!std::isfinite(sigma) || !std::isfinite(value) || value == 0) return "-";
  char text[32];
  const double share = std::abs(sigma / value);
  if (ppm) {
    std::snprintf(text, sizeof text, "%.2g ppm", share * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2g %%", share * 100);
  }
  return text;
}

// What a classic method tells, with fp and Q where its figures give them.
struct ClassicColumn {
  // May point into the estimate's own method string, so the estimate must outlive the column.
  const char* heading;
  double fsHz, fpHz, r1Ohm, l1H, c1F, c0F, q;
};

ClassicColumn columnOf(const ClassicEstimate& estimate) {
  const char* heading = estimate.method == kClassicBandwidth3Db ? "-3 dB"
                        : estimate.method == kClassicPhase45    ? "+-45 deg"
                        : estimate.method == kClassicFsFp       ? "fs/fp"
                                                                : estimate.method.c_str();
  // The methods derive L1 from their fs: the crystal's fs is theirs.
  const Crystal crystal{estimate.r1Ohm, estimate.l1H, estimate.c1F, estimate.c0F};
  const double fp = xtal::parallelResonanceHz(crystal), q = xtal::qualityFactor(crystal);
  return {heading, estimate.fsHz, fp, estimate.r1Ohm, estimate.l1H, estimate.c1F, estimate.c0F, q};
}

std::string plain(double value) {
  if (!std::isfinite(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string ppm(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The crystal at its load: fL with its offset from the nominal and the load
// that meets the nominal, and the trim sensitivity beside its first-order
// form.
void appendLoad(std::string& out, const LoadFigures& load) {
  out += load.loadCapacitanceF > 0
             ? "  at a load of " + engineering(load.loadCapacitanceF, "F") + ":\n"
             : std::string("  in series mode (load 0, fL is fs):\n");
  std::string line = "  " + cell("fL", 4) + cell(hertz(load.flHz), 20) +
                     cell(engineering(load.flSigmaHz, "Hz", 2), 13) +
                     cell(engineering(load.flSystematicHz, "Hz", 2), 13) +
                     cell(engineering(load.flUncertaintyHz, "Hz", 2), 13) +
                     relative(load.flUncertaintyHz, load.flHz, true);
  if (!std::isfinite(load.flUncertaintyHz)) line += " (not known: C1 or C0 has none)";
  out += line + "\n";
  if (load.nominalHz) {
    out += "    " + ppm(load.offsetPpm, "%+.1f ppm") + " from the nominal " +
           hertz(*load.nominalHz) + "; " +
           (std::isfinite(load.loadForNominalF)
                ? "a load of " + engineering(load.loadForNominalF, "F") + " meets it\n"
                : std::string("no load meets it: it lies outside fs to fp\n"));
  }
  if (load.loadCapacitanceF > 0) {
    out += "    trim sensitivity " + ppm(load.trimPpmPerPf, "%.5g ppm/pF") +
           " (to first order, as application notes write it: " +
           ppm(load.trimFirstOrderPpmPerPf, "%.5g ppm/pF") + ")\n";
  }
}

// The fixture, what of it was fitted, over how many points, and the rms.
void appendSummary(std::string& out, const FitResult& r) {
  char line[512];
  const std::string measured = r.magnitudeOnly
                                   ? std::string("|") + measuredName(r.fixture) + "| only"
                                   : std::string(measuredName(r.fixture));
  std::snprintf(line, sizeof line, "  %s fixture, %s; %zu points from %s to %s",
                fixtureName(r.fixture), measured.c_str(), r.pointsInWindow,
                hertz(r.window.lowHz).c_str(), hertz(r.window.highHz).c_str());
  out += line;
  const std::size_t leftOut = r.pointsInWindow - r.pointsUsed;
  if (leftOut > 0) {
    std::snprintf(line, sizeof line,
                  ", %zu of them left out of the fit; rms %.3g over every point, %.3g over the "
                  "%zu fitted\n",
                  leftOut, r.rms, r.rmsFitted, r.pointsUsed);
  } else {
    std::snprintf(line, sizeof line, "; rms %.3g\n", r.rms);
  }
  out += std::string(line) + "\n";
}

// A line of the table, without the spaces its last cell leaves.
void appendLine(std::string& out, std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  out += text + "\n";
}

// A row of the values' table: the fitted value's field and the classic
// methods' counterpart.
struct Row {
  const char* name;
  double Parameters::*value;
  bool frequency;
  const char* unit;
  double ClassicColumn::*classic;
};

const Row kRows[] = {
    {"fs", &Parameters::fsHz, true, "Hz", &ClassicColumn::fsHz},
    {"fp", &Parameters::fpHz, true, "Hz", &ClassicColumn::fpHz},
    {"R1", &Parameters::r1Ohm, false, "ohm", &ClassicColumn::r1Ohm},
    {"L1", &Parameters::l1H, false, "H", &ClassicColumn::l1H},
    {"C1", &Parameters::c1F, false, "F", &ClassicColumn::c1F},
    {"C0", &Parameters::c0F, false, "F", &ClassicColumn::c0F},
    {"Q", &Parameters::q, false, "", &ClassicColumn::q},
};

// A value of the row as its column shows it: Q plain, a frequency to the
// hertz, the others with an SI prefix.
std::string valueCell(const Row& row, double value) {
  const bool isQ = row.unit[0] == '\0';
  return cell(row.frequency ? hertz(value) : isQ ? plain(value) : engineering(value, row.unit), 20);
}

// The fit's values with their uncertainties, and beside them the classic
// methods' estimates.
void appendValues(std::string& out, const FitResult& r) {
  std::vector<ClassicColumn> classic;
  for (const ClassicEstimate& estimate : r.classic) classic.push_back(columnOf(estimate));
  std::string heading = "  " + cell("", 4) + cell("fit", 20) + cell("1 sigma", 13) +
                        cell("systematic", 13) + cell("uncertainty", 13) + cell("relative", 12);
  for (const ClassicColumn& column : classic) heading += cell(column.heading, 20);
  appendLine(out, heading);
  for (const Row& row : kRows) {
    const bool isQ = row.unit[0] == '\0';
    const double value = r.value.*row.value;
    auto spread = [&](double s) { return isQ ? plain(s) : engineering(s, row.unit, 2); };
    std::string text = "  " + cell(row.name, 4) + valueCell(row, value);
    text += cell(spread(r.sigma.*row.value), 13);
    text += cell(spread(r.systematic.*row.value), 13);
    text += cell(spread(r.uncertainty.*row.value), 13);
    text += cell(relative(r.uncertainty.*row.value, value, row.frequency), 12);
    for (const ClassicColumn& column : classic) text += valueCell(row, column.*(row.classic));
    appendLine(out, text);
  }
}

// The fixture's strays, where they were fitted. A stray on its bound of 0 is
// shown in its kin's prefix: Cp as C0, Rs as R1.
void appendStrays(std::string& out, const FitResult& r) {
  const struct {
    const char* name;
    double value, sigma, like;
    const char* unit;
  } strays[] = {{"Cp", r.strays.cpF, r.straysSigma.cpF, r.value.c0F, "F"},
                {"Rs", r.strays.rsOhm, r.straysSigma.rsOhm, r.value.r1Ohm, "ohm"}};
  for (const auto& stray : strays) {
    std::string text = "  " + cell(stray.name, 4) +
                       cell(engineeringLike(stray.value, stray.like, stray.unit), 20) +
                       cell(engineering(stray.sigma, stray.unit, 2), 13) + cell("-", 13) +
                       cell(engineering(stray.sigma, stray.unit, 2), 13) +
                       relative(stray.sigma, stray.value, false);
    out += text + "\n";
  }
}

void appendWarnings(std::string& out, const std::vector<Warning>& warnings) {
  if (warnings.empty()) {
    out += "  no warnings\n";
    return;
  }
  out += "  warnings:\n";
  for (const Warning& warning : warnings) out += "  - " + warning.text + "\n";
}

void appendFile(std::string& out, const FittedFile& fit) {
  out += xtal::controlsEscaped(fit.file) + "\n";
  if (!fit.fitted()) {
    out += "  not fitted: " + xtal::controlsEscaped(fit.error) + "\n";
    return;
  }
  appendSummary(out, fit.result);
  appendValues(out, fit.result);
  if (fit.result.straysFitted) appendStrays(out, fit.result);
  if (fit.load) appendLoad(out, *fit.load);
  appendWarnings(out, fit.warnings);
}

}  // namespace

std::string tableReport(const std::vector<FittedFile>& fits) {
  std::string out;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    // The blank line goes between blocks, so a single fit has none before it.
    if (i > 0) out += "\n";
    appendFile(out, fits[i]);
  }
  return out;
}

std::string groupsReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups,
                         double withinHz) {
  char line[256];
  std::snprintf(line, sizeof line, "%zu group%s of crystals whose fs lie within %s of each other\n",
                groups.size(), groups.size() == 1 ? "" : "s", hertz(withinHz).c_str());
  std::string out = line;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::vector<std::size_t>& group = groups[g];
    const double low = fits[group.front()].result.value.fsHz;
    const double high = fits[group.back()].result.value.fsHz;
    std::snprintf(line, sizeof line, "group %zu: %zu crystal%s, fs from %s to %s (%s apart)\n",
                  g + 1, group.size(), group.size() == 1 ? "" : "s", hertz(low).c_str(),
                  hertz(high).c_str(), hertz(high - low).c_str());
    out += line;
    for (std::size_t index : group) {
      out += "  " + cell(hertz(fits[index].result.value.fsHz), 20) +
             xtal::controlsEscaped(fits[index].file) + "\n";
    }
  }
  for (const FittedFile& fit : fits) {
    if (!fit.fitted()) out += "not fitted: " + xtal::controlsEscaped(fit.error) + "\n";
  }
  return out;
}

}  // namespace xtalfit
