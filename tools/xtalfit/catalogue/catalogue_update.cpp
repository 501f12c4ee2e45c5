#include "catalogue_update.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue_document.h"
#include "crystal/catalogue_fields.h"
#include "load_catalogue.h"
#include "path_status.h"
#include "read_file.h"

namespace xtalfit {

namespace {

// The catalogue file of a folder.
constexpr const char* kCatalogueName = "DBXtal.xml";
// The host's entry-name buffer: 255 UTF-16 units and a NUL.
constexpr std::size_t kLongestName = 255;

// UTF-8 as UTF-16; empty when text is not well-formed UTF-8.
std::optional<std::u16string> utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

// text with its control characters and bytes that are not UTF-8 made '?'.
std::string printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
      continue;
    }
    std::size_t length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (length > 1 && utf16(std::string_view(text).substr(i, length))) {
      out.append(text, i, length);
      i += length - 1;
    } else {
      out += '?';
    }
  }
  return out;
}

bool isWideText(std::string_view bytes) {
  return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
         bytes.substr(0, 4).find('\0') != std::string_view::npos;
}

// Why name cannot be an entry's name, or nothing.
std::optional<std::string> nameFault(const std::string& name) {
  const std::optional<std::u16string> units = utf16(name);
  if (!units) return "the name is not UTF-8 text";
  if (units->empty()) return "the name is empty";
  if (units->size() > kLongestName) {
    return "the name has " + std::to_string(units->size()) + " characters, the host takes " +
           std::to_string(kLongestName);
  }
  for (char16_t c : *units) {
    if (c < 0x20 || c == 0x7F) return "the name holds a control character";
    if (c == u';') return "the name holds a ';', which separates the plug-in's listing";
  }
  if (units->front() == u' ' || units->back() == u' ')
    return "the name begins or ends with a blank";
  return std::nullopt;
}

struct NamedValue {
  const char* field;
  double value;
  bool required;
};

bool sameValues(const xtal::CatalogueValues& a, const xtal::CatalogueValues& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->field != j->field || !(i->value == j->value)) return false;
  }
  return true;
}

}  // namespace

const char* updateStepName(UpdateStep step) {
  switch (step) {
    case UpdateStep::Read:
      return "read";
    case UpdateStep::Load:
      return "load";
    case UpdateStep::CheckName:
      return "check the name";
    case UpdateStep::Build:
      return "build the new text";
    case UpdateStep::WriteTemporary:
      return "write the new file";
    case UpdateStep::LoadBack:
      return "load the new file back";
    case UpdateStep::WriteBackup:
      return "write the backup";
    case UpdateStep::Replace:
      return "replace the catalogue";
  }
  return "?";
}

void CatalogueUpdate::step(UpdateStep step) const {
  if (!hook_) return;
  try {
    hook_(step);
  } catch (const std::exception& error) {
    throw CatalogueUpdateError("catalogue " + path_ + ": cannot " + updateStepName(step) + ": " +
                               error.what());
  }
}

CatalogueUpdate CatalogueUpdate::prepare(const CatalogueAddition& addition, UpdateStepHook hook) {
  CatalogueUpdate update;
  update.hook_ = std::move(hook);
  update.path_ = addition.catalogue;
  if (xtal::isFolder(update.path_)) {
    const char last = update.path_.empty() ? '/' : update.path_.back();
    update.path_ +=
        (last == '/' || last == '\\') ? kCatalogueName : std::string("/") + kCatalogueName;
  }
  const auto fail = [&](const std::string& why) -> CatalogueUpdateError {
    return CatalogueUpdateError("catalogue " + update.path_ + ": " + why);
  };
  try {
    update.step(UpdateStep::Read);
    update.oldBytes_ = xtal::readWholeFile(update.path_, xtal::kLargestCatalogueFile);
    if (isWideText(update.oldBytes_))
      throw fail("UTF-16 text: xtalfit adds entries to UTF-8 catalogues");

    update.step(UpdateStep::Load);
    const xtal::Catalogue old = xtal::loadCatalogue(update.oldBytes_);

    update.step(UpdateStep::CheckName);
    if (const std::optional<std::string> fault = nameFault(addition.name)) {
      throw fail("cannot add \"" + printable(addition.name) + "\": " + *fault);
    }
    const std::u16string name = *utf16(addition.name);
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (old.entry(i).name == name) named.push_back(i);
    }
    if (!named.empty() && !addition.replace) {
      throw fail("an entry named \"" + addition.name +
                 "\" is there already (--replace replaces it)");
    }
    if (named.size() > 1) {
      throw fail(std::to_string(named.size()) + " entries are named \"" + addition.name +
                 "\": xtalfit replaces one");
    }

    update.step(UpdateStep::Build);
    std::vector<NamedValue> known;
    for (const xtal::CrystalField& field : xtal::kCrystalFields) {
      known.push_back({field.name, addition.crystal.*field.value, true});
    }
    known.push_back({"Fnom", addition.nominalHz, false});
    known.push_back({"CL", addition.loadCapacitanceF, false});
    for (const NamedValue& value : known) {
      const bool positive =
          value.value > 0 || (value.field == std::string("CL") && value.value == 0);
      if (!std::isfinite(value.value) || !positive) {
        throw fail(std::string("the fit gives no usable ") + value.field);
      }
      if (value.required && !old.fieldNumber(*utf16(value.field))) {
        throw fail(std::string("it declares no ") + value.field + " field");
      }
    }
    std::vector<EntryValue> values;
    for (const xtal::CatalogueField& field : old.fields()) {
      const std::string fieldName = xtal::utf8FromUtf16(field.name);
      const NamedValue* match = nullptr;
      for (const NamedValue& value : known) {
        if (fieldName == value.field) match = &value;
      }
      if (match == nullptr) {
        update.notes_.push_back("the catalogue's field " + fieldName + " is left out of the entry");
        continue;
      }
      values.push_back({fieldName, match->value});
    }
    const std::optional<CatalogueDocument> text = scanCatalogueDocument(update.oldBytes_);
    if (!text) throw fail("the document cannot be edited as text");
    std::size_t begin = text->closingTag, end = text->closingTag;
    if (!named.empty()) {
      std::size_t found = 0;
      for (const EntryText& entry : text->entries) {
        if (entry.name != addition.name) continue;
        begin = entry.begin;
        end = entry.end;
        ++found;
      }
      if (found != 1) throw fail("the entry \"" + addition.name + "\" cannot be found in the text");
    }
    const std::string source = printable(addition.source);
    std::string newBytes = update.oldBytes_.substr(0, begin) +
                           entryElement(addition.name, source, values, text->lineEnd) +
                           update.oldBytes_.substr(end);

    update.step(UpdateStep::WriteTemporary);
    update.staged_ = std::make_unique<xtal::OutputFile>(update.path_);
    update.staged_->write(newBytes);
    update.staged_->finish();

    update.step(UpdateStep::LoadBack);
    const xtal::Catalogue loaded =
        xtal::loadCatalogueFile(std::filesystem::u8path(update.staged_->temporaryPath()));
    // The old entries, then the new one or the replaced one in its place.
    const std::size_t newAt = named.empty() ? old.size() : named.front();
    bool same = loaded.size() == old.size() + (named.empty() ? 1 : 0) &&
                loaded.fields().size() == old.fields().size();
    for (std::size_t i = 0; same && i < old.fields().size(); ++i) {
      same = loaded.fields()[i].name == old.fields()[i].name;
    }
    for (std::size_t i = 0, j = 0; same && i < loaded.size(); ++i) {
      const xtal::CatalogueEntry entry = loaded.entry(i);
      if (i == newAt) {
        same = entry.name == name && entry.source == *utf16(source) &&
               entry.values.size() == values.size();
        for (const EntryValue& value : values) {
          const std::optional<std::size_t> field = loaded.fieldNumber(*utf16(value.field));
          same = same && field && entry.values.of(*field) == entryValue(value.value);
        }
        if (!named.empty()) ++j;
        continue;
      }
      const xtal::CatalogueEntry before = old.entry(j++);
      same = entry.name == before.name && entry.source == before.source &&
             sameValues(entry.values, before.values);
    }
    if (!same) throw fail("the new file does not load back as written; the catalogue is unchanged");
  } catch (const xtal::FileError& error) {
    throw CatalogueUpdateError(error.what());
  } catch (const xtal::CatalogueError& error) {
    throw fail(error.what());
  }
  return update;
}

void CatalogueUpdate::commit() {
  const auto fail = [&](const std::string& why) {
    return CatalogueUpdateError("catalogue " + path_ + ": " + why);
  };
  try {
    step(UpdateStep::WriteBackup);
    xtal::OutputFile backup(path_ + ".bak");
    backup.write(oldBytes_);
    backup.commit();

    step(UpdateStep::Replace);
    if (xtal::readWholeFile(path_, xtal::kLargestCatalogueFile) != oldBytes_) {
      throw fail("it changed while the entry was added; it is left as it is now");
    }
    staged_->commit();
  } catch (const xtal::FileError& error) {
    throw CatalogueUpdateError(error.what());
  }
}

}  // namespace xtalfit
