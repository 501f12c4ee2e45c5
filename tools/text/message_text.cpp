#include "text/message_text.h"

#include <cstdio>

#include "text/utf.h"

namespace xtal {
namespace {

// The byte offset at which UTF-8 text's character `count` starts.
std::size_t offsetOfCharacter(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return i;
}

std::string said(std::size_t characters) {
  return "... (" + std::to_string(characters) + " characters)";
}

void appendEscape(std::string& out, const char* format, unsigned code) {
  char text[12];
  std::snprintf(text, sizeof text, format, code);
  out += text;
}

// Characters that change how a line reads without being seen: the
// direction marks and overrides, and the line and paragraph separators.
bool isInvisibleControl(char32_t code) {
  return code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// One ASCII byte as it is shown; with quoting, a backslash and a double
// quote are escaped too.
void appendAscii(std::string& out, unsigned char byte, bool quoting) {
  if (!quoting && (byte == '\\' || byte == '"')) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '"':
      out += "\\\"";
      return;
  }
  if (byte < 0x20 || byte == 0x7F) {
    appendEscape(out, "\\x%02X", byte);
  } else {
    out.push_back(static_cast<char>(byte));
  }
}

}  // namespace

std::string excerpt(std::string_view text) {
  const std::size_t characters = utf8Characters(text);
  if (characters <= kExcerptLongest) return std::string(text);
  return std::string(text.substr(0, offsetOfCharacter(text, kExcerptKept))) + said(characters);
}

std::u16string excerpt(std::u16string_view text) {
  if (text.size() <= kExcerptLongest) return std::u16string(text);
  std::size_t cut = kExcerptKept;
  if (text[cut] >= 0xDC00 && text[cut] <= 0xDFFF) --cut;  // keep a surrogate pair whole
  const std::string tail = said(text.size());
  return std::u16string(text.substr(0, cut)) + std::u16string(tail.begin(), tail.end());
}

namespace {

std::string escapedText(std::string_view text, bool quoting) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = decodeUtf8(text, i);
    if (character.fault != Utf8Fault::None) {
      appendEscape(out, "\\x%02X", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (character.code < 0x80) {
      appendAscii(out, static_cast<unsigned char>(character.code), quoting);
    } else if (character.code <= 0x9F || isInvisibleControl(character.code)) {
      appendEscape(out, "\\u%04X", static_cast<unsigned>(character.code));
    } else {
      out.append(text, i, character.length);
    }
    i += character.length;
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view text) { return escapedText(text, true); }

std::string controlsEscaped(std::string_view text) { return escapedText(text, false); }

std::string shown(std::string_view text) { return escaped(excerpt(text)); }

std::string positioned(std::string_view file, std::size_t line, std::size_t column,
                       std::string_view why) {
  std::string out(file);
  if (!file.empty() && line > 0) out += ":" + std::to_string(line);
  if (!file.empty() && line > 0 && column > 0) out += ":" + std::to_string(column);
  if (!file.empty()) out += ": ";
  return out.append(why);
}

}  // namespace xtal
