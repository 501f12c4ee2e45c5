// xtalhost: a reference host for HepXtal.dll. It loads the plug-in the way a
// circuit simulator does, binds it to the catalogue and value-conversion
// libraries, and shows the component at work.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_status.h"
#include "file_error.h"
#include "host_error.h"
#include "run_time_errors.h"
#include "utf8.h"

namespace {

using namespace xtalhost;

std::string programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, length);
  return utf8(full.substr(0, full.find_last_of(L"\\/") + 1));
}

struct CommandLine {
  std::string plugin, catalg, numconv, catalogue;
  int language = 9;
  bool json = false;
  std::string entry, tolerance = "0", sweep, spice, runsCsv, checkedFile;
  int runs = 0;
  int firstId = 0;
  std::uint64_t seed = 0;
};

int run(int argc, wchar_t** argv) {
  const std::string folder = programFolder();
  CommandLine line;
  line.plugin = folder + "HepXtal.dll";
  line.catalg = folder + "catalg.dll";
  line.numconv = folder + "numconv.dll";

  CLI::App app{
      "xtalhost: a reference host for the HepXtal crystal plug-in. It loads the plug-in "
      "as a circuit simulator does, binds it to the catalogue and value-conversion "
      "libraries, and shows the component at work.",
      "xtalhost"};
  app.set_version_flag("--version", "xtalhost " HEPXTAL_VERSION);
  app.require_subcommand(1);
  // "/DBXtal.xml" is a path, not an option.
  app.allow_windows_style_options(false);
  app.fallthrough();
  app.footer(
      "Exit status: 0 done, 1 bad input or unusable data, 2 usage, 3 the plug-in raised a "
      "run-time error, 4 check-catalogue found faults.\n"
      "Run 'xtalhost COMMAND --help' for a command's own options.");
  app.add_option("--plugin", line.plugin, "the plug-in to load")->capture_default_str();
  app.add_option("--catalg", line.catalg, "the catalogue library")->capture_default_str();
  app.add_option("--numconv", line.numconv, "the value-conversion library")->capture_default_str();
  CLI::Option* catalogue = app.add_option(
      "--catalogue", line.catalogue,
      "the catalogue: a DBXtal.xml file or its folder (default: next to the catalogue library)");
  app.add_option("--lang", line.language,
                 "Windows language code: 9 English, 7 German, 10 Spanish, 12 French, ...")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  app.add_flag("--json", line.json,
               "print the result as one JSON object (describe, simulate, "
               "check-catalogue)");

  CLI::App* describeCommand =
      app.add_subcommand("describe", "identity, parameter, symbol and catalogue listing");
  CLI::App* printCommand = app.add_subcommand("print", "the plug-in's print lines");

  CLI::App* simulateCommand =
      app.add_subcommand("simulate", "one instance placed, expanded and solved; Monte Carlo runs");
  simulateCommand->add_option("ENTRY", line.entry, "an entry name of the listing, or its number")
      ->required();
  simulateCommand
      ->add_option("--tolerance", line.tolerance,
                   "tolerance in percent as a user types it; the plug-in checks it")
      ->capture_default_str();
  simulateCommand->add_option("--runs", line.runs, "further expansions for the fs statistics")
      ->capture_default_str()
      ->check(CLI::Range(0, 1000000));
  CLI::Option* seed = simulateCommand->add_option(
      "--seed", line.seed,
      "seed of this host's own choices in the runs: where in the element array and at which id "
      "each run expands (default: from the clock, printed); the plug-in's draws stay its own");
  CLI::Option* firstId =
      simulateCommand
          ->add_option("--first-id", line.firstId,
                       "the simulator's element id counter before the instance (default 0; the "
                       "runs choose their own unless it is given)")
          ->check(CLI::Range(0, 65535));
  simulateCommand->add_option("--sweep", line.sweep, "CSV file of |Z| and phase around resonance");
  simulateCommand->add_option("--spice", line.spice, "SPICE deck of the first expansion");
  simulateCommand->add_option("--runs-csv", line.runsCsv, "CSV file of every run");

  CLI::App* checkCommand = app.add_subcommand(
      "check-catalogue",
      "flags catalogue entries the plug-in cannot use and figures no crystal has");
  checkCommand->add_option("FILE", line.checkedFile,
                           "the catalogue file or its folder (the same as --catalogue)");

  std::vector<std::string> args;
  for (int i = argc - 1; i > 0; --i) args.push_back(utf8(argv[i]));
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    // A word where the command belongs is a command this host does not know.
    const std::vector<std::string> rest = app.remaining();
    const std::string message = app.get_subcommands().empty() && !rest.empty()
                                    ? "unknown command " + rest.front()
                                    : error.what();
    std::fprintf(stderr, "xtalhost: %s\nRun 'xtalhost --help' for the commands and options.\n",
                 message.c_str());
    return kUsage;
  }

  Options options;
  options.plugin = wide(line.plugin);
  options.catalg = wide(line.catalg);
  options.numconv = wide(line.numconv);
  options.language = static_cast<std::uint16_t>(line.language);
  options.catalogueGiven = catalogue->count() > 0 || !line.checkedFile.empty();
  options.catalogue = wide(line.checkedFile.empty() ? line.catalogue : line.checkedFile);
  if (options.catalogueGiven && options.catalogue.empty()) {
    std::fprintf(stderr, "xtalhost: --catalogue: an empty path names no catalogue\n");
    return kUsage;
  }

  if (*checkCommand) {
    Host host(options, true);
    return checkCatalogue(host, line.json);
  }
  Host host(options);
  if (*describeCommand) return describe(host, line.json);
  if (*printCommand) return print(host);
  SimulateOptions simulation;
  simulation.entry = wide(line.entry);
  simulation.tolerance = wide(line.tolerance);
  simulation.runs = line.runs;
  simulation.sweep = wide(line.sweep);
  simulation.spice = wide(line.spice);
  simulation.runsCsv = wide(line.runsCsv);
  if (firstId->count() > 0) simulation.firstId = line.firstId;
  if (seed->count() > 0) simulation.seed = line.seed;
  return simulate(host, simulation, line.json);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Output is UTF-8, with "\n" line ends as written.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  installRunTimeErrorHandler();
  const auto badInput = [](const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "xtalhost: %s\n", error.what());
    return kBadInput;
  };
  try {
    return run(argc, argv);
  } catch (const HostError& error) {
    return badInput(error);
  } catch (const xtal::FileError& error) {  // an output file that cannot be written
    return badInput(error);
  }
}
