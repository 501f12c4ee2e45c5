/*
 * Composes the text of a catalogue error from its reason and whichever of file, line and column
 * are known. The base class gets it in UTF-8, and message() builds it anew from the stored parts.
 */
#include "catalogue/catalogue_error.h"

#include <utility>

#include "text/utf.h"

namespace xtal {
namespace {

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

// The base is initialised before the members, so the message is built before reason and file are
// moved from.
CatalogueError::CatalogueError(std::u16string reason, TextPosition at, std::u16string file)
    : std::runtime_error(utf8FromUtf16(fullMessage(reason, at, file))),
      reason_(std::move(reason)),
      at_(at),
      file_(std::move(file)) {}

std::u16string CatalogueError::message() const { return fullMessage(reason_, at_, file_); }

}  // namespace xtal
