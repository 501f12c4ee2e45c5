/*
 * Renders the collected print lines in two views from the same vector: aligned text with control
 * characters escaped, and one JSON object per line with the text left as it is.
 */
#include "xtalhost/commands/print_result.h"

#include <algorithm>

#include "text/message_text.h"

namespace xtalhost {

void PrintResult::writeText(std::FILE* out) const {
  // Line numbers as wide as the last one: heading, entries, identity.
  const int last = lines.empty() ? 0 : lines.back().number;
  const int width = std::max(3, static_cast<int>(std::to_string(last).size()));
  for (const PrintLine& line : lines) {
    std::fprintf(out, "%*d  %5.1f %5.1f  %s\n", width, line.number, line.numberA, line.numberB,
                 xtal::controlsEscaped(line.text).c_str());
  }
}

JsonLines PrintResult::json() const {
  JsonLines out;
  for (const PrintLine& line : lines) {
    out.lines.push_back({{"line", line.number},
                         {"number_a", line.numberA},
                         {"number_b", line.numberB},
                         {"text", line.text}});
  }
  return out;
}

}  // namespace xtalhost
