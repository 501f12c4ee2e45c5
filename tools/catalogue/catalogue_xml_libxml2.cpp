// The catalogue's XML read with libxml2's streaming (SAX2) parser, for the
// native build. Positions are taken from the text itself: the parser reports
// each node where it has read it, and the node's start is found from there.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "catalogue/catalogue_builder.h"
#include "catalogue/catalogue_text.h"
#include "catalogue/catalogue_xml.h"
#include "catalogue/text_places.h"

namespace xtal {
namespace {

// Gives common faults a fixed wording and quotes libxml2's own message for the rest, cut by
// excerpt and without the line feed that libxml2 puts at the end.
std::u16string describe(const xmlError& error) {
  switch (error.code) {
    case XML_ERR_DOCUMENT_EMPTY:
      return u"no <catalogue> element";
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
      return u"the document must hold exactly one root element";
    case XML_ERR_UNDECLARED_ENTITY:
      return u"an undeclared entity is used";
    case XML_ERR_ATTRIBUTE_REDEFINED:
      return u"an attribute is given twice";
    case XML_ERR_TAG_NAME_MISMATCH:
      return u"an end tag does not match its start tag";
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_LTSLASH_REQUIRED:
      return u"the file ends inside the document";
    case XML_ERR_INVALID_CHAR:
      return u"a character is not allowed in XML";
    default:
      break;
  }
  std::string message = error.message != nullptr ? error.message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return u"the file is not well-formed XML (libxml2: " + excerpt(utf16FromUtf8(message)) + u")";
}

bool isXmlSpace(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Puts off the count of line and column until position() is called. It refers to the reader's
// PlaceCounter, so it must not outlive the reader.
class OffsetPosition final : public XmlPosition {
 public:
  OffsetPosition(PlaceCounter& places, std::size_t offset) : places_(places), offset_(offset) {}
  TextPosition position() const override { return places_.at(offset_); }

 private:
  PlaceCounter& places_;
  std::size_t offset_;
};

// SAX2's attributes: five pointers each (local name, prefix, URI, value, end).
class SaxAttributes final : public XmlAttributes {
 public:
  SaxAttributes(const xmlChar** attributes, int count) : attributes_(attributes), count_(count) {}

  std::optional<std::u16string_view> find(std::u16string_view name) const override {
    for (int i = 0; i < count_; ++i) {
      const xmlChar* const* attribute = attributes_ + 5 * i;
      if (attribute[2] != nullptr) continue;  // in a namespace
      const auto* localName = reinterpret_cast<const char*>(attribute[0]);
      if (utf16FromUtf8(localName) != name) continue;
      // libxml2 does not end the value with a null, so its length comes from the end pointer. The
      // view returned points into value_, and the next successful find overwrites it: a caller
      // must be done with one value, or have copied it, before asking for another.
      value_ =
          utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(attribute[3]),
                                         static_cast<std::size_t>(attribute[4] - attribute[3])));
      return std::u16string_view(value_);
    }
    return std::nullopt;
  }

 private:
  const xmlChar** attributes_;
  int count_;
  mutable std::u16string value_;
};

// One parse: the text with its parser, the builder, and the first fault.
class SaxReader {
 public:
  SaxReader(std::string_view text, std::vector<UnreadValue>* unread)
      : text_(text), places_(text), builder_(unread) {}

  Catalogue read() {
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    // libxml2 takes the length as an int; a larger size would be cut by the cast below.
    if (text_.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw CatalogueError(u"the file is too large");
    xmlParserCtxtPtr context =
        xmlCreateMemoryParserCtxt(text_.data(), static_cast<int>(text_.size()));
    if (context == nullptr) throw CatalogueError(u"the XML reader cannot be created");
    // NOENT delivers references as the characters they stand for, HUGE lifts the parser's built-in
    // size limits, and IGNORE_ENC keeps it from switching encoding, so that its byte counts remain
    // offsets into text_.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_HUGE |
                                   XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING);
    // Allocated with xmlMalloc because xmlFreeParserCtxt releases the handler along with the
    // context. Zeroing leaves the other callbacks unset, so no document tree is built, and without
    // XML_SAX2_MAGIC libxml2 would use neither the namespace callbacks nor serror.
    auto* handler = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (handler == nullptr) {
      xmlFreeParserCtxt(context);
      throw CatalogueError(u"out of memory");
    }
    std::memset(handler, 0, sizeof(xmlSAXHandler));
    handler->initialized = XML_SAX2_MAGIC;
    handler->startElementNs = &SaxReader::onStartElement;
    handler->endElementNs = &SaxReader::onEndElement;
    handler->characters = &SaxReader::onCharacters;
    // The parser may report whitespace between elements here instead of through characters; with
    // one function for both, none of it is lost to the builder or to lastEnd_.
    handler->ignorableWhitespace = &SaxReader::onCharacters;
    handler->internalSubset = &SaxReader::onDocumentType;
    handler->serror = &SaxReader::onError;
    xmlFree(context->sax);
    context->sax = handler;
    // Handed to the callbacks as their context, where of() casts it back; context_ must be set
    // before parsing too, since here() and stop() use it.
    context->userData = this;
    context_ = context;

    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
    context_ = nullptr;
    // Thrown only now, when the parser has been freed. It goes before the wellFormed test because
    // it has the precise reason and place, and a fault of the builder can occur in well-formed
    // XML.
    if (fault_) throw *fault_;
    if (!wellFormed)
      throw CatalogueError(u"the file is not well-formed XML", places_.at(text_.size()));
    return builder_.finish(places_.at(text_.size()));
  }

 private:
  static SaxReader& of(void* context) { return *static_cast<SaxReader*>(context); }

  // Where the parser stands, as an offset into the text.
  std::size_t here() const {
    // A negative count means that libxml2 cannot tell; the end of the text then stands in for it.
    const long consumed = xmlByteConsumed(context_);
    return consumed < 0 ? text_.size() : std::min(static_cast<std::size_t>(consumed), text_.size());
  }

  // The start of the tag the parser stands in or just after: "<" cannot
  // occur inside a tag, so it is the last one before here.
  std::size_t tagStart() const {
    // The last index is valid because the text has at least the line feed added by
    // readCatalogueXml. In "<a><b/></a>", with the parser at the slash (offset 5), the walk back
    // ends at 3, the start of b; it goes no further than lastEnd_, the end of the node before.
    std::size_t at = std::min(here(), text_.size() - 1);
    while (at > lastEnd_ && text_[at] != '<') --at;
    return at;
  }

  // Runs a callback's work so that these exceptions do not unwind through libxml2's C frames: they
  // are kept in fault_ for read() to throw. Once there is a fault, later callbacks do nothing.
  template <typename Step>
  void report(Step&& step) {
    if (fault_) return;
    try {
      step();
    } catch (const CatalogueError& error) {
      stop(error);
    } catch (const std::bad_alloc&) {
      stop(CatalogueError(u"out of memory while loading the catalogue"));
    }
  }

  // Keeps the first fault, as stopping the parser may bring further reports.
  void stop(const CatalogueError& error) {
    if (!fault_) fault_ = error;
    xmlStopParser(context_);
  }

  static void onStartElement(void* context, const xmlChar* localName, const xmlChar*,
                             const xmlChar*, int, const xmlChar**, int attributeCount, int,
                             const xmlChar** attributes) {
    SaxReader& reader = of(context);
    reader.report([&] {
      const std::size_t start = reader.tagStart();
      const OffsetPosition at(reader.places_, start + 1);  // where the name begins
      const SaxAttributes found(attributes, attributeCount);
      reader.builder_.startElement(utf16FromUtf8(reinterpret_cast<const char*>(localName)), found,
                                   at);
      // The search starts where the parser stands, after the attributes, because a value may
      // itself contain ">". For b in "<a><b/></a>" it finds offset 6 and sets 7; if there is none,
      // the result is the size of the text.
      reader.lastEnd_ =
          std::min(reader.text_.find('>', reader.here()), reader.text_.size() - 1) + 1;
    });
  }

  static void onEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    SaxReader& reader = of(context);
    reader.report([&] {
      reader.builder_.endElement();
      // An empty element's start has already moved lastEnd_ past its "/>"; the maximum keeps it
      // from going back.
      reader.lastEnd_ = std::max(reader.lastEnd_, reader.here());
    });
  }

  // One stretch of text may arrive in several calls, and each is judged as whitespace or not by
  // itself.
  static void onCharacters(void* context, const xmlChar* text, int length) {
    SaxReader& reader = of(context);
    reader.report([&] {
      bool whitespace = true;
      for (int i = 0; i < length && whitespace; ++i) whitespace = isXmlSpace(text[i]);
      const OffsetPosition at(reader.places_, reader.lastEnd_);
      reader.builder_.characters(utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(text),
                                                                static_cast<std::size_t>(length))),
                                 whitespace ? XmlText::kWhitespace : XmlText::kText, at);
      // Taken from the parser and not by adding length, which counts decoded bytes: "&amp;"
      // arrives as one byte but takes up five in the text.
      reader.lastEnd_ = reader.here();
    });
  }

  static void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    SaxReader& reader = of(context);
    reader.stop(CatalogueError(u"a document type declaration is not allowed",
                               reader.places_.at(reader.tagStart())));
  }

  // Warnings are passed over; any other error ends the read, even one libxml2 could recover from.
  // The place is libxml2's own line and column (int2), raised to at least 1.
  static void onError(void* context, xmlErrorPtr error) {
    if (error == nullptr || error->level < XML_ERR_ERROR) return;
    SaxReader& reader = of(context);
    const TextPosition at{static_cast<std::uint32_t>(std::max(error->line, 1)),
                          static_cast<std::uint32_t>(std::max(error->int2, 1))};
    reader.stop(CatalogueError(describe(*error), at));
  }

  std::string_view text_;
  PlaceCounter places_;
  xmlParserCtxtPtr context_ = nullptr;
  CatalogueBuilder builder_;
  // The offset just after the last node reported: where the next text begins, and the lower bound
  // of the search in tagStart().
  std::size_t lastEnd_ = 0;
  std::optional<CatalogueError> fault_;
};

}  // namespace

Catalogue readCatalogueXml(std::string_view utf8, std::vector<UnreadValue>* unread) {
  // The same input as XmlLite's: the text and a line feed after it.
  std::string text;
  // This copy must outlive the SaxReader, which keeps a view of it and hands its memory to the
  // parser.
  text.reserve(utf8.size() + 1);
  text.append(utf8).push_back('\n');
  return SaxReader(text, unread).read();
}

}  // namespace xtal
