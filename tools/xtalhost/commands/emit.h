// How a command shows its result. Each command builds a result struct of its
// own, data first, with two views of it:
//   void writeText(std::FILE* out) const;  the table a person reads
//   Json json() const;                     one JSON object for a machine, or
//   JsonLines json() const;                one JSON object per line of a sequence
// and hands it to emit(), which writes the view the command line asked for.
// Neither view reads the other.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

namespace xtalhost {

using Json = nlohmann::ordered_json;

// A result that is a sequence of lines (print): one JSON object per line.
struct JsonLines {
  std::vector<Json> lines;
};

enum class View { kText, kJson };

void writeJson(const Json& object, std::FILE* out);      // indented, then a line end
void writeJson(const JsonLines& lines, std::FILE* out);  // each object on a line of its own

// Writes the result's text or JSON view to stdout.
template <typename Result>
void emit(const Result& result, View view) {
  if (view == View::kJson) {
    writeJson(result.json(), stdout);
  } else {
    result.writeText(stdout);
  }
  std::fflush(stdout);
}

}  // namespace xtalhost
