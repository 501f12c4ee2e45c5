// A value-conversion library: reads a plain decimal number from a 32-byte
// UTF-16 parameter cell, NaN for anything else. Counts its calls.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "doubles.h"
#include "raise_fault.h"

namespace {

std::atomic<std::int32_t> calls{0};
std::atomic<bool> faultArmed{false};
DoubleFault armedFault;  // read once faultArmed is taken back

}  // namespace

extern "C" {

void NumconvReset() {
  calls = 0;
  faultArmed = false;
}

void NumconvRaise(const DoubleFault* fault) {
  faultArmed = false;
  if (fault == nullptr) return;
  armedFault = *fault;
  faultArmed = true;
}

std::int32_t NumconvCallCount() { return calls; }

#ifndef WITHOUT_StrHepToFloat
double StrHepToFloat(const char16_t* cell) {
  ++calls;
  if (faultArmed.exchange(false)) raiseFault(armedFault);
  std::string text;
  for (int i = 0; i < 16 && cell[i] != 0; ++i) {
    const char16_t c = cell[i];
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' ||
          c == u'E')) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    text += static_cast<char>(c);
  }
  if (text.empty()) return std::numeric_limits<double>::quiet_NaN();
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return *end == 0 ? value : std::numeric_limits<double>::quiet_NaN();
}
#endif

}  // extern "C"
