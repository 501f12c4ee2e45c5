// The CSV reader: the headers it understands and the files it refuses.
#include "impedance_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "sweep_error.h"
#include "sweep_refusal.h"

namespace xtalfit {
namespace {

// ASCII text as UTF-16 in little-endian order, without a byte-order mark.
std::string littleEndianUtf16(const std::string& ascii) {
  std::string out;
  // Two bytes per character, low byte first: the 15 characters of the table's UTF-16 row become 30
  // bytes. Appending the literal "\0" instead would add nothing, as it reads as an empty C string.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// The unnamed namespace keeps this type local to the file, so csv_sweep_test.cpp can have a
// Readable of its own in the same test program.
struct Readable {
  const char* name;
  std::string text;
  std::size_t points;
  double hz;  // of the first row
  // In ohms, as real and imaginary part, whichever form the file uses: "|Z|" 10 with phase 90
  // degrees is {0, 10}.
  Complex z;  // of the first row
};

// Column order, separator and letter case vary between rows, while the expected values stay in
// hertz and ohms. In "columns in another order" the cells 3,1,2 are X, frequency and R, hence 1 Hz
// and {2, 3}. Keep the byte-order mark in a separate literal, or its last hex escape would swallow
// the F of "F_GHZ".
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

TEST(ImpedanceCsv, ReadsTheHeadersItNames) {
  for (const Readable& row : kReadable) {
    SCOPED_TRACE(row.name);
    try {
      const Sweep sweep = readImpedanceCsv(row.text, "z.csv");
      EXPECT_EQ(sweep.kind, Sweep::Kind::Impedance);
      // Both sizes must hold before element 0 is read, so a mismatch ends the test here.
      ASSERT_EQ(sweep.size(), row.points);
      ASSERT_EQ(sweep.zOhm.size(), row.points);
      EXPECT_TRUE(sweep.s11.empty());
      EXPECT_DOUBLE_EQ(sweep.frequencyHz[0], row.hz);
      // Allows for rounding in the conversion from magnitude and phase, where an exact zero part
      // may come out near 1e-16.
      EXPECT_NEAR(std::abs(sweep.zOhm[0] - row.z), 0, 1e-12)
          << "got " << sweep.zOhm[0] << ", expected " << row.z;
    } catch (const SweepError& error) {
      // Recorded without leaving the loop, so one refused header does not hide the results of the
      // next rows.
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

struct Refused {
  const char* name;
  std::string text;
  std::size_t line;
  std::size_t column;
  const char* reason;
};

const Refused kRefused[] = {
    {"empty", "", 1, 1, "no header"},
    {"comments only", "# a\n# b\n", 2, 1, "no header"},
    {"one column", "f_hz\n1\n", 1, 1, "a header of several columns"},
    {"unknown column", "f_hz,r,y\n", 1, 8, "unknown column \"y\""},
    {"frequency without unit", "f,r,x\n", 1, 1, "names no unit"},
    {"unit of another quantity", "f_hz,r_deg,x\n", 1, 6, "a unit of another quantity"},
    {"both forms", "f_hz,r,x,z,phase\n", 1, 1, "do not make an impedance sweep"},
    {"R without X", "f_hz,r,phase\n", 1, 1, "do not make an impedance sweep"},
    {"two frequency columns", "f_hz,f_mhz,r\n", 1, 6, "a second column"},
    {"a cell short", "f_hz,r,x\n1,2\n", 2, 4,
     "3 cells expected, as in the header on line 1, found 2"},
    {"a cell more", "f_hz,r,x\n1,2,3,4\n", 2, 7, "found 4"},
    {"not a number", "f_hz,r,x\n1,2,abc\n", 2, 5, "a number expected, found \"abc\""},
    {"decimal comma", "f_hz;r;x\n1;2,5;3\n", 2, 3, "found \"2,5\""},
    {"empty cell", "f_hz,r,x\n1,,3\n", 2, 3, "a number expected, found \"\""},
    {"frequency falls", "f_hz,r,x\n2,0,0\n1,0,0\n", 3, 1, "below the one before"},
    {"frequency repeats off any grid", "f_hz,r,x\n1,0,0\n1,0,0\n5,0,0\n", 3, 1,
     "repeats the one before it"},
    {"negative frequency", "f_hz,r,x\n-1,0,0\n", 2, 1, "0 or above"},
    {"negative magnitude", "f_hz,z,phase\n1,-2,0\n", 2, 3, "a magnitude must be 0 or above"},
    {"no rows", "f_hz,r,x\n# none\n", 1, 1, "no rows after the header"},
    {"stray quote", "f_hz,r,x\n1,2,3\"\n", 2, 6, "a stray quote"},
    {"control character", "f_hz,r,x\n1,2,\x02\n", 2, 5, "a control character"},
    {"UTF-16 cut inside a character", std::string("f\0_", 3), 1, 1, "ends inside a character"},
};

TEST(ImpedanceCsv, RefusesWithLineAndColumn) {
  for (const Refused& row : kRefused) {
    SCOPED_TRACE(row.name);
    // Passed as a lambda so that the exception arises inside expectRefused, which gets the
    // expected position and reason along with it.
    expectRefused([&] { return readImpedanceCsv(row.text, "z.csv"); }, row.line, row.column,
                  row.reason);
  }
}

}  // namespace
}  // namespace xtalfit
