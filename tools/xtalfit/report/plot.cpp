#include "xtalfit/report/plot.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "crystal/pi.h"
#include "files/output_file.h"
#include "files/read_file.h"
#include "files/run_program.h"
#include "files/temporary_file.h"
#include "text/gnuplot_text.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/report/quantity_text.h"

namespace xtalfit {

namespace {

// A file gnuplot writes, named in the script: a control character would
// end the command, and the name cannot be written otherwise.
std::string gnuplotString(const std::string& text) {
  if (xtal::holdsControlCharacter(text)) {
    throw xtal::FileError("cannot draw " + text + ": the name holds a control character");
  }
  return xtal::gnuplotQuoted(text);
}

// The measured points of a column of $data: those fitted, and those left out
// of the fit in their own colour.
std::string measuredPoints(int column, bool anyLeftOut) {
  const std::string c = std::to_string(column);
  std::string plot = "$data using 1:($7 == 0 ? $" + c +
                     " : 1/0) with points pointtype 7 pointsize 0.3 linecolor 'gray40' title "
                     "'measured'";
  if (anyLeftOut) {
    plot += ", \\\n     $data using 1:($7 == 1 ? $" + c +
            " : 1/0) with points pointtype 7 pointsize 0.4 linecolor 'dark-magenta' title 'left "
            "out of the fit'";
  }
  return plot;
}

// The rows of $data over the fit's window. Columns: f - fs, measured and
// fitted magnitude, measured and fitted phase in degrees, residual, 1 for a
// point left out of the fit.
std::string dataBlock(const FitResult& r, const Sweep& sweep) {
  const bool impedance = r.fixture == Fixture::Impedance;
  const std::vector<Complex> values = measuredQuantity(sweep, r.fixture);
  std::string block = "$data << EOD\n";
  char row[256];
  // The model over the window as the sweep read it (a stepped sweep's
  // points depend on those before them).
  std::vector<double> windowHz;
  for (double f : sweep.frequencyHz) {
    if (f >= r.window.lowHz && f <= r.window.highHz) windowHz.push_back(f);
  }
  const std::vector<Complex> modelled = responseOf(r.model, windowHz);
  std::size_t next = 0;
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    const double f = sweep.frequencyHz[i];
    if (f < r.window.lowHz || f > r.window.highHz) continue;
    const Complex m = values[i];
    const Complex model = modelled[next++];
    double residual = r.magnitudeOnly ? std::abs(m) - std::abs(model) : std::abs(m - model);
    if (impedance) residual /= std::abs(model);
    const bool leftOut = std::any_of(r.leftOut.begin(), r.leftOut.end(), [&](const auto& span) {
      return f >= span.lowHz && f <= span.highHz;
    });
    std::snprintf(row, sizeof row, "%.6f %.9g %.9g %.6g %.6g %.6g %d\n", f - r.value.fsHz,
                  std::abs(m), std::abs(model), xtal::degreesFromRadians(std::arg(m)),
                  xtal::degreesFromRadians(std::arg(model)), residual, leftOut ? 1 : 0);
    block += row;
  }
  return block + "EOD\n";
}

// The title over the panels: the file, its fixture, fs, Q and the rms.
std::string multiplotTitle(const FittedFile& fit) {
  const FitResult& r = fit.result;
  char summary[128];
  if (r.leftOut.empty()) {
    std::snprintf(summary, sizeof summary, ", Q %.0f, rms %.3g", r.value.q, r.rms);
  } else {
    std::snprintf(summary, sizeof summary, ", Q %.0f, rms %.3g (%.3g over the points fitted)",
                  r.value.q, r.rms, r.rmsFitted);
  }
  return xtal::gnuplotQuoted(fit.file + ": " + fixtureName(r.fixture) + " fixture, fs " +
                             hertz(r.value.fsHz) + summary);
}

// The panels: the magnitude, the phase (unless the magnitude alone was
// fitted) and the residual.
std::string panels(const FitResult& r) {
  const bool impedance = r.fixture == Fixture::Impedance;
  const bool anyLeftOut = !r.leftOut.empty();
  const std::string measured = measuredName(r.fixture);
  std::string script = "set grid\nset key top right\nset xlabel 'frequency - fs (Hz)'\n";
  script += "set ylabel '|" + measured + "|" + std::string(impedance ? " (ohm)" : "") + "'\n";
  if (impedance) script += "set logscale y\n";
  script += "plot " + measuredPoints(2, anyLeftOut) +
            ", \\\n     $data using 1:3 with lines linewidth 2 linecolor 'navy' title 'fit'\n";
  if (impedance) script += "unset logscale y\n";
  if (!r.magnitudeOnly) {
    script += "set ylabel 'phase of " + measured + " (deg)'\n";
    script += "plot " + measuredPoints(4, anyLeftOut) +
              ", \\\n     $data using 1:5 with lines linewidth 2 linecolor 'dark-orange' "
              "title 'fit'\n";
  }
  const std::string residual = r.magnitudeOnly ? "|measured| - |fit|" : "|measured - fit|";
  script += "set ylabel '" + residual + std::string(impedance ? " / |fit|" : "") + "'\n";
  script += "plot $data using 1:6 with lines linecolor 'dark-red' title 'residual'\n";
  return script;
}

}  // namespace

std::string plotScript(const FittedFile& fit, const Sweep& sweep, const std::string& outputPath) {
  const bool phase = !fit.result.magnitudeOnly;
  std::string script;
  script += "set terminal pngcairo noenhanced size 1000," + std::string(phase ? "900" : "700") +
            " font 'sans,10'\n";
  script += "set output " + gnuplotString(outputPath) + "\n";
  script += dataBlock(fit.result, sweep);
  script += "set multiplot layout " + std::string(phase ? "3" : "2") + ",1 title " +
            multiplotTitle(fit) + "\n";
  script += panels(fit.result);
  script += "unset multiplot\nset output\n";
  return script;
}

std::unique_ptr<xtal::OutputFile> drawPlot(const FittedFile& fit, const Sweep& sweep,
                                           const std::string& pngPath) {
  auto png = std::make_unique<xtal::OutputFile>(pngPath);
  png->finish();
  // The script is gnuplot's alone: it lies in the temporary folder.
  xtal::TemporaryFile script("", xtal::nameOf(pngPath) + ".gp", pngPath);
  const std::string text = plotScript(fit, sweep, png->temporaryPath());
  if (std::fwrite(text.data(), 1, text.size(), script.stream()) != text.size()) script.markFailed();
  script.close();
  const int status = xtal::runProgram("gnuplot", {script.path()});
  if (status != 0) {
    throw xtal::FileError("cannot draw " + pngPath + ": gnuplot ended with status " +
                          std::to_string(status));
  }
  // gnuplot may end well without drawing; a PNG starts with its signature.
  const std::string drawn = xtal::readWholeFile(png->temporaryPath(), 256u << 20);
  if (drawn.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    throw xtal::FileError("cannot draw " + pngPath + ": gnuplot wrote no PNG");
  }
  return png;
}

}  // namespace xtalfit
