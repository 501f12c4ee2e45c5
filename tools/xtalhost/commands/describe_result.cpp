/*
 * Shows what the plug-in reported as labelled text lines or as one JSON object. Both views read
 * the filled struct without calling the plug-in. Optional parts are handled differently: a missing
 * bitmap is stated in both views, while missing parameter fields are simply left out.
 */
#include "xtalhost/commands/describe_result.h"

#include <algorithm>

#include "text/message_text.h"

namespace xtalhost {

void DescribeResult::writeText(std::FILE* out) const {
  std::fprintf(out, "Identity\n");
  for (const auto& [label, value] : identity) {
    std::fprintf(out, "  %-8s %s\n", label.c_str(), xtal::controlsEscaped(value).c_str());
  }
  std::fprintf(out, "Type code        %u\n", typeCode);
  std::fprintf(out, "Elements         %d per instance\n", elementsPerInstance);
  // The line is built in pieces: the pins follow, and whichever bitmap branch runs ends it.
  std::fprintf(out, "Symbol           %d x %d pixels, pins", symbol.width, symbol.height);
  for (std::size_t pin = 0; pin < symbol.pins.size(); ++pin) {
    std::fprintf(out, " %zu at (%d, %d)", pin, symbol.pins[pin].first, symbol.pins[pin].second);
  }
  if (symbol.bitmap) {
    std::fprintf(out, "; bitmap %ld x %ld\n", symbol.bitmap->first, symbol.bitmap->second);
  } else {
    std::fprintf(out, "; no bitmap\n");
  }
  std::fprintf(out, "Parameter        \"%s\"", xtal::escaped(parameter.descriptor).c_str());
  // The name stands for all three fields: format and unit are dereferenced unchecked, which is
  // valid only while they are set together with it.
  if (parameter.name) {
    std::fprintf(out, ": name \"%s\", format %s, unit \"%s\"",
                 xtal::escaped(*parameter.name).c_str(), xtal::escaped(*parameter.format).c_str(),
                 xtal::escaped(*parameter.unit).c_str());
  }
  // The leading line end closes the Parameter line, whether or not the three fields were added to
  // it.
  std::fprintf(out, "\nParameter check ");
  for (const auto& [in, checked] : parameter.checks) {
    std::fprintf(out, " \"%s\" -> \"%s\"", xtal::escaped(in).c_str(),
                 xtal::escaped(checked).c_str());
  }
  std::fprintf(out, "\nCatalogue        \"%s\", %zu entries\n", xtal::escaped(heading).c_str(),
               entries.size());
  const int width = std::max(3, static_cast<int>(std::to_string(entries.size()).size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Numbered from 1, the same numbers that the entry options of simulate and oscillator accept.
    std::fprintf(out, "  %*zu  %s\n", width, i + 1, xtal::controlsEscaped(entries[i]).c_str());
  }
}

Json DescribeResult::json() const {
  Json identityJson = Json::object();
  for (const auto& [label, value] : identity) identityJson[label] = value;
  // Each pin pair becomes a two-element array, so pins is a list of [x, y].
  Json symbolJson = {{"width", symbol.width}, {"height", symbol.height}, {"pins", symbol.pins}};
  // The braces build the array [width, height]; without a bitmap the key stays, with null.
  symbolJson["bitmap"] =
      symbol.bitmap ? Json{symbol.bitmap->first, symbol.bitmap->second} : Json(nullptr);
  Json parameterJson = {{"descriptor", parameter.descriptor}};
  if (parameter.name) {
    parameterJson["name"] = *parameter.name;
    parameterJson["format"] = *parameter.format;
    parameterJson["unit"] = *parameter.unit;
  }
  // Each check is a two-element array, the input text first and the plug-in's answer second.
  parameterJson["checks"] = parameter.checks;
  return {{"command", "describe"},
          {"identity", identityJson},
          {"type_code", typeCode},
          {"elements_per_instance", elementsPerInstance},
          {"symbol", symbolJson},
          {"parameter", parameterJson},
          {"catalogue", {{"heading", heading}, {"entries", entries}}}};
}

}  // namespace xtalhost
