// What the component descriptor lends to the rest of the plug-in: the kind
// name stamp and the identity strings.
#pragma once

#include <cstdint>
#include <string_view>

namespace hx::component {

// Writes the kind name "Xtal" into component record `index` (range-checked); caller holds
// PluginLock.
void stampKindName(const void* components, std::uint16_t index);

// The five identity strings in the order Identity returns them.
struct IdentityStrings {
  std::string_view title, author, version, webAddress, moduleName;
};
IdentityStrings identityStrings();

}  // namespace hx::component
