// The fit drawn over the measurement, by gnuplot.
#pragma once

#include <memory>
#include <string>

#include "files/output_file.h"

#include "xtalfit/report/reports.h"
#include "xtalfit/sweep/sweep.h"

namespace xtalfit {

// The gnuplot script, data included, that draws the fit to a PNG at
// outputPath: over the fitted window, the measured quantity's magnitude (on a
// log scale for an impedance) with the model's, its phase unless only
// magnitudes were fitted, and the residuals below. Throws xtal::FileError for an
// output path that a gnuplot string cannot hold (a control character).
std::string plotScript(const FittedFile& fit, const Sweep& sweep, const std::string& outputPath);

// Runs gnuplot on plotScript, drawing the PNG under a temporary name in the
// folder of pngPath; commit() on the answer moves it to pngPath. Throws
// xtal::FileError when gnuplot cannot run, fails or draws no PNG; pngPath is then
// unchanged.
std::unique_ptr<xtal::OutputFile> drawPlot(const FittedFile& fit, const Sweep& sweep,
                                           const std::string& pngPath);

}  // namespace xtalfit
