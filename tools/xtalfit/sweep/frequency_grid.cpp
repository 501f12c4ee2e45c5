#include "frequency_grid.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace xtalfit {

double writtenResolution(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    for (char c : digits) {
      exponent = std::min(exponent * 10 + (c - '0'), 100000);
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t point = mantissa.find('.');
  const int decimals =
      point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  return std::pow(10.0, exponent - decimals);
}

std::optional<std::string> rebuildUniformGrid(std::vector<double>& hz,
                                              const std::vector<double>& resolutionHz) {
  const std::size_t n = hz.size();
  if (n < 3 || resolutionHz.size() != n) return std::nullopt;
  const double first = hz.front();
  const double span = hz.back() - first;
  if (!(span > 0)) return std::nullopt;
  std::vector<double> grid(n);
  bool differs = false;
  std::size_t repeats = 0;
  for (std::size_t i = 0; i < n; ++i) {
    grid[i] =
        i + 1 == n ? hz.back() : first + span * static_cast<double>(i) / static_cast<double>(n - 1);
    const double off = std::abs(hz[i] - grid[i]);
    const double slack = 1e-12 * std::abs(hz[i]);
    if (off > 0.5 * resolutionHz[i] + slack) return std::nullopt;
    if (off > 1e-10 * std::abs(hz[i])) differs = true;
    if (i > 0 && hz[i] == hz[i - 1]) ++repeats;
  }
  if (!differs) return std::nullopt;
  hz = std::move(grid);
  char note[256];
  std::snprintf(note, sizeof note,
                "the frequencies are written with too few digits (%zu repeat the one before): "
                "taken as the uniform grid they round from, %.10g to %.10g Hz in steps of %.10g Hz",
                repeats, hz.front(), hz.back(), span / static_cast<double>(n - 1));
  return std::string(note);
}

}  // namespace xtalfit
