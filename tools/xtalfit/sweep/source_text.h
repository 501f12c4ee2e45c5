// A text file read line by line for the sweep readers: line ends of any
// system, a UTF-8 byte-order mark skipped, and every failure reported with
// the file, line and column it concerns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xtalfit {

// A piece of the current line and the column (from 1) where it starts.
struct Token {
  std::string_view text;
  std::size_t column;
};

class SourceText {
 public:
  // bytes stays owned by the caller and must outlive this object. UTF-16
  // text (a byte-order mark, or a NUL in one of its first two bytes) is read
  // as the UTF-8 it converts to, its lines and columns counted there; a
  // UTF-32 byte-order mark or a cut UTF-16 unit throws SweepError. The end
  // of file marks (Ctrl-Z) that old DOS tools append are not read.
  SourceText(std::string file, std::string_view bytes);
  SourceText(const SourceText&) = delete;  // the lines are views of the text
  SourceText& operator=(const SourceText&) = delete;

  // Moves to the next line; false at the end of the text. Each call moves at
  // least one byte forward, so a loop on it ends.
  bool nextLine();
  // The current line without its line end, and its number from 1.
  std::string_view line() const { return line_; }
  std::size_t lineNumber() const { return lineNumber_; }

  // The current line up to its first comment character, split at blanks
  // (spaces and tabs). Throws SweepError for a control character in that
  // part of the line. Bytes after the comment character are not looked at:
  // comments may hold text in any encoding.
  // With from, only the part of the line from that byte offset on. At most
  // most + 1 tokens: when the line holds more than most, the last one given
  // is the first beyond them, for the caller to refuse, and the rest of the
  // line is not looked at (a line of 10^8 numbers takes no more memory than
  // one of ten).
  std::vector<Token> tokensBefore(char commentCharacter, std::size_t from, std::size_t most) const;

  // Throws SweepError at the current line.
  [[noreturn]] void fail(std::size_t column, const std::string& reason) const;
  [[noreturn]] void fail(const Token& token, const std::string& reason) const;
  // Throws SweepError at a line already read.
  [[noreturn]] void failAt(std::size_t line, std::size_t column, const std::string& reason) const;

  const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::string converted_;  // UTF-16 text as UTF-8
  std::string_view rest_;
  std::string_view line_;
  std::size_t lineNumber_ = 0;
};

// A number of the data (xtal::readDecimal: 1, -2.5, .5, 3., 1.0E+06) or the
// explanation why the token is not one.
double decimalOrFail(const SourceText& source, const Token& token, const char* what);

// ASCII lower case of text.
std::string lowerAscii(std::string_view text);

}  // namespace xtalfit
