// What every crystal instance's component record holds alike: the symbol
// geometry and the kind name. Shared by the descriptor and bitmap exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hx::component {

// Writes the symbol size, the pin count and both pins into one TCompoRec;
// nothing else in the record changes.
void writeSymbolGeometry(std::byte* record);

// The body of ChangeCompo: writes the kind name into component record `index`
// of the host array. An index outside the array is a range error raised
// before anything is written to a record. Caller holds PluginLock, with the
// call's language stored.
void restampKindName(const void* components, std::uint16_t index);

// The five identity strings, in the order Identity returns them.
struct IdentityStrings {
  std::string_view title, author, version, webAddress, moduleName;
};
IdentityStrings identityStrings();

}  // namespace hx::component
