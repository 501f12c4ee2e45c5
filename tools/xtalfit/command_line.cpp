/*
 * Turns the argument list into a checked CommandLine, or into an exit status when the program
 * should end at once. CLI11 parsing writes simple options straight into the CommandLine and puts
 * those that need interpretation into OptionTexts. The apply functions then convert these texts,
 * sweep options first, and the last step tests the finished CommandLine for options that do not go
 * together. Helpers report bad input by throwing UsageError, which parseCommandLine turns into one
 * message and the usage status.
 */
#include "xtalfit/command_line.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>

#include "text/message_text.h"
#include "text/si_parse.h"
#include "xtalfit/report/load_figures.h"

namespace xtalfit {

namespace {

// Joined by literal concatenation, so HEPXTAL_VERSION has to expand to a string literal.
constexpr const char* kVersion = "xtalfit " HEPXTAL_VERSION;

// %g keeps six significant digits and drops trailing zeros, so 50.0 reads "50" in the help text.
std::string numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Thrown by the helpers below and caught in parseCommandLine; it must not be thrown outside that
// try block.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a quantity that must be above zero. The option's name is passed in only to open the error
// message.
double quantityOrFail(const std::string& option, const std::string& text, const std::string& unit) {
  const std::optional<double> value = parseQuantity(text, unit);
  // Written as !(value > 0) rather than value <= 0 so that a NaN is refused too.
  if (!value || !(*value > 0)) {
    throw UsageError(option + ": \"" + xtal::shown(text) + "\" is not a positive quantity in " +
                     unit + " (for instance 10.5M or 10500000" + unit + ")");
  }
  return *value;
}

// Splits at the first colon and reads both halves as positive frequencies: "9.995M:10.01M" gives
// lowHz 9995000 and highHz 10010000. An empty half goes through the same check as any other text.
FrequencyWindow windowOrFail(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    throw UsageError("--window: \"" + xtal::shown(text) +
                     "\" is not F1:F2 (for instance 9.995M:10.01M)");
  }
  FrequencyWindow window;
  window.lowHz = quantityOrFail("--window", text.substr(0, colon), "Hz");
  window.highHz = quantityOrFail("--window", text.substr(colon + 1), "Hz");
  // Strict, so a window of zero width (equal frequencies) is refused as well as a reversed one.
  if (!(window.lowHz < window.highHz)) {
    throw UsageError("--window: the first frequency must be below the second");
  }
  return window;
}

double hertzPerUnit(const std::string& unit) {
  if (const std::optional<double> hz = hertzPerFrequencyUnit(unit)) return *hz;
  throw UsageError("--frequency-unit: \"" + xtal::shown(unit) + "\" is none of Hz, kHz, MHz, GHz");
}

// Unnamed CSV columns hold what the fixture measures; S21 by default.
CsvQuantity unnamedQuantity(std::optional<Fixture> fixture) {
  // An empty optional equals no fixture, so without --fixture both tests fail and S21 is answered,
  // as for series, shunt and pi.
  if (fixture == Fixture::Reflection) return CsvQuantity::S11;
  if (fixture == Fixture::Impedance) return CsvQuantity::Z;
  return CsvQuantity::S21;
}

// Control characters are escaped because the message can quote what the user typed, which would
// otherwise reach the terminal raw. The status is returned, not exited with, so the caller decides
// when to end.
int usageError(const std::string& message) {
  std::fprintf(stderr, "xtalfit: %s\nRun 'xtalfit --help' for the options.\n",
               xtal::controlsEscaped(message).c_str());
  return xtal::kUsage;
}

// The options given as text, read into the command line once parsed.
struct OptionTexts {
  // Empty means not given: the apply functions skip an empty text and leave the CommandLine's
  // default in place.
  std::string fixture, window, match, nominal, loadCapacitance, termination, frequencyUnit;
  bool json = false, csv = false;
  // Owned by the CLI::App, so it is valid only while that object lives.
  CLI::Option* terminationOption = nullptr;
};

void describeProgram(CLI::App& app) {
  // The flag makes parsing throw CLI::CallForVersion, which parseCommandLine catches.
  app.set_version_flag("--version", kVersion);
  // CLI11 takes "/x" for an option on Windows; here it is a path.
  app.allow_windows_style_options(false);
  app.footer(
      "Files: Touchstone 1.x (.s1p, .s2p), Touchstone 2.0 (.ts, one or two ports), or a CSV of "
      "the crystal's impedance (f_hz with r_ohm and x_ohm, or with z_ohm and phase_deg), of "
      "S-parameters (s11_re and s11_im, s21_db and s21_deg, ...; unnamed re, im, magnitude and "
      "phase are what the fixture measures, S21 by default) or of a scalar analyser's |S21| "
      "(f_hz with s21_db, or a linear s21_mag); decimal commas with ; or tab separators.\n"
      "Exit status: 0 done, 1 a file unreadable, malformed or not fittable (the others are "
      "reported all the same, the plot, deck and catalogue entry not made) or an output not "
      "written (none is then), 2 usage.");
}

// The sweeps, how they were measured and what of them is fitted.
void addSweepOptions(CLI::App& app, CommandLine& line, OptionTexts& texts) {
  // Options are bound by reference to line and texts, and filled during app.parse; both must
  // outlive that call.
  app.add_option("FILE", line.files, "measured sweeps; several are fitted side by side")
      ->required();
  app.add_flag("--dump", line.dump,
               "print what was read from the one FILE as CSV, which reads back as the same "
               "sweep: f_hz and the real and imaginary part of s11 (one port) or s11, s21, s12, "
               "s22 (two ports) with z0_ohm, or r_ohm and x_ohm, or s21_mag (|S21| of a scalar "
               "analyser)");
  app.add_option("--fixture", texts.fixture,
                 "how the crystal was measured: series, shunt, reflection, pi or impedance "
                 "(default: reflection for one port, series for two or for |S21| alone, impedance "
                 "for a CSV of it)");
  app.add_option("--frequency-unit", texts.frequencyUnit,
                 "the unit of a CSV's frequency column that names none: Hz, kHz, MHz or GHz");
  // The option itself is kept because its count tells whether it was given, whatever its text. The
  // default in the help comes from the constant, so the two cannot drift apart.
  texts.terminationOption =
      app.add_option("--termination", texts.termination,
                     "the resistance each side of the pi network, ohms (default " +
                         numberText(kPiTerminationOhm) + ")");
  app.add_flag("--magnitude", line.fit.magnitudeOnly,
               "fit the magnitude only, for scalar instruments or a phase that cannot be used");
  app.add_option("--window", texts.window,
                 "fit only F1:F2, in Hz with an optional prefix (default: around fs and fp)");
  app.add_flag("--strays", line.fit.strays,
               "fit the fixture's stray capacitance across the crystal and series resistance too");
}

// What is reported, and the files made beside the report.
void addReportOptions(CLI::App& app, CommandLine& line, OptionTexts& texts) {
  // Two separate flags, not one format, so that giving both can be noticed and refused.
  app.add_flag("--json", texts.json, "print a JSON array of one object per file");
  app.add_flag("--csv", texts.csv, "print one CSV row per file, sorted by fs");
  app.add_option("--match", texts.match,
                 "group the crystals whose fs lie within this many Hz of each other");
  app.add_option("-o,--output", line.output, "write the report to this file instead");
  app.add_option("--plot", line.plot, "draw the measurement, the fit and its residuals (PNG)");
  app.add_option("--spice", line.spice,
                 "write the fitted crystal as a subcircuit in its fixture, an ngspice deck");
}

// The catalogue entry, and the crystal's nominal frequency and load.
void addCrystalOptions(CLI::App& app, CommandLine& line, OptionTexts& texts) {
  app.add_option("--add-to", line.addTo, "add the fitted crystal to this catalogue (DBXtal.xml)");
  app.add_option("--name", line.name, "the catalogue entry's name (and the deck's subcircuit)");
  app.add_flag("--replace", line.replace, "replace an entry of the same name");
  app.add_option("--nominal", texts.nominal,
                 "the crystal's nominal frequency, Hz: fL's offset from it and the load that "
                 "meets it are shown, and more than " +
                     numberText(kOffNominalPpm) +
                     " ppm is warned of; the catalogue's Fnom (default there: the fitted fL "
                     "at the load)");
  app.add_option("--load-capacitance", texts.loadCapacitance,
                 "the load capacitance, F: fL there is shown with the trim sensitivity; the "
                 "catalogue's CL (default 0: series resonance, fL is fs)");
}

void applySweepOptions(const OptionTexts& texts, CommandLine& line) {
  if (!texts.fixture.empty()) {
    // Must come first in this function: the meaning of unnamed columns and the --termination check
    // both depend on the fixture stored here.
    line.fit.fixture = fixtureFromName(texts.fixture);
    if (!line.fit.fixture) {
      throw UsageError("--fixture: \"" + xtal::shown(texts.fixture) +
                       "\" is none of series, shunt, reflection, pi, impedance");
    }
  }
  if (!texts.frequencyUnit.empty()) line.csv.frequencyHzPerUnit = hertzPerUnit(texts.frequencyUnit);
  line.csv.unnamed = unnamedQuantity(line.fit.fixture);
  if (texts.terminationOption->count() > 0) {
    // An unset fixture also differs from Pi, so --termination without --fixture is refused too.
    if (line.fit.fixture != Fixture::Pi) throw UsageError("--termination needs --fixture pi");
    line.fit.terminationOhm = quantityOrFail("--termination", texts.termination, "ohm");
  }
  if (!texts.window.empty()) line.fit.window = windowOrFail(texts.window);
}

void applyReportOptions(const OptionTexts& texts, CommandLine& line) {
  if (!texts.match.empty()) line.matchHz = quantityOrFail("--match", texts.match, "Hz");
  if (texts.json && texts.csv) throw UsageError("--json and --csv: choose one");
  line.format = texts.json  ? ReportFormat::Json
                : texts.csv ? ReportFormat::Csv
                            : ReportFormat::Table;
}

void applyCrystalOptions(const OptionTexts& texts, CommandLine& line) {
  if (!texts.nominal.empty()) line.nominalHz = quantityOrFail("--nominal", texts.nominal, "Hz");
  if (!texts.loadCapacitance.empty()) {
    // Not read with quantityOrFail, since 0 is a valid load (series resonance). The upper limit
    // catches a forgotten prefix: "18" would be 18 F and is refused, while "18p" is 1.8e-11 F and
    // passes.
    const std::optional<double> farad = parseQuantity(texts.loadCapacitance, "F");
    if (!farad || !(*farad >= 0) || *farad > 1e-6) {
      throw UsageError("--load-capacitance: \"" + xtal::shown(texts.loadCapacitance) +
                       "\" is not a capacitance in F from 0 to 1u (for instance 18p)");
    }
    // A typed 0 is stored as a value, which stays distinct from the empty optional of an option
    // not given.
    line.loadCapacitanceF = *farad;
  }
}

// The options that go together, and those that need one FILE.
void checkCombinations(const CommandLine& line, bool reportFormatGiven) {
  const bool one = line.files.size() == 1;
  // --name and --replace need no test here: once --add-to and --spice are excluded, the checks
  // below refuse them. Fit options such as --window are let through.
  if (line.dump && (!one || reportFormatGiven || line.matchHz || !line.plot.empty() ||
                    !line.spice.empty() || !line.addTo.empty())) {
    throw UsageError("--dump reads one FILE and does nothing else (but --output)");
  }
  if (!one && !line.plot.empty()) throw UsageError("--plot draws one FILE");
  if (!one && !line.spice.empty()) throw UsageError("--spice writes the deck of one FILE");
  if (!one && !line.addTo.empty()) throw UsageError("--add-to adds one FILE's crystal");
  if (!line.addTo.empty() && line.name.empty()) throw UsageError("--add-to needs --name");
  if (line.addTo.empty() && line.replace) throw UsageError("--replace goes with --add-to");
  if (!line.name.empty() && line.addTo.empty() && line.spice.empty()) {
    throw UsageError("--name goes with --add-to or --spice");
  }
}

}  // namespace

// Sets no range of its own; quantityOrFail and applyCrystalOptions each add theirs.
std::optional<double> parseQuantity(const std::string& text, const std::string& unit) {
  return xtal::readQuantity(text, unit, xtal::ScaleLetters::Si);
}

// The line is filled as parsing proceeds, so after a usage error it may be half set; use it only
// when the answer is empty.
std::optional<int> parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
  CLI::App app{
      "xtalfit: fits a quartz crystal's equivalent circuit (R1, L1, C1 and C0, with their "
      "uncertainties) to a measured sweep, shows the classic estimates beside it, and can add "
      "the crystal to a catalogue, draw the fit and write an ngspice deck.",
      "xtalfit"};
  describeProgram(app);
  OptionTexts texts;
  addSweepOptions(app, line, texts);
  addReportOptions(app, line, texts);
  addCrystalOptions(app, line, texts);
  // A number outside the range fails inside app.parse and so ends as a usage error.
  app.add_option("--jobs", line.jobs, "threads for several files (default 0: one per core)")
      ->check(CLI::Range(0u, 1024u));

  // CLI11's vector overload takes the arguments last first, because it consumes them from the
  // back.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
    applySweepOptions(texts, line);
    applyReportOptions(texts, line);
    applyCrystalOptions(texts, line);
    // Runs last, since it reads fields such as matchHz that the apply functions have just set.
    checkCombinations(line, texts.json || texts.csv);
  } catch (const CLI::CallForHelp& help) {
    // Help and version requests derive from CLI::ParseError, so they must be caught before it or
    // they would be reported as usage errors. app.exit prints the text and answers 0.
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    // Goes through usageError rather than app.exit, which would answer CLI11's own error code
    // instead of xtal::kUsage.
    return usageError(error.what());
  } catch (const UsageError& error) {
    return usageError(error.what());
  }
  return std::nullopt;
}

}  // namespace xtalfit
