#include "xtalhost/commands/tolerance.h"

#include <cmath>
#include <cstdio>

#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/host_error.h"

namespace xtalhost {
namespace {

void warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "xtalhost: warning: %s\n", text.c_str());
}

// Why the typed value is not the one the expansion reads, with a whole
// percent to write instead: the typed value rounded, or 5 where it reads as
// no number.
std::string readAsOther(const std::string& typed, double typedValue, double percent) {
  const double whole = std::nearbyint(typedValue);
  const bool inRange = whole >= 0.0 && whole <= 100.0;
  const double example = std::isfinite(whole) ? std::min(std::abs(whole), 100.0) : 5.0;
  char text[96];
  std::snprintf(text, sizeof text, "%g %%; write a whole percent%s, e.g. %g", percent,
                inRange ? "" : " from 0 to 100", example);
  return "the plug-in reads \"" + xtal::shown(typed) + "\" as " + text;
}

}  // namespace

CheckedTolerance checkTolerance(const Host& host, const std::string& typed,
                                const Instance& instance) {
  const std::wstring typedText = xtal::wideFromUtf8(typed);
  const std::wstring typedCell = typedText.substr(0, typedText.find(L';'));
  const std::string checked = xtal::utf8FromWide(instance.checkedText());
  const double percent = instance.tolerancePercent();
  const bool changed = instance.checkedCell() != typedCell;
  if (changed) {
    warn("the plug-in's check changed the tolerance \"" + xtal::shown(typed) + "\" to \"" +
         xtal::shown(xtal::utf8FromWide(instance.checkedCell())) +
         "\": it takes a whole number of percent from 0 to 100");
    // The value the user meant, read as the value-conversion library reads
    // a cell; a text longer than a cell has none that the cell could hold.
    const double typedValue = typedCell.size() <= kToleranceCellUnits
                                  ? host.convert(typedCell)
                                  : std::numeric_limits<double>::quiet_NaN();
    if (!(typedValue == percent)) throw HostError(readAsOther(typed, typedValue, percent));
  } else if (typedCell.size() > kToleranceCellUnits) {
    throw HostError("the tolerance \"" + xtal::shown(typed) + "\" has " +
                    std::to_string(typedCell.size()) + " characters: a parameter cell holds " +
                    std::to_string(kToleranceCellUnits));
  }
  if (typedCell != typedText) {
    warn("the tolerance \"" + xtal::shown(typed) +
         "\" holds a \";\": the plug-in checks the parameter text \"" + xtal::shown(typed + ";") +
         "\" and reads the tolerance from its first field, \"" +
         xtal::shown(xtal::utf8FromWide(instance.checkedCell())) + "\"");
  }
  return {typed, checked, percent, changed};
}

}  // namespace xtalhost
