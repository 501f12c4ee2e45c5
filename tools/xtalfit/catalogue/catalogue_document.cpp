#include "xtalfit/catalogue/catalogue_document.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "text/utf.h"

namespace xtalfit {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tested after a fixed name, so that a longer one such as <entries> is not taken for <entry>.
bool isNameEnd(char c) { return isBlank(c) || c == '>' || c == '/'; }

// The code point an entity or character reference names ("amp", "#38",
// "#x26"); none for any other.
std::optional<std::uint32_t> entityCode(std::string_view entity) {
  if (entity == "amp") return '&';
  if (entity == "lt") return '<';
  if (entity == "gt") return '>';
  if (entity == "quot") return '"';
  if (entity == "apos") return '\'';
  if (entity.size() <= 1 || entity[0] != '#') return std::nullopt;
  const bool hex = entity[1] == 'x';
  const std::string_view digits = entity.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto result =
      std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || code > 0x10FFFF) {
    return std::nullopt;
  }
  return code;
}

// An attribute value with its entities and character references decoded, and
// its line ends and tabs as the XML rules read them (each a space). An '&'
// that starts no reference known stays as it is.
std::string decodedAttribute(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\t' || c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += ' ';
      continue;
    }
    const std::size_t semicolon = c == '&' ? raw.find(';', i) : std::string_view::npos;
    const std::optional<std::uint32_t> code =
        semicolon == std::string_view::npos ? std::nullopt
                                            : entityCode(raw.substr(i + 1, semicolon - i - 1));
    if (!code) {
      out += c;
      continue;
    }
    xtal::appendUtf8(out, *code);
    i = semicolon;
  }
  return out;
}

// The start of i's line when only blanks come before i on it; i otherwise.
std::size_t lineStartOf(std::string_view xml, std::size_t i) {
  std::size_t start = i;
  while (start > 0 && (xml[start - 1] == ' ' || xml[start - 1] == '\t')) --start;
  return start == 0 || xml[start - 1] == '\n' ? start : i;
}

// Past the line end right after i, when only blanks stand between.
std::size_t lineEndAfter(std::string_view xml, std::size_t i) {
  std::size_t end = i;
  while (end < xml.size() && (xml[end] == ' ' || xml[end] == '\t')) ++end;
  if (end < xml.size() && xml[end] == '\r') ++end;
  if (end < xml.size() && xml[end] == '\n') return end + 1;
  return i;
}

// Past the '>' of the tag that starts at i, skipping quoted attribute
// values; npos when it does not end.
std::size_t tagEnd(std::string_view xml, std::size_t i) {
  // The quote that opened the current value, 0 outside one. Only the same character closes it, so
  // name="it's > 5" does not end the tag early.
  char quote = 0;
  for (; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The value of the attribute `name` in the tag text, decoded.
std::optional<std::string> attributeOf(std::string_view tag, std::string_view name) {
  // Steps over whole name="value" pairs, so a name that appears inside another attribute's value
  // is not matched. An empty value gives an empty string; a missing attribute, or an unquoted or
  // unclosed value before it, gives nothing.
  std::size_t i = 0;
  while (i < tag.size() && !isNameEnd(tag[i])) ++i;  // the element's name
  while (i < tag.size()) {
    while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '/' || tag[i] == '>')) ++i;
    const std::size_t nameStart = i;
    while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '=' && tag[i] != '>') ++i;
    const std::string_view attribute = tag.substr(nameStart, i - nameStart);
    while (i < tag.size() && isBlank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && isBlank(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
    const char quote = tag[i++];
    const std::size_t valueEnd = tag.find(quote, i);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    if (attribute == name) return decodedAttribute(tag.substr(i, valueEnd - i));
    i = valueEnd + 1;
  }
  return std::nullopt;
}

bool startsAt(std::string_view xml, std::size_t i, std::string_view text) {
  // Near the end of xml, compare sees a shorter piece and reports a difference; i itself must not
  // exceed the size.
  return xml.compare(i, text.size(), text) == 0;
}

enum class Skipped { kPast, kUnended };

// A comment, CDATA section or processing instruction at i, which may hold
// tags as text: i past its end, or kUnended when it does not end. None when
// something else starts at i.
std::optional<Skipped> skipText(std::string_view xml, std::size_t& i) {
  static const struct {
    std::string_view start, end;
  } kinds[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  for (const auto& kind : kinds) {
    if (!startsAt(xml, i, kind.start)) continue;
    const std::size_t end = xml.find(kind.end, i + kind.start.size());
    if (end == std::string_view::npos) return Skipped::kUnended;
    i = end + kind.end.size();
    return Skipped::kPast;
  }
  return std::nullopt;
}

// Whether the end tag that begins with `tag` ("</entry") starts at i.
bool endTagAt(std::string_view xml, std::size_t i, std::string_view tag) {
  const std::size_t after = i + tag.size();
  return startsAt(xml, i, tag) && after < xml.size() && (isBlank(xml[after]) || xml[after] == '>');
}

// Past the end tag of the entry whose start tag ends at i: entries hold no
// elements of their own name, the next end tag ends it. npos when none does,
// or when a comment, CDATA section or processing instruction before it does
// not end.
std::size_t entryEnd(std::string_view xml, std::size_t i) {
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    if (const std::optional<Skipped> skipped = skipText(xml, i)) {
      if (*skipped == Skipped::kUnended) return std::string_view::npos;
    } else if (endTagAt(xml, i, "</entry")) {
      return tagEnd(xml, i);
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// The entry whose start tag begins at i: its name and the lines it spans are
// added to the document, i moves past it. False when it does not end.
bool scanEntry(std::string_view xml, std::size_t& i, CatalogueDocument& text) {
  const std::size_t start = i;
  const std::size_t open = tagEnd(xml, i);
  if (open == std::string_view::npos) return false;
  const std::string_view tag = xml.substr(start + 1, open - start - 2);
  const std::size_t end = tag.empty() || tag.back() != '/' ? entryEnd(xml, open) : open;
  if (end == std::string_view::npos) return false;
  text.entries.push_back(
      {attributeOf(tag, "name").value_or(""), lineStartOf(xml, start), lineEndAfter(xml, end)});
  i = end;
  return true;
}

}  // namespace

std::optional<CatalogueDocument> scanCatalogueDocument(std::string_view xml) {
  CatalogueDocument text;
  const std::size_t firstLineEnd = xml.find('\n');
  if (firstLineEnd != std::string_view::npos && firstLineEnd > 0 && xml[firstLineEnd - 1] == '\r') {
    text.lineEnd = "\r\n";
  }
  std::optional<std::size_t> closing;
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    if (const std::optional<Skipped> skipped = skipText(xml, i)) {
      if (*skipped == Skipped::kUnended) return std::nullopt;
    } else if (startsAt(xml, i, "<entry") && i + 6 < xml.size() && isNameEnd(xml[i + 6])) {
      if (!scanEntry(xml, i, text)) return std::nullopt;
    } else if (endTagAt(xml, i, "</catalogue")) {
      closing = lineStartOf(xml, i);
      i += 11;
    } else {
      const std::size_t end = tagEnd(xml, i);
      if (end == std::string_view::npos) return std::nullopt;
      i = end;
    }
  }
  if (!closing) return std::nullopt;
  text.closingTag = *closing;
  return text;
}

std::string attributeText(std::string_view text) {
  std::string out;
  // Bytes above 0x7F pass unchanged, so UTF-8 stays whole. The single quote needs no escape
  // because entryElement puts values in double quotes.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string entryNumber(double value) {
  char text[32];
  // 10000000.123456 becomes "10000000.12". The longest result, with sign, point and a three-digit
  // exponent, is 17 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

double entryValue(double value) {
  // Goes through the text on purpose: a fitted value has more digits than the file, so comparing
  // it directly with what was loaded would fail.
  const std::string text = entryNumber(value);
  double read = 0;
  std::from_chars(text.data(), text.data() + text.size(), read);
  return read;
}

std::string entryElement(const std::string& name, const std::string& source,
                         const std::vector<EntryValue>& values, const std::string& lineEnd) {
  std::string element = "  <entry name=\"" + attributeText(name) + "\"" + lineEnd;
  element += "         source=\"" + attributeText(source) + "\">" + lineEnd;
  // Three blanks here and one before each value indent the first value by four. Field names are
  // written unescaped, so they must be plain element names.
  element += "   ";
  for (const EntryValue& value : values) {
    element += " <" + value.field + ">" + entryNumber(value.value) + "</" + value.field + ">";
  }
  element += lineEnd + "  </entry>" + lineEnd;
  return element;
}

}  // namespace xtalfit
