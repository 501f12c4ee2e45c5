/*
 * Reads a Touchstone file of one or two ports, version 1.x, 2.0 or 2.1, into a Sweep of
 * S-parameters, converting Y- and Z-parameters on the way. The reader is a state machine: each
 * line goes by its first character and the current section to a keyword, option, reference or data
 * handler. Numbers gather in one row buffer that may fill over several lines, and a full network
 * row is converted and appended to the sweep. Row counts and repeated frequencies are settled
 * after the last line. A failure throws, so no partly filled sweep is returned.
 */
#include "xtalfit/sweep/touchstone.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crystal/pi.h"
#include "text/message_text.h"
#include "xtalfit/sweep/frequency_grid.h"
#include "xtalfit/sweep/source_text.h"
#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/sweep/sweep_limits.h"

namespace xtalfit {

namespace {

// Beyond any real file; keeps counts and port numbers in range.
constexpr std::size_t kLargestCount = 1'000'000'000;

enum class Parameter { S, Y, Z };
enum class Format { DecibelAngle, MagnitudeAngle, RealImaginary };
enum class MatrixFormat { Full, Lower, Upper };
// A 1.x file goes from Start straight to NetworkData, and a two-port one may pass on to NoiseData.
// A 2.0 file goes from Start to Header, in and out of Information, then to NetworkData, perhaps
// NoiseData, and End. No step leads back to Header once the network data has begun, so the port
// count and matrix format cannot change between rows.
enum class Section { Start, Header, Information, NetworkData, NoiseData, End };

// What the option line says; its defaults are the format's (GHz S MA R 50).
struct OptionLine {
  double hzPerUnit = 1e9;
  Parameter parameter = Parameter::S;
  Format format = Format::MagnitudeAngle;
  double referenceOhm = 50.0;
};

// A number of the data and where it stands.
struct Value {
  double number;
  // The number as written, since the resolution of a frequency is worked out from its text. It is
  // a view into what the reader's source_ reads, so a Value must not outlive the reader.
  std::string_view text;
  std::size_t line;
  std::size_t column;
};

std::string formatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The port count of a 1.x file from its name (.s1p, .S2P, ...); 0 when the
// name does not end so.
std::size_t portsFromName(const std::string& file) {
  const std::string name = lowerAscii(file);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() < dot + 4) return 0;
  if (name[dot + 1] != 's' || name.back() != 'p') return 0;
  // For "part.s2p" the dot is at 4 and the size is 8, so one character, "2", lies between the 's'
  // and the 'p'. The size test above keeps at least one character there: "part.sp" gives 0.
  const std::string_view digits(name.data() + dot + 2, name.size() - dot - 3);
  if (digits.size() > 4) return 0;
  std::size_t ports = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    ports = ports * 10 + static_cast<std::size_t>(c - '0');
  }
  return ports;
}

std::string portRefusal(std::size_t ports) {
  return std::to_string(ports) + "-port data: xtalfit fits one- and two-port sweeps";
}

class TouchstoneReader {
 public:
  TouchstoneReader(std::string_view bytes, const std::string& file) : source_(file, bytes) {
    sweep_.file = file;
  }

  // Can be called once only: the sweep is moved out, and the section and counters are not reset.
  Sweep read() {
    while (source_.nextLine()) readLine();
    finish();
    return std::move(sweep_);
  }

 private:
  // The order of the tests matters. An information block goes first, since its lines are free
  // text. firstLine then sets the section before the line is handled as usual, so the [Version]
  // line or the first 1.x line still reaches its own handler. Values still owed to [Reference] are
  // taken before data, since both are bare numbers.
  void readLine() {
    if (section_ == Section::Information) {
      informationLine();
      return;
    }
    std::vector<Token> tokens = source_.tokensBefore('!', 0, kMostTokens);
    if (tokens.empty()) return;
    if (section_ == Section::Start) firstLine(tokens.front());
    if (section_ == Section::End) source_.fail(tokens.front(), "text after [End]");
    const char first = tokens.front().text.front();
    if (first == '[') {
      keywordLine(tokens.front());
    } else if (first == '#') {
      optionLine(tokens);
    } else if (referencesWanted_ > 0) {
      referenceValues(tokens);
    } else {
      dataLine(tokens);
    }
    // Each kind of line has failed at its first word too many by now; this
    // is the last word.
    if (tokens.size() > kMostTokens) {
      source_.fail(tokens.back(),
                   "more than " + std::to_string(kMostTokens) + " numbers or words on one line");
    }
  }

  // Decides the version: 2.0 opens with [Version], anything else is 1.x.
  void firstLine(const Token& first) {
    // Only the keyword's name is looked at here. Its value is checked when readLine hands the same
    // line on to keywordLine and so to version().
    if (keywordName(first) == "version") {
      version_ = 2;
      section_ = Section::Header;
      return;
    }
    version_ = 1;
    ports_ = portsFromName(source_.file());
    if (ports_ == 0) {
      source_.fail(first,
                   "Touchstone 1.x takes its port count from the name: .s1p or .s2p (a 2.0 file "
                   "begins with [Version] 2.0)");
    }
    if (ports_ > 2) source_.fail(1, portRefusal(ports_));
    section_ = Section::NetworkData;
    startNetworkRows();
  }

  // The keyword's name in lower case with blanks made single: "[Number of
  // Ports]" gives "number of ports". Empty when the token is no keyword.
  std::string keywordName(const Token& first) const {
    if (first.text.front() != '[') return {};
    // Tokens are split at blanks, so "[Number of Ports]" is spread over three of them. The name is
    // therefore taken from the line itself, from the bracket's offset, which is its column less
    // one.
    const std::string_view line = source_.line();
    const std::size_t open = first.column - 1;
    const std::size_t close = line.find(']', open);
    const std::size_t comment = line.find('!', open);
    // A ']' behind a '!' belongs to the comment and closes nothing. With no '!' on the line,
    // comment is npos, which no offset exceeds, so the second test lets the keyword through.
    if (close == std::string_view::npos || close > comment) {
      source_.fail(first, "keyword without its closing ']'");
    }
    std::string name;
    for (char c : lowerAscii(line.substr(open + 1, close - open - 1))) {
      const bool blank = c == ' ' || c == '\t';
      if (blank && (name.empty() || name.back() == ' ')) continue;
      name += blank ? ' ' : c;
    }
    if (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }

  // The words after the keyword's ']' on its line.
  std::vector<Token> keywordArguments(const Token& first) const {
    // Relies on the ']' that keywordName has already found, which is why keywordLine calls that
    // one first. Without a ']' the sum below would wrap to 0 and take the whole line for
    // arguments.
    const std::size_t close = source_.line().find(']', first.column - 1);
    return source_.tokensBefore('!', close + 1, kMostTokens);
  }

  void keywordLine(const Token& first) {
    if (version_ == 1) {
      source_.fail(first,
                   "keyword in a Touchstone 1.x file (a 2.0 file begins with [Version] 2.0)");
    }
    const std::string name = keywordName(first);
    const std::vector<Token> arguments = keywordArguments(first);
    if (headerKeyword(first, name, arguments)) return;
    if (name == "version") {
      version(first, arguments);
    } else if (name == "network data") {
      networkData(first, arguments);
    } else if (name == "noise data") {
      noiseData(first, arguments);
    } else if (name == "end") {
      end(first, arguments);
    } else {
      source_.fail(first, "unknown keyword [" + xtal::shown(name) + "]");
    }
  }

  // Reads a keyword that belongs to the header; false for any other.
  bool headerKeyword(const Token& first, const std::string& name,
                     const std::vector<Token>& arguments) {
    // Names in the form keywordName gives: lower case, single blanks. A name in this set that no
    // branch below handles falls into the last one, which refuses mixed-mode data, so a new
    // keyword needs both an entry and a branch.
    static const std::set<std::string> headerKeywords = {"begin information",
                                                         "number of ports",
                                                         "two-port data order",
                                                         "number of frequencies",
                                                         "number of noise frequencies",
                                                         "reference",
                                                         "matrix format",
                                                         "mixed-mode order"};
    if (headerKeywords.count(name) == 0) return false;
    requireHeader(first);
    if (name == "begin information") {
      noArguments(arguments);
      section_ = Section::Information;
    } else if (name == "number of ports") {
      numberOfPorts(first, arguments);
    } else if (name == "two-port data order") {
      dataOrder(first, arguments);
    } else if (name == "number of frequencies") {
      frequencyCount_ = count(first, arguments, frequencyCount_);
      frequencyCountLine_ = source_.lineNumber();
      if (*frequencyCount_ > kMostSweepPoints) source_.fail(arguments.front(), tooManyPoints());
    } else if (name == "number of noise frequencies") {
      noiseCount_ = count(first, arguments, noiseCount_);
      noiseCountLine_ = source_.lineNumber();
    } else if (name == "reference") {
      reference(first, arguments);
    } else if (name == "matrix format") {
      matrixFormat(first, arguments);
    } else {
      source_.fail(first, "mixed-mode parameters: xtalfit reads single-ended data");
    }
    return true;
  }

  // A header keyword also ends the run of lines that may still supply [Reference] values: if some
  // are owed, the failure points at [Reference], not at this keyword. networkData calls this too,
  // so data cannot begin with a reference half given.
  void requireHeader(const Token& keyword) const {
    if (section_ != Section::Header)
      source_.fail(keyword, "this keyword belongs before [Network Data]");
    if (referencesWanted_ > 0) referencesMissing();
  }

  void noArguments(const std::vector<Token>& arguments) const {
    if (!arguments.empty()) source_.fail(arguments.front(), "nothing may follow this keyword");
  }

  const Token& oneArgument(const Token& keyword, const std::vector<Token>& arguments) const {
    if (arguments.empty()) source_.fail(keyword, "the keyword's value is missing");
    if (arguments.size() > 1) source_.fail(arguments[1], "one value expected after this keyword");
    return arguments.front();
  }

  // Only digits are taken, so "+2" and "2.0" are refused, while "02" gives 2. The limit is tested
  // before each digit is added, so value is at most 10^9 when multiplied and cannot pass 10^10 +
  // 9. The test after the loop catches a last digit that went over the limit, and a result of 0.
  std::size_t positiveInteger(const Token& token) const {
    std::size_t value = 0;
    for (char c : token.text) {
      if (c < '0' || c > '9' || value > kLargestCount) {
        source_.fail(token,
                     "a positive whole number expected, found \"" + xtal::shown(token.text) + "\"");
      }
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value == 0 || value > kLargestCount) {
      source_.fail(token,
                   "a positive whole number expected, found \"" + xtal::shown(token.text) + "\"");
    }
    return value;
  }

  void version(const Token& keyword, const std::vector<Token>& arguments) {
    if (versionLine_ != 0) {
      source_.fail(keyword, "[Version] must be the first line that is not a comment");
    }
    const Token& value = oneArgument(keyword, arguments);
    if (value.text != "2.0" && value.text != "2.1") {
      source_.fail(value, "Touchstone version \"" + xtal::shown(value.text) +
                              "\" not read: xtalfit reads versions 1.x, 2.0 and 2.1");
    }
    versionLine_ = source_.lineNumber();
  }

  // The lines of an information block are not read, up to [End Information].
  void informationLine() {
    // Two tokens at most are split off, enough to see whether the line opens with '[', so long
    // lines of prose cost little.
    const std::vector<Token> tokens = source_.tokensBefore('!', 0, 1);
    if (tokens.empty() || tokens.front().text.front() != '[') return;
    if (keywordName(tokens.front()) == "end information") section_ = Section::Header;
  }

  void numberOfPorts(const Token& keyword, const std::vector<Token>& arguments) {
    if (ports_ != 0) source_.fail(keyword, "[Number of Ports] given twice");
    const Token& value = oneArgument(keyword, arguments);
    const std::size_t ports = positiveInteger(value);
    if (ports > 2) source_.fail(value, portRefusal(ports));
    ports_ = ports;
  }

  void requirePorts(const Token& keyword) const {
    if (ports_ == 0) source_.fail(keyword, "[Number of Ports] must come before this keyword");
  }

  // Sets which of the two middle pairs in a full row is s21: 21_12 means the row runs 11, 21, 12,
  // 22, and 12_21 means 11, 12, 21, 22. networkData insists on this keyword for two ports, so a
  // 2.0 file does not fall back on the 1.x order.
  void dataOrder(const Token& keyword, const std::vector<Token>& arguments) {
    requirePorts(keyword);
    if (ports_ != 2) source_.fail(keyword, "[Two-Port Data Order] in a file of one port");
    if (dataOrderGiven_) source_.fail(keyword, "[Two-Port Data Order] given twice");
    const Token& value = oneArgument(keyword, arguments);
    if (value.text == "21_12") {
      s21First_ = true;
    } else if (value.text == "12_21") {
      s21First_ = false;
    } else {
      source_.fail(value, "12_21 or 21_12 expected, found \"" + xtal::shown(value.text) + "\"");
    }
    dataOrderGiven_ = true;
  }

  std::size_t count(const Token& keyword, const std::vector<Token>& arguments,
                    const std::optional<std::size_t>& already) const {
    if (already) source_.fail(keyword, "this keyword is given twice");
    return positiveInteger(oneArgument(keyword, arguments));
  }

  void reference(const Token& keyword, const std::vector<Token>& arguments) {
    requirePorts(keyword);
    if (referenceLine_ != 0) source_.fail(keyword, "[Reference] given twice");
    referenceLine_ = source_.lineNumber();
    referenceColumn_ = keyword.column;
    // Set before the values are read, because referenceValues counts it down and readLine sends
    // the following lines there while it is above 0. With two ports, "[Reference] 50" leaves one
    // value owed, and a next line "50" settles it.
    referencesWanted_ = ports_;
    referenceValues(arguments);
  }

  // The values of [Reference], which may go on over the following lines.
  void referenceValues(const std::vector<Token>& tokens) {
    for (const Token& token : tokens) {
      if (referencesWanted_ == 0) source_.fail(token, "more reference impedances than ports");
      if (token.text.front() == '(') {
        source_.fail(token, "complex reference impedance: xtalfit takes a real one");
      }
      const double ohm = decimalOrFail(source_, token, "a reference impedance in ohms");
      if (!(ohm > 0)) source_.fail(token, "a reference impedance must be above 0 ohms");
      references_.push_back({ohm, token.text, source_.lineNumber(), token.column});
      --referencesWanted_;
    }
    // The ports are compared once the last value is in, and exactly: 50 and 50.0 agree, 50 and 75
    // fail. A Sweep has a single z0Ohm for its ports, so unequal values could not be passed on.
    if (referencesWanted_ == 0 && references_.size() == 2 &&
        references_[0].number != references_[1].number) {
      source_.failAt(referenceLine_, referenceColumn_,
                     "the ports' reference impedances differ (" +
                         formatNumber(references_[0].number) + " and " +
                         formatNumber(references_[1].number) +
                         " ohms): xtalfit takes one reference for both ports");
    }
  }

  [[noreturn]] void referencesMissing() const {
    source_.failAt(referenceLine_, referenceColumn_,
                   "[Reference] gives " + std::to_string(references_.size()) + " of " +
                       std::to_string(ports_) + " reference impedances");
  }

  void matrixFormat(const Token& keyword, const std::vector<Token>& arguments) {
    if (matrixFormatGiven_) source_.fail(keyword, "[Matrix Format] given twice");
    const Token& value = oneArgument(keyword, arguments);
    const std::string format = lowerAscii(value.text);
    if (format == "full") {
      matrix_ = MatrixFormat::Full;
    } else if (format == "lower") {
      matrix_ = MatrixFormat::Lower;
    } else if (format == "upper") {
      matrix_ = MatrixFormat::Upper;
    } else {
      source_.fail(value,
                   "Full, Lower or Upper expected, found \"" + xtal::shown(value.text) + "\"");
    }
    matrixFormatGiven_ = true;
  }

  // Gathers what the rows depend on: unit and number format from the option line, the port count
  // for the row size, the data order to tell s21 from s12. Only the matrix format may be left out,
  // and then stays Full. After this point header keywords are refused, so rowSize_ stays right for
  // the network data.
  void networkData(const Token& keyword, const std::vector<Token>& arguments) {
    requireHeader(keyword);
    noArguments(arguments);
    if (!optionLineSeen_)
      source_.fail(keyword, "no option line (# Hz S MA R 50) before [Network Data]");
    requirePorts(keyword);
    if (ports_ == 2 && !dataOrderGiven_) {
      source_.fail(keyword, "two-port data needs [Two-Port Data Order] 12_21 or 21_12 first");
    }
    if (!frequencyCount_)
      source_.fail(keyword, "[Number of Frequencies] must come before [Network Data]");
    section_ = Section::NetworkData;
    startNetworkRows();
  }

  // The section test also refuses a second [Noise Data], as the section has moved on by then. A
  // network row cut short must be reported before rowSize_ changes, or noise numbers would be
  // counted into it.
  void noiseData(const Token& keyword, const std::vector<Token>& arguments) {
    if (section_ != Section::NetworkData)
      source_.fail(keyword, "[Noise Data] belongs after [Network Data]");
    noArguments(arguments);
    if (ports_ != 2) source_.fail(keyword, "noise data in a file of one port");
    requireWholeRow();
    section_ = Section::NoiseData;
    noiseLine_ = source_.lineNumber();
    rowSize_ = kNoiseRowSize;
  }

  void end(const Token& keyword, const std::vector<Token>& arguments) {
    if (section_ != Section::NetworkData && section_ != Section::NoiseData) {
      source_.fail(keyword, "[End] before [Network Data]");
    }
    noArguments(arguments);
    requireWholeRow();
    section_ = Section::End;
  }

  // Which options the option line has given so far: each at most once.
  struct OptionsSeen {
    bool unit = false, parameter = false, format = false, reference = false;
  };

  void optionLine(const std::vector<Token>& tokens) {
    // Only the first option line counts; the format has later ones ignored.
    if (optionLineSeen_) return;
    optionLineSeen_ = true;
    // The words without the '#', whether a blank follows it or not.
    std::vector<Token> words = tokens;
    // Both "# GHz" and "#GHz" are accepted: a '#' on its own is dropped, otherwise it is cut off
    // and the column moved on by one, so that a message points at the word itself. A line of "#"
    // alone leaves no words, and the defaults stand.
    if (words.front().text.size() == 1) {
      words.erase(words.begin());
    } else {
      words.front().text.remove_prefix(1);
      ++words.front().column;
    }
    OptionsSeen seen;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Token& word = words[i];
      const std::string lower = lowerAscii(word.text);
      if (lower == "r") {
        once(seen.reference, word, "reference impedance");
        if (i + 1 == words.size()) source_.fail(word, "R without its reference impedance");
        // Stepping i here takes the value out of the loop, which would otherwise refuse it as an
        // unknown option word.
        referenceImpedance(words[++i]);
      } else {
        optionWord(word, lower, seen);
      }
    }
  }

  void once(bool& seen, const Token& word, const char* what) const {
    if (seen) source_.fail(word, std::string("a second ") + what + " in the option line");
    seen = true;
  }

  // A word of the option line but R and its value; lower: the word in lower
  // case.
  void optionWord(const Token& word, const std::string& lower, OptionsSeen& seen) {
    // The words may come in any order and case, and what is left out keeps its default: "# MHz RI"
    // gives 1e6 Hz per unit and real and imaginary parts, with S and 50 ohms unchanged.
    if (lower == "hz" || lower == "khz" || lower == "mhz" || lower == "ghz") {
      once(seen.unit, word, "frequency unit");
      options_.hzPerUnit = lower == "hz" ? 1.0 : lower == "khz" ? 1e3 : lower == "mhz" ? 1e6 : 1e9;
    } else if (lower == "s" || lower == "y" || lower == "z") {
      once(seen.parameter, word, "parameter kind");
      options_.parameter = lower == "s" ? Parameter::S : lower == "y" ? Parameter::Y : Parameter::Z;
    } else if (lower == "h" || lower == "g") {
      source_.fail(word, std::string(1, static_cast<char>(std::toupper(lower[0]))) +
                             "-parameters: xtalfit converts S-, Y- and Z-parameters");
    } else if (lower == "db" || lower == "ma" || lower == "ri") {
      once(seen.format, word, "data format");
      options_.format = lower == "db"   ? Format::DecibelAngle
                        : lower == "ma" ? Format::MagnitudeAngle
                                        : Format::RealImaginary;
    } else {
      source_.fail(word, "\"" + xtal::shown(word.text) +
                             "\" not understood in the option line (# [Hz|kHz|MHz|GHz] "
                             "[S|Y|Z] [DB|MA|RI] [R ohms])");
    }
  }

  // The value after R: a real impedance above 0 ohms.
  void referenceImpedance(const Token& value) {
    if (value.text.front() == '(') {
      source_.fail(value, "complex reference impedance: xtalfit takes a real one");
    }
    options_.referenceOhm = decimalOrFail(source_, value, "a reference impedance in ohms");
    if (!(options_.referenceOhm > 0)) {
      source_.fail(value, "a reference impedance must be above 0 ohms");
    }
  }

  void startNetworkRows() {
    // One frequency and two numbers for each complex value: 3 for one port, 9 for a full two-port
    // matrix, 7 for a triangular one.
    rowSize_ = 1 + 2 * valuesPerFrequency();
    sweep_.kind = ports_ == 1 ? Sweep::Kind::OnePort : Sweep::Kind::TwoPort;
  }

  std::size_t valuesPerFrequency() const {
    if (ports_ == 1) return 1;
    return matrix_ == MatrixFormat::Full ? 4 : 3;
  }

  // Numbers run on from line to line until rowSize_ of them are in row_, so a row may be broken
  // over lines, but a new row may not begin in the middle of one. With one-port rows of 3, the
  // line "1 0.5 10 2" fails at the "2".
  void dataLine(const std::vector<Token>& tokens) {
    if (section_ == Section::Header) source_.fail(tokens.front(), "data before [Network Data]");
    if (!optionLineSeen_)
      source_.fail(tokens.front(), "data before the option line (# Hz S MA R 50)");
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& token = tokens[i];
      if (row_.empty() && i > 0) {
        source_.fail(token, "a row of " + std::to_string(rowSize_) +
                                " numbers ended before this one: each frequency begins a line" +
                                (section_ == Section::NoiseData ? noiseContext() : ""));
      }
      const double number = decimalOrFail(source_, token, "a number");
      row_.push_back({number, token.text, source_.lineNumber(), token.column});
      // Must run before the size test below, since it may change rowSize_ to that of a noise row
      // for the row just begun.
      if (row_.size() == 1) rowBegun(tokens.size());
      if (row_.size() == rowSize_) rowEnded();
    }
  }

  // In 1.x two-port data, a frequency below the last one begins the noise
  // block; so does the same frequency again on a line of one noise row (five
  // numbers). A full row at the same frequency is network data from a file
  // that writes too few digits.
  void rowBegun(std::size_t numbersOnLine) {
    if (version_ != 1 || ports_ != 2 || section_ != Section::NetworkData || sweep_.size() == 0) {
      return;
    }
    const double hz = row_.front().number * options_.hzPerUnit;
    const double last = sweep_.frequencyHz.back();
    // After a row at 2 GHz, a line of 5 numbers at 2 GHz begins the noise, and so does a line at 1
    // GHz. A line of 9 numbers at 2 GHz stays network data, and networkFrequency records it as a
    // repeat.
    if (hz < last || (hz == last && numbersOnLine == kNoiseRowSize)) {
      section_ = Section::NoiseData;
      noiseLine_ = source_.lineNumber();
      rowSize_ = kNoiseRowSize;
      // Left empty when the frequency was only repeated, so that noiseContext speaks of a fall
      // only where there was one.
      if (hz < last) fellFrom_ = std::pair(last, hz);
      // A row of more numbers than a noise row's is network data out of order.
      if (numbersOnLine > kNoiseRowSize) {
        source_.failAt(row_.front().line, row_.front().column,
                       "frequency " + formatNumber(hz) + " Hz is below the one before it (" +
                           formatNumber(last) + " Hz): " + kFallingTwoPort +
                           ", and this line has more; the network data's frequencies must rise");
      }
    }
  }

  // Where the noise data began, and why, for a message about it.
  std::string noiseContext() const {
    std::string where = " (noise data from line " + std::to_string(noiseLine_);
    if (fellFrom_) {
      where += ", where the frequency fell from " + formatNumber(fellFrom_->first) + " to " +
               formatNumber(fellFrom_->second) + " Hz: " + kFallingTwoPort;
    }
    return where + ")";
  }

  void rowEnded() {
    // The row is cleared only after its handler is done, because the conversions and their
    // messages read it. An empty row_ is what tells dataLine and requireWholeRow that no row is
    // open.
    if (section_ == Section::NoiseData) {
      noiseRow();
    } else {
      networkRow();
    }
    row_.clear();
  }

  void requireWholeRow() const {
    if (row_.empty()) return;
    source_.failAt(row_.front().line, row_.front().column,
                   "this row has " + std::to_string(row_.size()) + " of its " +
                       std::to_string(rowSize_) + " numbers" +
                       (section_ == Section::NoiseData ? noiseContext() : ""));
  }

  // The row's frequency in Hz, which may repeat the one before it (see
  // finish) but not fall below it.
  double networkFrequency() {
    const Value& value = row_.front();
    // Tested before the row is added, so row 2 000 000 is taken and the next one fails at its
    // frequency. This also bounds 1.x files, which state no count in advance.
    if (sweep_.size() == kMostSweepPoints)
      source_.failAt(value.line, value.column, tooManyPoints());
    const double hz = value.number * options_.hzPerUnit;
    if (auto fault = frequencyFault(hz)) source_.failAt(value.line, value.column, *fault);
    if (sweep_.size() > 0) {
      const double previous = sweep_.frequencyHz.back();
      if (hz < previous) {
        source_.failAt(value.line, value.column,
                       "frequency " + formatNumber(hz) + " Hz is below the one before it (" +
                           formatNumber(previous) + " Hz)");
      }
      if (hz == previous && !firstRepeat_) firstRepeat_ = value;
    }
    // One entry per network row, in step with frequencyHz, and scaled to Hz like the frequency
    // itself, because settleFrequencies hands both vectors on together.
    resolutionHz_.push_back(writtenResolution(value.text) * options_.hzPerUnit);
    return hz;
  }

  // Noise rows are checked and counted but not kept, as a Sweep has no place for them. Unlike
  // those of network data, their frequencies may not repeat. The first row is compared with
  // nothing, since lastNoiseHz_ holds no frequency until then.
  void noiseRow() {
    const std::string where = noiseContext();
    const Value& f = row_.front();
    const double hz = f.number * options_.hzPerUnit;
    if (auto fault = frequencyFault(hz)) source_.failAt(f.line, f.column, *fault + where);
    if (noiseRows_ > 0 && !(hz > lastNoiseHz_)) {
      source_.failAt(
          f.line, f.column,
          "frequency " + formatNumber(hz) + " Hz is not above the one before it" + where);
    }
    lastNoiseHz_ = hz;
    ++noiseRows_;
  }

  // Reads the complex value at index, counted from 0 after the frequency: index 0 is row_[1] and
  // row_[2], index 1 is row_[3] and row_[4].
  Complex pairAt(std::size_t index) const {
    const Value& a = row_[1 + 2 * index];
    const Value& b = row_[2 + 2 * index];
    Complex value;
    switch (options_.format) {
      case Format::RealImaginary:
        value = {a.number, b.number};
        break;
      case Format::MagnitudeAngle:
        if (a.number < 0) source_.failAt(a.line, a.column, "a magnitude must be 0 or above");
        value = std::polar(a.number, xtal::radiansFromDegrees(b.number));
        break;
      case Format::DecibelAngle: {
        // A level of -20 dB gives 10^-1 = 0.1. A huge level overflows to infinity, which is
        // stopped here before std::polar. 700 dB gives a finite 1e35, which valueFault refuses
        // below if the file holds S-parameters.
        const double magnitude = std::pow(10.0, a.number / 20.0);
        if (!std::isfinite(magnitude)) source_.failAt(a.line, a.column, "a level out of range");
        value = std::polar(magnitude, xtal::radiansFromDegrees(b.number));
        break;
      }
    }
    // Y- and Z-parameters are checked once converted to S.
    if (options_.parameter == Parameter::S) {
      if (auto fault = valueFault(std::abs(value), "a magnitude")) {
        source_.failAt(a.line, a.column, *fault);
      }
    }
    return value;
  }

  // A converted S-parameter far beyond any measurement comes from Y or Z
  // next to the reference's own value: there is no usable S for them.
  void requireMeasurable(Complex s) const {
    if (!(std::abs(s) <= kLargestValue)) notConvertible();
  }

  // [Reference] takes precedence over the option line's R. referenceValues has made sure that two
  // ports agree, so the first value serves for both.
  double referenceOhm() const {
    return references_.empty() ? options_.referenceOhm : references_.front().number;
  }

  // Z- and Y-parameters are normalised to the reference in 1.x and in ohms
  // and siemens in 2.0.
  double impedanceScale() const { return version_ == 1 ? referenceOhm() : 1.0; }

  [[noreturn]] void notConvertible() const {
    source_.failAt(row_.front().line, row_.front().column,
                   std::string(options_.parameter == Parameter::Z ? "Z" : "Y") +
                       "-parameters at this frequency have no S-parameters for a reference of " +
                       formatNumber(referenceOhm()) + " ohms");
  }

  // Computes s = (z - z0) / (z + z0), or the same in terms of y. In 1.x with R 50, a Z of 2 means
  // 100 ohms and gives 50 / 150 = 1/3, and a Y of 0.5 means 0.01 siemens and gives 0.5 / 1.5 =
  // 1/3. A 2.0 file states the 100 ohms or 0.01 siemens itself.
  Complex oneportS(Complex n) const {
    const double z0 = referenceOhm();
    Complex s = n;
    if (options_.parameter == Parameter::Z) {
      const Complex z = n * impedanceScale();
      // Only an exact zero is caught here, ahead of the division. A sum close to zero gives a very
      // large s, which the checks at the end refuse.
      if (z + z0 == Complex{}) notConvertible();
      s = (z - z0) / (z + z0);
    } else if (options_.parameter == Parameter::Y) {
      const Complex y = n / impedanceScale();
      if (1.0 + z0 * y == Complex{}) notConvertible();
      s = (1.0 - z0 * y) / (1.0 + z0 * y);
    }
    if (!std::isfinite(s.real()) || !std::isfinite(s.imag())) notConvertible();
    requireMeasurable(s);
    return s;
  }

  // The matrix form of oneportS: (Z - z0 I) times the inverse of (Z + z0 I). Both factors are
  // built from the same matrix, so they commute and the side on which the inverse stands does not
  // matter.
  Eigen::Matrix2cd twoportS(const Eigen::Matrix2cd& n) const {
    if (options_.parameter == Parameter::S) return n;
    const double z0 = referenceOhm();
    const Eigen::Matrix2cd identity = Eigen::Matrix2cd::Identity();
    Eigen::Matrix2cd numerator, denominator;
    if (options_.parameter == Parameter::Z) {
      const Eigen::Matrix2cd z = n * impedanceScale();
      numerator = z - z0 * identity;
      denominator = z + z0 * identity;
    } else {
      const Eigen::Matrix2cd y = n / impedanceScale();
      numerator = identity - z0 * y;
      denominator = identity + z0 * y;
    }
    const Eigen::FullPivLU<Eigen::Matrix2cd> lu(denominator);
    // A singular matrix has no inverse to use, so this is tested first. Results that overflow or
    // grow past kLargestValue still have to be caught afterwards.
    if (!lu.isInvertible()) notConvertible();
    const Eigen::Matrix2cd s = numerator * lu.inverse();
    if (!s.allFinite()) notConvertible();
    for (Eigen::Index i = 0; i < s.size(); ++i) requireMeasurable(s(i));
    return s;
  }

  void networkRow() {
    // The frequency is checked before the values, so a row out of order is reported as that and
    // not by a fault in its numbers.
    const double hz = networkFrequency();
    if (ports_ == 1) {
      sweep_.frequencyHz.push_back(hz);
      sweep_.s11.push_back(oneportS(pairAt(0)));
      return;
    }
    Eigen::Matrix2cd n;
    switch (matrix_) {
      case MatrixFormat::Full:
        n(0, 0) = pairAt(0);
        n(1, 1) = pairAt(3);
        // n is indexed by row and column from 0, so n(1, 0) is s21. With s21First_ it comes from
        // the fourth and fifth numbers of the row, otherwise from the sixth and seventh.
        n(1, 0) = pairAt(s21First_ ? 1 : 2);
        n(0, 1) = pairAt(s21First_ ? 2 : 1);
        break;
      case MatrixFormat::Lower:
        n(0, 0) = pairAt(0);
        // A triangular format gives one off-diagonal value, which stands for both s21 and s12, so
        // s21First_ plays no part. For two ports the lower triangle lists 11, 21, 22 and the upper
        // 11, 12, 22, and both fill n alike.
        n(1, 0) = n(0, 1) = pairAt(1);
        n(1, 1) = pairAt(2);
        break;
      case MatrixFormat::Upper:
        n(0, 0) = pairAt(0);
        n(0, 1) = n(1, 0) = pairAt(1);
        n(1, 1) = pairAt(2);
        break;
    }
    const Eigen::Matrix2cd s = twoportS(n);
    sweep_.frequencyHz.push_back(hz);
    sweep_.s11.push_back(s(0, 0));
    sweep_.s21.push_back(s(1, 0));
    sweep_.s12.push_back(s(0, 1));
    sweep_.s22.push_back(s(1, 1));
  }

  // The tests go from the broadest fault to the narrowest, since an unfinished block or header
  // explains missing rows better than a count that does not match.
  void finish() {
    // With no line read the number is 0, which in SweepError means the file as a whole. Raising it
    // to 1 gives the message a position.
    const std::size_t endLine = std::max<std::size_t>(source_.lineNumber(), 1);
    if (section_ == Section::Start) source_.failAt(endLine, 1, "no data: the file holds no rows");
    if (section_ == Section::Information) source_.failAt(endLine, 1, "no [End Information]");
    if (referencesWanted_ > 0) referencesMissing();
    if (version_ == 2 && section_ == Section::Header) {
      source_.failAt(endLine, 1, "no [Network Data]");
    }
    requireWholeRow();
    if (sweep_.size() == 0) source_.failAt(endLine, 1, "no data: the file holds no rows");
    if (frequencyCount_ && *frequencyCount_ != sweep_.size()) {
      source_.failAt(frequencyCountLine_, 1,
                     "[Number of Frequencies] says " + std::to_string(*frequencyCount_) +
                         ", the network data has " + std::to_string(sweep_.size()));
    }
    if (noiseCount_ && noiseRows_ > 0 && *noiseCount_ != noiseRows_) {
      source_.failAt(noiseCountLine_, 1,
                     "[Number of Noise Frequencies] says " + std::to_string(*noiseCount_) +
                         ", the noise data has " + std::to_string(noiseRows_));
    }
    sweep_.z0Ohm = referenceOhm();
    settleFrequencies();
  }

  // Repeated frequencies are taken only from a file whose frequencies round
  // from a uniform grid: the grid then replaces them.
  void settleFrequencies() {
    if (auto note = rebuildUniformGrid(sweep_.frequencyHz, resolutionHz_)) {
      sweep_.notes.push_back(std::move(*note));
      return;
    }
    // networkFrequency has let through equal neighbours but no fall, so when no repeat was
    // recorded the frequencies rise strictly, as a Sweep requires, and can stay as read.
    if (firstRepeat_) {
      source_.failAt(firstRepeat_->line, firstRepeat_->column,
                     "frequency " + formatNumber(firstRepeat_->number * options_.hzPerUnit) +
                         " Hz repeats the one before it, and the frequencies round from no "
                         "uniform grid to rebuild them on");
    }
  }

  static constexpr std::size_t kNoiseRowSize = 5;
  // The most any line holds: a two-port row of nine numbers. The option line
  // has at most six words, a keyword line two values.
  static constexpr std::size_t kMostTokens = 9;
  static constexpr const char* kFallingTwoPort =
      "in a two-port Touchstone 1.x file a falling frequency begins the noise data, rows of 5 "
      "numbers";

  SourceText source_;
  Sweep sweep_;
  Section section_ = Section::Start;
  int version_ = 0;
  std::size_t versionLine_ = 0;
  std::size_t ports_ = 0;

  OptionLine options_;
  bool optionLineSeen_ = false;

  bool dataOrderGiven_ = false;
  bool s21First_ = true;  // 1.x order: 11 21 12 22
  MatrixFormat matrix_ = MatrixFormat::Full;
  bool matrixFormatGiven_ = false;
  std::optional<std::size_t> frequencyCount_;
  std::size_t frequencyCountLine_ = 0;
  std::optional<std::size_t> noiseCount_;
  std::size_t noiseCountLine_ = 0;
  std::vector<Value> references_;
  std::size_t referencesWanted_ = 0;
  std::size_t referenceLine_ = 0;
  std::size_t referenceColumn_ = 0;

  std::vector<Value> row_;
  std::vector<double> resolutionHz_;  // of each network row's frequency as written
  std::optional<Value> firstRepeat_;
  // The numbers the current row needs: 3, 7 or 9 for network data, 5 for noise.
  std::size_t rowSize_ = 0;
  std::size_t noiseLine_ = 0;
  std::optional<std::pair<double, double>> fellFrom_;  // the frequencies where 1.x noise began
  std::size_t noiseRows_ = 0;
  double lastNoiseHz_ = 0;
};

}  // namespace

// Each call gets a reader of its own, since the state serves for one file. The Sweep holds no
// views, so bytes need to last only as long as the call.
Sweep readTouchstone(std::string_view bytes, const std::string& file) {
  return TouchstoneReader(bytes, file).read();
}

}  // namespace xtalfit
