// Every --dump reads back to the same sweep: what each reader makes of a
// file, written as CSV and read again, holds the same numbers to the bit,
// and writing it again gives the same text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "xtalfit/sweep/csv_writer.h"
#include "xtalfit/sweep/read_sweep.h"
#include "xtalfit/sweep/sweep_error.h"

namespace xtalfit {
namespace {

// Each source is read once with its own options, written as CSV by writeSweepCsv, then read again
// under a .csv name with default options. The second read gets no help from the row, so units,
// kind and reference impedance must all come from the dump itself. Values are compared with exact
// equality rather than a tolerance, and a second dump must match the first as text.
struct Source {
  const char* name;
  const char* file;  // its name, which picks the reader
  std::string text;  // empty: the file itself, from the test data
  CsvOptions options;
};

// The last source's header says only "frequency", with no unit, so the scale must come from here:
// 10.5 in its first row stands for 10.5e6 Hz.
CsvOptions inMegahertz() {
  CsvOptions options;
  options.frequencyHzPerUnit = 1e6;
  return options;
}

const Source kSources[] = {
    {"the measured sweep, its grid rebuilt",
     XTALFIT_TEST_DIR "/data/crystal-10MHz-25C.s2p",
     "",
     {}},
    {"one port, MA, a reference of 75 ohms",
     "a.s1p",
     "# MHz S MA R 75\n10 0.123456789 33.3\n10.000001 0.5 -179.9\n",
     {}},
    {"one port, Y-parameters", "a.s1p", "# kHz Y RI R 50\n1 0.01 0.002\n2 0.03 -0.004\n", {}},
    {"two-port 2.0, 21_12, Z-parameters",
     "a.ts",
     "[Version] 2.0\n# Hz Z RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
     "[Number of Frequencies] 2\n[Network Data]\n1 10 1 20 2 30 3 40 4\n2 11 1 21 2 31 3 41 4\n",
     {}},
    {"an impedance, |Z| in kohm and the phase",
     "z.csv",
     "Frequency (MHz);|Z| (kOhm);Phase [deg]\n1.5;10.25;89.9\n1.6;0.001;-3\n",
     {}},
    {"a scalar analyser's level", "l.csv", "f_hz,Level (dB)\n1e7,-6.0206\n1.0000001e7,-60\n", {}},
    {"S21 in dB with its phase",
     "s.csv",
     "Frequency (Hz),S21 (dB),S21 phase (deg)\n1e7,-6.0206,90\n2e7,-0.1,-12.3\n",
     {}},
    {"decimal commas", "d.csv", "f_khz;s11_re;s11_im\n1,5;0,25;-0,125\n1,75;0;1\n", {}},
    {"frequency, re, im in MHz", "r.csv", "frequency,re,im\n10.5,0.5,0.25\n10.75,0.1,0\n",
     inMegahertz()},
};

// The size check comes first because b is indexed by a's length. Its ASSERT leaves only this
// helper, so the caller still compares the remaining vectors.
void expectSame(const std::vector<Complex>& a, const std::vector<Complex>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i], b[i]) << what << " at " << i;
  }
}

std::string dumped(const Sweep& sweep) {
  std::ostringstream out;
  writeSweepCsv(sweep, out);
  return out.str();
}

TEST(RoundTrip, EveryDumpReadsBackToTheSameSweep) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    try {
      const Sweep read = source.text.empty() ? readSweepFile(source.file, source.options)
                                             : readSweep(source.text, source.file, source.options);
      const std::string dump = dumped(read);
      const Sweep back = readSweep(dump, "dump.csv");
      EXPECT_EQ(back.kind, read.kind);
      EXPECT_EQ(back.z0Ohm, read.z0Ohm);
      EXPECT_EQ(back.frequencyHz, read.frequencyHz);
      expectSame(back.s11, read.s11, "s11");
      expectSame(back.s21, read.s21, "s21");
      expectSame(back.s12, read.s12, "s12");
      expectSame(back.s22, read.s22, "s22");
      expectSame(back.zOhm, read.zOhm, "z");
      // The streamed message is evaluated only when the expectation fails, so front() is never
      // called on an empty list.
      EXPECT_TRUE(back.notes.empty()) << "the dump needs no rebuilding: " << back.notes.front();
      EXPECT_EQ(dumped(back), dump);
    } catch (const SweepError& error) {
      // A refusal by either read lands here and fails this source alone; the loop goes on with the
      // next.
      ADD_FAILURE() << "refused: " << error.what();
    }
  }
}

}  // namespace
}  // namespace xtalfit
