// Why a sweep file could not be read: where in the file, and what was wrong.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace xtalfit {

class SweepError : public std::runtime_error {
 public:
  // line and column count from 1; line 0 means the file as a whole (it could
  // not be opened, or it is too large), and then column is 0 too.
  SweepError(std::string file, std::size_t line, std::size_t column, std::string reason);

  const std::string& file() const { return file_; }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  const std::string& reason() const { return reason_; }
  // what() is "file:line:column: reason", or "file: reason" for line 0.

 private:
  std::string file_;
  std::size_t line_;
  std::size_t column_;
  std::string reason_;
};

}  // namespace xtalfit
