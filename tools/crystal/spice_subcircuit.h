// A crystal, or any two-pin circuit of resistors, inductors and capacitors,
// as a SPICE subcircuit: the one writer of the tools' decks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crystal/crystal.h"

namespace xtal {

// The shortest number text that reads back as the same double ("8.5",
// "2.49e-14"): a deck carries the values exactly.
std::string spiceNumber(double value);

// A subcircuit name for text (an entry's name, a --name): its ASCII letters
// and digits, each run of other characters one '_', at most 40 of them, then
// "_" and eight hex digits of a hash of the whole text unless the text is
// such a name already and has no capital (SPICE folds case: "AB" and "ab"
// would be one subcircuit). Two texts give two names; "10 MHz batch 7" gives
// "10_MHz_batch_7_" and its hash; "" gives "xtal_" and one.
std::string spiceSubcircuitName(std::string_view text);

// One element line: its name starts with the letter of its kind ("R1",
// "C4"); nodes are those of the subcircuit.
struct SpiceElement {
  std::string name;
  std::string nodes[2];
  double value;  // ohm, henry or farad
};

// ".subckt NAME PIN1 PIN2", an element a line, ".ends NAME"; each line ends
// in "\n".
std::string spiceSubcircuit(std::string_view name, std::string_view pin1, std::string_view pin2,
                            const std::vector<SpiceElement>& elements);

// The crystal between pins 1 and 2: R1 1 m1, L1 m1 m2, C1 m2 2, C0 1 2.
std::string crystalSubcircuit(std::string_view name, const Crystal& crystal);

}  // namespace xtal
