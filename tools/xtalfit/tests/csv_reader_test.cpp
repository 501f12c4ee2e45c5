// The CSV reader: the headers it understands (an impedance, a scalar
// analyser's level) and the files it refuses.
#include "xtalfit/sweep/csv_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <utility>

#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/tests/sweep_refusal.h"

namespace xtalfit {
namespace {

// ASCII text as UTF-16 in little-endian order, without a byte-order mark.
std::string littleEndianUtf16(const std::string& ascii) {
  // A zero byte after each character is right for ASCII alone: 'f' becomes 66 00 in hex. The
  // braces build a two-character string, which keeps the zero that a C string would lose.
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// One header form of an impedance sweep that must be read, with the values its first row gives
// after the units are applied.
struct Readable {
  const char* name;
  std::string text;
  std::size_t points;
  double hz;  // of the first row
  Complex z;  // of the first row
};

// The expected values are in hertz and ohms whatever the file uses: 1.5 under MHz is 1.5e6 Hz, 1
// and 2 under kilohms are 1000 and 2000 ohms, and a |Z| of 10 at 90 degrees is 0 + 10i. Columns
// are found by name, so "x,f_hz,r" with 3,1,2 gives 2 + 3i at 1 Hz. Empty cells left by trailing
// separators are dropped.
const Readable kReadable[] = {
    {"R and X in ohms", "f_hz,r_ohm,x_ohm\n1,2,3\n2,4,5\n", 2, 1, {2, 3}},
    {"|Z| and phase, units in brackets, semicolons, a comment",
     "# from the bench\nFrequency (MHz);|Z| (Ohm);Phase [deg]\n1.5;10;90\n",
     1,
     1.5e6,
     {0, 10}},
    {"tabs, phase in radians, no impedance unit", "f_khz\tz\tphase_rad\n1\t2\t0\n", 1, 1e3, {2, 0}},
    {"quoted cells, trailing separators", "\"f_hz\",\"R\",\"X\",\n\"1\", 2 , 3,\n", 1, 1, {2, 3}},
    {"byte-order mark, CR LF, upper case",
     "\xEF\xBB\xBF"
     "F_GHZ,R,X\r\n1,1,1\r\n",
     1,
     1e9,
     {1, 1}},
    {"slash units, re(z) and im(z)", "f/Hz,re(z),im(z)\n7,1,-1\n", 1, 7, {1, -1}},
    {"columns in another order", "x,f_hz,r\n3,1,2\n", 1, 1, {2, 3}},
    {"kilohms and a unit sign", "f_hz,r_kohm,x (k\xCE\xA9)\n1,1,2\n", 1, 1, {1000, 2000}},
    {"UTF-16 without a byte-order mark", littleEndianUtf16("f_hz,r,x\n1,2,3\n"), 1, 1, {2, 3}},
    {"blank lines and ! comments between rows", "f_hz,r,x\n\n! note\n1,2,3\n", 1, 1, {2, 3}},
};

// A sweep with a level and no phase. The magnitude is linear even when the file is in dB: -20 dB
// is 10^(-20/20) = 0.1, and -6.0206 dB is 0.5 to within rounding.
struct Level {
  const char* name;
  std::string text;
  double hz;         // of the first row
  double magnitude;  // |S21| of the first row
};

// A scalar analyser's export: the frequency and one level, in dB or linear.
const Level kLevels[] = {
    {"S21 in dB", "f_hz,s21_db\n1e7,-6.0206\n1.1e7,-20\n", 1e7, 0.5},
    {"a spectrum analyser's trace", "Frequency (MHz);Level (dB)\n10;-20\n", 1e7, 0.1},
    {"linear |S21| without a unit", "f_khz\t|S21|\n1\t0.25\n", 1e3, 0.25},
    {"linear, named and with a unit", "f/Hz,gain/lin\n5,1.5\n", 5, 1.5},
    {"the dump's own header", "f_hz,s21_mag\n2,0.125\n", 2, 0.125},
    {"a level first", "mag(S21),F_GHZ\n1,1\n", 1e9, 1.0},
};

TEST(CsvSweep, ReadsAScalarAnalysersLevel) {
  for (const Level& row : kLevels) {
    SCOPED_TRACE(row.name);
    try {
      const Sweep sweep = readCsvSweep(row.text, "level.csv");
      EXPECT_EQ(sweep.kind, Sweep::Kind::Scalar);
      // Asserted because the checks below read element 0, which an empty sweep does not have.
      ASSERT_GE(sweep.size(), 1u);
      ASSERT_EQ(sweep.s21.size(), sweep.size());
      // A scalar sweep fills s21 alone; values in the other vectors would mean that the level was
      // also taken for a reflection or an impedance.
      EXPECT_TRUE(sweep.s11.empty() && sweep.zOhm.empty());
      EXPECT_DOUBLE_EQ(sweep.frequencyHz[0], row.hz);
      // The tolerance is relative, since -6.0206 is itself a rounded figure and its magnitude is
      // not exactly 0.5.
      EXPECT_NEAR(sweep.s21[0].real(), row.magnitude, 1e-6 * row.magnitude);
      EXPECT_EQ(sweep.s21[0].imag(), 0.0) << "a scalar level has no phase";
    } catch (const SweepError& error) {
      // Caught inside the loop, so one refused row is reported with the reader's reason and the
      // rows after it still run.
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

TEST(CsvSweep, ReadsTheHeadersItNames) {
  for (const Readable& row : kReadable) {
    SCOPED_TRACE(row.name);
    try {
      const Sweep sweep = readCsvSweep(row.text, "z.csv");
      EXPECT_EQ(sweep.kind, Sweep::Kind::Impedance);
      // The number of points proves that comments, blank lines and the header were not counted as
      // rows.
      ASSERT_EQ(sweep.size(), row.points);
      ASSERT_EQ(sweep.zOhm.size(), row.points);
      EXPECT_TRUE(sweep.s11.empty());
      // Compared to within a few units in the last place, because the frequency is the cell's
      // number times its unit.
      EXPECT_DOUBLE_EQ(sweep.frequencyHz[0], row.hz);
      // The distance in the complex plane covers both parts at once. It cannot be exactly 0 where
      // a phase was converted: the cosine of 90 degrees comes out near 6e-17 in a double.
      EXPECT_NEAR(std::abs(sweep.zOhm[0] - row.z), 0, 1e-12)
          << "got " << sweep.zOhm[0] << ", expected " << row.z;
    } catch (const SweepError& error) {
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

// The place is counted from 1, and the column is a character position in the line, not the number
// of the cell. In "f_hz,r,y" the third cell begins at column 8.
struct Refused {
  const char* name;
  std::string text;
  std::size_t line;
  std::size_t column;
  const char* reason;
};

// A fault in one cell is placed at that cell, while columns that do not go together are placed at
// 1, 1, since no single one is wrong. The separator decides what a comma means: in "1,2,5,3" it
// makes a fourth cell at column 7, but between semicolons "2,5" is one number. An empty cell too
// many is refused once a full one follows it, at the empty cell's column. 700 dB is 10^35, a
// number a double holds but the reader does not take, while 1e307 dB overflows.
const Refused kRefused[] = {
    {"empty", "", 1, 1, "no header"},
    {"comments only", "# a\n# b\n", 2, 1, "no header"},
    {"one column", "f_hz\n1\n", 1, 1, "a header of several columns"},
    {"unknown column", "f_hz,r,y\n", 1, 8, "unknown column \"y\""},
    {"frequency without unit", "f,r,x\n", 1, 1,
     "names no unit: f_hz, f_khz, f_mhz or f_ghz, or give --frequency-unit"},
    {"frequency, re, im without a unit", "frequency,re,im\n", 1, 1, "give --frequency-unit"},
    {"unit of another quantity", "f_hz,r_deg,x\n", 1, 6, "a unit of another quantity"},
    {"both forms", "f_hz,r,x,z,phase\n", 1, 1, "do not make a sweep"},
    {"R without X", "f_hz,r,phase\n", 1, 1, "do not make a sweep"},
    {"a level beside an impedance", "f_hz,r,x,s21_db\n", 1, 1, "do not make a sweep"},
    {"|S11| without its phase", "f_hz,s11_db\n", 1, 1, "do not make a sweep"},
    {"S21 real part without the imaginary", "f_hz,s21_re,s21_deg\n", 1, 1, "do not make a sweep"},
    {"S11 beside S22 without S21", "f_hz,s11_re,s11_im,s22_re,s22_im\n", 1, 1,
     "do not make a sweep"},
    {"a reference beside an impedance", "f_hz,r,x,z0_ohm\n", 1, 1, "do not make a sweep"},
    {"S and Z", "f_hz,s11_re,s11_im,r,x\n", 1, 1, "do not make a sweep"},
    {"an S part in ohms", "f_hz,s11_re (ohm),s11_im\n", 1, 6, "a unit of another quantity"},
    {"a reference that changes", "f_hz,s11_re,s11_im,z0_ohm\n1,0,0,50\n2,0,0,75\n", 3, 7,
     "the reference impedance changes"},
    {"a reference of 0", "f_hz,s11_re,s11_im,z0_ohm\n1,0,0,0\n", 2, 7, "above 0 ohms"},
    {"two levels", "f_hz,s21_db,level_lin\n", 1, 13, "a second column"},
    {"a level without its unit", "f_hz,level\n", 1, 6, "names no unit: level_db or level_lin"},
    {"an absolute level", "f_hz,Level (dBm)\n", 1, 6, "an absolute level, not |S21|"},
    {"a level in ohms", "f_hz,s21_ohm\n", 1, 6, "a unit of another quantity"},
    {"a negative linear level", "f_hz,|s21|\n1,-0.5\n", 2, 3, "a magnitude must be 0 or above"},
    {"a level not a number", "f_hz,s21_db\n1,-3x\n", 2, 3, "a number expected"},
    {"a level beyond a double", "f_hz,s21_db\n1,1e307\n", 2, 3, "a level out of range"},
    {"two frequency columns", "f_hz,f_mhz,r\n", 1, 6, "a second column"},
    {"a cell short", "f_hz,r,x\n1,2\n", 2, 4,
     "3 cells expected, as in the header on line 1, found 2"},
    {"a cell more", "f_hz,r,x\n1,2,3,4\n", 2, 7,
     "3 cells expected, as in the header on line 1, found more"},
    {"an empty cell more, then a full one", "f_hz,r,x\n1,2,3,,5\n", 2, 7, "found more"},
    {"a header cell more than any sweep has", "f_hz,r,x,z,phase,s21_db,r_ohm\n", 1, 25,
     "a second column"},
    // A row fails at its first cell too many; the rest of the line is not read.
    {"a cell more, then a control character", "f_hz,r,x\n1,2,3,4,\x01\n", 2, 7, "found more"},
    {"a header cell more, then a control character",
     "f_hz,r,x,z,phase,s21_db,r_ohm,a,b,c,d,e,f,\x01\n", 1, 25, "a second column"},
    {"not a number", "f_hz,r,x\n1,2,abc\n", 2, 5, "a number expected, found \"abc\""},
    {"decimal comma between commas", "f_hz,r,x\n1,2,5,3\n", 2, 7, "found more"},
    // A file writes its numbers with one decimal mark.
    {"a decimal point after decimal commas", "f_hz;r;x\n1;2,5;3\n2;2.5;3\n", 3, 3,
     "a decimal point in a file that writes decimal commas (from line 2)"},
    {"a decimal comma after decimal points", "f_hz;r;x\n1.5;2;3\n2;2,5;3\n", 3, 3,
     "a decimal comma in a file that writes decimal points (from line 2)"},
    {"both marks in one number", "f_hz;r;x\n1;1.000,5;3\n", 2, 3,
     "a decimal point and a decimal comma in one number"},
    {"a decimal comma that is no number", "f_hz;r;x\n1;2,5x;3\n", 2, 3,
     "a number expected, found \"2,5x\""},
    {"empty cell", "f_hz,r,x\n1,,3\n", 2, 3, "a number expected, found \"\""},
    {"frequency falls", "f_hz,r,x\n2,0,0\n1,0,0\n", 3, 1, "below the one before"},
    {"frequency repeats off any grid", "f_hz,r,x\n1,0,0\n1,0,0\n5,0,0\n", 3, 1,
     "repeats the one before it"},
    {"negative frequency", "f_hz,r,x\n-1,0,0\n", 2, 1, "above 0 Hz"},
    {"a row at 0 Hz", "f_hz,r,x\n0,1,1\n1,1,1\n", 2, 1, "a frequency of 0 Hz (DC)"},
    {"beyond any analyser", "f_ghz,r,x\n1e5,1,1\n", 2, 1, "beyond any network analyser's"},
    {"|Z| beyond any measurement", "f_hz,z_ohm,phase_deg\n1,1e31,0\n", 2, 3,
     "|Z| in ohms of 1e+31 is beyond any measurement"},
    {"|S21| beyond any measurement", "f_hz,s21_db\n1,700\n", 2, 3, "|S21| of 1e+35 is beyond"},
    {"negative magnitude", "f_hz,z,phase\n1,-2,0\n", 2, 3, "a magnitude must be 0 or above"},
    {"no rows", "f_hz,r,x\n# none\n", 1, 1, "no rows after the header"},
    {"stray quote", "f_hz,r,x\n1,2,3\"\n", 2, 6, "a stray quote"},
    {"control character", "f_hz,r,x\n1,2,\x02\n", 2, 5, "a control character"},
    {"UTF-16 cut inside a character", std::string("f\0_", 3), 1, 1, "ends inside a character"},
};

// S-parameters: each as real and imaginary parts or as a magnitude and a
// phase, the way analysers and their programs write them.
struct Scattering {
  const char* name;
  std::string text;
  // Left empty, the header alone decides the units and quantities.
  CsvOptions options;
  Sweep::Kind kind;
  double hz;    // of the first row
  Complex s11;  // of the first row; NaN: not held
  Complex s21;
  // 50 in each row whose file has no reference column.
  double z0Ohm;
};

// No number can stand for an absent value, since 0 is a valid S-parameter and one row expects it.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
const Complex kNotHeld{kNone, kNone};

// std::polar takes radians, and acos(-1) is pi. A magnitude of 0.5 at 90 degrees gives 0.5i, up to
// rounding in the real part.
Complex degrees(double magnitude, double deg) {
  return std::polar(magnitude, deg * std::acos(-1.0) / 180);
}

// Stands for --frequency-unit MHz on the command line. The second member says what columns named
// just re and im hold: S21 makes the sweep a two-port, S11 a one-port.
CsvOptions inMegahertz(CsvQuantity unnamed = CsvQuantity::S21) {
  CsvOptions options;
  options.frequencyHzPerUnit = 1e6;
  options.unnamed = unnamed;
  return options;
}

// Where only S21 is in the file the sweep is still a two-port, with s11 empty. The unit option is
// a fallback: "frequency" with 10.5 becomes 10.5e6 Hz, but f_khz with 1 stays 1e3 Hz although the
// options say MHz. In the rows with decimal commas "10,0039" under MHz is 10.0039e6 Hz and "12,5"
// is a phase of 12.5 degrees. The last row is an impedance sweep, so neither S-parameter is
// expected.
const Scattering kScattering[] = {
    {"the dump's one port",
     "f_hz,s11_re,s11_im,z0_ohm\n1,0.5,-0.25,75\n",
     {},
     Sweep::Kind::OnePort,
     1,
     {0.5, -0.25},
     kNotHeld,
     75},
    {"S21 in dB with its phase in degrees",
     "Frequency (Hz),S21 (dB),S21 phase (deg)\n1e7,-6.0206,90\n",
     {},
     Sweep::Kind::TwoPort,
     1e7,
     kNotHeld,
     degrees(0.5, 90),
     50},
    {"s21_db and s21_deg",
     "f_mhz,s21_db,s21_deg\n10,-20,-45\n",
     {},
     Sweep::Kind::TwoPort,
     1e7,
     kNotHeld,
     degrees(0.1, -45),
     50},
    {"a level and a phase",
     "f_hz,s21_db,phase\n1,0,180\n",
     {},
     Sweep::Kind::TwoPort,
     1,
     kNotHeld,
     degrees(1, 180),
     50},
    {"phase(S21) in radians, |S21| linear",
     "f/kHz,|S21|,phase(S21) [rad]\n2,0.25,0\n",
     {},
     Sweep::Kind::TwoPort,
     2e3,
     kNotHeld,
     {0.25, 0},
     50},
    {"S11 and S21, re(..) and im(..)",
     "freq_ghz,re(s11),im(s11),re(s21),im(s21)\n1,0.1,0.2,0.3,0.4\n",
     {},
     Sweep::Kind::TwoPort,
     1e9,
     {0.1, 0.2},
     {0.3, 0.4},
     50},
    {"a magnitude and a phase, unnamed",
     "Frequency (MHz);Magnitude (dB);Phase (deg)\n10;0;0\n",
     {},
     Sweep::Kind::TwoPort,
     1e7,
     kNotHeld,
     {1, 0},
     50},
    {"frequency, re, im with --frequency-unit MHz",
     "frequency,re,im\n10.5,0.5,0.5\n",
     inMegahertz(),
     Sweep::Kind::TwoPort,
     10.5e6,
     kNotHeld,
     {0.5, 0.5},
     50},
    {"frequency, re, im of a reflection",
     "frequency,re,im\n10.5,0.5,0.5\n",
     inMegahertz(CsvQuantity::S11),
     Sweep::Kind::OnePort,
     10.5e6,
     {0.5, 0.5},
     kNotHeld,
     50},
    {"a unit in the header outranks --frequency-unit",
     "f_khz,re,im\n1,0,0\n",
     inMegahertz(),
     Sweep::Kind::TwoPort,
     1e3,
     kNotHeld,
     {0, 0},
     50},
    {"decimal commas, semicolons",
     "Frequenz (MHz);S21 (dB);S21 Phase (\xC2\xB0)\n10,0039;-6,0206;12,5\n10,004;0;0\n",
     {},
     Sweep::Kind::TwoPort,
     10.0039e6,
     kNotHeld,
     degrees(0.5, 12.5),
     50},
    {"decimal commas, tabs",
     "f_hz\tr\tx\n1,5\t2\t3\n",
     {},
     Sweep::Kind::Impedance,
     1.5,
     kNotHeld,
     kNotHeld,
     50},
};

TEST(CsvSweep, ReadsScatteringParameters) {
  for (const Scattering& row : kScattering) {
    SCOPED_TRACE(row.name);
    try {
      const Sweep sweep = readCsvSweep(row.text, "s.csv", row.options);
      EXPECT_EQ(sweep.kind, row.kind);
      ASSERT_GE(sweep.size(), 1u);
      EXPECT_DOUBLE_EQ(sweep.frequencyHz[0], row.hz);
      // Compared exactly: 75 is read from the file as it stands and 50 is a default, so no
      // arithmetic can round either.
      EXPECT_EQ(sweep.z0Ohm, row.z0Ohm);
      // Pairs each vector with the value expected first in it, by pointer so that the vectors are
      // not copied.
      for (const auto& [values, expected] :
           {std::pair(&sweep.s11, row.s11), std::pair(&sweep.s21, row.s21)}) {
        // isnan is needed here, because a NaN is not equal even to itself and a comparison with
        // kNotHeld would never be true. A parameter that the file lacks must leave its vector
        // empty, not filled with zeros.
        if (std::isnan(expected.real())) {
          EXPECT_TRUE(values->empty());
          continue;
        }
        // A parameter that is held has one value for each frequency, and the assertion also guards
        // the access to element 0.
        ASSERT_EQ(values->size(), sweep.size());
        // Wide enough for the decibel figures, which are rounded to four decimals, and far below
        // the difference that a wrong unit or a swapped part would make.
        EXPECT_NEAR(std::abs((*values)[0] - expected), 0, 1e-6)
            << (*values)[0] << " against " << expected;
      }
    } catch (const SweepError& error) {
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

// Each spelling the README's table of headers names, with one row, makes the
// sweep its columns say.
TEST(CsvSweep, ReadsEverySpellingOfTheTable) {
  // These rows check which kind of sweep a spelling leads to, not its values, so 1,2,3 serves for
  // every impedance header. The two escaped bytes before a bracket or after the k are the UTF-8
  // forms of the degree sign and the capital omega. A gain or trace in dB without a phase is a
  // scalar sweep, but s21 with an angle is a two-port.
  const struct {
    const char* header;
    const char* row;
    Sweep::Kind kind;
  } rows[] = {
      {"frequenz_hz,r,x", "1,2,3", Sweep::Kind::Impedance},
      {"f [Hz],resistance,reactance", "1,2,3", Sweep::Kind::Impedance},
      {"F (MHz),re(z),im(z)", "1,2,3", Sweep::Kind::Impedance},
      {"freq_khz,z_re,z_im", "1,2,3", Sweep::Kind::Impedance},
      {"f_hz,real(z),imag(z)", "1,2,3", Sweep::Kind::Impedance},
      {"f_hz,zmag,z_phase", "1,2,3", Sweep::Kind::Impedance},
      {"f_hz,mag(z),phase(z)", "1,2,3", Sweep::Kind::Impedance},
      {"f_hz,z_mag,z_deg", "1,2,3", Sweep::Kind::Impedance},
      {"f_hz,|z|,arg", "1,2,3", Sweep::Kind::Impedance},
      {"f_hz,z (k\xCE\xA9),phase (rad)", "1,2,3", Sweep::Kind::Impedance},
      {"f_hz,S11 real,S11 imag", "1,0.5,0.5", Sweep::Kind::OnePort},
      {"f_hz,s11_re,s11_im,zref (ohm)", "1,0.5,0.5,75", Sweep::Kind::OnePort},
      {"f_hz,s11_re,s11_im,reference", "1,0.5,0.5,75", Sweep::Kind::OnePort},
      {"f_hz,s21,s21_ang", "1,0.5,10", Sweep::Kind::TwoPort},
      {"f_hz,|s21|,phase(s21)", "1,0.5,10", Sweep::Kind::TwoPort},
      {"f_hz,mag(s21) (dB),s21 phase (\xC2\xB0)", "1,-3,10", Sweep::Kind::TwoPort},
      {"f_hz,S21 (lin),S21 angle (degrees)", "1,0.5,10", Sweep::Kind::TwoPort},
      {"f_hz,s21_re,s21_im,s12_re,s12_im", "1,0.5,0,0.5,0", Sweep::Kind::TwoPort},
      {"f_hz,gain (dB)", "1,-3", Sweep::Kind::Scalar},
      {"f_hz,transmission/lin", "1,0.5", Sweep::Kind::Scalar},
      {"f_hz,amplitude_db", "1,-3", Sweep::Kind::Scalar},
      {"f_hz,trace [dB]", "1,-3", Sweep::Kind::Scalar},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.header);
    try {
      // Header and row are joined with line feeds here, so each case is a complete file of one
      // point.
      const Sweep sweep = readCsvSweep(std::string(row.header) + "\n" + row.row + "\n", "t.csv");
      EXPECT_EQ(sweep.kind, row.kind);
      // One point shows that the header was not taken for data and that the row was not skipped.
      EXPECT_EQ(sweep.size(), 1u);
    } catch (const SweepError& error) {
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

TEST(CsvSweep, RefusesWithLineAndColumn) {
  for (const Refused& row : kRefused) {
    SCOPED_TRACE(row.name);
    // The read is passed as a function so that it runs inside the helper, which can then check the
    // exception against the line, the column and the reason.
    expectRefused([&] { return readCsvSweep(row.text, "z.csv"); }, row.line, row.column,
                  row.reason);
  }
}

// The frequency units a column may name are those a column without one may
// be given; a unit of another quantity is none.
TEST(CsvSweep, KnowsTheFrequencyUnitsOfItsColumns) {
  // The mixed spellings show that case does not matter: "MHZ" is 1e6 and "ghz" 1e9, so a capital M
  // is never told apart from a small one.
  const std::pair<const char*, double> known[] = {
      {"Hz", 1.0}, {"kHz", 1e3}, {"MHZ", 1e6}, {"ghz", 1e9}};
  for (const auto& [unit, hz] : known) {
    // The result is compared as a number here and tested as a condition below, where an unknown
    // unit has to give no value at all and not a factor of 0 or 1.
    EXPECT_EQ(hertzPerFrequencyUnit(unit), hz) << unit;
  }
  // The unit must match as a whole: " MHz" with its leading blank is refused, so a caller has to
  // trim first, and an empty text does not fall back to hertz. "THz" is a frequency unit, but not
  // one that a column may name.
  for (const char* unit : {"THz", "ohm", "deg", "dB", "", " MHz"}) {
    EXPECT_FALSE(hertzPerFrequencyUnit(unit)) << unit;
  }
}

}  // namespace
}  // namespace xtalfit
