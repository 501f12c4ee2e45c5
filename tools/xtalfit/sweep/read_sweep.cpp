/*
 * Chooses a sweep's reader by the extension of its file name alone; the content is not looked at.
 * Reading from a path checks the name, loads the whole file and goes on through the in-memory
 * entry. Failures to read the file come out as SweepError too, with line and column 0.
 */
#include "xtalfit/sweep/read_sweep.h"

#include "files/file_error.h"
#include "files/read_file.h"
#include "xtalfit/sweep/csv_reader.h"
#include "xtalfit/sweep/source_text.h"
#include "xtalfit/sweep/sweep_error.h"
#include "xtalfit/sweep/touchstone.h"

namespace xtalfit {

namespace {

// Takes the extension in lower case with its dot. Between .s and p there must be at least one
// digit and nothing else: .s2p and .s12p pass, .sp is too short.
bool isTouchstoneName(const std::string& extension) {
  if (extension == ".ts") return true;
  if (extension.size() < 4 || extension[1] != 's' || extension.back() != 'p') return false;
  for (std::size_t i = 2; i + 1 < extension.size(); ++i) {
    if (extension[i] < '0' || extension[i] > '9') return false;
  }
  return true;
}

enum class Reader { Touchstone, Csv };

// A dot counts only after the last slash of either kind: "run.csv/data" has no extension and is
// refused, while "RUN.S2P" is lowered first and goes to the Touchstone reader.
Reader readerFor(const std::string& file) {
  const std::string name = lowerAscii(file);
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\");
  const std::string extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? ""
                                                                              : name.substr(dot);
  if (extension == ".csv") return Reader::Csv;
  if (isTouchstoneName(extension)) return Reader::Touchstone;
  throw SweepError(file, 0, 0,
                   "not a sweep file by its name: .s1p or .s2p (Touchstone 1.x), .ts "
                   "(Touchstone 2.0) or .csv");
}

}  // namespace

Sweep readSweep(std::string_view bytes, const std::string& file, const CsvOptions& csv) {
  switch (readerFor(file)) {
    case Reader::Csv:
      return readCsvSweep(bytes, file, csv);
    case Reader::Touchstone:
      break;
  }
  return readTouchstone(bytes, file);
}

Sweep readSweepFile(const std::string& path, const CsvOptions& csv) {
  readerFor(path);  // a name no reader takes is refused before the file is opened
  xtal::ReadOptions options;
  options.streams = true;  // a FIFO named like a sweep is read to its end
  std::string bytes;
  try {
    bytes = xtal::readWholeFile(path, kLargestSweepFile, options);
  } catch (const xtal::FileError& error) {
    throw SweepError(path, 0, 0,
                     error.verb() == "open" ? "cannot open: " + error.why() : error.why());
  }
  // The path goes along as the file name, so the same reader is chosen again and its errors name
  // the path.
  return readSweep(bytes, path, csv);
}

}  // namespace xtalfit
