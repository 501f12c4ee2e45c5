#include "catalogue/catalogue_markup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_error.h"
#include "catalogue/text_places.h"
#include "catalogue/xml_characters.h"
#include "text/utf.h"

namespace xtal {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

const char16_t kNotClosed[] = u"a tag is not closed with \">\"";
const char16_t kEndsInTag[] = u"the file ends inside a tag";
const char16_t kNoReference[] =
    u"\"&\" begins no reference (the character itself is written &amp;)";
const char16_t kDeclaration[] = u"the XML declaration is not well-formed";

[[noreturn]] void refuse(std::u16string reason, std::string_view text, std::size_t at) {
  throw CatalogueError(std::move(reason), placeOf(text, at));
}

std::u16string inNamespace(std::string_view name) {
  return u"a catalogue uses no namespaces: \"" + excerpt(utf16FromUtf8(name)) + u"\"";
}

std::size_t skipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && isXmlSpace(text[at])) ++at;
  return at;
}

// The declaration's pieces, read by XML's grammar for it.
class DeclarationReader {
 public:
  explicit DeclarationReader(std::string_view text) : text_(text) {}

  XmlDeclaration read() {
    XmlDeclaration declaration;
    if (!space() || !word("version")) fail(u"the XML declaration does not begin with the version");
    const std::string_view version = valueAfterEquals();
    const bool digits = version.size() > 2 && version.compare(0, 2, "1.") == 0 &&
                        version.find_first_not_of("0123456789", 2) == kNone;
    if (!digits) {
      refuse(u"XML version \"" + excerpt(utf16FromUtf8(version)) + u"\" is not supported", text_,
             static_cast<std::size_t>(version.data() - text_.data()));
    }
    bool spaced = space();
    if (spaced && word("encoding")) {
      declaration.encoding = valueAfterEquals();
      declaration.encodingAt =
          static_cast<std::size_t>(declaration.encoding->data() - text_.data());
      spaced = space();
    }
    if (spaced && word("standalone")) {
      const std::string_view standalone = valueAfterEquals();
      if (standalone != "yes" && standalone != "no")
        refuse(kDeclaration, text_, static_cast<std::size_t>(standalone.data() - text_.data()));
      space();
    }
    if (text_.compare(at_, 2, "?>") != 0) fail(kDeclaration);
    declaration.end = at_ + 2;
    return declaration;
  }

 private:
  [[noreturn]] void fail(const char16_t* reason) const {
    if (at_ >= text_.size()) refuse(u"the file ends inside the XML declaration", text_, 0);
    refuse(reason, text_, at_);
  }

  bool space() {
    const std::size_t from = at_;
    at_ = skipSpace(text_, at_);
    return at_ > from;
  }

  bool word(std::string_view word) {
    if (text_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }

  // = and a quoted value.
  std::string_view valueAfterEquals() {
    space();
    if (at_ >= text_.size() || text_[at_] != '=') fail(kDeclaration);
    ++at_;
    space();
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) fail(kDeclaration);
    const std::size_t from = at_ + 1;
    const std::size_t close = text_.find(text_[at_], from);
    if (close == kNone) {
      at_ = text_.size();
      fail(kDeclaration);
    }
    at_ = close + 1;
    return text_.substr(from, close - from);
  }

  std::string_view text_;
  std::size_t at_ = 5;  // after "<?xml"
};

// The text handed to the reader, built as the source is read: each source
// byte is handed on as it is (but for line ends) or replaced. Until the first
// change the output is the source itself, and nothing is copied. It may watch
// for offsets of the output, in rising order, and remember the source byte
// that gave each.
class Output {
 public:
  Output(std::string_view source, std::vector<std::size_t> watched)
      : source_(source), watched_(std::move(watched)), sources_(watched_.size(), source.size()) {}

  // The source from where the output stands to `end`, as it is but for line
  // ends: CR LF and CR are written LF.
  void copyTo(std::size_t end) {
    if (end <= done_) return;
    if (!changed_) {
      const void* cr = std::memchr(source_.data() + done_, '\r', end - done_);
      if (cr == nullptr) {
        watch(done_, end - done_, done_);
        done_ = end;
        return;
      }
      change();
    }
    while (done_ < end) {
      const void* found = std::memchr(source_.data() + done_, '\r', end - done_);
      const std::size_t cr =
          found == nullptr
              ? end
              : static_cast<std::size_t>(static_cast<const char*>(found) - source_.data());
      append(source_.substr(done_, cr - done_), done_);
      done_ = cr;
      if (cr == end) break;
      const bool pair = cr + 1 < source_.size() && source_[cr + 1] == '\n';
      if (!pair) append("\n", cr);
      ++done_;
    }
  }

  // `text` in place of the source from where the output stands to `end`.
  void replaceTo(std::size_t end, std::string_view text) {
    if (!changed_) change();
    append(text, done_);
    done_ = end;
  }

  bool endsWith(std::string_view tail) const {
    const std::string_view written = changed_ ? std::string_view(text_) : source_.substr(0, done_);
    return written.size() >= tail.size() && written.substr(written.size() - tail.size()) == tail;
  }

  bool holdsText() const {
    const std::string_view written = changed_ ? std::string_view(text_) : source_.substr(0, done_);
    return written.find_first_not_of(" \t\n\r") != kNone;
  }

  // Whether every watched offset has come, and the source offsets of them
  // (the end of the source for those beyond the output).
  bool watchedReached() const { return !watched_.empty() && next_ == watched_.size(); }
  const std::vector<std::size_t>& watchedSources() const { return sources_; }

  std::optional<std::string> take() {
    if (!changed_) return std::nullopt;
    return std::move(text_);
  }

 private:
  void change() {
    text_.reserve(source_.size() + 1);
    text_.assign(source_.data(), done_);
    changed_ = true;
  }

  // `text`, which stands for source bytes from `from` on: one to one when it
  // is the source itself, else each of its bytes for the first of them.
  void append(std::string_view text, std::size_t from) {
    watch(text_.size(), text.size(), from, text.data() == source_.data() + from);
    text_.append(text);
  }

  void watch(std::size_t at, std::size_t length, std::size_t from, bool oneToOne = true) {
    for (; next_ < watched_.size() && watched_[next_] < at + length; ++next_)
      sources_[next_] = oneToOne ? from + (watched_[next_] - at) : from;
  }

  std::string_view source_;
  std::size_t done_ = 0;  // source bytes handed on or replaced
  bool changed_ = false;
  std::string text_;
  std::vector<std::size_t> watched_;
  std::vector<std::size_t> sources_;
  std::size_t next_ = 0;  // the first watched offset not yet come
};

class MarkupPass {
 public:
  MarkupPass(std::string_view text, std::vector<std::size_t> watched)
      : text_(text), out_(text, std::move(watched)) {}

  Output& run() {
    if (const std::optional<XmlDeclaration> declaration = xmlDeclaration(text_)) {
      out_.replaceTo(declaration->end, "");
      at_ = declaration->end;
    }
    const std::size_t size = text_.size();
    while (at_ < size && !out_.watchedReached()) {
      // Wine's XmlLite reads nothing of a document that starts with
      // whitespace, which XML has no use for before the root element; and a
      // U+FEFF there would come first, taken for a byte-order mark.
      if (!sawElement_) {
        if (isXmlSpace(text_[at_])) cutTo(skipSpace(text_, at_));
        if (at_ < size && text_[at_] != '<') refuse(u"text outside <catalogue>", text_, at_);
      }
      const std::size_t tag = std::min(text_.find('<', at_), size);
      characterData(tag);
      at_ = tag;
      if (tag < size) markup();
    }
    if (out_.watchedReached()) return out_;
    out_.copyTo(size);
    if (!sawElement_ && !out_.holdsText()) refuse(u"no <catalogue> element", text_, size);
    return out_;
  }

 private:
  bool startsWith(std::string_view text) const {
    return text_.compare(at_, text.size(), text) == 0;
  }

  // The references in character data up to `end`.
  void characterData(std::size_t end) {
    for (std::size_t at = at_; at < end;) {
      const void* found = std::memchr(text_.data() + at, '&', end - at);
      if (found == nullptr) return;
      at = reference(static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()));
    }
  }

  // The reference at `at` ("&"): checked, and written as its character when
  // that lies above U+FFFF. Answers the offset after it.
  std::size_t reference(std::size_t at) {
    std::size_t i = at + 1;
    const std::size_t size = text_.size();
    if (i < size && text_[i] == '#') {
      const bool hex = ++i < size && text_[i] == 'x';
      if (hex) ++i;
      std::uint32_t code = 0;
      const std::size_t first = i;
      for (; i < size; ++i) {
        const char c = text_[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
      }
      if (i == first || i >= size || text_[i] != ';') refuse(kNoReference, text_, at);
      if (!isXmlChar(code)) {
        refuse(code > 0x10FFFF ? std::u16string(u"a character reference beyond U+10FFFF")
                               : u"a character reference to " + codePointName(code) +
                                     u", which XML does not allow",
               text_, at);
      }
      if (code > 0xFFFF) {
        std::string character;
        appendUtf8(character, code);
        out_.copyTo(at);
        out_.replaceTo(i + 1, character);
      }
      return i + 1;
    }
    while (i < size && text_[i] != ';' && !isXmlSpace(text_[i]) &&
           std::strchr("<&>\"'", text_[i]) == nullptr)
      ++i;
    if (i == at + 1 || i >= size || text_[i] != ';') refuse(kNoReference, text_, at);
    return i + 1;
  }

  void markup() {
    const char next = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
    if (next == '/') return endTag();
    if (next == '?') return processingInstruction();
    if (next != '!') return startTag();
    if (startsWith("<!--")) return comment();
    if (startsWith("<![CDATA[")) return cdataSection();
    if (startsWith("<!DOCTYPE")) refuse(u"a document type declaration is not allowed", text_, at_);
    refuse(u"\"<!\" begins no comment or CDATA section", text_, at_);
  }

  // What stands before `end` taken out. "]]>" may not stand in character
  // data: where taking something out joins one, its ">" is written as a
  // reference.
  void cutTo(std::size_t end) {
    out_.copyTo(at_);
    out_.replaceTo(end, "");
    at_ = end;
    if (startsWith(">") && out_.endsWith("]]")) {
      out_.replaceTo(++at_, "&gt;");
    } else if (startsWith("]>") && out_.endsWith("]")) {
      out_.copyTo(++at_);
      out_.replaceTo(++at_, "&gt;");
    }
  }

  void comment() {
    const std::size_t dashes = text_.find("--", at_ + 4);
    if (dashes == kNone) refuse(u"a comment does not end with \"-->\"", text_, at_);
    if (text_.compare(dashes, 3, "-->") != 0)
      refuse(u"a comment holds \"--\", which XML allows only at its end", text_, dashes);
    cutTo(dashes + 3);
  }

  void processingInstruction() {
    const std::size_t start = at_;
    const std::size_t nameAt = start + 2;
    std::size_t i = nameAt;
    while (i < text_.size()) {
      const Utf8Character c = decodeUtf8(text_, i);
      if (!(i == nameAt ? isNameStartChar(c.code) : isNameChar(c.code))) break;
      i += c.length;
    }
    const std::string_view name = text_.substr(nameAt, i - nameAt);
    const std::size_t end = text_.find("?>", i);
    if (end == kNone) refuse(u"a processing instruction does not end with \"?>\"", text_, start);
    if (name.empty()) refuse(u"a processing instruction has no name", text_, nameAt);
    if (end != i && !isXmlSpace(text_[i]))
      refuse(u"a processing instruction's name is not followed by a space", text_, i);
    if (name.find(':') != kNone) refuse(inNamespace(name), text_, nameAt);
    if (equalsIgnoringCase(name, "xml")) {
      refuse(start == 0 ? u"the XML declaration begins with \"<?xml\", in small letters"
                        : u"an XML declaration stands only at the start of the file",
             text_, start);
    }
    cutTo(end + 2);
  }

  void cdataSection() {
    const std::size_t start = at_;
    const std::size_t content = start + 9;
    const std::size_t end = text_.find("]]>", content);
    if (end == kNone) refuse(u"a CDATA section does not end with \"]]>\"", text_, start);
    if (depth_ == 0) refuse(u"a CDATA section stands outside the root element", text_, start);
    out_.copyTo(start);
    out_.replaceTo(content, "");
    for (std::size_t i = content; (i = text_.find_first_of("<&>", i)) < end; ++i) {
      out_.copyTo(i);
      out_.replaceTo(i + 1, text_[i] == '<' ? "&lt;" : text_[i] == '&' ? "&amp;" : "&gt;");
    }
    at_ = end;
    cutTo(end + 3);
  }

  // The end of the name that starts at `at`: what XML's names are made of is
  // left to the reader, but not where they end.
  std::size_t nameEnd(std::size_t at) const {
    static const struct Ends {
      bool ends[256];
      Ends() : ends() {
        for (const char c : std::string_view(" \t\n\r/>=<\"'"))
          ends[static_cast<unsigned char>(c)] = true;
      }
    } table;
    while (at < text_.size() && !table.ends[static_cast<unsigned char>(text_[at])]) ++at;
    return at;
  }

  // A name with a colon is in a namespace, and "xmlns" declares the default
  // one: the format has none, and a reader would take a name of the format
  // in one for the name itself.
  void refuseNamespace(std::size_t begin, std::size_t end) const {
    const std::string_view name = text_.substr(begin, end - begin);
    if (name == "xmlns" || name.find(':') != kNone) refuse(inNamespace(name), text_, begin);
  }

  void startTag() {
    const std::size_t start = at_;
    const std::size_t size = text_.size();
    if (start + 1 >= size) refuse(kEndsInTag, text_, start);
    std::size_t i = nameEnd(start + 1);
    if (i == start + 1)
      refuse(u"\"<\" begins no tag (the character itself is written &lt;)", text_, start);
    const std::string_view element = text_.substr(start + 1, i - start - 1);
    refuseNamespace(start + 1, i);
    sawElement_ = true;
    std::string_view names[kMostAttributes];
    std::size_t attributes = 0;
    for (;;) {
      const std::size_t spaceAt = i;
      i = skipSpace(text_, i);
      if (i >= size) refuse(kEndsInTag, text_, start);
      if (text_[i] == '>') {
        ++depth_;
        at_ = i + 1;
        return;
      }
      if (text_[i] == '/' && i + 1 < size && text_[i + 1] == '>') {
        at_ = i + 2;
        return;
      }
      const std::size_t attributeEnd = nameEnd(i);
      if (attributeEnd == i || i == spaceAt) refuse(kNotClosed, text_, i);
      refuseNamespace(i, attributeEnd);
      const std::string_view attribute = text_.substr(i, attributeEnd - i);
      if (attributes == kMostAttributes) {
        refuse(u"<" + excerpt(utf16FromUtf8(element)) + u"> has more than " +
                   utf16FromUtf8(std::to_string(kMostAttributes)) + u" attributes",
               text_, i);
      }
      if (std::find(names, names + attributes, attribute) != names + attributes)
        refuse(u"an attribute is given twice", text_, i);
      names[attributes++] = attribute;
      i = skipSpace(text_, attributeEnd);
      if (i >= size) refuse(kEndsInTag, text_, start);
      if (text_[i] != '=') refuse(u"an attribute has no \"=\"", text_, i);
      i = skipSpace(text_, i + 1);
      if (i >= size) refuse(kEndsInTag, text_, start);
      if (text_[i] != '"' && text_[i] != '\'')
        refuse(u"an attribute's value is not quoted", text_, i);
      i = attributeValue(i, start);
    }
  }

  // The quoted value at `at`, in the tag at `tag`: its references. Answers
  // the offset after its closing quote.
  std::size_t attributeValue(std::size_t at, std::size_t tag) {
    const std::size_t close = text_.find(text_[at], at + 1);
    if (close == kNone) refuse(kEndsInTag, text_, tag);
    const std::string_view value = text_.substr(at + 1, close - at - 1);
    const std::size_t lessThan = value.find('<');
    if (lessThan != kNone) {
      refuse(u"an attribute's value holds \"<\" (the character itself is written &lt;)", text_,
             at + 1 + lessThan);
    }
    for (std::size_t i = value.find('&'); i != kNone; i = value.find('&', i))
      i = reference(at + 1 + i) - (at + 1);
    return close + 1;
  }

  void endTag() {
    const std::size_t start = at_;
    std::size_t i = nameEnd(start + 2);
    if (i >= text_.size()) refuse(kEndsInTag, text_, start);
    if (i == start + 2) refuse(u"an end tag has no name", text_, start);
    i = skipSpace(text_, i);
    if (i >= text_.size()) refuse(kEndsInTag, text_, start);
    if (text_[i] != '>') refuse(kNotClosed, text_, i);
    if (depth_ > 0) --depth_;
    at_ = i + 1;
  }

  std::string_view text_;
  Output out_;
  std::size_t at_ = 0;  // the next byte to read
  std::size_t depth_ = 0;
  bool sawElement_ = false;
};

}  // namespace

std::optional<XmlDeclaration> xmlDeclaration(std::string_view text) {
  if (text.compare(0, 5, "<?xml") != 0) return std::nullopt;
  // "<?xml-stylesheet" and the like are processing instructions.
  if (text.size() > 5 && isNameChar(decodeUtf8(text, 5).code)) return std::nullopt;
  return DeclarationReader(text).read();
}

std::optional<std::string> rewriteMarkup(std::string_view text) {
  return MarkupPass(text, {}).run().take();
}

std::vector<std::size_t> offsetsBeforeRewrite(std::string_view text,
                                              std::vector<std::size_t> offsets) {
  if (offsets.empty()) return offsets;
  MarkupPass pass(text, std::move(offsets));
  return pass.run().watchedSources();
}

}  // namespace xtal
