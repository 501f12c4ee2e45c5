// The result of print: the plug-in's print lines with their two numbers; as
// text, one line each as a print preview shows them, and as JSON lines, one
// object per print line.
#pragma once

#include <string>
#include <vector>

#include "xtalhost/commands/emit.h"

namespace xtalhost {

struct PrintLine {
  int number;
  double numberA, numberB;
  std::string text;
};

struct PrintResult {
  std::vector<PrintLine> lines;

  void writeText(std::FILE* out) const;
  JsonLines json() const;
};

}  // namespace xtalhost
