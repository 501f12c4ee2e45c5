// GetValCompo and CtlValCompo: the tolerance parameter's descriptor and check.
#include "host/host_text.h"
#include "parameters/tolerance.h"
#include "plugin/exports.h"
#include "text/local_text.h"

using namespace hx;

extern "C" void GetValCompo(void* dest, std::int32_t capacity, std::int32_t, Arg16 language) {
  plugin::lockedCall(language, [&](plugin::SharedState& state) {
    host::HostText out(dest, capacity);
    const std::uint16_t textLanguage = state.textLanguage();
    out.assign(text::LocalText(textLanguage, parameters::kTolerance.nameText));
    out.append(parameters::kTolerance.format);
    // Only this separator is added here, so for the descriptor to read "Tolerance;ft0;%;" the name
    // and unit texts must bring their own.
    out.append(u";");
    out.append(text::LocalText(textLanguage, parameters::kTolerance.unitText));
  });
}

extern "C" void CtlValCompo(void* text, std::int32_t capacity, std::int32_t, Arg16 language) {
  plugin::lockedCall(language, [&](plugin::SharedState&) {
    if (capacity < 1) return;  // no field to check; the buffer keeps its input
    // The check finishes into a string of its own first, because the assignment below overwrites
    // the same buffer that the input was read from.
    const std::u16string checked =
        parameters::checkParameterText(host::readHostText(text, capacity));
    host::HostText(text, capacity).assign(checked);
  });
}
