/*
 * Checks a catalogue document as a state machine and fills a Catalogue from it. startElement(),
 * characters() and endElement() consult state_ to decide what may come next: fields and entries
 * open at catalogue level, values only inside an entry, and an end goes back one level. Fields
 * must precede the first entry, and values are matched to them by name. finish() moves the
 * catalogue out, so it is the last call.
 */
#include "catalogue/catalogue_builder.h"

#include <algorithm>
#include <utility>

#include "catalogue/catalogue_value.h"

namespace xtal {
namespace {

// Built by appending: GCC 12 warns falsely about "literal" + string.
std::u16string enclosed(char16_t open, std::u16string_view text, char16_t close) {
  std::u16string enclosed(1, open);
  enclosed += excerpt(text);
  enclosed += close;
  return enclosed;
}

std::u16string element(std::u16string_view name) { return enclosed(u'<', name, u'>'); }

std::u16string quoted(std::u16string_view text) { return enclosed(u'"', text, u'"'); }

std::u16string decimal(std::size_t number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

CatalogueBuilder::CatalogueBuilder(std::vector<UnreadValue>* unread) : unread_(unread) {
  // The keys of fieldNumbers_ are views into these names. A reallocation would move the strings,
  // and a short one may keep its characters inside the string object, so its view would dangle.
  catalogue_.fields_.reserve(kMostCatalogueFields);
  lastGivenBy_.reserve(kMostCatalogueFields);
}

void CatalogueBuilder::fail(const std::u16string& reason, const XmlPosition& at) {
  throw CatalogueError(reason, at.position());
}

void CatalogueBuilder::startElement(std::u16string_view localName, const XmlAttributes& attributes,
                                    const XmlPosition& at) {
  switch (state_) {
    case State::kBeforeRoot:
      if (localName != u"catalogue")
        fail(u"the root element is " + element(localName) + u", expected <catalogue>", at);
      state_ = State::kCatalogue;
      return;
    case State::kCatalogue:
      if (localName == u"field") return startField(attributes, at);
      if (localName == u"entry") return startEntry(attributes, at);
      // fail() never returns, so a case ending in it does not fall through to the next.
      fail(u"unknown element " + element(localName) + u" in <catalogue>", at);
    case State::kField:
      fail(u"<field> holds no content", at);
    case State::kEntry:
      return startValue(localName, at);
    case State::kValue:
      fail(entryLabel() + u": " + excerpt(catalogue_.fields_[valueField_].name) +
               u" holds an element",
           at);
    case State::kAfterRoot:
      fail(u"the document must hold exactly one root element", at);
  }
}

void CatalogueBuilder::startField(const XmlAttributes& attributes, const XmlPosition& at) {
  if (!catalogue_.entries_.empty()) fail(u"<field> after the first <entry>", at);
  const std::optional<std::u16string_view> name = attributes.find(u"name");
  if (!name || name->empty()) fail(u"<field> without a name", at);
  if (fieldNumbers_.count(*name) != 0) fail(u"field " + quoted(*name) + u" is declared twice", at);
  // Tested before the push, as one field more could outgrow the reserved capacity and move the
  // names.
  if (catalogue_.fields_.size() == kMostCatalogueFields)
    fail(u"more than " + decimal(kMostCatalogueFields) + u" fields are declared", at);
  CatalogueField field;
  // Copied before the unit is asked for, because the view is valid only until the next find().
  field.name = std::u16string(*name);
  field.unit = std::u16string(attributes.find(u"unit").value_or(std::u16string_view()));
  catalogue_.fields_.push_back(std::move(field));
  const auto number = static_cast<std::uint32_t>(catalogue_.fields_.size() - 1);
  // The key views the stored name, which lasts as long as the field does, not the attribute's
  // short-lived one.
  fieldNumbers_.emplace(catalogue_.fields_.back().name, number);
  // 0 stands for no entry yet; startValue() counts entries from 1.
  lastGivenBy_.push_back(0);
  state_ = State::kField;
}

void CatalogueBuilder::startEntry(const XmlAttributes& attributes, const XmlPosition& at) {
  // Zeroed, so that an entry without a source keeps offset and length 0, which entry() turns into
  // an empty view, and valueCount starts at 0.
  Catalogue::EntryRecord record{};
  std::u16string& text = catalogue_.text_;
  const std::optional<std::u16string_view> name = attributes.find(u"name");
  if (!name || name->empty()) fail(u"<entry> without a name", at);
  record.nameAt = static_cast<std::uint32_t>(text.size());
  record.nameLength = static_cast<std::uint32_t>(name->size());
  // Appended before the source is looked up, since that call may end the life of the name's view.
  text.append(*name);
  if (const std::optional<std::u16string_view> source = attributes.find(u"source")) {
    record.sourceAt = static_cast<std::uint32_t>(text.size());
    record.sourceLength = static_cast<std::uint32_t>(source->size());
    text.append(*source);
  }
  record.valuesAt = static_cast<std::uint32_t>(catalogue_.values_.size());
  // Added before its values are read: endValue() counts them in the last record, and messages take
  // the entry's name from it.
  catalogue_.entries_.push_back(record);
  state_ = State::kEntry;
}

void CatalogueBuilder::startValue(std::u16string_view name, const XmlPosition& at) {
  const auto found = fieldNumbers_.find(name);
  if (found == fieldNumbers_.end())
    fail(entryLabel() + u": " + element(name) + u" is not a field", at);
  // The open entry is already in entries_, so the first one has number 1. Marking the field with
  // that number finds duplicates without clearing anything between entries: once entry 3 gives a
  // field, its mark is 3, so giving it again in entry 3 fails, while entry 4 passes and sets the
  // mark to 4.
  const auto entryNumber = static_cast<std::uint32_t>(catalogue_.entries_.size());
  std::uint32_t& lastGivenBy = lastGivenBy_[found->second];
  if (lastGivenBy == entryNumber)
    fail(entryLabel() + u": " + excerpt(name) + u" is given twice", at);
  lastGivenBy = entryNumber;
  valueField_ = found->second;
  // Kept now because endElement() is given no position, and endValue() may have to report one.
  valueAt_ = at.position();
  valueText_.clear();
  state_ = State::kValue;
}

void CatalogueBuilder::endValue() {
  const std::u16string_view written = trimmedXmlSpace(valueText_);
  const std::optional<double> value = readCatalogueValue(written);
  if (!value) {
    const std::u16string what =
        entryLabel() + u": " + excerpt(catalogue_.fields_[valueField_].name) + u" ";
    const CatalogueError fault(
        what + (written.empty() ? u"has no value" : quoted(written) + u" is not a number"),
        valueAt_);
    // When the load goes on, the value reaches neither values_ nor valueCount, but its field stays
    // marked as given, so a second value for it in this entry still fails.
    if (unread_ == nullptr) throw fault;
    unread_->push_back({catalogue_.entries_.size() - 1, valueField_, fault});
    state_ = State::kEntry;
    return;
  }
  catalogue_.values_.push_back({valueField_, *value});
  // The open entry's values are the tail of values_, so raising the count is enough to take the
  // new one into its range.
  ++catalogue_.entries_.back().valueCount;
  state_ = State::kEntry;
}

void CatalogueBuilder::endEntry() {
  // Values in field order, so that a reader finds a field's value quickly.
  const Catalogue::EntryRecord& record = catalogue_.entries_.back();
  const auto first = catalogue_.values_.begin() + record.valuesAt;
  // Sorting up to the end touches this entry alone, as its values are the last. Fields given as 4,
  // 0, 2 end up as 0, 2, 4; startValue() refuses duplicates, so no two compare equal.
  std::sort(first, catalogue_.values_.end(),
            [](const CatalogueValue& a, const CatalogueValue& b) { return a.field < b.field; });
  state_ = State::kCatalogue;
}

void CatalogueBuilder::endElement() {
  switch (state_) {
    case State::kCatalogue:
      state_ = State::kAfterRoot;
      return;
    case State::kField:
      state_ = State::kCatalogue;
      return;
    case State::kEntry:
      return endEntry();
    case State::kValue:
      return endValue();
    case State::kBeforeRoot:
    case State::kAfterRoot:
      return;  // the reader refuses an end tag without its start
  }
}

void CatalogueBuilder::characters(std::u16string_view text, XmlText kind, const XmlPosition& at) {
  // Comes before the whitespace test, so that spaces within a value are kept. The text may arrive
  // in several pieces, which endValue() trims and reads as one.
  if (state_ == State::kValue) {
    valueText_.append(text);
    return;
  }
  if (kind == XmlText::kWhitespace) return;
  switch (state_) {
    case State::kBeforeRoot:
    case State::kAfterRoot:
      fail(u"text outside <catalogue>", at);
    case State::kCatalogue:
      fail(u"text inside <catalogue>", at);
    case State::kField:
      fail(u"<field> holds no content", at);
    case State::kEntry:
      fail(u"text inside <entry> " + quoted(catalogue_.entry(catalogue_.size() - 1).name), at);
    // Dealt with above; listed so that the switch names each state.
    case State::kValue:
      return;
  }
}

std::u16string CatalogueBuilder::entryLabel() const {
  // Needs at least one entry, or size() - 1 would wrap around. The callers run only in states
  // reached through startEntry().
  return u"entry " + quoted(catalogue_.entry(catalogue_.size() - 1).name);
}

Catalogue CatalogueBuilder::finish(TextPosition end) {
  if (state_ == State::kBeforeRoot) throw CatalogueError(u"no <catalogue> element", end);
  if (state_ != State::kAfterRoot) throw CatalogueError(u"the file ends inside the document", end);
  // May move the names that fieldNumbers_ points into, so no element may be reported after this.
  catalogue_.fields_.shrink_to_fit();
  catalogue_.text_.shrink_to_fit();
  catalogue_.entries_.shrink_to_fit();
  catalogue_.values_.shrink_to_fit();
  // A member is not moved implicitly on return; without std::move the whole catalogue would be
  // copied.
  return std::move(catalogue_);
}

}  // namespace xtal
