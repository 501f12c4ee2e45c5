// The subcommands. Each prints its result to stdout, as text or, with json,
// as one JSON object, and answers the exit status (exit_status.h); bad input
// throws HostError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host.h"

namespace xtalhost {

// Identity, type code, element count, symbol, parameter descriptor and a few
// checked parameter texts, the catalogue listing.
int describe(Host& host, bool json);

// Every print line with its two numbers, until the plug-in says done.
int print(Host& host);

struct SimulateOptions {
  std::wstring entry;                 // a name of the listing, or its number from 1
  std::wstring tolerance = L"0";      // percent, as the user types it
  int runs = 0;                       // further expansions for the fs statistics
  std::wstring sweep;                 // CSV file of |Z| and phase around resonance
  std::wstring spice;                 // SPICE deck of the first expansion
  std::wstring runsCsv;               // CSV file of every run
  std::optional<int> firstId;         // the simulator's element id counter before the instance
  std::optional<std::uint64_t> seed;  // of this host's own choices in the runs
};

// Places one instance, expands it into its elements and solves them.
int simulate(Host& host, const SimulateOptions& options, bool json);

// Flags every catalogue entry the plug-in could not use or a simulator would
// reject, and every nonsense figure.
int checkCatalogue(Host& host, bool json);

}  // namespace xtalhost
