// InfoCompo: the catalogue entry text of one placed instance, name + ";".
#include "catalogue/catalogue_library.h"
#include "host/compo_rec_layout.h"
#include "host/host_array.h"
#include "host/host_text.h"
#include "host/record_bytes.h"
#include "plugin/exports.h"
#include "plugin/report_numbers.h"

using namespace hx;

// A missing entry point ends the call before dest is touched, so the host's buffer then keeps its
// old text.
extern "C" void InfoCompo(Unused, Arg16 index, Arg16, const void* components, Unused, Unused,
                          void* dest, std::int32_t capacity, Arg16 language) {
  plugin::lockedCall(language, [&](plugin::SharedState&) {
    catalogue::CatalogueBracket catalogue(plugin::kEntryTextReports);
    if (!catalogue.open()) return;
    catalogue::EntryName name;
    catalogue::ReadPCharDBFn* readPCharDB = catalogue.nameReader();
    if (readPCharDB == nullptr) return;
    // The catalogue is already open here, so an index out of range raises its range error through
    // the bracket, whose destructor closes the catalogue.
    const std::byte* record =
        host::HostArray(components, host::TCompoRec::size).at(plugin::word16(index));
    const auto catalogIndex = host::readField(record, host::TCompoRec::catalogIndex);
    // The stored index counts from 0 and records from 1: index 0 reads record 1, and 65535 reads
    // 65536, as the sum is taken in 32 bits.
    const std::u16string_view entry = name.read(readPCharDB, std::int32_t{catalogIndex} + 1);
    if (!catalogue.close()) return;
    // The capacity is checked only now, once the catalogue is closed.
    host::HostText out(dest, capacity);
    out.assign(entry);
    out.append(u";");
  });
}
