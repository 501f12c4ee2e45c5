// The uncertainty of a fit's values: the noise's 1 sigma, and where the model
// does not hold, the spread of refits over windows a user might pick instead.
#pragma once

#include <vector>

#include "xtalfit/fit/fit_result.h"

namespace xtalfit::detail {

// For each value the largest change from `fitted` among the refits' values;
// NaN for every value when there are none.
Parameters systematicOf(const Parameters& fitted, const std::vector<Parameters>& refits);

// sqrt(sigma^2 + systematic^2) for each value: sigma where systematic is NaN
// (not measured), NaN where sigma is (nothing tells the value).
Parameters combined(const Parameters& sigma, const Parameters& systematic);

}  // namespace xtalfit::detail
