// The subcommands. Each builds its result and emits it to stdout as text or
// as JSON (emit.h), and answers the exit status (exit_status.h); bad input
// throws HostError. Texts and paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "xtalhost/commands/emit.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {

// Identity, type code, element count, symbol, parameter descriptor and a few
// checked parameter texts, the catalogue listing.
int describe(Host& host, View view);

// Every print line with its two numbers, until the plug-in says done.
int print(Host& host, View view);

struct SimulateOptions {
  std::string entry;                  // a name of the listing, or its number from 1
  std::string tolerance = "0";        // percent, as the user types it
  int runs = 0;                       // further expansions for the fs statistics
  std::string sweep;                  // CSV file of |Z| and phase around resonance
  std::string spice;                  // SPICE deck of the first expansion
  std::string runsCsv;                // CSV file of every run
  std::optional<int> firstId;         // the simulator's element id counter before the instance
  std::optional<std::uint64_t> seed;  // of this host's own choices in the runs
};

// Places one instance, expands it into its elements and solves them.
int simulate(Host& host, const SimulateOptions& options, View view);

struct OscillatorOptions {
  std::string entry;  // a name of the listing, or its number from 1
  // Values as typed, read with SI prefixes; empty: not given.
  std::string gm, rout = "none", rf = "1meg", rext = "0", stray;
  std::string cl1, cl2, cl;
  std::string vpp, maxDrive;
  std::string tolerance = "0";  // percent, as the user types it, for the runs
  int runs = 0;
  std::string budget, frequencyTolerance, capTolerance = "5";
  std::string spice, plot;  // files
  bool verify = false;
  int stepsPerCycle = 128;  // of the transient deck
};

// A Pierce oscillator around one instance of the entry: its figures from the
// exact circuit and from the design guides' closed forms.
int oscillator(Host& host, const OscillatorOptions& options, View view);

// check-catalogue flags an fL further than this from Fnom.
inline constexpr double kNominalOffsetPpm = 100.0;

// Flags every catalogue entry the plug-in could not use or a simulator would
// reject, every nonsense figure, every name that more than one entry has.
int checkCatalogue(Host& host, View view);

}  // namespace xtalhost
