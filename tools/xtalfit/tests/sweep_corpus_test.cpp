// The readers on files written by other tools (corpus/, with its README), and
// on the real measured sweep of data/.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "crystal/pi.h"
#include "xtalfit/sweep/read_sweep.h"
#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/sweep/sweep_limits.h"
#include "xtalfit/tests/sweep_refusal.h"

namespace xtalfit {
namespace {

std::string corpus(const std::string& name) {
  return std::string(XTALFIT_TEST_DIR "/corpus/") + name;
}

// Takes the angle in degrees, as Touchstone files write it, while std::polar wants radians:
// ma(0.5, 90) is 0.5j to within rounding.
Complex ma(double magnitude, double degrees) {
  return std::polar(magnitude, xtal::radiansFromDegrees(degrees));
}

struct Readable {
  const char* file;
  std::size_t points;
  double z0Ohm;
  // Index from 0 of the sampled point, not a line of the file; it must be below points.
  std::size_t row;
  double hz;
  Complex s11;
  Complex s21;  // two-port files
};

// Rows holding impedances expect S = (Z - Z0) / (Z + Z0). With Z already divided by its reference,
// 1 takes the place of Z0, as in the 75 ohm row.
const Readable kReadable[] = {
    {"ex_13.s2p", 3, 50, 1, 2e9, {0.3517, -0.3054}, {-0.0096, -0.0298}},
    {"ex_18.s2p", 2, 50, 1, 22e9, ma(.60, -144), ma(1.30, 40)},
    {"ex_3.ts", 2, 50, 1, 2e9, {211, 0}, {221, 0}},
    // Z = 74.25 ohms at -4 degrees against the 20 ohm reference.
    {"ex_7.ts", 5, 20, 0, 100e6, (ma(74.25, -4) - 20.0) / (ma(74.25, -4) + 20.0), {}},
    // Z normalised to 75 ohms.
    {"ex_9.s1p", 5, 75, 4, 500e6, (ma(0.01, -89) - 1.0) / (ma(0.01, -89) + 1.0), {}},
    {"test_encoding_ISO-8859-1.s2p", 1, 50, 0, 1e9, {1, -1}, {-1, 1}},
    {"test_encoding_UTF-8-SIG.s2p", 1, 50, 0, 1e9, {1, -1}, {-1, 1}},
    {"ansys_terminal_data.s2p", 1, 50, 0, 1e9, ma(0.0547728234577951, -38.3738047913831),
     ma(0.99813496577358, -60.2283915679341)},
    {"hfss_multiport.s1p", 5, 50, 2, 1e9, ma(0.00162455328240685, -180), {}},
    {"ntwk1.s2p", 3, 50, 2, 1.2e9, {0.0107648639, -0.179877134}, {0.915799359, -0.202194824}},
};

TEST(SweepCorpus, ReadsWhatOtherToolsWrite) {
  for (const Readable& row : kReadable) {
    SCOPED_TRACE(row.file);
    try {
      const Sweep sweep = readSweepFile(corpus(row.file));
      // Guards the indexing by row.row below. Being an ASSERT, it ends the whole test, so later
      // files go unchecked after a wrong count.
      ASSERT_EQ(sweep.size(), row.points);
      EXPECT_DOUBLE_EQ(sweep.z0Ohm, row.z0Ohm);
      EXPECT_DOUBLE_EQ(sweep.frequencyHz[row.row], row.hz);
      // The distance between the two complex numbers bounds the errors of the real and imaginary
      // parts together.
      EXPECT_NEAR(std::abs(sweep.s11[row.row] - row.s11), 0, 1e-12)
          << "s11 " << sweep.s11[row.row] << ", expected " << row.s11;
      if (sweep.kind == Sweep::Kind::TwoPort) {
        EXPECT_NEAR(std::abs(sweep.s21[row.row] - row.s21), 0, 1e-12)
            << "s21 " << sweep.s21[row.row] << ", expected " << row.s21;
      }
    } catch (const SweepError& error) {
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

struct Refused {
  const char* file;
  // Lines and columns count from 1.
  std::size_t line;
  std::size_t column;
  const char* reason;
};

const Refused kRefused[] = {
    {"ex_9.ts", 8, 1, "data before [Network Data]"},
    {"ex_17.ts", 9, 1, "reference impedances differ (50 and 25 ohms)"},
    {"ex_4.ts", 7, 19, "4-port data"},
    {"ex_12.ts", 3, 7, "H-parameters"},
    {"ansys.ts", 14, 19, "3-port data"},
    {"comments.s3p", 13, 1, "3-port data"},
    {"double_option_line.s2p", 2, 14, "complex reference impedance"},
};

TEST(SweepCorpus, RefusesWhatTheFitCannotUse) {
  for (const Refused& row : kRefused) {
    SCOPED_TRACE(row.file);
    // The lambda puts off the read until expectRefused is inside its try block; called directly
    // here, the exception would escape the check.
    expectRefused([&] { return readSweepFile(corpus(row.file)); }, row.line, row.column,
                  row.reason);
  }
}

TEST(SweepCorpus, ReadsTheMeasuredCrystal) {
  const Sweep sweep = readSweepFile(XTALFIT_TEST_DIR "/data/crystal-10MHz-25C.s2p");
  ASSERT_EQ(sweep.kind, Sweep::Kind::TwoPort);
  ASSERT_EQ(sweep.size(), 6401u);
  EXPECT_DOUBLE_EQ(sweep.z0Ohm, 50);
  // The file writes seven significant digits, so frequencies above 10 MHz
  // repeat; the analyser's grid of 4.6875 Hz steps replaces them.
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    // The grid runs from 9.99 MHz over 6400 steps of 4.6875 Hz, 30 kHz in all, to 10.02 MHz.
    // Doubles near 1e7 lie about 1.9e-9 apart, so the tolerance allows only a few units in the
    // last place.
    ASSERT_NEAR(sweep.frequencyHz[i], 9.99e6 + 4.6875 * static_cast<double>(i), 1e-8)
        << "point " << i;
  }
  // Above 10 MHz seven digits can only step by 10 Hz. The 4267 points from index 2134 on therefore
  // share the 2001 values from 10.00000 to 10.02000 MHz, which leaves 4267 - 2001 = 2266 repeats.
  ASSERT_EQ(sweep.notes.size(), 1u);
  EXPECT_NE(sweep.notes[0].find("(2266 repeat the one before)"), std::string::npos)
      << sweep.notes[0];
  // First row: S21 of -30.54831 dB at -24.32518 degrees.
  const Complex s21 =
      std::polar(std::pow(10.0, -30.54831 / 20), xtal::radiansFromDegrees(-24.32518));
  EXPECT_NEAR(std::abs(sweep.s21.front() - s21), 0, 1e-15) << sweep.s21.front();
}

TEST(ReadSweep, ChoosesTheReaderByName) {
  const std::string touchstone = "# Hz S RI\n1 0.5 0\n";
  EXPECT_EQ(readSweep(touchstone, "dir.v2/a.S1P").kind, Sweep::Kind::OnePort);
  EXPECT_EQ(readSweep("f_hz,r,x\n1,2,3\n", "A.CSV").kind, Sweep::Kind::Impedance);
  const struct {
    const char* file;
    const char* reason;
  } refused[] = {
      {"a.txt", "not a sweep file by its name"},
      {"dir.s1p/a", "not a sweep file by its name"},
      {"a.sxp", "not a sweep file by its name"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.file);
    try {
      readSweep(touchstone, row.file);
      ADD_FAILURE() << "read, expected a refusal";
    } catch (const SweepError& error) {
      EXPECT_EQ(error.line(), 0u);
      EXPECT_EQ(std::string(error.what()), std::string(row.file) + ": " + error.reason());
      EXPECT_NE(error.reason().find(row.reason), std::string::npos) << error.reason();
    }
  }
}

// The readers take kMostSweepPoints rows and refuse the next where it stands
// (Touchstone's versions and port counts share their rows' reader), so that
// the fit's memory stays bounded whatever the file's length; a 2.0 file that
// says it has more is refused at its count.
TEST(ReadSweep, StopsAtTheMostPointsAFitTakes) {
  const struct {
    const char* file;
    const char* header;
    const char* row;  // of a frequency in Hz
  } readers[] = {
      {"a.s1p", "# Hz S RI R 50\n", "%zu 0.5 0\n"},
      {"a.csv", "f_hz,s21_re,s21_im\n", "%zu,0.5,0\n"},
  };
  const char* const kRefusal =
      "more than 2000000 frequencies: xtalfit reads sweeps of at most 2000000 points";
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.file);
    std::string text = reader.header;
    char row[64];
    // The counter doubles as the frequency in Hz, so the rows rise strictly and no falling or
    // repeated frequency can be refused before the limit is reached.
    for (std::size_t i = 1; i <= kMostSweepPoints + 1; ++i) {
      text.append(row, static_cast<std::size_t>(std::snprintf(row, sizeof row, reader.row, i)));
    }
    expectRefused([&] { return readSweep(text, reader.file); }, kMostSweepPoints + 2, 1, kRefusal);
  }
  const std::string counted =
      "[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 1\n[Number of Frequencies] 2000001\n"
      "[Network Data]\n1 0.5 0\n";
  // "[Number of Frequencies] " takes 24 characters, so column 25 is the count itself. Only one
  // data row follows, so it is the stated number that is refused, not the rows.
  expectRefused([&] { return readSweep(counted, "a.ts"); }, 4, 25, kRefusal);
}

TEST(ReadSweep, NamesTheFileItCannotRead) {
  // A missing file and a directory are separate cases: on some platforms a directory opens like a
  // file and fails only when read.
  for (const std::string& path : {std::string(XTALFIT_TEST_DIR "/no such file.s2p"),
                                  std::string(XTALFIT_TEST_DIR "/corpus")}) {
    SCOPED_TRACE(path);
    try {
      readSweepFile(path);
      ADD_FAILURE() << "read, expected a refusal";
    } catch (const SweepError& error) {
      EXPECT_EQ(error.line(), 0u);
      EXPECT_EQ(error.file(), path);
      EXPECT_FALSE(error.reason().empty());
    }
  }
}

}  // namespace
}  // namespace xtalfit
