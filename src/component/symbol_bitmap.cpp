// ImagCompo, DonneCompo and SupImage: the symbol bitmap handed to the host
// and taken back. Each load makes a new bitmap that belongs to the host until
// it hands the bitmap back to SupImage; the plug-in keeps no reference.
#include "component/descriptor.h"
#include "host/record_bytes.h"
#include "platform/platform.h"
#include "plugin/exports.h"

using namespace hx;

namespace {

// Stores a newly loaded symbol bitmap in the host's handle variable; 0 when
// it cannot be loaded.
void storeNewBitmap(void* bitmap) {
  host::writeField(static_cast<std::byte*>(bitmap), 0, platform::loadSymbolBitmap());
}

}  // namespace

extern "C" void ImagCompo(std::int32_t, void* bitmap) {
  plugin::unlockedCall([&] { storeNewBitmap(bitmap); });
}

extern "C" void DonneCompo(void* bitmap, void* record, ArgBool setGeometry) {
  plugin::lockedCall([&](plugin::SharedState&) {
    storeNewBitmap(bitmap);
    if (plugin::boolean(setGeometry)) {
      component::writeSymbolGeometry(static_cast<std::byte*>(record));
    }
  });
}

extern "C" void SupImage(void* bitmap) {
  plugin::lockedCall([&](plugin::SharedState&) {
    auto* variable = static_cast<std::byte*>(bitmap);
    platform::deleteBitmap(host::readField<platform::Handle>(variable, 0));
    host::writeField(variable, 0, platform::Handle{0});
  });
}
