// PElectro: binds the plug-in to its host.
#include <cstring>
#include <string_view>

#include "host/host_array.h"
#include "host/module_row_layout.h"
#include "host/record_bytes.h"
#include "plugin/exports.h"

using namespace hx;

namespace {

constexpr std::u16string_view kMathLibraryName = u"numconv.dll";
constexpr std::u16string_view kCatalogLibraryName = u"catalg.dll";

// The row's file name, up to its first NUL, with ASCII capitals folded.
std::u16string_view foldedModuleName(const std::byte* row,
                                     char16_t (&name)[host::TModuleRow::name.count]) {
  // A name that fills the whole field needs no NUL; the loop then ends at the field's width.
  std::size_t length = 0;
  for (; length < host::TModuleRow::name.count; ++length) {
    char16_t unit = host::readUnit(row, host::TModuleRow::name, length);
    if (unit == 0) break;
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    name[length] = unit;
  }
  return {name, length};
}

}  // namespace

extern "C" void PElectro(std::uint64_t appWnd, std::uint64_t hostWnd, Arg16 language,
                         const void* modules) {
  // The table walk and the stores share one locked call, so another export that takes the lock
  // does not meet a half-made binding.
  plugin::lockedCall(language, [&](plugin::SharedState& state) {
    const host::HostArray table(modules, host::TModuleRow::size);
    for (std::int64_t i = 0; i < table.count(); ++i) {
      const std::byte* row = table.at(i);
      const auto handle = host::readField(row, host::TModuleRow::handle);
      // Ends the walk even if the array's count covers more rows; those are not looked at.
      if (handle == 0) break;
      char16_t buffer[host::TModuleRow::name.count];
      const std::u16string_view name = foldedModuleName(row, buffer);
      // Without a matching row the handle from an earlier binding stays; if a name occurs twice,
      // the later row wins.
      if (name == kMathLibraryName) state.MathLib = handle;
      if (name == kCatalogLibraryName) state.CatalogLib = handle;
    }
    platform::setOwnerWindow(appWnd);
    state.HostWnd = hostWnd;
  });
}
