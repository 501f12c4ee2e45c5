// The result of describe: what the plug-in says about itself and its
// catalogue; its text and JSON views.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xtalhost/commands/emit.h"

namespace xtalhost {

struct DescribeResult {
  // Identity's five strings: title, author, version, web, module.
  std::vector<std::pair<std::string, std::string>> identity;
  unsigned typeCode;
  int elementsPerInstance;
  struct Symbol {
    int width, height;
    std::vector<std::pair<int, int>> pins;
    std::optional<std::pair<long, long>> bitmap;  // ImagCompo's bitmap, width and height
  } symbol;
  struct Parameter {
    std::string descriptor;                                   // GetValCompo's text
    std::optional<std::string> name, format, unit;            // its three fields, when it has three
    std::vector<std::pair<std::string, std::string>> checks;  // CtlValCompo: text in, text out
  } parameter;
  std::string heading;               // the listing's heading token
  std::vector<std::string> entries;  // the listing's entry names

  void writeText(std::FILE* out) const;
  Json json() const;
};

}  // namespace xtalhost
