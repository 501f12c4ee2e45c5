// print: the plug-in's print lines, as a host's print preview shows them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "exit_status.h"
#include "plugin_text.h"
#include "progress.h"
#include "terminal.h"
#include "utf8.h"

namespace xtalhost {
namespace {

// How many entries the plug-in's print lines can hold: those whose listing
// token ends within its buffer.
std::size_t printableEntries(const std::wstring& listing, std::size_t* listed) {
  const std::wstring kept = listing.substr(0, kPrintListingUnits - 1);
  std::size_t entries = 0;
  *listed = 0;
  for (const std::wstring& token : fields(listing)) *listed += !token.empty() && token[0] == L'I';
  for (const std::wstring& token : fields(kept)) entries += !token.empty() && token[0] == L'I';
  return entries;
}

}  // namespace

int print(Host& host) {
  Plugin& plugin = host.plugin();
  std::size_t listed = 0;
  const std::size_t printable = printableEntries(host.listing(), &listed);
  TextBuffer line(256);
  // Line numbers as wide as the last one: heading, entries, identity.
  const int width = std::max(3, static_cast<int>(std::to_string(printable + 1).size()));
  // Every line rebuilds the whole listing: a long catalogue takes a while.
  xtal::Progress progress("xtalhost: print: ", printable + 2, "lines", stderr,
                          xtal::isTerminal(stderr));
  for (int number = 0;; ++number) {
    double numberA = 0.0, numberB = 0.0;
    HepXtalBool done = 0;
    plugin.PrintCompo(0, line.data(), line.capacity(), number, host.options().language, 0, &numberA,
                      &numberB, &done);
    if (done != 0) break;
    std::printf("%*d  %5.1f %5.1f  %s\n", width, number, numberA, numberB,
                utf8(line.text()).c_str());
    progress.reached(static_cast<std::size_t>(number) + 1);
  }
  // The line ends before the warning below, which would otherwise join it.
  progress.finish();
  if (printable < listed) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "xtalhost: print: the print lines stop after entry %zu of %zu: the plug-in "
                 "builds them from a listing of at most %d units\n",
                 printable, listed, kPrintListingUnits - 1);
  }
  return kDone;
}

}  // namespace xtalhost
