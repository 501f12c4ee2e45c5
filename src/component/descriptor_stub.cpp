// Stand-in for the component descriptor's kind name stamp and identity
// strings, with the same values, until the descriptor itself provides them.
#include <cstring>

#include "component/descriptor.h"
#include "host/compo_rec_layout.h"
#include "host/host_array.h"

namespace hx::component {

void stampKindName(const void* components, std::uint16_t index) {
  static constexpr char16_t kindName[host::TCompoRec::kindNameUnits] = u"Xtal";
  std::byte* record = host::HostArray(components, host::TCompoRec::size).at(index);
  std::memcpy(record + host::TCompoRec::kindName, kindName, sizeof kindName);
}

IdentityStrings identityStrings() {
  return {"Composant Quartz", "Ozy", "V16.0", "https://hepxtal.example.org", "HepXtal"};
}

}  // namespace hx::component
