// The Monte Carlo runs of simulate: further expansions of one instance, each
// run's fs against the instance's fs at tolerance 0, and this host's own
// choices in them (where in the element array and at which element id each
// run expands) drawn from a seed that repeats them.
#pragma once

#include "xtalhost/commands/commands.h"
#include "xtalhost/commands/instance.h"
#include "xtalhost/commands/monte_carlo_result.h"

namespace xtalhost {

// The runs expand the instance anywhere within this many spare element
// records after the plug-in's four.
inline constexpr int kRunSpareRecords = 60;

// options.runs expansions of `instance` (made with kRunSpareRecords spare
// records) with their statistics and, with options.runsCsv, every run in a
// CSV file. A run that draws an element value of 0, or values without a
// resonance, is counted and left out of the statistics.
MonteCarlo runMonteCarlo(Instance& instance, const SimulateOptions& options,
                         const RunReference& reference);

}  // namespace xtalhost
