// Why a file could not be read or written: the one error of tools/files.
#pragma once

#include <stdexcept>
#include <string>

namespace xtal {

// "cannot VERB PATH: why" ("cannot write out.json: Permission denied").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  FileError(const char* verb, const std::string& path, const std::string& why)
      : std::runtime_error(std::string("cannot ") + verb + " " + path + ": " + why) {}
};

}  // namespace xtal
