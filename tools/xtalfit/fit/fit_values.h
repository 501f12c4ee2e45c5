// What a finished descent reports: the values of the fitted crystal with the
// 1 sigma the noise leaves them, and the residuals over the window.
#pragma once

#include <vector>

#include "xtalfit/fit/descent.h"
#include "xtalfit/fit/fit_result.h"

namespace xtalfit::detail {

// The crystal (and strays) of map at d's solution, each value with its
// 1 sigma from d's covariance; NaN for a value held or on its bound, and for
// what is made from it. With fp held at a notch known to heldFpSigmaHz, fp
// has that sigma and C0 what follows from it and from fs and C1.
void reportValues(const UnknownsMap& map, const Descended& d, bool strays, double heldFpSigmaHz,
                  FitResult& result);

// The RMS of the residuals over every point of the window and over the points
// fitted, the counts of both, and the spans left out.
void reportResiduals(const WindowData& data, const std::vector<Complex>& model, FitResult& result);

}  // namespace xtalfit::detail
