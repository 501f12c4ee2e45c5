// NumChgCompo: moves a placed instance to another catalogue entry, then
// re-stamps it as ChangeCompo does.
#include <optional>

#include "catalogue/catalogue_library.h"
#include "checks/checked.h"
#include "component/descriptor.h"
#include "host/compo_rec_layout.h"
#include "host/host_array.h"
#include "host/owner_row_layout.h"
#include "host/record_bytes.h"
#include "plugin/exports.h"
#include "plugin/report_numbers.h"

using namespace hx;

namespace {

// The tests that make the change real, in this order; a later test is not
// examined once an earlier one fails, so an out-of-range ownerIndex is a
// range error only when the instance's entry really changes.
bool changeApplies(const host::HostArray& components, std::uint16_t index,
                   const host::HostArray& owners, bool changed, std::int32_t ownerIndex,
                   std::int32_t newIndex) {
  if (!changed || ownerIndex == -1) return false;
  const auto current = host::readField(components.at(index), host::TCompoRec::catalogIndex);
  if (std::int32_t{current} == newIndex) return false;
  const auto ownerIdent = host::readField(owners.at(ownerIndex), host::TOwnerRow::ident);
  return ownerIdent == host::readField(components.at(index), host::TCompoRec::ident);
}

// Reads entry newIndex's numeric fields into CatalogValues and stores newIndex
// as the instance's catalogue index. False when an entry point was missing
// (reported); the catalogue is closed on every way out once it was opened.
bool moveToEntry(const host::HostArray& components, std::uint16_t index, std::int32_t newIndex) {
  catalogue::CatalogueBracket catalogue(plugin::kEntryChangeReports);
  if (!catalogue.open()) return false;
  catalogue::ReadNumDBFn* readNumDB = catalogue.numberReader();
  if (readNumDB == nullptr) return false;
  catalogue.readNumbers(readNumDB, checks::checkedAdd<std::int32_t>(newIndex, 1));
  host::writeField(components.at(index), host::TCompoRec::catalogIndex,
                   checks::checkedNarrow<std::uint16_t>(newIndex));
  return catalogue.close();
}

}  // namespace

extern "C" HostBool NumChgCompo(Unused, Arg16 index, Arg16, const void* components,
                                const void* owners, Unused, ArgBool changed,
                                std::int32_t ownerIndex, std::int32_t newIndex) {
  return plugin::relockingCall([&]() -> HostBool {
    const std::uint16_t instance = plugin::word16(index);
    const host::HostArray componentArray(components, host::TCompoRec::size);
    // The change, and the language for ChangeCompo read while the lock is
    // held; none when an entry point was missing (reported).
    const std::optional<std::uint16_t> language =
        plugin::underLock([&](plugin::SharedState& state) -> std::optional<std::uint16_t> {
          const host::HostArray ownerArray(owners, host::TOwnerRow::size);
          if (changeApplies(componentArray, instance, ownerArray, plugin::boolean(changed),
                            ownerIndex, newIndex) &&
              !moveToEntry(componentArray, instance, newIndex)) {
            return std::nullopt;
          }
          return state.Language;
        });
    if (!language) return true;
    // ChangeCompo's body, under the lock anew with that language: it re-stamps
    // the kind name and answers false.
    plugin::underLock(
        *language, [&](plugin::SharedState&) { component::restampKindName(components, instance); });
    return false;
  });
}
