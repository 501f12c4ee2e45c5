/*
 * Turns the header row of a CSV sweep into a CsvLayout: which column holds the frequency, the
 * reference and the parts of z, s11, s21, s12 and s22. csvLayout drives it: each cell is split
 * into name and unit and looked up in the word tables, columns that name only a part are given a
 * quantity, then all are placed and judged as a kind of sweep. Refusals go through
 * SourceText::fail, and the code after those calls relies on it not returning. Quantity and
 * CsvQuantity values serve as array indices, so their orders must agree.
 */
#include "xtalfit/sweep/csv_header.h"

#include <string>
#include <string_view>

#include "crystal/pi.h"
#include "text/message_text.h"

namespace xtalfit {

// Ends the messages for an unknown column and for columns that make no sweep, so it has to follow
// the word and unit tables below.
const char* const kCsvHeaderHelp =
    "a CSV sweep has f_hz (or f_khz, f_mhz, f_ghz) with r_ohm and x_ohm or z_ohm and "
    "phase_deg (an impedance), with S-parameters as s11_re and s11_im or s21_db and s21_deg "
    "(and z0_ohm), or with the one level of a scalar analyser, s21_db or s21_mag";

namespace {

// What a header cell names. Unnamed parts (re, im, magnitude, phase) belong
// to a quantity decided once every cell is known.
enum class Quantity { Frequency, Reference, Z, S11, S21, S12, S22, Unnamed };
enum class Part { Value, Real, Imaginary, Magnitude, Phase };

// Absolute units are known only so that withUnit can refuse them with a helpful message. Ratio
// covers both dB and linear magnitudes.
enum class UnitKind { Frequency, Ohm, Phase, Ratio, Absolute };

struct Unit {
  const char* name;
  UnitKind kind;
  double scale;  // to Hz, ohms or radians
  // A dB unit has scale 1 and this flag instead, since no factor turns decibels into a ratio;
  // place hands the flag on in the layout.
  bool decibels = false;
};

constexpr double kDegree = xtal::radiansFromDegrees(1.0);

constexpr Unit kUnits[] = {
    {"hz", UnitKind::Frequency, 1.0},
    {"khz", UnitKind::Frequency, 1e3},
    {"mhz", UnitKind::Frequency, 1e6},
    {"ghz", UnitKind::Frequency, 1e9},
    {"ohm", UnitKind::Ohm, 1.0},
    {"ohms", UnitKind::Ohm, 1.0},
    {"\xCE\xA9", UnitKind::Ohm, 1.0},
    {"kohm", UnitKind::Ohm, 1e3},
    {"k\xCE\xA9", UnitKind::Ohm, 1e3},
    {"deg", UnitKind::Phase, kDegree},
    {"degree", UnitKind::Phase, kDegree},
    {"degrees", UnitKind::Phase, kDegree},
    {"\xC2\xB0", UnitKind::Phase, kDegree},
    {"rad", UnitKind::Phase, 1.0},
    {"radian", UnitKind::Phase, 1.0},
    {"radians", UnitKind::Phase, 1.0},
    {"db", UnitKind::Ratio, 1.0, true},
    {"lin", UnitKind::Ratio, 1.0},
    {"linear", UnitKind::Ratio, 1.0},
    {"dbm", UnitKind::Absolute, 1.0},
    {"dbmv", UnitKind::Absolute, 1.0},
    {"dbuv", UnitKind::Absolute, 1.0},
    {"db\xC2\xB5v", UnitKind::Absolute, 1.0},
    {"dbw", UnitKind::Absolute, 1.0},
};

// A name of one word, or a quantity's own name (s21, z), or a part's (re,
// phase), which two-word names join: "s21 phase", "re(z)", "z_mag".
struct Word {
  const char* text;
  Quantity quantity;
  Part part;
  // A magnitude named so is linear without a unit; a level, gain or trace
  // (what an analyser shows) needs one.
  bool linearWithoutUnit = true;
};

constexpr Word kNames[] = {
    {"f", Quantity::Frequency, Part::Value},
    {"freq", Quantity::Frequency, Part::Value},
    {"frequency", Quantity::Frequency, Part::Value},
    {"frequenz", Quantity::Frequency, Part::Value},
    {"z0", Quantity::Reference, Part::Value},
    {"zref", Quantity::Reference, Part::Value},
    {"reference", Quantity::Reference, Part::Value},
    {"r", Quantity::Z, Part::Real},
    {"resistance", Quantity::Z, Part::Real},
    {"x", Quantity::Z, Part::Imaginary},
    {"reactance", Quantity::Z, Part::Imaginary},
    {"zmag", Quantity::Z, Part::Magnitude},
    {"level", Quantity::S21, Part::Magnitude, false},
    {"gain", Quantity::S21, Part::Magnitude, false},
    {"transmission", Quantity::S21, Part::Magnitude, false},
    {"amplitude", Quantity::S21, Part::Magnitude, false},
    {"trace", Quantity::S21, Part::Magnitude, false},
};

// A quantity's bare name means its magnitude, so "s21" alone is |S21|. A part word beside it or a
// phase unit after it overrides that.
constexpr Word kQuantityWords[] = {
    {"z", Quantity::Z, Part::Magnitude},     {"s11", Quantity::S11, Part::Magnitude},
    {"s21", Quantity::S21, Part::Magnitude}, {"s12", Quantity::S12, Part::Magnitude},
    {"s22", Quantity::S22, Part::Magnitude},
};

constexpr Word kPartWords[] = {
    {"re", Quantity::Unnamed, Part::Real},
    {"real", Quantity::Unnamed, Part::Real},
    {"im", Quantity::Unnamed, Part::Imaginary},
    {"imag", Quantity::Unnamed, Part::Imaginary},
    {"imaginary", Quantity::Unnamed, Part::Imaginary},
    {"mag", Quantity::Unnamed, Part::Magnitude},
    {"magnitude", Quantity::Unnamed, Part::Magnitude},
    {"abs", Quantity::Unnamed, Part::Magnitude},
    {"phase", Quantity::Unnamed, Part::Phase},
    {"arg", Quantity::Unnamed, Part::Phase},
    {"ang", Quantity::Unnamed, Part::Phase},
    {"angle", Quantity::Unnamed, Part::Phase},
};

// Exact match against lower-case entries, so callers pass text already lowered. The pointer is
// into a static table and stays valid.
template <std::size_t N>
const Word* find(const Word (&words)[N], std::string_view text) {
  for (const Word& word : words) {
    if (text == word.text) return &word;
  }
  return nullptr;
}

const Unit* findUnit(std::string_view text) {
  for (const Unit& unit : kUnits) {
    if (text == unit.name) return &unit;
  }
  return nullptr;
}

// A header cell in lower case, as its name and an optional unit: "f_hz",
// "f (Hz)", "f [Hz]", "f/Hz".
struct NameAndUnit {
  std::string name;
  const Unit* unit = nullptr;
};

NameAndUnit splitUnit(std::string_view cell) {
  const std::string text = lowerAscii(cell);
  NameAndUnit split{text, nullptr};
  // Takes the split only if the text after the separator is a known unit and a name is left before
  // it; the first split that succeeds wins. An absent separator gives npos as nameEnd and is
  // refused before the other offsets are used. So "s21_phase" keeps its whole name, as "phase" is
  // no unit, while "f (hz)" splits at 2 into "f" and "hz".
  const auto trySplit = [&](std::size_t nameEnd, std::size_t unitBegin, std::size_t unitEnd) {
    if (split.unit != nullptr || nameEnd == 0 || nameEnd == std::string::npos) return;
    const Unit* found =
        findUnit(trimmed(std::string_view(text).substr(unitBegin, unitEnd - unitBegin)));
    if (found == nullptr) return;
    split.unit = found;
    split.name = std::string(trimmed(std::string_view(text).substr(0, nameEnd)));
  };
  // Brackets are tried first, so that "s21 phase (deg)" loses its unit and leaves "s21 phase" for
  // wordOf. In "re(z)" the bracket holds no unit and the name stays whole.
  if (!text.empty() && (text.back() == ')' || text.back() == ']')) {
    const std::size_t open = text.rfind(text.back() == ')' ? '(' : '[');
    trySplit(open, open + 1, text.size() - 1);
  }
  trySplit(text.rfind('/'), text.rfind('/') + 1, text.size());
  trySplit(text.rfind('_'), text.rfind('_') + 1, text.size());
  trySplit(text.rfind(' '), text.rfind(' ') + 1, text.size());
  return split;
}

// The name's words: its runs of letters and digits ("|S21|" is s21, "re(z)"
// re and z, "S21 phase" s21 and phase).
std::vector<std::string> wordsOf(const std::string& name) {
  std::vector<std::string> words;
  std::string word;
  // Runs one step past the end, where a space stands in for the character, so that a word ending
  // the name is pushed too.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : ' ';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The word the name is, or the quantity and part its two words name.
std::optional<Word> wordOf(const std::string& name) {
  // The whole name goes first, then its single word, so that punctuation around a name, as in
  // "|zmag|", does not hide it.
  if (const Word* whole = find(kNames, name)) return *whole;
  const std::vector<std::string> words = wordsOf(name);
  if (words.size() == 1) {
    if (const Word* word = find(kNames, words[0])) return *word;
    if (const Word* word = find(kQuantityWords, words[0])) return *word;
    if (const Word* word = find(kPartWords, words[0])) return *word;
    return std::nullopt;
  }
  if (words.size() != 2) return std::nullopt;
  // Both orders are tried, so "z re" and "re z" mean the same. One word must be a quantity and the
  // other a part: "s21 s11" or "re im" names nothing.
  for (const auto& [first, second] :
       {std::pair(words[0], words[1]), std::pair(words[1], words[0])}) {
    const Word* quantity = find(kQuantityWords, first);
    const Word* part = find(kPartWords, second);
    if (quantity != nullptr && part != nullptr)
      return Word{quantity->text, quantity->quantity, part->part};
  }
  return std::nullopt;
}

// One header cell, as it names a part of a quantity.
struct Named {
  Quantity quantity;
  Part part;
  double scale = 1;
  bool decibels = false;
  Token cell;
};

// Without a unit, a frequency takes the option's scale or is refused, a phase is in degrees, and
// the rest keep a scale of 1: ohms or a linear ratio.
Named unitless(const SourceText& source, const Token& cell, const Word& word,
               const CsvOptions& options) {
  Named named{word.quantity, word.part, 1.0, false, cell};
  if (word.quantity == Quantity::Frequency) {
    if (!options.frequencyHzPerUnit) {
      source.fail(cell,
                  "the frequency column names no unit: f_hz, f_khz, f_mhz or f_ghz, or "
                  "give --frequency-unit");
    }
    named.scale = *options.frequencyHzPerUnit;
  }
  if (word.part == Part::Magnitude && !word.linearWithoutUnit) {
    // The cell has at least one word here, because wordOf has matched it, so front() has something
    // to return.
    const std::string name = wordsOf(lowerAscii(cell.text)).front();
    source.fail(cell, "the level column names no unit: " + name + "_db or " + name + "_lin");
  }
  if (word.part == Part::Phase) named.scale = kDegree;
  return named;
}

// The unit a part of a quantity takes; a phase unit after a quantity's own
// name ("s21_deg") makes it the phase.
Named withUnit(const SourceText& source, const Token& cell, Word word, const Unit& unit) {
  if (unit.kind == UnitKind::Absolute) {
    source.fail(cell, "\"" + xtal::shown(cell.text) +
                          "\" is an absolute level, not |S21|: normalise the trace to the "
                          "through (dB) first");
  }
  // True only when the cell starts with a quantity's name and nothing but the unit follows.
  // "s21_deg" leaves the one word "s21" and becomes a phase; "s21_mag_deg" leaves two, stays a
  // magnitude and is refused below for its phase unit.
  const bool own = find(kQuantityWords, wordsOf(lowerAscii(cell.text)).front()) != nullptr &&
                   wordsOf(splitUnit(cell.text).name).size() == 1;
  if (unit.kind == UnitKind::Phase && own && word.part == Part::Magnitude) word.part = Part::Phase;
  const bool impedance = word.quantity == Quantity::Z || word.quantity == Quantity::Reference;
  // Phase is tested before impedance, so the phase of z takes degrees or radians, not ohms. The
  // closing Absolute is a kind that no unit reaching this point has, so a real or imaginary part
  // of an S-parameter, or of an unnamed quantity, is refused with whatever unit it carries.
  const UnitKind wanted = word.quantity == Quantity::Frequency ? UnitKind::Frequency
                          : word.part == Part::Phase           ? UnitKind::Phase
                          : impedance                          ? UnitKind::Ohm
                          : word.part == Part::Magnitude       ? UnitKind::Ratio
                                                               : UnitKind::Absolute;
  if (unit.kind != wanted) {
    source.fail(cell, "\"" + xtal::shown(cell.text) + "\" has a unit of another quantity");
  }
  return {word.quantity, word.part, unit.scale, unit.decibels, cell};
}

Named namedBy(const SourceText& source, const Token& cell, const CsvOptions& options) {
  const NameAndUnit split = splitUnit(cell.text);
  const std::optional<Word> word = wordOf(split.name);
  if (!word) {
    source.fail(cell, "unknown column \"" + xtal::shown(cell.text) + "\": " + kCsvHeaderHelp);
  }
  return split.unit ? withUnit(source, cell, *word, *split.unit)
                    : unitless(source, cell, *word, options);
}

Quantity quantityOf(CsvQuantity quantity) {
  // Indexed by CsvQuantity, so the entries must stand in the order of its enumerators.
  static constexpr Quantity kOf[] = {Quantity::Z, Quantity::S11, Quantity::S21, Quantity::S12,
                                     Quantity::S22};
  return kOf[static_cast<std::size_t>(quantity)];
}

// Unnamed parts belong to the unnamed quantity, but a phase beside
// magnitudes of one quantity alone is that quantity's ("|Z|, phase").
void nameTheUnnamed(std::vector<Named>& columns, const CsvOptions& options) {
  // The quantity of the latest named magnitude; several stays true once two differ. With "s21_db,
  // phase" the phase becomes that of s21, but with "s11_db, s21_db, phase" it goes to
  // options.unnamed, as do unnamed real, imaginary and magnitude columns in every case.
  std::optional<Quantity> magnitudes;
  bool several = false;
  for (const Named& column : columns) {
    if (column.part != Part::Magnitude || column.quantity == Quantity::Unnamed) continue;
    several = several || (magnitudes && *magnitudes != column.quantity);
    magnitudes = column.quantity;
  }
  for (Named& column : columns) {
    if (column.quantity != Quantity::Unnamed) continue;
    const bool paired = column.part == Part::Phase && magnitudes && !several;
    column.quantity = paired ? *magnitudes : quantityOf(options.unnamed);
  }
}

// Z is slot 0 and S22 slot 4, the same numbering by which kindOf reads the slots through
// CsvQuantity. Frequency, Reference and Unnamed have no slot and must not come here.
std::size_t slotOf(Quantity quantity) {
  return static_cast<std::size_t>(quantity) - static_cast<std::size_t>(Quantity::Z);
}

// Each part of a quantity once.
class Taken {
 public:
  void take(const SourceText& source, const Named& column) {
    // One number per pair of quantity and part: the phase of S21 is 4 * 5 + 4 = 24. A new Part
    // needs a larger kParts, or pairs would collide; a new Quantity needs a larger first factor in
    // taken_.
    const std::size_t key =
        static_cast<std::size_t>(column.quantity) * kParts + static_cast<std::size_t>(column.part);
    if (taken_[key]) source.fail(column.cell, "a second column of this quantity");
    taken_[key] = true;
  }

 private:
  static constexpr std::size_t kParts = 5;
  bool taken_[8 * kParts] = {};
};

// Expects a column whose quantity is settled and whose part has not been placed before, since a
// second one would overwrite the first.
void place(CsvLayout& layout, const Named& column, std::size_t index) {
  if (column.quantity == Quantity::Frequency) {
    layout.frequency = index;
    layout.hzPerUnit = column.scale;
    return;
  }
  if (column.quantity == Quantity::Reference) {
    layout.reference = index;
    return;
  }
  CsvComplex& to = layout.quantity[slotOf(column.quantity)];
  switch (column.part) {
    case Part::Real:
    // In the word tables Value goes only with frequency and reference, which have returned above.
    case Part::Value:
      to.real = index;
      to.realScale = column.scale;
      break;
    case Part::Imaginary:
      to.imaginary = index;
      to.imaginaryScale = column.scale;
      break;
    case Part::Magnitude:
      to.magnitude = index;
      to.magnitudeScale = column.scale;
      to.decibels = column.decibels;
      break;
    case Part::Phase:
      to.phase = index;
      to.radiansPerUnit = column.scale;
      break;
  }
}

bool complete(const CsvComplex& q) {
  // Exactly one full pair, real with imaginary or magnitude with phase. A third part beside a full
  // pair makes the quantity incomplete, as it would then be given twice.
  return (q.real && q.imaginary && !q.magnitude && !q.phase) ||
         (q.magnitude && q.phase && !q.real && !q.imaginary);
}

// The kind of sweep the quantities make, or nothing.
std::optional<Sweep::Kind> kindOf(const CsvLayout& layout, bool frequency) {
  const CsvComplex* q = layout.quantity;
  const auto given = [&](CsvQuantity which) { return q[static_cast<std::size_t>(which)].given(); };
  const bool z = given(CsvQuantity::Z);
  bool s = false, sComplete = true;
  for (CsvQuantity which :
       {CsvQuantity::S11, CsvQuantity::S21, CsvQuantity::S12, CsvQuantity::S22}) {
    if (!given(which)) continue;
    s = true;
    sComplete = sComplete && complete(q[static_cast<std::size_t>(which)]);
  }
  // Equal flags mean neither an impedance nor S-parameters, or both at once; either way there is
  // no single kind.
  if (!frequency || z == s) return std::nullopt;
  if (z) {
    if (!complete(q[0]) || layout.reference) return std::nullopt;
    return Sweep::Kind::Impedance;
  }
  const CsvComplex& s21 = q[static_cast<std::size_t>(CsvQuantity::S21)];
  const bool farEnd = given(CsvQuantity::S12) || given(CsvQuantity::S22);
  // This comes before the sComplete test, which a magnitude without a phase would fail. Only s21
  // alone passes as a scalar sweep.
  if (s21.magnitude && !s21.phase && !s21.real && !s21.imaginary && !farEnd &&
      !given(CsvQuantity::S11)) {
    return Sweep::Kind::Scalar;
  }
  if (!sComplete) return std::nullopt;
  // S21 makes a two-port sweep whichever other S-parameters are there, provided each is complete.
  // S11 alone makes a one-port; s12 or s22 without s21 makes nothing.
  if (given(CsvQuantity::S21)) return Sweep::Kind::TwoPort;
  if (given(CsvQuantity::S11) && !farEnd) return Sweep::Kind::OnePort;
  return std::nullopt;
}

}  // namespace

// Strips spaces and tabs only. The result is a view into the caller's characters and lives no
// longer than they do.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Case is ignored, so "MHz" gives 1e6. A unit of another kind, such as "ohm", gives nothing, just
// as an unknown one does.
std::optional<double> hertzPerFrequencyUnit(std::string_view unit) {
  const Unit* found = findUnit(lowerAscii(unit));
  if (found == nullptr || found->kind != UnitKind::Frequency) return std::nullopt;
  return found->scale;
}

// For the cells "f_mhz, s21_db, phase", column 0 is the frequency at 1e6 Hz per unit, column 1 the
// magnitude of s21 in decibels, and column 2, unnamed at first, its phase in degrees; with the
// pair complete the kind is TwoPort.
CsvLayout csvLayout(const SourceText& source, const std::vector<Token>& cells,
                    const CsvOptions& options) {
  // Named parts are refused where they repeat, unnamed ones once they are
  // named.
  std::vector<Named> columns;
  // Two sets, because a named column is entered in both: one set would refuse it as its own repeat
  // in the second loop.
  Taken named, all;
  for (const Token& cell : cells) {
    columns.push_back(namedBy(source, cell, options));
    if (columns.back().quantity != Quantity::Unnamed) named.take(source, columns.back());
  }
  // Has to run before the columns are placed, since an Unnamed quantity would give slot 5, beyond
  // that of S22.
  nameTheUnnamed(columns, options);
  CsvLayout layout;
  layout.columns = columns.size();
  bool frequency = false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Catches repeats that appear only after the naming, such as "|z|, z_phase, phase", where the
    // last column also becomes the phase of z.
    all.take(source, columns[i]);
    place(layout, columns[i], i);
    frequency = frequency || columns[i].quantity == Quantity::Frequency;
  }
  const std::optional<Sweep::Kind> kind = kindOf(layout, frequency);
  if (!kind) source.fail(1, std::string("these columns do not make a sweep: ") + kCsvHeaderHelp);
  layout.kind = *kind;
  return layout;
}

}  // namespace xtalfit
