#include "sweep_error.h"

namespace xtalfit {

namespace {

std::string located(const std::string& file, std::size_t line, std::size_t column,
                    const std::string& reason) {
  if (line == 0) return file + ": " + reason;
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
}

}  // namespace

// The base builds the message first, before file and reason are moved from.
SweepError::SweepError(std::string file, std::size_t line, std::size_t column, std::string reason)
    : std::runtime_error(located(file, line, column, reason)),
      file_(std::move(file)),
      line_(line),
      column_(line == 0 ? 0 : column),
      reason_(std::move(reason)) {}

}  // namespace xtalfit
