// The whole way from a file's bytes to a fitted crystal: the readers, then
// the fit with the default choices (window, fixture from the file, phase or
// magnitude), optionally magnitudes only and the fixture's strays. Any input
// must end in a refusal (SweepError, FitError) or in a fit whose values are
// finite, physical and inside the sweep, in bounded time (libFuzzer's
// -timeout): never a crash, a hang or another exception.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xtalfit/fit/fit.h"
#include "xtalfit/sweep/read_sweep.h"
#include "xtalfit/sweep/sweep_error.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "sweep fit fuzz: %s\n", what);
  std::abort();
}

bool positive(double value) { return std::isfinite(value) && value > 0; }

// A 1-sigma figure is NaN for a value the fit held, else not negative.
bool sigmaOf(double sigma) { return std::isnan(sigma) || sigma >= 0; }

// A number printed into a warning is a number: no "nan", "inf" or "-nan".
bool printsNoNonNumber(const std::string& text) {
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    if (word == "nan" || word == "inf") return false;
    word.clear();
  }
  return true;
}

void checkFit(const xtalfit::FitResult& fit, const xtalfit::Sweep& sweep) {
  const xtalfit::Parameters& v = fit.value;
  require(positive(v.fsHz) && positive(v.fpHz) && v.fpHz > v.fsHz, "fs and fp");
  require(
      positive(v.r1Ohm) && positive(v.l1H) && positive(v.c1F) && positive(v.c0F) && positive(v.q),
      "a value not finite and positive");
  const xtalfit::Parameters& s = fit.sigma;
  require(sigmaOf(s.fsHz) && sigmaOf(s.fpHz) && sigmaOf(s.r1Ohm) && sigmaOf(s.l1H) &&
              sigmaOf(s.c1F) && sigmaOf(s.c0F) && sigmaOf(s.q),
          "a negative sigma");
  require(std::isfinite(fit.rms) && fit.rms >= 0, "rms");
  require(std::isfinite(fit.rmsFitted) && fit.rmsFitted >= 0, "rms of the points fitted");
  require(fit.pointsUsed > 0 && fit.pointsUsed <= fit.pointsInWindow &&
              fit.pointsInWindow <= sweep.size(),
          "points used");
  const xtalfit::Parameters& m = fit.systematic;
  const xtalfit::Parameters& u = fit.uncertainty;
  require(sigmaOf(m.fsHz) && sigmaOf(m.r1Ohm) && sigmaOf(m.l1H) && sigmaOf(m.c0F) &&
              sigmaOf(u.fsHz) && sigmaOf(u.r1Ohm) && sigmaOf(u.l1H) && sigmaOf(u.c0F),
          "a negative systematic part or uncertainty");
  require(!(u.l1H < s.l1H) && !(u.r1Ohm < s.r1Ohm), "an uncertainty below its sigma");
  require(fit.window.lowHz < fit.window.highHz && fit.window.lowHz >= sweep.frequencyHz.front() &&
              fit.window.highHz <= sweep.frequencyHz.back(),
          "window outside the sweep");
  for (const xtalfit::Warning& warning : fit.warnings) {
    require(!warning.code.empty(), "a warning without a code");
    require(printsNoNonNumber(warning.text), "a warning prints nan or inf");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"f.s1p", "f.s2p", "f.ts", "f.csv"};
  const std::string file = kNames[data[0] % 4];
  xtalfit::FitOptions options;
  options.magnitudeOnly = (data[0] & 0x10) != 0;
  options.strays = (data[0] & 0x20) != 0;
  // A CSV without its frequency unit read in MHz, as --frequency-unit says.
  xtalfit::CsvOptions csv;
  if ((data[0] & 0x40) != 0) csv.frequencyHzPerUnit = 1e6;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  xtalfit::Sweep sweep;
  try {
    sweep = xtalfit::readSweep(text, file, csv);
  } catch (const xtalfit::SweepError&) {
    return 0;
  }
  try {
    checkFit(xtalfit::fitSweep(sweep, options), sweep);
  } catch (const xtalfit::FitError&) {
  }
  return 0;
}
