/*
 * Builds and parses the names of temporary files. Both functions spell out the ".partial-" form
 * themselves, so a change to one must be made in the other, or files left behind are no longer
 * recognized.
 */
#include "files/partial_name.h"

namespace xtal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlphanumeric(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string partialStem(const std::string& name, unsigned long pid) {
  return name + ".partial-" + std::to_string(pid) + "-";
}

std::optional<unsigned long> partialOwner(const std::string& entry, const std::string& name,
                                          std::size_t suffixLength) {
  const std::string prefix = name + ".partial-";
  if (entry.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::size_t at = prefix.size();
  unsigned long pid = 0;
  const std::size_t digits = at;
  // "a.txt.partial-42-x7Qz9k" gives 42 for the name "a.txt" and suffix length 6. After ten digits
  // the loop stops, and an eleventh fails the test for '-'.
  while (at < entry.size() && isDigit(entry[at]) && at - digits < 10) {
    pid = pid * 10 + static_cast<unsigned long>(entry[at++] - '0');
  }
  if (at == digits || at >= entry.size() || entry[at] != '-') return std::nullopt;
  const std::string suffix = entry.substr(at + 1);
  if (suffix.size() != suffixLength) return std::nullopt;
  for (char c : suffix) {
    if (!isAlphanumeric(c)) return std::nullopt;
  }
  return pid;
}

}  // namespace xtal
