// Compiled, not run: a field written or read in its own width compiles
// (FIELD_WIDTH_RIGHT), in another width it does not (FIELD_WIDTH_WRONG_PUT,
// FIELD_WIDTH_WRONG_GET).
#include <cstddef>
#include <cstdint>

#include "host_records/host_records.h"

using namespace xtal::records;

void access(std::byte* record) {
#if defined(FIELD_WIDTH_RIGHT)
  put(record, TElemRec::kind, std::uint16_t{10});
  put<std::uint16_t>(record, TElemRec::id, 7);
  put(record, TElemRec::values.unit(0), 1.5);
  (void)get<std::int16_t>(record, TElemRec::terminal[1].pin);
#elif defined(FIELD_WIDTH_WRONG_PUT)
  put(record, TElemRec::kind, 10);  // an int into a 16-bit field
#elif defined(FIELD_WIDTH_WRONG_GET)
  (void)get<std::uint32_t>(record, TElemRec::id);  // a 16-bit field read as 32 bits
#endif
}
