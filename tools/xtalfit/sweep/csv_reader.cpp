#include "xtalfit/sweep/csv_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "text/decimal_number.h"
#include "xtalfit/sweep/csv_header.h"
#include "xtalfit/sweep/frequency_grid.h"
#include "xtalfit/sweep/source_text.h"
#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/sweep/sweep_limits.h"

namespace xtalfit {

namespace {

// The cell of line that starts at byte start and ends before end, unquoted
// and trimmed, with its column.
Token cellAt(const SourceText& source, std::size_t start, std::size_t end) {
  const std::string_view raw = source.line().substr(start, end - start);
  std::string_view cell = trimmed(raw);
  std::size_t column = start + static_cast<std::size_t>(cell.data() - raw.data()) + 1;
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
    cell = trimmed(cell.substr(1, cell.size() - 2));
    column += 1;
  }
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(cell[i]);
    if (c < 0x20 || c == 0x7F || c == '"') {
      source.fail(column + i,
                  c == '"' ? "a stray quote in a cell" : "a control character in a cell");
    }
  }
  return {cell, column};
}

// The cells of the current line, each with its column; trailing empty cells
// are dropped. At most most + 1: when the line holds more than most cells
// before its trailing empty ones, the last one given is the first beyond
// them, for the caller to refuse, and the rest of the line is not looked at.
// Empty cells are kept only while they may still be followed by a full one,
// and no more of them than could be given.
std::vector<Token> cellsOf(const SourceText& source, char separator, std::size_t most) {
  const std::string_view line = source.line();
  std::vector<Token> cells, empty;
  std::size_t start = 0;
  while (cells.size() <= most) {
    const std::size_t end = std::min(line.find(separator, start), line.size());
    const Token cell = cellAt(source, start, end);
    if (cell.text.empty()) {
      if (cells.size() + empty.size() <= most) empty.push_back(cell);
    } else {
      for (const Token& before : empty) cells.push_back(before);
      empty.clear();
      cells.push_back(cell);
    }
    if (end == line.size()) break;
    start = end + 1;
  }
  if (cells.size() > most + 1) cells.resize(most + 1);
  return cells;
}

bool isSkipped(std::string_view line) {
  const std::string_view text = trimmed(line);
  return text.empty() || text.front() == '#' || text.front() == '!';
}

char separatorOf(const SourceText& source) {
  const std::string_view line = source.line();
  for (char separator : {',', ';', '\t'}) {
    if (line.find(separator) != std::string_view::npos) return separator;
  }
  source.fail(1, std::string("a header of several columns expected: ") + kCsvHeaderHelp);
}

// A file written with decimal commas (a spreadsheet's export where the comma
// is the decimal mark, its cells separated by semicolons or tabs) writes
// every number so: the first number with a mark decides for the whole file.
class DecimalMark {
 public:
  explicit DecimalMark(char separator) : commaAllowed_(separator != ',') {}

  // The cell's number as a decimal point writes it, checked against the
  // file's mark.
  std::string pointed(const SourceText& source, const Token& cell) {
    const bool comma = cell.text.find(',') != std::string_view::npos;
    const bool point = cell.text.find('.') != std::string_view::npos;
    if (comma && point) source.fail(cell, "a decimal point and a decimal comma in one number");
    if (comma && commaAllowed_ && !decided_) {
      decided_ = true;
      comma_ = true;
      where_ = source.lineNumber();
    } else if (point && !decided_) {
      decided_ = true;
      where_ = source.lineNumber();
    }
    if ((comma && decided_ && !comma_) || (point && comma_)) {
      source.fail(cell, std::string("a decimal ") + (comma ? "comma" : "point") +
                            " in a file that writes decimal " + (comma_ ? "commas" : "points") +
                            " (from line " + std::to_string(where_) + "): one mark for the file");
    }
    std::string text(cell.text);
    if (comma_) std::replace(text.begin(), text.end(), ',', '.');
    return text;
  }

 private:
  bool commaAllowed_;
  bool decided_ = false;
  bool comma_ = false;
  std::size_t where_ = 0;
};

// The rows of a CSV sweep into the sweep, each checked where it stands.
class CsvRows {
 public:
  CsvRows(const SourceText& source, char separator, const CsvLayout& layout, std::size_t header,
          Sweep& sweep)
      : source_(source),
        separator_(separator),
        layout_(layout),
        header_(header),
        sweep_(sweep),
        mark_(separator) {}

  void read() {
    const std::vector<Token> cells = cellsOf(source_, separator_, layout_.columns);
    if (cells.size() > layout_.columns) {
      source_.fail(cells[layout_.columns], std::to_string(layout_.columns) +
                                               " cells expected, as in the header on line " +
                                               std::to_string(header_) + ", found more");
    }
    if (cells.size() < layout_.columns) {
      source_.fail(source_.line().size() + 1,
                   std::to_string(layout_.columns) + " cells expected, as in the header on line " +
                       std::to_string(header_) + ", found " + std::to_string(cells.size()));
    }
    if (sweep_.size() == kMostSweepPoints) source_.fail(1, tooManyPoints());
    const double hz = frequency(cells[layout_.frequency]);
    if (layout_.reference) reference(cells[*layout_.reference]);
    values(cells);
    sweep_.frequencyHz.push_back(hz);
  }

  // Repeated frequencies are taken only where they round from a uniform
  // grid, which then replaces them.
  void finish() {
    if (sweep_.size() == 0) source_.failAt(header_, 1, "no rows after the header");
    if (auto note = rebuildUniformGrid(sweep_.frequencyHz, resolutionHz_)) {
      sweep_.notes.push_back(std::move(*note));
    } else if (firstRepeatLine_ != 0) {
      source_.failAt(firstRepeatLine_, firstRepeatColumn_,
                     "the frequency repeats the one before it, and the frequencies round from no "
                     "uniform grid to rebuild them on");
    }
  }

 private:
  double number(const Token& cell, const char* what) {
    return number(cell, mark_.pointed(source_, cell), what);
  }

  // The number of the cell, text the cell as a decimal point writes it.
  double number(const Token& cell, const std::string& text, const char* what) {
    const xtal::DecimalRead read = xtal::readDecimal(text);
    if (read.status == xtal::DecimalStatus::Read && std::isfinite(read.value)) return read.value;
    return decimalOrFail(source_, cell, what);  // says why, with the cell as written
  }

  double frequency(const Token& cell) {
    const std::string text = mark_.pointed(source_, cell);
    const double hz = number(cell, text, "a frequency") * layout_.hzPerUnit;
    if (auto fault = frequencyFault(hz)) source_.fail(cell, *fault);
    if (sweep_.size() > 0 && hz < sweep_.frequencyHz.back()) {
      source_.fail(cell, "the frequency is below the one before it");
    }
    if (sweep_.size() > 0 && hz == sweep_.frequencyHz.back() && firstRepeatLine_ == 0) {
      firstRepeatLine_ = source_.lineNumber();
      firstRepeatColumn_ = cell.column;
    }
    resolutionHz_.push_back(writtenResolution(text) * layout_.hzPerUnit);
    return hz;
  }

  void reference(const Token& cell) {
    const double ohm = number(cell, "a reference impedance in ohms");
    if (!(ohm > 0) || !std::isfinite(ohm)) {
      source_.fail(cell, "a reference impedance must be above 0 ohms");
    }
    if (sweep_.size() > 0 && ohm != sweep_.z0Ohm) {
      source_.fail(cell, "the reference impedance changes: xtalfit takes one for the sweep");
    }
    sweep_.z0Ohm = ohm;
  }

  // The magnitude of a quantity, linear.
  double magnitude(const Token& cell, const CsvComplex& q) {
    const double value = number(cell, "a number");
    if (!std::isfinite(value)) source_.fail(cell, "a value out of range");
    if (!q.decibels && value < 0) source_.fail(cell, "a magnitude must be 0 or above");
    const double linear = q.decibels ? std::pow(10.0, value / 20.0) : value * q.magnitudeScale;
    if (!std::isfinite(linear)) source_.fail(cell, "a level out of range");
    return linear;
  }

  Complex complexOf(const std::vector<Token>& cells, const CsvComplex& q, const char* name) {
    const Token& first = cells[q.real ? *q.real : *q.magnitude];
    Complex value;
    if (q.real) {
      value = {number(cells[*q.real], "a number") * q.realScale,
               number(cells[*q.imaginary], "a number") * q.imaginaryScale};
    } else {
      const double m = magnitude(first, q);
      value = q.phase ? std::polar(m, number(cells[*q.phase], "a number") * q.radiansPerUnit)
                      : Complex(m, 0.0);
    }
    if (!std::isfinite(value.real()) || !std::isfinite(value.imag())) {
      source_.fail(first, "a value out of range");
    }
    if (auto fault = valueFault(std::abs(value), name)) source_.fail(first, *fault);
    return value;
  }

  void values(const std::vector<Token>& cells) {
    static const char* const kNames[] = {"|Z| in ohms", "|S11|", "|S21|", "|S12|", "|S22|"};
    std::vector<Complex>* const into[] = {&sweep_.zOhm, &sweep_.s11, &sweep_.s21, &sweep_.s12,
                                          &sweep_.s22};
    for (std::size_t i = 0; i < kCsvQuantities; ++i) {
      if (layout_.quantity[i].given()) {
        into[i]->push_back(complexOf(cells, layout_.quantity[i], kNames[i]));
      }
    }
  }

  const SourceText& source_;
  char separator_;
  const CsvLayout& layout_;
  std::size_t header_;
  Sweep& sweep_;
  DecimalMark mark_;
  std::vector<double> resolutionHz_;  // of each frequency as written
  std::size_t firstRepeatLine_ = 0, firstRepeatColumn_ = 0;
};

}  // namespace

Sweep readCsvSweep(std::string_view bytes, const std::string& file, const CsvOptions& options) {
  SourceText source(file, bytes);
  Sweep sweep;
  sweep.file = file;
  bool headerFound = false;
  while (!headerFound && source.nextLine()) headerFound = !isSkipped(source.line());
  if (!headerFound) {
    source.failAt(std::max<std::size_t>(source.lineNumber(), 1), 1,
                  std::string("no header: ") + kCsvHeaderHelp);
  }
  const char separator = separatorOf(source);
  const CsvLayout layout = csvLayout(source, cellsOf(source, separator, kMostCsvColumns), options);
  sweep.kind = layout.kind;
  CsvRows rows(source, separator, layout, source.lineNumber(), sweep);
  while (source.nextLine()) {
    if (!isSkipped(source.line())) rows.read();
  }
  rows.finish();
  return sweep;
}

}  // namespace xtalfit
