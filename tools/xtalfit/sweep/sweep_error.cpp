/*
 * Builds the what() text in the base class first, while file and reason still hold their values,
 * then moves them.
 */
#include "xtalfit/sweep/sweep_error.h"

#include "text/message_text.h"

namespace xtalfit {

SweepError::SweepError(std::string file, std::size_t line, std::size_t column, std::string reason)
    : std::runtime_error(xtal::positioned(file, line, column, reason)),
      file_(std::move(file)),
      line_(line),
      column_(line == 0 ? 0 : column),
      reason_(std::move(reason)) {}

}  // namespace xtalfit
