/*
 * Turns CSV text into a Sweep of either complex impedances or linear S21 magnitudes against
 * frequency. The header is read first: cellsOf cuts it, columnOf resolves its cells through the
 * unit and name tables, and the resulting columns settle the kind of sweep and the scales. The
 * rows are then cut with the same separator, matched to those columns by index, and checked before
 * they are stored. SourceText holds the current line throughout, so the header must be dealt with
 * before the rows advance it. Repeated frequencies are judged only after the last row, when the
 * whole grid is known.
 */
#include "csv_sweep.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "crystal/pi.h"
#include "frequency_grid.h"
#include "source_text.h"
#include "sweep_error.h"
#include "sweep_limits.h"
#include "text/message_text.h"

namespace xtalfit {

namespace {

using xtal::kPi;

// Level: the magnitude of S21 a scalar analyser measured.
enum class Quantity { Frequency, Resistance, Reactance, Magnitude, Phase, Level };
// Must equal the number of Quantity enumerators, because their values index the position array in
// readCsvSweep; a larger enumerator would index past its end.
constexpr int kQuantities = 6;

// How a level is written: a ratio in decibels or linear, or a power in dB
// against an absolute reference (dBm, dBuV), which says nothing of S21.
enum class LevelForm { None, Decibels, Linear, Absolute };

struct Column {
  Quantity quantity;
  double scale;  // to Hz, ohms or radians
  // Byte column of the header cell in its line, counted from 1. The index of the matching cell in
  // a row is this Column's place in the columns vector.
  std::size_t column;
  LevelForm form = LevelForm::None;
};

struct Unit {
  const char* name;
  Quantity kind;  // Frequency, Resistance (any impedance), Phase or Level
  // Multiplies a written value into Hz, ohms or radians: 2.5 under khz becomes 2500. For levels it
  // is 1, and form decides the conversion.
  double scale;
  LevelForm form = LevelForm::None;
};

// Names are in lower case because columnOf looks up lowered text, so mHz and MHz both mean 1e6.
// The absolute units are listed so that "level (dBm)" gets its own refusal instead of failing as
// an unknown column.
constexpr Unit kUnits[] = {
    {"hz", Quantity::Frequency, 1.0},
    {"khz", Quantity::Frequency, 1e3},
    {"mhz", Quantity::Frequency, 1e6},
    {"ghz", Quantity::Frequency, 1e9},
    {"ohm", Quantity::Resistance, 1.0},
    {"ohms", Quantity::Resistance, 1.0},
    {"\xCE\xA9", Quantity::Resistance, 1.0},
    {"kohm", Quantity::Resistance, 1e3},
    {"k\xCE\xA9", Quantity::Resistance, 1e3},
    {"deg", Quantity::Phase, kPi / 180.0},
    {"degree", Quantity::Phase, kPi / 180.0},
    {"degrees", Quantity::Phase, kPi / 180.0},
    {"\xC2\xB0", Quantity::Phase, kPi / 180.0},
    {"rad", Quantity::Phase, 1.0},
    {"radian", Quantity::Phase, 1.0},
    {"radians", Quantity::Phase, 1.0},
    {"db", Quantity::Level, 1.0, LevelForm::Decibels},
    {"lin", Quantity::Level, 1.0, LevelForm::Linear},
    {"linear", Quantity::Level, 1.0, LevelForm::Linear},
    {"dbm", Quantity::Level, 1.0, LevelForm::Absolute},
    {"dbmv", Quantity::Level, 1.0, LevelForm::Absolute},
    {"dbuv", Quantity::Level, 1.0, LevelForm::Absolute},
    {"db\xC2\xB5v", Quantity::Level, 1.0, LevelForm::Absolute},
    {"dbw", Quantity::Level, 1.0, LevelForm::Absolute},
};

struct Name {
  const char* name;
  Quantity quantity;
  // A level named for S21 itself is its linear magnitude when no unit is
  // given; one named for what an analyser shows (level, gain) needs a unit.
  bool linearWithoutUnit = false;
};

// Compared in lower case with the whole name left after a unit is split off. Names such as z_re or
// re(z) survive the splitting because "re" and "z" are not units; a new unit spelled like the tail
// of a name here would break that name.
constexpr Name kNames[] = {
    {"f", Quantity::Frequency},
    {"freq", Quantity::Frequency},
    {"frequency", Quantity::Frequency},
    {"r", Quantity::Resistance},
    {"re(z)", Quantity::Resistance},
    {"real(z)", Quantity::Resistance},
    {"re_z", Quantity::Resistance},
    {"z_re", Quantity::Resistance},
    {"resistance", Quantity::Resistance},
    {"x", Quantity::Reactance},
    {"im(z)", Quantity::Reactance},
    {"imag(z)", Quantity::Reactance},
    {"im_z", Quantity::Reactance},
    {"z_im", Quantity::Reactance},
    {"reactance", Quantity::Reactance},
    {"|z|", Quantity::Magnitude},
    {"z", Quantity::Magnitude},
    {"mag(z)", Quantity::Magnitude},
    {"z_mag", Quantity::Magnitude},
    {"mag_z", Quantity::Magnitude},
    {"zmag", Quantity::Magnitude},
    {"phase", Quantity::Phase},
    {"arg", Quantity::Phase},
    {"arg(z)", Quantity::Phase},
    {"phase(z)", Quantity::Phase},
    {"z_phase", Quantity::Phase},
    {"phase_z", Quantity::Phase},
    {"s21", Quantity::Level, true},
    {"|s21|", Quantity::Level, true},
    {"mag(s21)", Quantity::Level, true},
    {"s21_mag", Quantity::Level, true},
    {"mag_s21", Quantity::Level, true},
    {"magnitude", Quantity::Level, true},
    {"level", Quantity::Level},
    {"gain", Quantity::Level},
    {"transmission", Quantity::Level},
    {"amplitude", Quantity::Level},
    {"trace", Quantity::Level},
};

constexpr const char* kHeaderHelp =
    "a CSV sweep has f_hz (or f_khz, f_mhz, f_ghz) with r_ohm and x_ohm, or with z_ohm and "
    "phase_deg, or with the one level of a scalar analyser, s21_db or s21_mag";

// Wants an exact match; null tells columnOf that the text after a mark belongs to the name.
const Unit* findUnit(std::string_view text) {
  for (const Unit& unit : kUnits) {
    if (text == unit.name) return &unit;
  }
  return nullptr;
}

// The result is a view into the same characters, which cellAt needs to work out the column from
// the two data pointers.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The cell of line that starts at byte start and ends before end, unquoted
// and trimmed, with its column.
Token cellAt(const SourceText& source, std::size_t start, std::size_t end) {
  const std::string_view raw = source.line().substr(start, end - start);
  std::string_view cell = trimmed(raw);
  // Counted from 1: in "10, 20" the second cell starts at byte 3 and one blank is trimmed, giving
  // 3 + 1 + 1 = 5.
  std::size_t column = start + static_cast<std::size_t>(cell.data() - raw.data()) + 1;
  // Quotes come off after the line is split, so a separator inside quotes still divides the cell
  // and the halves are refused for a stray quote. The size test keeps a lone quote from counting
  // as both ends.
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
    cell = trimmed(cell.substr(1, cell.size() - 2));
    column += 1;
  }
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // Where char is signed, the bytes of non-ASCII text would be negative and pass for control
    // characters without this cast.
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
    // find gives npos for the last cell, which min turns into the end of the line.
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
  // Flushing held empty cells can overshoot: with most 2, "1,2,,,5" holds one empty cell and then
  // adds the 5, making 4 cells, cut to 3. The caller then refuses the empty third cell.
  if (cells.size() > most + 1) cells.resize(most + 1);
  return cells;
}

bool isSkipped(std::string_view line) {
  const std::string_view text = trimmed(line);
  // A line of bare commas or semicolons is not blank here; among the rows it yields no cells and
  // is refused as too short.
  return text.empty() || text.front() == '#' || text.front() == '!';
}

// A header cell as its quantity and scale: the name before an optional unit
// ("f_hz", "f (Hz)", "f [Hz]", "f/Hz").
Column columnOf(const SourceText& source, const Token& cell) {
  const std::string text = lowerAscii(cell.text);
  std::string name = text;
  const Unit* unit = nullptr;
  // Splits only when the tail is a known unit and no earlier attempt succeeded, so the order is
  // brackets, slash, underscore. The npos test must come before substr, since unitBegin has then
  // wrapped to 0.
  const auto trySplit = [&](std::size_t nameEnd, std::size_t unitBegin, std::size_t unitEnd) {
    if (unit != nullptr || nameEnd == 0 || nameEnd == std::string::npos) return;
    const Unit* found =
        findUnit(trimmed(std::string_view(text).substr(unitBegin, unitEnd - unitBegin)));
    if (found == nullptr) return;
    unit = found;
    name = std::string(trimmed(std::string_view(text).substr(0, nameEnd)));
  };
  if (!text.empty() && (text.back() == ')' || text.back() == ']')) {
    const std::size_t open = text.rfind(text.back() == ')' ? '(' : '[');
    trySplit(open, open + 1, text.size() - 1);
  }
  const std::size_t slash = text.rfind('/');
  trySplit(slash, slash + 1, text.size());
  // The last underscore is the one tried, so "z_re_ohm" gives the name z_re and the unit ohm.
  const std::size_t underscore = text.rfind('_');
  trySplit(underscore, underscore + 1, text.size());

  const Name* known = nullptr;
  for (const Name& candidate : kNames) {
    if (name == candidate.name) known = &candidate;
  }
  if (known == nullptr) {
    source.fail(cell, "unknown column \"" + xtal::shown(cell.text) + "\": " + kHeaderHelp);
  }
  const Quantity quantity = known->quantity;
  // Reactance and magnitude are also written in ohms, which the unit table files under Resistance;
  // without this mapping x_ohm would be refused.
  const Quantity unitKind = quantity == Quantity::Reactance || quantity == Quantity::Magnitude
                                ? Quantity::Resistance
                                : quantity;
  if (unit == nullptr) {
    if (quantity == Quantity::Frequency) {
      source.fail(cell, "the frequency column names no unit: f_hz, f_khz, f_mhz or f_ghz");
    }
    if (quantity == Quantity::Level && !known->linearWithoutUnit) {
      source.fail(cell, "the level column names no unit: " + name + "_db or " + name + "_lin");
    }
    // Without a unit, impedances are in ohms, phases in degrees and levels linear: a phase of 90
    // becomes about 1.571 radians.
    return {quantity, quantity == Quantity::Phase ? kPi / 180.0 : 1.0, cell.column,
            quantity == Quantity::Level ? LevelForm::Linear : LevelForm::None};
  }
  if (unit->kind != unitKind) {
    source.fail(cell, "\"" + xtal::shown(cell.text) + "\" has a unit of another quantity");
  }
  // Comes after the kind check, so only a level column gets this advice; r_dbm is refused above
  // for its unit.
  if (unit->form == LevelForm::Absolute) {
    source.fail(cell, "\"" + xtal::shown(cell.text) +
                          "\" is an absolute level, not |S21|: normalise the trace to the "
                          "through (dB) first");
  }
  return {quantity, unit->scale, cell.column, unit->form};
}

// Chosen by priority, not by position: a header holding both a semicolon and a comma is split at
// the commas.
char separatorOf(const SourceText& source) {
  const std::string_view line = source.line();
  for (char separator : {',', ';', '\t'}) {
    if (line.find(separator) != std::string_view::npos) return separator;
  }
  source.fail(1, std::string("a header of several columns expected: ") + kHeaderHelp);
}

}  // namespace

Sweep readCsvSweep(std::string_view bytes, const std::string& file) {
  SourceText source(file, bytes);
  Sweep sweep;
  sweep.file = file;

  bool headerFound = false;
  while (!headerFound && source.nextLine()) headerFound = !isSkipped(source.line());
  if (!headerFound) {
    // The max keeps the reported line at 1 or above even if no line was read.
    source.failAt(std::max<std::size_t>(source.lineNumber(), 1), 1,
                  std::string("no header: ") + kHeaderHelp);
  }
  const char separator = separatorOf(source);
  std::vector<Column> columns;
  std::optional<std::size_t> position[kQuantities];
  // Each quantity once: a header cell more is refused as a second one.
  for (const Token& cell : cellsOf(source, separator, static_cast<std::size_t>(kQuantities))) {
    const Column column = columnOf(source, cell);
    auto& slot = position[static_cast<int>(column.quantity)];
    if (slot) source.fail(cell, "a second column of this quantity");
    // Taken before the push, so it is the index of this column and also of its cell in each row.
    slot = columns.size();
    columns.push_back(column);
  }
  const auto has = [&](Quantity q) { return position[static_cast<int>(q)].has_value(); };
  const bool rectangular = has(Quantity::Resistance) && has(Quantity::Reactance);
  const bool polar = has(Quantity::Magnitude) && has(Quantity::Phase);
  const bool scalar = has(Quantity::Level);
  // The column count shuts out extras: frequency, resistance and reactance with a phase beside
  // them make four columns and are refused.
  const bool impedance = (rectangular != polar) && !scalar && columns.size() == 3;
  if (!has(Quantity::Frequency) || !(impedance || (scalar && columns.size() == 2))) {
    source.fail(1, std::string("these columns do not make a sweep: ") + kHeaderHelp);
  }
  sweep.kind = scalar ? Sweep::Kind::Scalar : Sweep::Kind::Impedance;
  const std::size_t headerLine = source.lineNumber();
  const std::size_t frequencyAt = *position[static_cast<int>(Quantity::Frequency)];
  const std::size_t firstAt = *position[static_cast<int>(
      scalar ? Quantity::Level : (rectangular ? Quantity::Resistance : Quantity::Magnitude))];
  // A scalar sweep has no second value; its rows finish before this index is used.
  const std::size_t secondAt =
      scalar ? firstAt
             : *position[static_cast<int>(rectangular ? Quantity::Reactance : Quantity::Phase)];

  std::vector<double> resolutionHz;  // of each frequency as written
  std::size_t firstRepeatLine = 0, firstRepeatColumn = 0;
  while (source.nextLine()) {
    if (isSkipped(source.line())) continue;
    const std::vector<Token> cells = cellsOf(source, separator, columns.size());
    if (cells.size() > columns.size()) {
      source.fail(cells[columns.size()], std::to_string(columns.size()) +
                                             " cells expected, as in the header on line " +
                                             std::to_string(headerLine) + ", found more");
    }
    // Trailing empty cells were dropped, so a row whose last value is blank is caught here, just
    // past the end of the line.
    if (cells.size() < columns.size()) {
      source.fail(source.line().size() + 1,
                  std::to_string(columns.size()) + " cells expected, as in the header on line " +
                      std::to_string(headerLine) + ", found " + std::to_string(cells.size()));
    }
    const Token& fCell = cells[frequencyAt];
    const double hz = decimalOrFail(source, fCell, "a frequency") * columns[frequencyAt].scale;
    if (auto fault = frequencyFault(hz)) source.fail(fCell, *fault);
    // Equal frequencies pass for now, since rounding in the file may have merged neighbours; only
    // a decrease is refused at once.
    if (sweep.size() > 0 && hz < sweep.frequencyHz.back()) {
      source.fail(fCell, "the frequency is below the one before it");
    }
    if (sweep.size() > 0 && hz == sweep.frequencyHz.back() && firstRepeatLine == 0) {
      firstRepeatLine = source.lineNumber();
      firstRepeatColumn = fCell.column;
    }
    // Scaled like the frequency and pushed once per row, so the two lists match entry for entry
    // when the grid is rebuilt.
    resolutionHz.push_back(writtenResolution(fCell.text) * columns[frequencyAt].scale);
    if (scalar) {
      const Token& level = cells[firstAt];
      const double value = decimalOrFail(source, level, "a number");
      const bool decibels = columns[firstAt].form == LevelForm::Decibels;
      if (!std::isfinite(value)) source.fail(level, "a value out of range");
      if (!decibels && value < 0) source.fail(level, "a magnitude must be 0 or above");
      // A level in dB is 20 times the logarithm of an amplitude ratio, so -20 dB gives 0.1.
      // Negative values are therefore normal in dB and refused only when linear.
      const double magnitude = decibels ? std::pow(10.0, value / 20.0) : value;
      // A finite level can still overflow the power: 10000 dB would be 10 to the 500th.
      if (!std::isfinite(magnitude)) source.fail(level, "a level out of range");
      if (auto fault = valueFault(magnitude, "|S21|")) source.fail(level, *fault);
      sweep.frequencyHz.push_back(hz);
      sweep.s21.push_back(magnitude);
      continue;
    }
    const double a = decimalOrFail(source, cells[firstAt], "a number") * columns[firstAt].scale;
    const double b = decimalOrFail(source, cells[secondAt], "a number") * columns[secondAt].scale;
    // Scaling can overflow a finite number, as 1e306 in kohm does. The first value's cell is
    // blamed even when the second is at fault.
    if (!std::isfinite(a) || !std::isfinite(b)) source.fail(cells[firstAt], "a value out of range");
    Complex z(a, b);
    if (polar) {
      // Must precede std::polar, whose result is undefined for a negative magnitude. A negative
      // resistance in a rectangular sweep is not refused by this test.
      if (a < 0) source.fail(cells[firstAt], "a magnitude must be 0 or above");
      z = std::polar(a, b);
    }
    if (auto fault = valueFault(std::abs(z), "|Z| in ohms")) source.fail(cells[firstAt], *fault);
    sweep.frequencyHz.push_back(hz);
    sweep.zOhm.push_back(z);
  }
  if (sweep.size() == 0) source.failAt(headerLine, 1, "no rows after the header");
  // Repeated frequencies are taken only where they round from a uniform grid,
  // which then replaces them.
  if (auto note = rebuildUniformGrid(sweep.frequencyHz, resolutionHz)) {
    // A note means the frequencies were replaced by the uniform grid, so earlier repeats no longer
    // matter.
    sweep.notes.push_back(std::move(*note));
  } else if (firstRepeatLine != 0) {
    // The source has moved on to the end by now, so the position saved at the first repeat is
    // reported.
    source.failAt(firstRepeatLine, firstRepeatColumn,
                  "the frequency repeats the one before it, and the frequencies round from no "
                  "uniform grid to rebuild them on");
  }
  return sweep;
}

}  // namespace xtalfit
