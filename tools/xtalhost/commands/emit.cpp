#include "xtalhost/commands/emit.h"

namespace xtalhost {
namespace {

// A number that is not finite is written as null, JSON having no NaN; text
// that is not UTF-8 is written with U+FFFD in its place.
std::string dumped(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void writeJson(const Json& object, std::FILE* out) {
  std::fprintf(out, "%s\n", dumped(object, 2).c_str());
}

void writeJson(const JsonLines& lines, std::FILE* out) {
  for (const Json& line : lines.lines) std::fprintf(out, "%s\n", dumped(line, -1).c_str());
}

}  // namespace xtalhost
