// The catalogue format's rules, applied node by node as an XML reader reports
// a document; the same on every target, whichever reader reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_error.h"

namespace xtal {

// The attributes of the element being reported.
class XmlAttributes {
 public:
  // The value of attribute `name` in no namespace; none when it is absent.
  // Valid until the next call.
  virtual std::optional<std::u16string_view> find(std::u16string_view name) const = 0;

 protected:
  ~XmlAttributes() = default;
};

// Where the node being reported starts; asked only when a message or a value
// needs it.
class XmlPosition {
 public:
  virtual TextPosition position() const = 0;

 protected:
  ~XmlPosition() = default;
};

enum class XmlText {
  kWhitespace,  // character data that is only XML whitespace
  kText,
};

class CatalogueBuilder {
 public:
  // With `unread`, a value that is not a number is added there and left out
  // of its entry, and the document goes on; without, it fails the load.
  explicit CatalogueBuilder(std::vector<UnreadValue>* unread = nullptr);

  // Each throws CatalogueError at the node's position when the document breaks
  // a rule of the format. An empty element is reported as a start and an end.
  void startElement(std::u16string_view localName, const XmlAttributes& attributes,
                    const XmlPosition& at);
  void endElement();
  void characters(std::u16string_view text, XmlText kind, const XmlPosition& at);
  // Whether whitespace matters where the document stands (inside a value);
  // elsewhere a reader need not report it.
  bool readsWhitespace() const { return state_ == State::kValue; }

  // The catalogue, once the reader has reached the end of the input at `end`.
  // Throws when there was no root element or the document ended inside it.
  Catalogue finish(TextPosition end);

 private:
  enum class State { kBeforeRoot, kCatalogue, kField, kEntry, kValue, kAfterRoot };

  [[noreturn]] static void fail(const std::u16string& reason, const XmlPosition& at);
  void startField(const XmlAttributes& attributes, const XmlPosition& at);
  void startEntry(const XmlAttributes& attributes, const XmlPosition& at);
  void startValue(std::u16string_view name, const XmlPosition& at);
  void endValue();
  void endEntry();
  std::u16string entryLabel() const;  // entry "NAME", for messages

  Catalogue catalogue_;
  std::vector<UnreadValue>* unread_;
  State state_ = State::kBeforeRoot;
  // Field names to numbers; the views point into catalogue_.fields_, which
  // never reallocates (its capacity is the most fields there may be).
  std::unordered_map<std::u16string_view, std::uint32_t> fieldNumbers_;
  // Per field: 1 + the number of the last entry that gave it.
  std::vector<std::uint32_t> lastGivenBy_;
  std::uint32_t valueField_ = 0;
  TextPosition valueAt_;
  std::u16string valueText_;
};

}  // namespace xtal
