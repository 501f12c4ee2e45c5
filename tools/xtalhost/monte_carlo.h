// The Monte Carlo runs of simulate: further expansions of one instance, each
// run's fs against the instance's fs at tolerance 0, and this host's own
// choices in them (where in the element array and at which element id each
// run expands) drawn from a seed that repeats them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "instance.h"

namespace xtalhost {

// The runs expand the instance anywhere within this many spare element
// records after the plug-in's four.
inline constexpr int kRunSpareRecords = 60;

// options.runs expansions of `instance` (made with kRunSpareRecords spare
// records), with their statistics against fsAtTolerance0 and, with
// options.runsCsv, every run in a CSV file. A run that draws an element value
// of 0, or values without a resonance, is counted and left out.
nlohmann::ordered_json monteCarloRuns(Instance& instance, const SimulateOptions& options,
                                      double fsAtTolerance0);

// The text form of monteCarloRuns' result.
void printMonteCarlo(const nlohmann::ordered_json& runs, double tolerancePercent);

// An offset in ppm as a signed percentage, "+0.054 %".
std::string percentText(double fromPpm);

}  // namespace xtalhost
