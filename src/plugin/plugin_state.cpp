#include "plugin/plugin_state.h"

namespace hx::plugin {

SharedState& shared() {
  // Empty when the library is loaded; destroyed, and CatalogValues released,
  // when it is unloaded.
  static SharedState state;
  return state;
}

}  // namespace hx::plugin
