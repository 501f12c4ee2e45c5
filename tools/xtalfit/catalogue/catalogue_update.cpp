#include "xtalfit/catalogue/catalogue_update.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue/load_catalogue.h"
#include "crystal/catalogue_fields.h"
#include "files/file_error.h"
#include "files/path_status.h"
#include "files/read_file.h"
#include "text/message_text.h"
#include "text/utf.h"
#include "xtalfit/catalogue/catalogue_document.h"

namespace xtalfit {

namespace {

// The catalogue file of a folder.
constexpr const char* kCatalogueName = "DBXtal.xml";
// The host's entry-name buffer: 255 UTF-16 units and a NUL.
constexpr std::size_t kLongestName = 255;

// text with its control characters and bytes that are not UTF-8 made '?':
// a source attribute the catalogue can hold.
std::string printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const xtal::Utf8Character character = xtal::decodeUtf8(text, i);
    const bool control = character.code < 0x20 || character.code == 0x7F;
    if (character.fault != xtal::Utf8Fault::None || control) {
      out += '?';
      ++i;
      continue;
    }
    out.append(text, i, character.length);
    i += character.length;
  }
  return out;
}

bool isWideText(std::string_view bytes) {
  // Either byte order mark, or a NUL among the first four bytes, which catches unmarked UTF-16,
  // where '<' is stored with a zero byte.
  return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
         bytes.substr(0, 4).find('\0') != std::string_view::npos;
}

// Why name cannot be an entry's name, or nothing.
std::optional<std::string> nameFault(const std::string& name) {
  const std::optional<std::u16string> units = xtal::utf16FromValidUtf8(name);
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

// A reason to leave the catalogue as it is; prepare() names the catalogue.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The catalogue file of a folder, or the file given.
std::string catalogueFile(const std::string& given) {
  if (!xtal::isFolder(given)) return given;
  const char last = given.empty() ? '/' : given.back();
  return given +
         ((last == '/' || last == '\\') ? kCatalogueName : std::string("/") + kCatalogueName);
}

// Why the plug-in would not read the crystal's four values where an entry
// of this catalogue puts them, or nothing: numeric fields 0 to 3 must be
// declared R1, C1, C0, L1, in that order, since it reads them by position.
std::optional<std::string> layoutFault(const xtal::Catalogue& catalogue) {
  std::string found, meant;
  bool same = catalogue.fields().size() >= xtal::kCrystalFieldCount;
  for (std::size_t i = 0; i < xtal::kCrystalFieldCount; ++i) {
    const xtal::CrystalField& field = xtal::kCrystalFields[i];
    if (!catalogue.fieldNumber(*xtal::utf16FromValidUtf8(field.name))) {
      return std::string("it declares no ") + field.name + " field";
    }
    const std::string name = xtal::utf8FromUtf16(catalogue.fields()[i].name);
    found += (i > 0 ? ", " : "") + name;
    meant += (i > 0 ? ", " : "") + std::string(field.name);
    same = same && name == field.name;
  }
  if (same) return std::nullopt;
  return "its numeric fields 0 to 3 are declared " + xtal::shown(found) +
         ", but the plug-in reads them by position as " + meant +
         ": it would expand an entry added here wrongly";
}

// The catalogue file's bytes: a FIFO, a device or a file that cannot be
// read is refused at once.
std::string readOld(const std::string& path) {
  try {
    return xtal::readWholeFile(path, xtal::kLargestCatalogueFile);
  } catch (const xtal::FileError& error) {
    throw Refusal("cannot read: " + error.why());
  }
}

// The old catalogue by the library's rules, in a layout an entry can be
// added to.
xtal::Catalogue loadOld(const std::string& bytes) {
  if (isWideText(bytes)) throw Refusal("UTF-16 text: xtalfit adds entries to UTF-8 catalogues");
  xtal::Catalogue old = xtal::loadCatalogue(bytes);
  if (const std::optional<std::string> fault = layoutFault(old)) throw Refusal(*fault);
  return old;
}

// The new file as it lies on the disk, by the library's rules. A refusal
// names what would have been the catalogue, not the temporary file, which is
// gone by the time it is read.
xtal::Catalogue loadBack(const std::string& temporary) {
  try {
    return xtal::loadCatalogue(xtal::readWholeFile(temporary, xtal::kLargestCatalogueFile));
  } catch (const xtal::FileError& error) {
    throw Refusal("with the entry it would not load: " + error.why() + "; it is unchanged");
  } catch (const xtal::CatalogueError& error) {
    throw Refusal(std::string("with the entry it would not load (") + error.what() +
                  "); it is unchanged");
  }
}

// The entry the new one replaces, or nothing when it is added.
std::optional<std::size_t> entryReplaced(const xtal::Catalogue& old,
                                         const CatalogueAddition& addition) {
  if (const std::optional<std::string> fault = nameFault(addition.name)) {
    throw Refusal("cannot add \"" + xtal::shown(addition.name) + "\": " + *fault);
  }
  const std::u16string name = *xtal::utf16FromValidUtf8(addition.name);
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (old.entry(i).name == name) named.push_back(i);
  }
  if (named.empty()) return std::nullopt;
  if (!addition.replace) {
    throw Refusal("an entry named \"" + xtal::shown(addition.name) +
                  "\" is there already (--replace replaces it)");
  }
  if (named.size() > 1) {
    throw Refusal(std::to_string(named.size()) + " entries are named \"" +
                  xtal::shown(addition.name) + "\": xtalfit replaces one");
  }
  return named.front();
}

// The new entry as written: its name, its source made printable, and its
// values in the catalogue's declared order.
struct NewEntry {
  std::string name;
  std::string source;
  std::vector<EntryValue> values;
};

struct NamedValue {
  const char* field;
  double value;
};

// What the addition gives, field by field, each checked.
std::vector<NamedValue> knownValues(const CatalogueAddition& addition) {
  std::vector<NamedValue> known;
  for (const xtal::CrystalField& field : xtal::kCrystalFields) {
    known.push_back({field.name, addition.crystal.*field.value});
  }
  known.push_back({"Fnom", addition.nominalHz});
  known.push_back({"CL", addition.loadCapacitanceF});
  for (const NamedValue& value : known) {
    const bool positive = value.value > 0 || (value.field == std::string("CL") && value.value == 0);
    if (!std::isfinite(value.value) || !positive) {
      throw Refusal(std::string("the fit gives no usable ") + value.field);
    }
  }
  return known;
}

// The entry with a value for each declared field xtalfit knows; the others
// are named in notes.
NewEntry newEntry(const xtal::Catalogue& old, const CatalogueAddition& addition,
                  std::vector<std::string>& notes) {
  const std::vector<NamedValue> known = knownValues(addition);
  NewEntry entry{addition.name, printable(addition.source), {}};
  for (const xtal::CatalogueField& field : old.fields()) {
    const std::string fieldName = xtal::utf8FromUtf16(field.name);
    const auto match = std::find_if(known.begin(), known.end(), [&](const NamedValue& value) {
      return fieldName == value.field;
    });
    if (match == known.end()) {
      notes.push_back("the catalogue's field " + xtal::shown(fieldName) +
                      " is left out of the entry");
      continue;
    }
    entry.values.push_back({fieldName, match->value});
  }
  return entry;
}

// The old document with the entry added before </catalogue>, or in the
// place of the entry of its name.
std::string newDocument(const std::string& oldBytes, const NewEntry& entry, bool replacing) {
  const std::optional<CatalogueDocument> text = scanCatalogueDocument(oldBytes);
  if (!text) throw Refusal("the document cannot be edited as text");
  std::size_t begin = text->closingTag, end = text->closingTag, found = 0;
  for (const EntryText& old : text->entries) {
    if (!replacing || old.name != entry.name) continue;
    begin = old.begin;
    end = old.end;
    ++found;
  }
  if (replacing && found != 1) {
    throw Refusal("the entry \"" + xtal::shown(entry.name) + "\" cannot be found in the text");
  }
  return oldBytes.substr(0, begin) +
         entryElement(entry.name, entry.source, entry.values, text->lineEnd) + oldBytes.substr(end);
}

bool sameValues(const xtal::CatalogueValues& a, const xtal::CatalogueValues& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    // Fields must agree in order as well as in value. The comparison is exact, and a NaN counts as
    // different even from itself.
    if (i->field != j->field || !(i->value == j->value)) return false;
  }
  return true;
}

bool sameFields(const xtal::Catalogue& a, const xtal::Catalogue& b) {
  if (a.fields().size() != b.fields().size()) return false;
  for (std::size_t i = 0; i < a.fields().size(); ++i) {
    if (a.fields()[i].name != b.fields()[i].name) return false;
  }
  return true;
}

bool isTheNewEntry(const xtal::CatalogueEntry& loaded, const xtal::Catalogue& catalogue,
                   const NewEntry& entry) {
  bool same = loaded.name == *xtal::utf16FromValidUtf8(entry.name) &&
              loaded.source == *xtal::utf16FromValidUtf8(entry.source) &&
              loaded.values.size() == entry.values.size();
  for (const EntryValue& value : entry.values) {
    const std::optional<std::size_t> field =
        catalogue.fieldNumber(*xtal::utf16FromValidUtf8(value.field));
    same = same && field && loaded.values.of(*field) == entryValue(value.value);
  }
  return same;
}

// The old entries as they were, with the new one last or the replaced one's
// place taken by it.
bool loadsBackAsMeant(const xtal::Catalogue& old, const xtal::Catalogue& loaded,
                      const NewEntry& entry, std::optional<std::size_t> replaced) {
  const std::size_t newAt = replaced.value_or(old.size());
  if (loaded.size() != old.size() + (replaced ? 0 : 1) || !sameFields(old, loaded)) return false;
  for (std::size_t i = 0, j = 0; i < loaded.size(); ++i) {
    const xtal::CatalogueEntry now = loaded.entry(i);
    if (i == newAt) {
      if (!isTheNewEntry(now, loaded, entry)) return false;
      if (replaced) ++j;
      continue;
    }
    const xtal::CatalogueEntry before = old.entry(j++);
    if (now.name != before.name || now.source != before.source ||
        !sameValues(now.values, before.values)) {
      return false;
    }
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
    // An exception from the hook takes the form of the update's own errors, with the path and the
    // step's name in front.
    hook_(step);
  } catch (const std::exception& error) {
    throw CatalogueUpdateError("catalogue " + path_ + ": cannot " + updateStepName(step) + ": " +
                               error.what());
  }
}

CatalogueUpdateError CatalogueUpdate::failure(const std::string& why) const {
  return CatalogueUpdateError("catalogue " + path_ + ": " + why);
}

void CatalogueUpdate::readLocked(const CatalogueAddition& addition) {
  step(UpdateStep::Read);
  // The file a link leads to is the one replaced, and its backup and lock
  // lie beside it; one this user may not write is refused before any work.
  const xtal::OutputTarget target = xtal::outputTarget(path_);
  file_ = target.path;
  if (target.exists) lock_ = std::make_unique<xtal::FileLock>(file_, addition.lockWait);
  oldBytes_ = readOld(path_);
}

void CatalogueUpdate::stage(const std::string& newBytes) {
  step(UpdateStep::WriteTemporary);
  staged_ = std::make_unique<xtal::OutputFile>(path_);
  staged_->write(newBytes);
  staged_->finish();
}

CatalogueUpdate CatalogueUpdate::prepare(const CatalogueAddition& addition, UpdateStepHook hook) {
  CatalogueUpdate update;
  update.hook_ = std::move(hook);
  update.path_ = catalogueFile(addition.catalogue);
  try {
    update.readLocked(addition);
    update.step(UpdateStep::Load);
    const xtal::Catalogue old = loadOld(update.oldBytes_);
    update.step(UpdateStep::CheckName);
    const std::optional<std::size_t> replaced = entryReplaced(old, addition);
    update.step(UpdateStep::Build);
    const NewEntry entry = newEntry(old, addition, update.notes_);
    update.stage(newDocument(update.oldBytes_, entry, replaced.has_value()));
    update.step(UpdateStep::LoadBack);
    const xtal::Catalogue loaded = loadBack(update.staged_->temporaryPath());
    if (!loadsBackAsMeant(old, loaded, entry, replaced)) {
      throw Refusal("the new file does not load back as written; the catalogue is unchanged");
    }
  } catch (const Refusal& refusal) {
    throw update.failure(refusal.what());
  } catch (const xtal::FileError& error) {
    throw CatalogueUpdateError(error.what());
  } catch (const xtal::CatalogueError& error) {
    throw update.failure(error.what());
  }
  return update;
}

void CatalogueUpdate::commit() {
  try {
    step(UpdateStep::WriteBackup);
    // The backup holds the catalogue's bytes: it takes its mode and owner.
    xtal::OutputOptions options;
    options.permissionsOf = file_;
    xtal::OutputFile backup(file_ + ".bak", options);
    backup.write(oldBytes_);
    backup.commit();

    step(UpdateStep::Replace);
    if (xtal::readWholeFile(path_, xtal::kLargestCatalogueFile) != oldBytes_) {
      throw failure("it changed while the entry was added; it is left as it is now");
    }
    staged_->commit();
    lock_.reset();
  } catch (const xtal::FileError& error) {
    throw CatalogueUpdateError(error.what());
  }
}

}  // namespace xtalfit
