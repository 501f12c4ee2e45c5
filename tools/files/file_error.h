// Why a file could not be read or written: the one error of tools/files.
#pragma once

#include <stdexcept>
#include <string>

namespace xtal {

// "cannot VERB PATH: why" ("cannot write out.json: Permission denied").
class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
  FileError(std::string verb, std::string path, std::string why)
      : std::runtime_error("cannot " + verb + " " + path + ": " + why),
        verb_(std::move(verb)),
        path_(std::move(path)),
        why_(std::move(why)) {}

  // The parts of the message; empty for an error made from a whole message.
  const std::string& verb() const { return verb_; }
  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string verb_;
  std::string path_;
  std::string why_;
};

}  // namespace xtal
