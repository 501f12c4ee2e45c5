// The tolerance as the user typed it against what the plug-in's check made of
// it. The host hands the check the typed text with a ";" after it; the
// expansion reads the first field of the checked text from the instance's
// parameter cell.
#pragma once

#include <string>

#include "xtalhost/commands/instance.h"
#include "xtalhost/commands/simulate_result.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {

// A parameter cell holds 16 UTF-16 units with its NUL.
inline constexpr std::size_t kToleranceCellUnits = 15;

// The tolerance of `instance`, placed with the UTF-8 text `typed`. Warns on
// stderr of a change the check made, or of a ";" that splits the typed text;
// goes on when the change is one of form only ("0.0" to "0"). HostError when
// the expansion would read another value than the one typed ("5%" read as
// 0 %), or a cell too long for the record.
CheckedTolerance checkTolerance(const Host& host, const std::string& typed,
                                const Instance& instance);

}  // namespace xtalhost
