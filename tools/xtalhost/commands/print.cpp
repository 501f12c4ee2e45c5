// print: the plug-in's print lines, as a host's print preview shows them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "exit_status/exit_status.h"
#include "files/terminal.h"
#include "progress/progress.h"
#include "text/utf.h"
#include "xtalhost/commands/commands.h"
#include "xtalhost/commands/print_result.h"
#include "xtalhost/host_error.h"
#include "xtalhost/plugin/plugin_text.h"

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

int print(Host& host, View view) {
  Plugin& plugin = host.plugin();
  std::size_t listed = 0;
  const std::size_t printable = printableEntries(host.listing(), &listed);
  TextBuffer line(256);
  PrintResult result;
  // Every line rebuilds the whole listing: a long catalogue takes a while.
  xtal::Progress progress("xtalhost: print: ", printable + 2, "lines", stderr,
                          xtal::isTerminal(stderr));
  // Each line takes at least its ";" of the listing: a plug-in that has not
  // said done after as many lines as the listing has units never will.
  for (int number = 0;; ++number) {
    if (number > kPrintListingUnits + 1) throw HostError("PrintCompo's lines do not end");
    double numberA = 0.0, numberB = 0.0;
    HepXtalBool done = 0;
    plugin.PrintCompo(0, line.data(), line.capacity(), number, host.options().language, 0, &numberA,
                      &numberB, &done);
    if (done != 0) break;
    result.lines.push_back({number, numberA, numberB, xtal::utf8FromWide(line.text())});
    progress.reached(static_cast<std::size_t>(number) + 1);
  }
  progress.finish();
  emit(result, view);
  if (printable < listed) {
    std::fprintf(stderr,
                 "xtalhost: print: the print lines stop after entry %zu of %zu: the plug-in "
                 "builds them from a listing of at most %d units\n",
                 printable, listed, kPrintListingUnits - 1);
  }
  return xtal::kDone;
}

}  // namespace xtalhost
