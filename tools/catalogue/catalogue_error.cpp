/*
 * Composes an error's one-line text from the file, place and reason it has, and shortens quoted
 * catalogue text for such lines.
 */
#include "catalogue_error.h"

#include <utility>

#include "catalogue_text.h"

namespace xtal {
namespace {

// Longer texts are cut to this many units in messages.
constexpr std::size_t kExcerptUnits = 40;

std::u16string decimal(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string fullMessage(const std::u16string& reason, TextPosition at,
                           const std::u16string& file) {
  std::u16string message;
  if (!file.empty()) message = u"\"" + file + u"\": ";
  if (at.line > 0) {
    message += u"line " + decimal(at.line);
    if (at.column > 0) message += u", column " + decimal(at.column);
    message += u": ";
  }
  return message + reason;
}

}  // namespace

// The base class is initialised first, so the full text is built before reason and file are moved
// from.
CatalogueError::CatalogueError(std::u16string reason, TextPosition at, std::u16string file)
    : std::runtime_error(utf8FromUtf16(fullMessage(reason, at, file))),
      reason_(std::move(reason)),
      at_(at),
      file_(std::move(file)) {}

std::u16string CatalogueError::message() const { return fullMessage(reason_, at_, file_); }

std::u16string excerpt(std::u16string_view text) {
  if (text.size() <= kExcerptUnits) return std::u16string(text);
  // A text of 41 units keeps its first 32, or 31 when unit 32 is a low surrogate, whose high half
  // would otherwise stand alone at the end.
  std::size_t cut = kExcerptUnits - 8;
  if (text[cut] >= 0xDC00 && text[cut] <= 0xDFFF) --cut;  // keep a surrogate pair whole
  return std::u16string(text.substr(0, cut)) + u"... (" + decimal(text.size()) + u" characters)";
}

}  // namespace xtal
