/*
 * Resolves a catalogue entry to its listing position, then drives the plug-in through the calls
 * that place one instance there and expand it. The constructor has the plug-in move a component
 * record to the entry, stores the checked tolerance text in that record's parameter cell and sizes
 * the element array. expand() hands this same record and array to InitParCompo, so it depends on
 * all of those steps having succeeded. Expansions share the one array; the decoded circuit is what
 * a caller gets back.
 */
#include "xtalhost/commands/instance.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/host_error.h"
#include "xtalhost/plugin/plugin_text.h"

namespace xtalhost {
namespace {

constexpr std::uint32_t kInstanceIdent = 1;

}  // namespace

int entryIndex(Host& host, const std::string& entry) {
  const std::vector<std::wstring> names = host.entries();
  const std::wstring wanted = xtal::wideFromUtf8(entry);
  // Positions are held from 1, as the user types them. A name match wins over a number, so an
  // entry named "7" is found by its name wherever it is listed.
  std::vector<long> named;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) named.push_back(static_cast<long>(i) + 1);
  }
  if (named.size() > 1) {
    throw HostError("the name \"" + xtal::shown(entry) + "\" is that of entries " +
                    std::to_string(named[0]) + " and " + std::to_string(named[1]) +
                    (named.size() > 2 ? " and " + std::to_string(named.size() - 2) + " more" : "") +
                    ": give the number of the one meant");
  }
  long number = named.empty() ? 0 : named[0];
  if (named.empty()) {
    wchar_t* end = nullptr;
    number = std::wcstol(wanted.c_str(), &end, 10);
    // Trailing characters, as in "12x", leave *end nonzero. A number too large for long saturates
    // in wcstol and then fails the range check.
    if (wanted.empty() || *end != 0 || number < 1 || number > static_cast<long>(names.size())) {
      throw HostError("no catalogue entry \"" + xtal::shown(entry) + "\" (" +
                      std::to_string(names.size()) + " entries; describe lists them)");
    }
  }
  // By now `number` may come from a name or from digits, so the limit holds for both.
  if (number > kPlaceableEntries) {
    throw HostError("entry " + std::to_string(number) +
                    " cannot be placed: an instance's catalogue index is 16-bit, so entries 1 "
                    "to 65536 can");
  }
  return static_cast<int>(number - 1);
}

Instance::Instance(Host& host, int entry, const std::wstring& tolerance, int spareRecords)
    : host_(host), components_(TCompoRec::size, 1), owners_(TOwnerRow::size, 1) {
  Plugin& plugin = host.plugin();
  const std::uint16_t language = host.options().language;
  put(components_.record(0), TCompoRec::ident, kInstanceIdent);
  put(owners_.record(0), TOwnerRow::ident, kInstanceIdent);
  plugin.MakeCompo(0, 0, components_.variable(), 0, 0, 0, language);
  // True only when the catalogue library lacks an entry point (reported).
  const bool missing =
      plugin.NumChgCompo(0, 0, 0, components_.variable(), owners_.variable(), 0, 1, 0, entry);
  // The index is read back from the record because the return value alone does not tell whether
  // the move took place.
  if (missing || get<std::uint16_t>(components_.record(0), TCompoRec::catalogIndex) != entry) {
    throw HostError("NumChgCompo did not move the instance to entry " + std::to_string(entry + 1));
  }
  TextBuffer info(256);
  plugin.InfoCompo(0, 0, 0, components_.variable(), 0, 0, info.data(), info.capacity(), language);
  entryText_ = info.text();

  TextBuffer text(64, tolerance + L";");
  plugin.CtlValCompo(text.data(), text.capacity(), 0, language);
  checkedText_ = text.text();
  // The cell is what precedes the first semicolon; without one, find gives npos and substr takes
  // the whole text.
  checkedCell_ = checkedText_.substr(0, checkedText_.find(L';'));
  TCompoRec::ParamCell cell{};
  // At most size - 1 units are copied, so the last one stays zero and ends the text.
  for (std::size_t i = 0; i < checkedCell_.size() && i + 1 < cell.size(); ++i) {
    cell[i] = static_cast<char16_t>(checkedCell_[i]);
  }
  put(components_.record(0), TCompoRec::paramText.unit(0), cell);
  // The expansion reads the cell through StrHepToFloat and rounds half to even.
  const double percent = host.convert(checkedCell_);
  tolerancePercent_ = std::isnan(percent) ? 0.0 : std::nearbyint(percent);
  // With four records from the plug-in and 60 spare, an expansion can start at any record from 0
  // to 60.
  const auto records = static_cast<std::size_t>(plugin.RInCompo(0, 0, 0, 0) + spareRecords);
  elements_ = std::make_unique<HostArray>(TElemRec::size, records);
}

Instance::Expansion Instance::expand(int firstId, int firstRecord) {
  // The plug-in advances both 16-bit counters in place. Callers must keep the arguments within 0
  // to 65535, since the casts wrap: 65536 would become 0.
  auto elementIndex = static_cast<std::uint16_t>(firstRecord);
  auto idCounter = static_cast<std::uint16_t>(firstId);
  const HepXtalBool written = host_.plugin().InitParCompo(
      0, 0, &elementIndex, components_.variable(), elements_->variable(), 0, &idCounter, 0,
      host_.options().language, nullptr, 0);
  // Checked before decoding, as the array may still hold the records of an earlier expansion.
  if (written == 0) throw HostError("InitParCompo did not expand the instance");
  return {decodeElements(*elements_, static_cast<std::size_t>(firstRecord), elementIndex),
          firstRecord, elementIndex, firstId, idCounter};
}

}  // namespace xtalhost
