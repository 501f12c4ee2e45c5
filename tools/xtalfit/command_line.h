// xtalfit's command line: what the user asked for, checked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exit_status/exit_status.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/sweep/csv_header.h"

namespace xtalfit {

enum class ReportFormat { Table, Json, Csv };

struct CommandLine {
  std::vector<std::string> files;
  bool dump = false;  // print the one file's sweep as CSV instead of fitting it

  // How a CSV's header is read where it names no frequency unit
  // (--frequency-unit) and whose quantity unnamed columns are (the fixture's).
  CsvOptions csv;
  FitOptions fit;
  unsigned jobs = 0;  // threads for several files; 0: one per core

  ReportFormat format = ReportFormat::Table;
  std::optional<double> matchHz;  // group crystals whose fs lie within this of each other
  std::string output;             // the report's file; empty: standard output
  std::string plot;               // PNG of the measurement and the fit
  std::string spice;              // ngspice deck of the fitted crystal in its fixture

  std::string addTo;  // catalogue file to add the crystal to
  std::string name;   // its entry name (and the deck's subcircuit name)
  bool replace = false;
  std::optional<double> nominalHz;
  std::optional<double> loadCapacitanceF;
};

// Parses the arguments (without the program's name). Answers the exit status
// when the program ends here: after --help or --version (xtal::kDone), or after a
// usage error printed to standard error (xtal::kUsage); empty when it goes on.
std::optional<int> parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line);

// A quantity as a user types it: a decimal number, an optional SI prefix (f p
// n u µ m k M G T, "M" mega) and the unit itself, optional ("10.5M", "18p",
// "18pF", "9.99MHz", "1e7"; xtal::readQuantity with SI letters). Empty for
// anything else.
std::optional<double> parseQuantity(const std::string& text, const std::string& unit);

}  // namespace xtalfit
