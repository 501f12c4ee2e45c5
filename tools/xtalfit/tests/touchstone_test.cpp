// The Touchstone reader on small files written for each rule: what it reads
// from well-formed files, and where and why it refuses the others.
#include "xtalfit/sweep/touchstone.h"

#include <gtest/gtest.h>

#include <complex>
#include <sstream>
#include <string>

#include "xtalfit/sweep/csv_writer.h"
#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/tests/sweep_refusal.h"

namespace xtalfit {
namespace {

// Small texts are handed straight to readTouchstone together with a file name, which matters
// because a 1.x file has its port count only in its extension. Well-formed texts are compared at
// one point each within this tolerance, which absorbs the rounding of polar, decibel and impedance
// conversions. Malformed ones go through expectRefused, whose returned message is then checked for
// its file:line:column prefix. The last two tests pass the sweep on to writeSweepCsv and compare
// exactly, first as text and then as doubles.
constexpr double kTolerance = 1e-12;

// One row of a well-formed file: the point at index row, and its values.
struct Readable {
  const char* name;
  const char* file;
  // A std::string rather than a C string, because the UTF-16 texts hold zero bytes that would end
  // a C string early.
  std::string text;
  std::size_t points;
  // Index from 0 into the sweep. Choosing a later row also shows that the rows before it were
  // split correctly.
  std::size_t row;
  double hz;
  Complex s11;
  Complex s21 = {};  // two-port files, where it is never 0; one-port files leave it 0
  Complex s12 = {};
  // Rows whose option line gives no R expect 50 as well, so the default here also checks the
  // reader's own default.
  double z0Ohm = 50.0;
};

// ASCII text as UTF-16, little- or big-endian, with or without a
// byte-order mark.
std::string utf16(const std::string& ascii, bool littleEndian, bool mark) {
  // Each character becomes two bytes, its own and a zero: '#' is 23 00 in little-endian order and
  // 00 23 in big-endian. The byte-order mark is FF FE or FE FF in the same sense. Bytes up to FF
  // work too, since the first 256 Unicode code points are those of Latin-1; one refused row passes
  // E9 this way.
  std::string out = mark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (char c : ascii) {
    // The braces build a string of exactly these two characters. With parentheses the first
    // argument would be taken as a repeat count.
    out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

// The header lines go in after the port count, because [Reference] is refused before [Number of
// Ports], and ahead of [Network Data], after which header keywords are refused. The frequency
// count is fixed at 1, so data must hold exactly one network row, wrapped or not; noise data may
// follow it.
std::string twoPortV2(const std::string& header, const std::string& data) {
  return "[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n" + header +
         "[Number of Frequencies] 1\n[Network Data]\n" + data + "[End]\n";
}

// Some expected values worked out: -6.0206 dB is 10^(-6.0206/20) = 0.5, and at 180 degrees -0.5. A
// normalised z of 3 gives (3 - 1) / (3 + 1) = 0.5, and a y of 3 gives (1 - 3) / (1 + 3) = -0.5.
// For the shunt 50 ohms all four z are 1, so the divisor is 2 * 2 - 1 * 1 = 3, s11 is (0 * 2 - 1)
// / 3 = -1/3 and s21 is 2/3. The 2.0 file writes the same network in ohms, 50 instead of 1. The
// numbers 1 2 3 4 in order 12_21 make s12 2 and s21 3.
const Readable kReadable[] = {
    {"1.x one-port, RI in MHz",
     "a.s1p",
     "! made by hand\n# MHz S RI R 50\n1 0.5 -0.25\n2 0.1 0.2\n",
     2,
     1,
     2e6,
     {0.1, 0.2}},
    {"empty option line: GHz S MA R 50", "a.s1p", "#\n1 0.5 90\n", 1, 0, 1e9, {0.0, 0.5}},
    {"DB, Hz, R 75, words in any order",
     "a.s1p",
     "# R 75 DB S Hz\n100 -6.020599913279624 180\n",
     1,
     0,
     100,
     {-0.5, 0.0},
     {},
     {},
     75.0},
    {"option word fused to #, lower case",
     "a.s1p",
     "#khz s ri\n+1.5E+00 .5 -0.\n",
     1,
     0,
     1500,
     {0.5, 0.0}},
    {"two-port row wrapped over lines",
     "a.s2p",
     "# kHz S RI\n1 1 0 2 0\n  3 0 4 0\n2 5 0 6 0 7 0 8 0\n",
     2,
     0,
     1e3,
     {1, 0},
     {2, 0},
     {3, 0}},
    {"1.x noise block after the frequency falls",
     "a.s2p",
     "# GHz S MA R 50\n1 .9 0 .1 0 .2 0 .9 0\n2 .8 0 .3 0 .4 0 .8 0\n! noise\n1 .5 .6 70 .3\n3 .5 "
     ".6 "
     "70 .3\n",
     2,
     1,
     2e9,
     {0.8, 0},
     {0.3, 0},
     {0.4, 0}},
    {"byte-order mark, CR LF, comment after data",
     "a.s1p",
     "\xEF\xBB\xBF! x\r\n# MHz S RI\r\n1 0.25 0 ! first\r\n",
     1,
     0,
     1e6,
     {0.25, 0}},
    {"lone CR line ends", "a.s1p", "# MHz S RI\r1 0.5 0\r2 0.75 0\r", 2, 1, 2e6, {0.75, 0}},
    {"UTF-16 with a byte-order mark",
     "a.s1p",
     utf16("! x\r\n# MHz S RI\r\n1 0.5 0\r\n", true, true),
     1,
     0,
     1e6,
     {0.5, 0}},
    {"UTF-16 big-endian without a mark",
     "a.s1p",
     utf16("# MHz S RI\n1 0.5 0\n", false, false),
     1,
     0,
     1e6,
     {0.5, 0}},
    {"DOS end-of-file marks", "a.s1p", "# MHz S RI\r\n1 0.5 0\r\n\x1A\x1A", 1, 0, 1e6, {0.5, 0}},
    {"Latin-1 in comments",
     "a.s1p",
     "! caf\xE9\n# Hz S RI\n1 0 0 ! 25 \xB0"
     "C\n",
     1,
     0,
     1,
     {0, 0}},
    {"later option lines ignored",
     "a.s1p",
     "# Hz S RI\n# GHz S MA\n1 0.5 0.5\n",
     1,
     0,
     1,
     {0.5, 0.5}},
    {"1.x Z normalised to R", "a.s1p", "# Hz Z RI R 50\n1 3 0\n", 1, 0, 1, {0.5, 0}},
    {"1.x Y normalised to R", "a.s1p", "# Hz Y RI R 50\n1 3 0\n", 1, 0, 1, {-0.5, 0}},
    {"1.x two-port Z of a shunt 50 ohms",
     "a.s2p",
     "# Hz Z RI R 50\n1 1 0 1 0 1 0 1 0\n",
     1,
     0,
     1,
     {-1.0 / 3, 0},
     {2.0 / 3, 0},
     {2.0 / 3, 0}},
    {"2.0 two-port Z in ohms",
     "a.ts",
     "[Version] 2.0\n# Hz Z RI\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of "
     "Frequencies] 1\n[Network Data]\n1 50 0 50 0 50 0 50 0\n",
     1,
     0,
     1,
     {-1.0 / 3, 0},
     {2.0 / 3, 0},
     {2.0 / 3, 0}},
    {"2.0 order 12_21",
     "a.ts",
     twoPortV2("[Two-Port Data Order] 12_21\n", "1 1 0 2 0 3 0 4 0\n"),
     1,
     0,
     1,
     {1, 0},
     {3, 0},
     {2, 0}},
    {"2.0 order 21_12",
     "a.ts",
     twoPortV2("[Two-Port Data Order] 21_12\n", "1 1 0 2 0 3 0 4 0\n"),
     1,
     0,
     1,
     {1, 0},
     {2, 0},
     {3, 0}},
    {"2.0 lower matrix",
     "a.ts",
     twoPortV2("[Two-Port Data Order] 12_21\n[Matrix Format] Lower\n", "1 1 0\n 2 0 3 0\n"),
     1,
     0,
     1,
     {1, 0},
     {2, 0},
     {2, 0}},
    {"2.0 upper matrix",
     "a.ts",
     twoPortV2("[Two-Port Data Order] 12_21\n[Matrix Format] upper\n", "1 1 0 2 0\n 3 0\n"),
     1,
     0,
     1,
     {1, 0},
     {2, 0},
     {2, 0}},
    {"2.0 reference over two lines",
     "a.ts",
     twoPortV2("[Two-Port Data Order] 12_21\n[Reference] 75 ! port 1\n 75 ! port 2\n",
               "1 1 0 2 0 3 0 4 0\n"),
     1,
     0,
     1,
     {1, 0},
     {3, 0},
     {2, 0},
     75.0},
    {"2.0 information block skipped",
     "a.ts",
     twoPortV2("[Begin Information]\n[Number of Ports] 9\nanything\n[End Information]\n"
               "[Two-Port Data Order] 21_12\n",
               "1 1 0 2 0 3 0 4 0\n"),
     1,
     0,
     1,
     {1, 0},
     {2, 0},
     {3, 0}},
    {"2.0 noise data",
     "a.ts",
     twoPortV2("[Two-Port Data Order] 21_12\n[Number of Noise Frequencies] 2\n",
               "1 1 0 2 0 3 0 4 0\n[Noise Data]\n1 .5 .6 70 .3\n2 .5 .6 70 .3\n"),
     1,
     0,
     1,
     {1, 0},
     {2, 0},
     {3, 0}},
    {"2.0 keywords in any case and spacing, 2.1",
     "a.s1p",
     "[version] 2.1\n#  hz s ri\n[NUMBER OF PORTS] 1\n[number  of\tfrequencies] 1\n[network "
     "data]\n1 .5 0\n[end]\n! done\n",
     1,
     0,
     1,
     {0.5, 0}},
    {"2.0 one-port without [End]",
     "a.ts",
     "[Version] 2.0\n# MHz S RI\n[Number of Ports] 1\n[Number of Frequencies] 2\n[Network "
     "Data]\n1 0 0\n2 0.5 0\n",
     2,
     1,
     2e6,
     {0.5, 0}},
};

TEST(Touchstone, ReadsWellFormedFiles) {
  for (const Readable& row : kReadable) {
    SCOPED_TRACE(row.name);
    // Declared outside the try so that the checks can stand after it, leaving only the read itself
    // to be reported as a refusal.
    Sweep sweep;
    try {
      sweep = readTouchstone(row.text, row.file);
    } catch (const SweepError& error) {
      ADD_FAILURE() << "refused: " << error.what();
      // Without this the empty sweep would reach the ASSERT below, which ends the whole test
      // instead of this row.
      continue;
    }
    // The sizes are asserted before row.row is used as an index, here for the sweep and below for
    // each S-parameter vector.
    ASSERT_EQ(sweep.size(), row.points);
    EXPECT_EQ(sweep.file, row.file);
    EXPECT_DOUBLE_EQ(sweep.z0Ohm, row.z0Ohm);
    EXPECT_DOUBLE_EQ(sweep.frequencyHz[row.row], row.hz);
    ASSERT_EQ(sweep.s11.size(), row.points);
    EXPECT_NEAR(std::abs(sweep.s11[row.row] - row.s11), 0, kTolerance)
        << "s11 " << sweep.s11[row.row] << ", expected " << row.s11;
    const bool twoPort = sweep.kind == Sweep::Kind::TwoPort;
    // The table has no field for the kind: a nonzero expected s21 stands for a two-port file. A
    // new two-port row therefore needs an s21 other than 0, or this check fails.
    EXPECT_EQ(twoPort, row.s21 != Complex{}) << "kind " << static_cast<int>(sweep.kind);
    if (!twoPort) {
      // A one-port sweep leaves these vectors empty rather than filled with zeros, so there is
      // nothing further to index.
      EXPECT_TRUE(sweep.s21.empty() && sweep.s12.empty() && sweep.s22.empty());
      continue;
    }
    ASSERT_EQ(sweep.s21.size(), row.points);
    ASSERT_EQ(sweep.s12.size(), row.points);
    ASSERT_EQ(sweep.s22.size(), row.points);
    EXPECT_NEAR(std::abs(sweep.s21[row.row] - row.s21), 0, kTolerance)
        << "s21 " << sweep.s21[row.row] << ", expected " << row.s21;
    EXPECT_NEAR(std::abs(sweep.s12[row.row] - row.s12), 0, kTolerance)
        << "s12 " << sweep.s12[row.row] << ", expected " << row.s12;
  }
}

// A malformed or unusable file and the place and reason of its refusal.
struct Refused {
  const char* name;
  const char* file;
  // Texts with zero bytes inside are built with an explicit length, since a plain literal would
  // stop at the first one. The UTF-32 row needs all 8: its mark FF FE 00 00 begins with the UTF-16
  // mark, and the two zeros after it tell them apart.
  std::string text;
  // Counted from 1, with an empty file refused at 1:1. Where a file ends too early the place is an
  // existing line, such as the start of the unfinished row or the keyword whose count is not met.
  std::size_t line;
  // Counts characters of the decoded text, not bytes of the file: in the UTF-16 row "1 0 \xE9" the
  // letter is at column 5, although a mark and two bytes per character come before it.
  std::size_t column;
  const char* reason;  // a part of the reason
};

std::string v2(const std::string& body) { return "[Version] 2.0\n# Hz S RI\n" + body; }

// In a two-port 1.x file a falling frequency starts noise data in rows of 5 numbers. A whole row
// of 9 there is refused at its frequency, while a row wrapped after 5 numbers passes as one noise
// row and its remaining 4 are refused on the next line as incomplete. Conversions have limits too:
// 1e300 GHz would be 1e309 Hz, past the largest double of about 1.8e308, and 700 dB is a magnitude
// of 1e35. A normalised z or y of -1 makes the divisor 1 + z or 1 + y zero, so no S-parameters
// exist.
const Refused kRefused[] = {
    {"letters in the data", "a.s1p", "# Hz S RI\n1 0.5 x\n", 2, 7,
     "a number expected, found \"x\""},
    {"decimal comma", "a.s1p", "# Hz S RI\n1 0,5 0\n", 2, 3, "found \"0,5\""},
    {"inf", "a.s1p", "# Hz S RI\n1 inf 0\n", 2, 3, "a number expected"},
    {"nan", "a.s1p", "# Hz S RI\n1 0 nan\n", 2, 5, "a number expected"},
    {"hexadecimal", "a.s1p", "# Hz S RI\n1 0x10 0\n", 2, 3, "a number expected"},
    {"beyond double", "a.s1p", "# Hz S RI\n1e999 0 0\n", 2, 1, "out of range"},
    {"row ends inside a line", "a.s1p", "# Hz S RI\n1 0 0 2 0 0\n", 2, 7,
     "a row of 3 numbers ended before this one"},
    // A line fails at its first number too many; the rest of it is not read.
    {"numbers more, then a control character", "a.s1p", "# Hz S RI\n1 0 0 0 0 0 0 0 0 0 \x01\n", 2,
     7, "a row of 3 numbers ended before this one"},
    {"two-port row one number short, next row on its line", "a.s2p",
     "# Hz S RI\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n", 3, 3, "a row of 9 numbers ended"},
    {"file ends inside a row", "a.s2p", "# Hz S RI\n1 0 0 0 0 0 0 0\n", 2, 1,
     "this row has 8 of its 9 numbers"},
    {"one-port frequency falls", "a.s1p", "# Hz S RI\n2 0 0\n1 0 0\n", 3, 1,
     "frequency 1 Hz is below the one before it (2 Hz)"},
    {"frequency repeated, no grid to rebuild", "a.s1p", "# Hz S RI\n1 0 0\n2 0 0\n2 0 0\n4 0 0\n",
     4, 1,
     "frequency 2 Hz repeats the one before it, and the frequencies round from no uniform grid"},
    {"noise frequencies fall", "a.s2p", "# Hz S RI\n2 0 0 0 0 0 0 0 0\n1 1 1 1 1\n1 1 1 1 1\n", 4,
     1, "noise data from line 3"},
    {"negative frequency", "a.s1p", "# Hz S RI\n-1 0 0\n", 2, 1, "above 0 Hz, found -1 Hz"},
    {"a row at 0 Hz", "a.s1p", "# Hz S RI\n0 0 0\n1 0 0\n", 2, 1, "a frequency of 0 Hz (DC)"},
    {"beyond any analyser", "a.s1p", "# GHz S RI\n20000 0 0\n", 2, 1,
     "frequency 2e+13 Hz is beyond any network analyser's"},
    {"a magnitude beyond any measurement", "a.s1p", "# Hz S MA\n1 2e30 0\n", 2, 3,
     "beyond any measurement"},
    {"an imaginary part beyond any measurement", "a.s2p", "# Hz S RI\n1 0 0 0 1e31 0 0 0 0\n", 2, 7,
     "a magnitude of 1e+31 is beyond any measurement"},
    {"a level beyond any measurement", "a.s1p", "# Hz S DB\n1 700 0\n", 2, 3,
     "beyond any measurement"},
    {"two-port frequency falls on a whole row", "a.s2p",
     "# Hz S RI\n2 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n", 3, 1,
     "frequency 1 Hz is below the one before it (2 Hz): in a two-port Touchstone 1.x file a "
     "falling frequency begins the noise data, rows of 5 numbers, and this line has more"},
    {"two-port frequency falls on a wrapped row", "a.s2p",
     "# Hz S RI\n2 0 0 0 0\n 0 0 0 0\n1 0 0 0 0\n 0 0 0 0\n", 5, 2,
     "this row has 4 of its 5 numbers (noise data from line 4, where the frequency fell from 2 to "
     "1 Hz"},
    {"frequency beyond double in GHz", "a.s1p", "# GHz S RI\n1e300 0 0\n", 2, 1, "finite"},
    {"negative magnitude", "a.s1p", "# Hz S MA\n1 -0.5 0\n", 2, 3,
     "a magnitude must be 0 or above"},
    {"level beyond double", "a.s1p", "# Hz S DB\n1 1e300 0\n", 2, 3, "a level out of range"},
    {"Z without S for the reference", "a.s1p", "# Hz Z RI R 50\n1 -1 0\n", 2, 1,
     "no S-parameters for a reference of 50 ohms"},
    {"two-port Y without S", "a.s2p", "# Hz Y RI R 50\n1 -1 0 0 0 0 0 -1 0\n", 2, 1,
     "Y-parameters at this frequency have no S-parameters"},
    {"data before the option line", "a.s1p", "1 0 0\n# Hz S RI\n", 1, 1, "before the option line"},
    {"unknown option word", "a.s1p", "# Hz S RI X 50\n", 1, 11, "\"X\" not understood"},
    {"R without its value", "a.s1p", "# Hz S RI R\n", 1, 11, "R without its reference"},
    {"complex reference", "a.s1p", "# Hz S RI R (50+0j)\n", 1, 13, "complex reference impedance"},
    {"zero reference", "a.s1p", "# Hz S RI R 0\n", 1, 13, "above 0 ohms"},
    {"two frequency units", "a.s1p", "# Hz MHz S\n", 1, 6, "a second frequency unit"},
    {"H-parameters", "a.s2p", "# Hz H RI\n", 1, 6, "H-parameters: xtalfit converts S-, Y- and Z-"},
    {"G-parameters", "a.s2p", "# Hz G RI\n", 1, 6, "G-parameters"},
    {"three ports by name", "a.s3p", "! three\n# Hz S RI\n", 2, 1,
     "3-port data: xtalfit fits one- and two-port sweeps"},
    {"1.x without a port count in the name", "a.txt", "# Hz S RI\n1 0 0\n", 1, 1,
     "port count from the name"},
    {"keyword in a 1.x file", "a.s1p", "# Hz S RI\n[Number of Ports] 1\n", 2, 1,
     "keyword in a Touchstone 1.x file"},
    {"control character in the data", "a.s1p", "# Hz S RI\n1\x01 0 0\n", 2, 2,
     "control character 0x01"},
    {"empty file", "a.s1p", "", 1, 1, "no data"},
    {"comments only", "a.s1p", "! a\n! b\n", 2, 1, "no data"},
    {"option line only", "a.s1p", "# Hz S RI\n", 1, 1, "no data"},
    {"UTF-32", "a.s1p", std::string("\xFF\xFE\0\0#\0\0\0", 8), 1, 1, "UTF-32"},
    {"UTF-16 cut inside a character", "a.s1p", std::string("\xFF\xFE#\0 ", 5), 1, 1,
     "ends inside a character"},
    {"UTF-16 with a letter in the data", "a.s1p", utf16("# Hz S RI\n1 0 \xE9\n", true, true), 2, 5,
     "a number expected, found \"\xC3\xA9\""},  // the letter as it is, UTF-8
    {"a byte that is not UTF-8 in the data", "a.s1p", "# Hz S RI\n1 0 \xE9\n", 2, 5,
     "a number expected, found \"\\xE9\""},
    {"Ctrl-Z inside the text", "a.s1p", "# Hz S RI\n1\x1A 0 0\n", 2, 2, "control character 0x1A"},
    {"version 3", "a.ts", "[Version] 3.0\n", 1, 11, "version \"3.0\" not read"},
    {"version twice", "a.ts", v2("[Version] 2.0\n"), 3, 1, "must be the first line"},
    {"keyword without its bracket", "a.ts", v2("[Number of Ports 1\n"), 3, 1, "closing ']'"},
    {"four ports", "a.ts", v2("[Number of Ports] 4\n"), 3, 19, "4-port data"},
    {"no port count", "a.ts", v2("[Number of Ports] two\n"), 3, 19, "a positive whole number"},
    {"zero ports", "a.ts", v2("[Number of Ports] 0\n"), 3, 19, "a positive whole number"},
    {"ports twice", "a.ts", v2("[Number of Ports] 1\n[Number of Ports] 1\n"), 4, 1, "given twice"},
    {"reference before ports", "a.ts", v2("[Reference] 50\n"), 3, 1, "[Number of Ports] must come"},
    {"data order in a one-port", "a.ts", v2("[Number of Ports] 1\n[Two-Port Data Order] 12_21\n"),
     4, 1, "in a file of one port"},
    {"data order value", "a.ts", v2("[Number of Ports] 2\n[Two-Port Data Order] 11_22\n"), 4, 23,
     "12_21 or 21_12 expected"},
    {"two-port without data order", "a.ts",
     v2("[Number of Ports] 2\n[Number of Frequencies] 1\n[Network Data]\n"), 5, 1,
     "needs [Two-Port Data Order]"},
    {"no frequency count", "a.ts", v2("[Number of Ports] 1\n[Network Data]\n"), 4, 1,
     "[Number of Frequencies] must come before"},
    {"frequency count differs", "a.ts",
     v2("[Number of Ports] 1\n[Number of Frequencies] 2\n[Network Data]\n1 0 0\n"), 4, 1,
     "says 2, the network data has 1"},
    {"references differ", "a.ts",
     v2("[Number of Ports] 2\n[Reference] 50\n  25\n[Two-Port Data Order] 12_21\n"), 4, 1,
     "reference impedances differ (50 and 25 ohms)"},
    {"too few references", "a.ts",
     v2("[Number of Ports] 2\n[Reference] 50\n[Number of Frequencies] 1\n"), 4, 1,
     "[Reference] gives 1 of 2"},
    {"too many references", "a.ts", v2("[Number of Ports] 1\n[Reference] 50 50\n"), 4, 16,
     "more reference impedances than ports"},
    {"unknown keyword", "a.ts", v2("[Number of Wires] 1\n"), 3, 1,
     "unknown keyword [number of wires]"},
    {"mixed-mode data", "a.ts", v2("[Number of Ports] 2\n[Mixed-Mode Order] D1,2\n"), 4, 1,
     "mixed-mode parameters"},
    {"matrix format value", "a.ts", v2("[Matrix Format] Diagonal\n"), 3, 17,
     "Full, Lower or Upper expected"},
    {"header keyword after the data", "a.ts",
     v2("[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n1 0 0\n[Reference] "
        "50\n"),
     7, 1, "belongs before [Network Data]"},
    {"noise data in a one-port", "a.ts",
     v2("[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n1 0 0\n[Noise Data]\n"), 7,
     1, "noise data in a file of one port"},
    {"noise count differs", "a.ts",
     v2("[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of Frequencies] 1\n[Number of "
        "Noise Frequencies] 2\n[Network Data]\n1 0 0 0 0 0 0 0 0\n[Noise Data]\n1 1 1 1 1\n"),
     6, 1, "says 2, the noise data has 1"},
    {"text after [End]", "a.ts",
     v2("[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n1 0 0\n[End]\n2 0 0\n"), 8,
     1, "text after [End]"},
    {"no [Network Data]", "a.ts", v2("[Number of Ports] 1\n[Number of Frequencies] 1\n"), 4, 1,
     "no [Network Data]"},
    {"data before [Network Data]", "a.ts",
     v2("[Number of Ports] 1\n[Number of Frequencies] 1\n1 0 0\n"), 5, 1,
     "data before [Network Data]"},
    {"no option line in 2.0", "a.ts",
     "[Version] 2.0\n[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n", 4, 1,
     "no option line"},
    {"information block not closed", "a.ts", v2("[Begin Information]\n[Network Data]\n"), 4, 1,
     "no [End Information]"},
    {"argument after [Network Data]", "a.ts",
     v2("[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data] 1 0 0\n"), 5, 16,
     "nothing may follow"},
};

// The table gives only part of each reason, so wording around it may change freely, but line and
// column must match exactly.
TEST(Touchstone, RefusesWithLineAndColumn) {
  for (const Refused& row : kRefused) {
    SCOPED_TRACE(row.name);
    // expectRefused answers an empty string when nothing was thrown, so a text that is wrongly
    // accepted also fails the prefix check below.
    const std::string message = expectRefused([&] { return readTouchstone(row.text, row.file); },
                                              row.line, row.column, row.reason);
    const std::string where = std::string(row.file) + ":" + std::to_string(row.line) + ":" +
                              std::to_string(row.column) + ": ";
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with a prefix such as "a.s1p:2:7: ".
    EXPECT_EQ(message.rfind(where, 0), 0u) << message;
  }
}

// The comparison is on text, so it also fixes the header, the unit (1 kHz becomes 1000), the
// shortest form of the numbers such as 0.1, and the reference in the last column. A change in the
// writer's format shows up here.
TEST(Touchstone, DumpsEveryTwoPortInOneColumnOrder) {
  // The same network written in both 2.0 orders and in 1.x: one dump.
  const std::string expected =
      "f_hz,s11_re,s11_im,s21_re,s21_im,s12_re,s12_im,s22_re,s22_im,z0_ohm\n"
      "1000,0.1,-0.2,0.3,0.4,0.5,0.6,0.7,0.8,50\n";
  // The first two texts carry the same data row, because 1.x writes s21 before s12 just as 21_12
  // does. The third swaps the middle pairs, 0.5 0.6 ahead of 0.3 0.4, to describe the same network
  // in the order 12_21.
  const std::string rows[] = {
      "# kHz S RI\n1 0.1 -0.2 0.3 0.4 0.5 0.6 0.7 0.8\n",
      "[Version] 2.0\n# kHz S RI\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of "
      "Frequencies] 1\n[Network Data]\n1 0.1 -0.2 0.3 0.4 0.5 0.6 0.7 0.8\n",
      "[Version] 2.0\n# kHz S RI\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Number of "
      "Frequencies] 1\n[Network Data]\n1 0.1 -0.2 0.5 0.6 0.3 0.4 0.7 0.8\n",
  };
  for (const std::string& text : rows) {
    SCOPED_TRACE(text);
    std::ostringstream out;
    // The .s2p name gives the 1.x text its two ports; the 2.0 texts state theirs in [Number of
    // Ports].
    writeSweepCsv(readTouchstone(text, "a.s2p"), out);
    EXPECT_EQ(out.str(), expected);
  }
}

// The dump is parsed here with plain stream extraction rather than the CSV reader, so an error
// shared by writer and reader could not cancel out.
TEST(Touchstone, DumpReadsBackToTheSameDoubles) {
  // Magnitude and angle turn into real and imaginary parts through cosine and sine, which give
  // doubles without a short decimal form. A writer that rounded to fewer digits than they need
  // would fail the exact comparisons below.
  const Sweep sweep =
      readTouchstone("# Hz S MA\n9990005 0.123456789 33.3\n9990010 1e-5 -179\n", "a.s1p");
  std::ostringstream out;
  writeSweepCsv(sweep, out);
  std::istringstream in(out.str());
  std::string line;
  // Reading the header also moves the stream on to the first data row, which the loop relies on.
  std::getline(in, line);
  EXPECT_EQ(line, "f_hz,s11_re,s11_im,z0_ohm");
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(std::getline(in, line));
    double f = 0, re = 0, im = 0;
    char comma1 = 0, comma2 = 0;
    std::istringstream fields(line);
    // Extracting into a char takes the comma between two numbers. The fourth field, z0_ohm, is
    // left unread.
    fields >> f >> comma1 >> re >> comma2 >> im;
    EXPECT_EQ(f, sweep.frequencyHz[i]);
    EXPECT_EQ(re, sweep.s11[i].real());
    EXPECT_EQ(im, sweep.s11[i].imag());
  }
  // Nothing may follow the last point: a line end after the final row yields no further line,
  // whereas an extra or blank row would.
  EXPECT_FALSE(std::getline(in, line));
}

}  // namespace
}  // namespace xtalfit
