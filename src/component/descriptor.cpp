// The component descriptor: identity strings, constant answers, and the
// symbol geometry and kind name of a new instance.
#include "component/descriptor.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "host/compo_rec_layout.h"
#include "host/host_array.h"
#include "host/record_bytes.h"
#include "plugin/exports.h"
#include "version.h"
#include "web_address.h"

using namespace hx;
namespace TCompoRec = host::TCompoRec;

namespace hx::component {
namespace {

// The identity strings, in the order Identity returns them. ASCII.
constexpr std::string_view kIdentityTexts[] = {
    "Composant Quartz",   // title
    "Ozy",                // author's initials
    "V" HX_VERSION_TEXT,  // version
    HX_WEB_ADDRESS,       // contact, a build setting
    "HepXtal",            // module name
};

// The host's answers that are the same for every crystal.
constexpr std::uint16_t kComponentType = 2;
constexpr std::int32_t kElementsPerInstance = 4;  // element records InitParCompo writes

// The symbol is 16 x 16 pixels; the pins sit at the ends of its vertical
// leads, pin 0 at the top and pin 1 at the bottom.
constexpr std::uint16_t kSymbolSize = 16;
struct PinPosition {
  std::uint16_t x;
  std::uint16_t y;
};
constexpr PinPosition kPinPositions[] = {{8, 0}, {8, 15}};

constexpr std::u16string_view kKindName = u"Xtal";  // NUL units fill the rest of the field

// A length-prefixed 8-bit string: the length byte, then the characters. The
// buffer takes at most the low byte of maximum characters.
void writeIdentityString(void* buffer, std::int32_t maximum, std::string_view text) {
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(maximum & 0xFF));
  auto* bytes = static_cast<std::byte*>(buffer);
  host::writeField(bytes, 0, static_cast<std::uint8_t>(length));
  std::memcpy(bytes + 1, text.data(), length);
}

void writeKindName(std::byte* record) {
  for (std::size_t i = 0; i < TCompoRec::kindName.count; ++i) {
    const char16_t unit = i < kKindName.size() ? kKindName[i] : u'\0';
    host::writeUnit(record, TCompoRec::kindName, i, unit);
  }
}

}  // namespace

IdentityStrings identityStrings() {
  return {kIdentityTexts[0], kIdentityTexts[1], kIdentityTexts[2], kIdentityTexts[3],
          kIdentityTexts[4]};
}

void writeSymbolGeometry(std::byte* record) {
  host::writeField(record, TCompoRec::symbolWidth, kSymbolSize);
  host::writeField(record, TCompoRec::symbolHeight, kSymbolSize);
  host::writeField(record, TCompoRec::pinCount, std::uint16_t{std::size(kPinPositions)});
  for (std::size_t i = 0; i < std::size(kPinPositions); ++i) {
    std::byte* pin = record + TCompoRec::pins + TCompoRec::pinSize * i;
    host::writeField(pin, TCompoRec::pinX, kPinPositions[i].x);
    host::writeField(pin, TCompoRec::pinY, kPinPositions[i].y);
    host::writeField(pin, TCompoRec::pinState, std::uint8_t{0});
  }
}

void restampKindName(const void* components, std::uint16_t index) {
  writeKindName(host::HostArray(components, TCompoRec::size).at(index));
}

}  // namespace hx::component

extern "C" void Identity(void* s1, std::int32_t max1, void* s2, std::int32_t max2, void* s3,
                         std::int32_t max3, void* s4, std::int32_t max4, void* s5,
                         std::int32_t max5) {
  plugin::unlockedCall([&] {
    const std::pair<void*, std::int32_t> buffers[] = {
        {s1, max1}, {s2, max2}, {s3, max3}, {s4, max4}, {s5, max5}};
    static_assert(std::size(buffers) == std::size(component::kIdentityTexts));
    for (std::size_t i = 0; i < std::size(buffers); ++i) {
      component::writeIdentityString(buffers[i].first, buffers[i].second,
                                     component::kIdentityTexts[i]);
    }
  });
}

extern "C" std::uint16_t GetTypOp() {
  return plugin::unlockedCall([] { return component::kComponentType; });
}

extern "C" std::int32_t RInCompo(Unused, Unused, Unused, Unused) {
  return plugin::unlockedCall([] { return component::kElementsPerInstance; });
}

extern "C" HostBool CalCompo(Arg16, Unused, Unused, Arg16) {
  return plugin::unlockedCall([] { return HostBool{1}; });
}

extern "C" void PointCompo(void* record) {
  plugin::unlockedCall([&] { component::writeSymbolGeometry(static_cast<std::byte*>(record)); });
}

extern "C" HostBool MakeCompo(Unused, Arg16 index, const void* components, Unused, Unused, Unused,
                              Arg16 language) {
  return plugin::lockedCall(language, [&](plugin::SharedState&) {
    const host::HostArray records(components, TCompoRec::size);
    component::writeSymbolGeometry(records.at(plugin::word16(index)));
    component::writeKindName(records.at(plugin::word16(index)));
    return HostBool{1};
  });
}

extern "C" HostBool ChangeCompo(Unused, Arg16 index, Arg16, const void* components, Unused, Unused,
                                Arg16 language) {
  return plugin::lockedCall(language, [&](plugin::SharedState&) {
    component::restampKindName(components, plugin::word16(index));
    return HostBool{0};
  });
}

extern "C" HostBool OpenCompo(Unused, Arg16 index, const void* components, Unused, Unused) {
  // ChangeCompo with the stored language: nothing to store.
  return plugin::lockedCall([&](plugin::SharedState&) {
    component::restampKindName(components, plugin::word16(index));
    return HostBool{0};
  });
}
