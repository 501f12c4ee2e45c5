// The sweep readers (Touchstone 1.x and 2.0, the CSV of an impedance, of
// S-parameters or of a scalar analyser's level) with random bytes. The first
// byte picks the file name, and with it the reader and the port count, and a
// CSV's options; the rest is the file. A read sweep must keep the Sweep's
// promises, its frequencies and values within the limits of sweep_limits.h;
// a refusal must be a SweepError that points into the input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xtalfit/sweep/read_sweep.h"
#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/sweep/sweep_limits.h"

using xtalfit::Complex;
using xtalfit::Sweep;
using xtalfit::SweepError;

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "sweep reader fuzz: %s\n", what);
  std::abort();
}

bool finite(const Complex& value) {
  return std::isfinite(value.real()) && std::isfinite(value.imag());
}

void checkSweep(const Sweep& sweep, std::size_t inputSize) {
  const std::size_t n = sweep.size();
  require(n > 0, "a sweep of no points");
  // Each point takes at least a few bytes: memory stays proportional.
  require(n <= inputSize, "more points than bytes");
  for (std::size_t i = 0; i < n; ++i) {
    require(sweep.frequencyHz[i] > 0 && sweep.frequencyHz[i] <= xtalfit::kHighestFrequencyHz,
            "frequency outside the sweep's limits");
    require(i == 0 || sweep.frequencyHz[i] > sweep.frequencyHz[i - 1],
            "frequencies not increasing");
  }
  const auto filled = [n](const std::vector<Complex>& values) {
    if (values.size() != n) return false;
    for (const Complex& value : values) {
      if (!finite(value) || !(std::abs(value) <= xtalfit::kLargestValue)) return false;
    }
    return true;
  };
  switch (sweep.kind) {
    case Sweep::Kind::OnePort:
      require(filled(sweep.s11) && sweep.s21.empty() && sweep.s12.empty() && sweep.s22.empty() &&
                  sweep.zOhm.empty(),
              "one-port values");
      break;
    case Sweep::Kind::TwoPort: {
      // S21 always, the others where the file holds them.
      const auto heldOrEmpty = [&](const std::vector<Complex>& v) {
        return v.empty() || filled(v);
      };
      require(filled(sweep.s21) && heldOrEmpty(sweep.s11) && heldOrEmpty(sweep.s12) &&
                  heldOrEmpty(sweep.s22) && sweep.zOhm.empty(),
              "two-port values");
      break;
    }
    case Sweep::Kind::Impedance:
      require(filled(sweep.zOhm) && sweep.s11.empty(), "impedance values");
      break;
    case Sweep::Kind::Scalar:
      require(filled(sweep.s21) && sweep.s11.empty() && sweep.s12.empty() && sweep.s22.empty() &&
                  sweep.zOhm.empty(),
              "scalar values");
      for (const Complex& value : sweep.s21) {
        require(value.real() >= 0 && value.imag() == 0, "a scalar level not a magnitude");
      }
      break;
  }
  require(std::isfinite(sweep.z0Ohm) && sweep.z0Ohm > 0, "reference impedance");
}

// The refusal names a line and a column inside the input (or one past a
// line's end).
void checkRefusal(const SweepError& error, std::string_view text, const std::string& file) {
  require(error.file() == file, "refusal names another file");
  require(!error.reason().empty(), "refusal without a reason");
  std::size_t lines = 1, longest = 0, length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++lines;
      length = 0;
    } else {
      longest = std::max(longest, ++length);
    }
  }
  require(error.line() >= 1 && error.line() <= lines, "refusal line outside the input");
  require(error.column() >= 1, "refusal column 0");
  // UTF-16 text is read as UTF-8, where a character may take more bytes.
  const bool wide =
      text.size() >= 2 && (text[0] == '\0' || text[1] == '\0' || text.substr(0, 2) == "\xFF\xFE" ||
                           text.substr(0, 2) == "\xFE\xFF");
  require(wide || error.column() <= longest + 1, "refusal column outside the input");
  const std::string where = file + ":" + std::to_string(error.line()) + ":" +
                            std::to_string(error.column()) + ": " + error.reason();
  require(where == error.what(), "message not file:line:column: reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"f.s1p", "f.s2p", "f.ts", "f.csv", "f.s3p"};
  const std::string file = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  // A CSV's options: a frequency unit for a header that names none, and the
  // quantity of unnamed columns.
  xtalfit::CsvOptions options;
  if ((data[0] & 0x80) != 0) options.frequencyHzPerUnit = 1e6;
  options.unnamed = static_cast<xtalfit::CsvQuantity>((data[0] >> 4) % xtalfit::kCsvQuantities);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    checkSweep(xtalfit::readSweep(text, file, options), text.size());
  } catch (const SweepError& error) {
    checkRefusal(error, text, file);
  }
  return 0;
}
