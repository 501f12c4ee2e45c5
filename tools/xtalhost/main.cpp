// xtalhost: a reference host for HepXtal.dll. It loads the plug-in the way a
// circuit simulator does, binds it to the catalogue and value-conversion
// libraries, and shows the component at work.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "exit_status/exit_status.h"
#include "files/file_error.h"
#include "text/message_text.h"
#include "text/utf.h"
#include "xtalhost/commands/commands.h"
#include "xtalhost/host_error.h"
#include "xtalhost/plugin/run_time_errors.h"

namespace {

using namespace xtalhost;

// The result keeps its trailing separator, so run() can append a file name directly:
// "C:\x\xtalhost.exe" gives "C:\x\". Without a separator, npos + 1 wraps to 0 and the result is
// empty.
std::string programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::string full = xtal::utf8FromWide(std::wstring(path, length));
  return full.substr(0, full.find_last_of("\\/") + 1);
}

// The command line as parsed: UTF-8 throughout.
struct CommandLine {
  Options options;
  // Held as an int so that the range check sees the number as typed; parseCommandLine narrows it
  // to 16 bits afterwards.
  int language = 9;
  bool json = false;
  // 0 is a valid id, so this value alone cannot tell whether the option was given;
  // parseCommandLine asks the parser for that.
  int firstId = 0;
  // Kept as text so that seedValue, not CLI11's number conversion, decides what counts as a seed.
  std::string seed;
  std::string checkedFile;
  SimulateOptions simulation;
  OscillatorOptions oscillator;
  enum class Command { kDescribe, kPrint, kSimulate, kCheckCatalogue, kOscillator } command{};
};

// A command line that is wrong: its message, and where to look.
int usageError(const std::string& message) {
  // The status is returned rather than acted on, so a caller can report and leave in one return
  // statement.
  std::fprintf(stderr, "xtalhost: %s\nRun 'xtalhost --help' for the commands and options.\n",
               message.c_str());
  return xtal::kUsage;
}

// A seed: decimal digits alone, within 64 bits; none for anything else
// ("-1", "18446744073709551616", "1.5", "").
std::optional<std::uint64_t> seedValue(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  // from_chars takes no sign for an unsigned type and skips no blanks, so "-1" fails at once.
  // "1.5" reads 1 and stops at the point, which the end check catches; a number beyond 64 bits
  // sets ec.
  if (text.empty() || read.ec != std::errc() || read.ptr != end) return std::nullopt;
  return value;
}

// The options every command takes.
void addHostOptions(CLI::App& app, CommandLine& line) {
  // capture_default_str copies the value the variable holds at this moment into the help text, so
  // run() has to fill in the three library paths before the options are added.
  app.add_option("--plugin", line.options.plugin, "the plug-in to load")->capture_default_str();
  app.add_option("--catalg", line.options.catalg, "the catalogue library")->capture_default_str();
  app.add_option("--numconv", line.options.numconv, "the value-conversion library")
      ->capture_default_str();
  app.add_option(
      "--catalogue", line.options.catalogue,
      "the catalogue: a DBXtal.xml file or its folder (default: next to the catalogue library)");
  // The range check is what lets parseCommandLine cast the code to 16 bits without changing it.
  app.add_option("--lang", line.language,
                 "Windows language code: 9 English, 7 German, 10 Spanish, 12 French, ...")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  app.add_flag("--json", line.json,
               "print the result as JSON: one object (describe, simulate, check-catalogue, "
               "oscillator), or "
               "one object per line (print)");
}

// The entry a command places its instance on.
void addEntry(CLI::App& command, std::string& entry) {
  // CLI11 enforces a required positional only for the subcommand in use, so describe and print
  // still run without an entry.
  command.add_option("ENTRY", entry, "an entry name of the listing, or its number")->required();
}

void addSimulate(CLI::App& simulate, CommandLine& line) {
  SimulateOptions& options = line.simulation;
  addEntry(simulate, options.entry);
  simulate
      .add_option("--tolerance", options.tolerance,
                  "tolerance, a whole percent from 0 to 100, as a user types it; the "
                  "plug-in checks it, and a text it reads as another value is refused")
      ->capture_default_str();
  // 0 is allowed and makes no runs. A negative count has to be stopped here, because
  // monteCarloRuns casts the number to an unsigned size when it reserves its list.
  simulate.add_option("--runs", options.runs, "further expansions for the fs statistics")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000000));
  simulate.add_option("--seed", line.seed,
                      "seed of this host's own choices in the runs, a whole number from 0 to "
                      "18446744073709551615: where in the element array and at which element id "
                      "each run expands (default: from the clock, printed). The element values are "
                      "the plug-in's own draws, seeded from its clock at every expansion: they "
                      "differ from run to run, and no seed repeats them");
  // No default is captured: leaving the option out is different from giving 0, since the runs then
  // draw their own ids.
  simulate
      .add_option("--first-id", line.firstId,
                  "the simulator's element id counter before the instance (default 0; the runs "
                  "choose their own unless it is given)")
      ->check(CLI::Range(0, 65535));
  simulate.add_option("--sweep", options.sweep, "CSV file of |Z| and phase around resonance");
  simulate.add_option("--spice", options.spice, "SPICE deck of the first expansion");
  simulate.add_option("--runs-csv", options.runsCsv, "CSV file of every run");
}

// The circuit around the crystal: the amplifier and the resistors and
// capacitors of the Pierce network.
void addOscillatorCircuit(CLI::App& command, OscillatorOptions& options) {
  command.footer(
      "Values take SI prefixes as SPICE writes them: f p n u m (milli) k meg (mega) g t, so 17m "
      "is 0.017 and 1meg is 1e6; a unit may follow (18pF). The circuit: the amplifier's input A, "
      "its output B, an inverting transconductor drawing gm V(A) out of B; Rout B to ground, Rf "
      "A to B, Rext B to B', the crystal (the plug-in's four elements) and Cs from A to B', CL1 "
      "A to ground, CL2 B' to ground.");
  addEntry(command, options.entry);
  command.add_option("--gm", options.gm, "the amplifier's transconductance, A/V")->required();
  command
      .add_option("--rout", options.rout,
                  "output resistance B to ground, or none (an ideal "
                  "current source)")
      ->capture_default_str();
  command.add_option("--rf", options.rf, "feedback resistor A to B, or none")
      ->capture_default_str();
  command.add_option("--rext", options.rext, "series resistor B to B'")->capture_default_str();
  command.add_option("--stray", options.stray,
                     "stray capacitance Cs across the crystal, A to B' (default 3p)");
  command.add_option("--cl1", options.cl1, "load capacitor A to ground (with --cl2)");
  command.add_option("--cl2", options.cl2, "load capacitor B' to ground (with --cl1)");
  // By the formula in this help text, a CL of 20p with a Cs of 3p asks for 2 x 17p = 34p, whose
  // nearest E12 value is 33p.
  command.add_option("--cl", options.cl,
                     "target load capacitance: CL1 = CL2, the E12 value nearest to 2 (CL - Cs) "
                     "(default: the entry's CL)");
}

// What the circuit is checked against: the crystal's drive level, Monte
// Carlo runs through the plug-in and the frequency budget.
void addOscillatorChecks(CLI::App& command, OscillatorOptions& options) {
  command.add_option("--vpp", options.vpp, "peak-to-peak swing at A, V, for the drive level");
  command.add_option("--max-drive", options.maxDrive,
                     "the crystal's maximum drive level, W (default: the entry's DL field)");
  command
      .add_option("--tolerance", options.tolerance,
                  "tolerance of the runs in percent as a user types it; the plug-in checks it")
      ->capture_default_str();
  command.add_option("--runs", options.runs, "Monte Carlo expansions through the plug-in")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000000));
  command.add_option("--budget", options.budget,
                     "the allowed worst case of |fL - Fnom|, ppm (with --frequency-tolerance)");
  command.add_option("--frequency-tolerance", options.frequencyTolerance,
                     "the crystal's own frequency tolerance, ppm, from its datasheet");
  command.add_option("--cap-tolerance", options.capTolerance, "tolerance of CL1 and CL2, percent")
      ->capture_default_str();
}

// The transient deck, and what ngspice and gnuplot make of it.
void addOscillatorDeck(CLI::App& command, OscillatorOptions& options) {
  command.add_option("--spice", options.spice, "a transient deck of this circuit for ngspice -b");
  command.add_flag("--verify", options.verify,
                   "run the deck with ngspice (on the PATH) and print what it measures beside the "
                   "prediction");
  command.add_option("--plot", options.plot,
                     "PNG of the start-up envelope and the steady state (gnuplot; runs the deck)");
  command
      .add_option("--steps-per-cycle", options.stepsPerCycle,
                  "the deck's fixed time step, in steps a cycle")
      ->capture_default_str()
      ->check(CLI::Range(16, 4096));
}

// The three groups fill one OscillatorOptions. CLI11 lists options in the order they were added,
// so the order of these calls is also the order of the help.
void addOscillator(CLI::App& command, CommandLine& line) {
  addOscillatorCircuit(command, line.oscillator);
  addOscillatorChecks(command, line.oscillator);
  addOscillatorDeck(command, line.oscillator);
}

void describeProgram(CLI::App& app) {
  // The version is joined to the text by literal concatenation, so HEPXTAL_VERSION must expand to
  // a string literal.
  app.set_version_flag("--version", "xtalhost " HEPXTAL_VERSION);
  // Exactly one command must be named; parseCommandLine relies on this when it takes simulate as
  // the one left over.
  app.require_subcommand(1);
  // "/DBXtal.xml" is a path, not an option.
  app.allow_windows_style_options(false);
  // Lets an option that a command does not know pass up to the program, so "print --json" works as
  // well as "--json print". Subcommands inherit this setting and the Windows-style one when they
  // are created, so both must be set before addCommands runs.
  app.fallthrough();
  app.footer(
      "Exit status: 0 done, 1 bad input or unusable data, 2 usage, 3 the plug-in raised a "
      "run-time error, 4 check-catalogue found faults.\n"
      "Run 'xtalhost COMMAND --help' for a command's own options.");
}

// The parsed subcommands, kept for asking afterwards which one was used. The App they were added
// to owns them, so these pointers must not outlive it.
struct Commands {
  CLI::App* describe;
  CLI::App* print;
  CLI::App* simulate;
  CLI::App* check;
  CLI::App* oscillator;
};

// The options are bound to fields of `line` by reference and written during the parse, so `line`
// must stay in place until parsing is over.
Commands addCommands(CLI::App& app, CommandLine& line) {
  Commands commands{};
  commands.describe =
      app.add_subcommand("describe", "identity, parameter, symbol and catalogue listing");
  commands.print = app.add_subcommand("print", "the plug-in's print lines");
  commands.simulate =
      app.add_subcommand("simulate", "one instance placed, expanded and solved; Monte Carlo runs");
  addSimulate(*commands.simulate, line);
  // %g prints six significant digits, at most 13 characters with sign and exponent, so 24 leaves
  // room for the NUL.
  char nominalOffset[24];
  std::snprintf(nominalOffset, sizeof nominalOffset, "%g", kNominalOffsetPpm);
  commands.check = app.add_subcommand(
      "check-catalogue", std::string("flags catalogue entries the plug-in cannot use, figures no "
                                     "crystal has, a name that more than one entry has, and an "
                                     "fL (the resonance with the entry's CL) more than ±") +
                             nominalOffset + " ppm from its Fnom");
  // FILE has its own variable instead of sharing the one behind --catalogue, so parseCommandLine
  // can tell the two apart and settle which one counts.
  commands.check->add_option("FILE", line.checkedFile,
                             "the catalogue file or its folder (the same as --catalogue)");
  commands.oscillator = app.add_subcommand(
      "oscillator",
      "a Pierce oscillator around one instance: does it start, where, how hard is the crystal "
      "driven");
  addOscillator(*commands.oscillator, line);
  return commands;
}

// CLI11's parse of the arguments; an exit status when the command line itself
// is the answer (help, version) or is wrong.
std::optional<int> parseArguments(CLI::App& app, int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // CLI11's vector overload expects the arguments last first, and without the program name: "print
  // --json" is handed over as "--json", "print".
  for (int i = argc - 1; i > 0; --i) args.push_back(xtal::utf8FromWide(argv[i]));
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before the general one, or they would be reported as usage errors.
    app.parse(args);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    // A word where the command belongs is a command this host does not know.
    // CLI11's messages hold the arguments as they were typed.
    const std::vector<std::string> rest = app.remaining();
    // With no command matched and a word left over, as in "xtalhost prnt", the word itself is
    // named. With no arguments at all nothing is left over and CLI11's own message is used.
    return usageError(app.get_subcommands().empty() && !rest.empty()
                          ? "unknown command \"" + xtal::shown(rest.front()) + "\""
                          : xtal::controlsEscaped(error.what()));
  }
  return std::nullopt;
}

// Parses the arguments into `line`; an exit status when the command line
// itself is the answer or is wrong.
std::optional<int> parseCommandLine(int argc, wchar_t** argv, CommandLine& line) {
  CLI::App app{
      "xtalhost: a reference host for the HepXtal crystal plug-in. It loads the plug-in "
      "as a circuit simulator does, binds it to the catalogue and value-conversion "
      "libraries, and shows the component at work.",
      "xtalhost"};
  describeProgram(app);
  addHostOptions(app, line);
  const Commands commands = addCommands(app, line);
  if (const std::optional<int> status = parseArguments(app, argc, argv)) return status;
  // The occurrence count separates "--first-id 0" from no option. When it is absent the optional
  // stays empty, and monteCarloRuns draws an id for each run.
  if (commands.simulate->get_option("--first-id")->count() > 0) {
    line.simulation.firstId = line.firstId;
  }
  if (commands.simulate->get_option("--seed")->count() > 0) {
    // An unreadable seed leaves the optional empty, which later code would take as "use the
    // clock"; it is therefore refused here and not passed on.
    line.simulation.seed = seedValue(line.seed);
    if (!line.simulation.seed) {
      return usageError("--seed: \"" + xtal::shown(line.seed) +
                        "\" is not a whole number from 0 to " + std::to_string(UINT64_MAX));
    }
  }
  line.options.language = static_cast<std::uint16_t>(line.language);
  using Command = CommandLine::Command;
  // A subcommand converts to true when it was parsed. One of the five always was by now, so
  // simulate needs no test of its own.
  line.command = *commands.describe     ? Command::kDescribe
                 : *commands.print      ? Command::kPrint
                 : *commands.check      ? Command::kCheckCatalogue
                 : *commands.oscillator ? Command::kOscillator
                                        : Command::kSimulate;
  // Records that a catalogue was named, even by an empty --catalogue; an empty FILE does not count
  // as one.
  line.options.catalogueGiven =
      app.get_option("--catalogue")->count() > 0 || !line.checkedFile.empty();
  // FILE wins when both are given: "check-catalogue a.xml --catalogue b.xml" checks a.xml.
  if (!line.checkedFile.empty()) line.options.catalogue = line.checkedFile;
  // An empty path is refused only when the user gave it; with neither option nor FILE, empty
  // stands for the default catalogue.
  if (line.options.catalogueGiven && line.options.catalogue.empty()) {
    return usageError("--catalogue: an empty path names no catalogue");
  }
  return std::nullopt;
}

int runCommand(const CommandLine& line) {
  const View view = line.json ? View::kJson : View::kText;
  using Command = CommandLine::Command;
  // Handled ahead of the switch because its Host is built with a second argument that the other
  // commands leave at its default.
  if (line.command == Command::kCheckCatalogue) {
    Host host(line.options, true);
    return checkCatalogue(host, view);
  }
  Host host(line.options);
  switch (line.command) {
    case Command::kDescribe:
      return describe(host, view);
    case Command::kPrint:
      return print(host, view);
    case Command::kOscillator:
      return oscillator(host, line.oscillator, view);
    // Stands for kSimulate, and gives every path through the function a return value.
    default:
      return simulate(host, line.simulation, view);
  }
}

int run(int argc, wchar_t** argv) {
  const std::string folder = programFolder();
  CommandLine line;
  line.options.plugin = folder + "HepXtal.dll";
  line.options.catalg = folder + "catalg.dll";
  line.options.numconv = folder + "numconv.dll";
  // Help, version and usage errors end here, before any Host is built, so they do not depend on
  // the libraries being loadable.
  if (const std::optional<int> status = parseCommandLine(argc, argv, line)) return *status;
  return runCommand(line);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Output is UTF-8, with "\n" line ends as written.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Installed before run(), so the handler is in place by the time a Host is built and the plug-in
  // comes into use.
  installRunTimeErrorHandler();
  const auto badInput = [](const std::string& message) {
    // Flushes what was already printed, so that the message follows it when both streams go to the
    // same place.
    std::fflush(stdout);
    std::fprintf(stderr, "xtalhost: %s\n", message.c_str());
    return xtal::kBadInput;
  };
  try {
    return run(argc, argv);
  } catch (const HostError& error) {
    return badInput(error.what());
  } catch (const xtal::FileError& error) {  // an output file that cannot be written
    // The path as the user gave it, its control characters written out.
    if (error.path().empty()) return badInput(error.what());
    // The message is put together from the error's parts and not taken from what(), because only
    // the path needs escaping.
    return badInput("cannot " + error.verb() + " " + xtal::controlsEscaped(error.path()) + ": " +
                    error.why());
  }
}
