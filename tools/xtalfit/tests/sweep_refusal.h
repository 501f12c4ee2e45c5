// The check every reader test makes of a refusal.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "xtalfit/sweep/sweep.h"
#include "xtalfit/sweep/sweep_error.h"

namespace xtalfit {

// read() must throw SweepError at line:column with a reason that holds
// `reason`; answers the error's file:line:column message, empty when read()
// threw nothing.
template <typename Read>
std::string expectRefused(Read&& read, std::size_t line, std::size_t column, const char* reason) {
  try {
    const Sweep sweep = read();
    ADD_FAILURE() << "read " << sweep.size() << " points, expected a refusal at " << line << ":"
                  << column;
  } catch (const SweepError& error) {
    EXPECT_EQ(error.line(), line) << error.what();
    EXPECT_EQ(error.column(), column) << error.what();
    EXPECT_NE(error.reason().find(reason), std::string::npos)
        << "got \"" << error.reason() << "\", expected it to hold \"" << reason << "\"";
    return error.what();
  }
  return {};
}

}  // namespace xtalfit
