// The subcommands. Each prints to stdout and answers the exit status; bad
// input throws HostError.
#pragma once

#include <string>

#include "host.h"

namespace xtalhost {

// Identity, type code, element count, symbol, parameter descriptor and a few
// checked parameter texts, the catalogue listing.
int describe(Host& host);

// Every print line with its two numbers, until the plug-in says done.
int print(Host& host);

struct SimulateOptions {
  std::wstring entry;             // a name of the listing, or its number from 1
  std::wstring tolerance = L"0";  // percent, as the user types it
  int runs = 0;                   // further expansions for the fs statistics
  std::wstring sweep;             // CSV file of |Z| and phase around resonance
  std::wstring spice;             // SPICE deck of the first expansion
  int firstId = 0;                // the simulator's element id counter before the instance
};

// Places one instance, expands it into its elements and solves them.
int simulate(Host& host, const SimulateOptions& options);

// Flags every catalogue entry the plug-in could not use or a simulator would
// reject; non-zero status when there is one.
int checkCatalogue(Host& host);

}  // namespace xtalhost
