// xtalhost: a reference host for HepXtal.dll. It loads the plug-in the way a
// circuit simulator does, binds it to the catalogue and value-conversion
// libraries, and shows the component at work.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "commands.h"
#include "host_error.h"
#include "run_time_errors.h"
#include "text.h"

namespace {

using namespace xtalhost;

constexpr int kUsageStatus = 2;

const char kUsage[] =
    "usage: xtalhost [--plugin DLL] [--catalogue DIR] [--lang CODE] COMMAND ...\n"
    "  describe                       identity, parameter, symbol and catalogue listing\n"
    "  simulate ENTRY [--tolerance T] [--runs N] [--sweep FILE.csv] [--spice FILE.cir]\n"
    "           [--first-id N]        one instance expanded and solved; ENTRY is a name\n"
    "                                 of the listing or its number\n"
    "  print                          the print lines\n"
    "  check-catalogue [FILE]         flags catalogue entries the plug-in cannot use\n"
    "Libraries: --catalg DLL and --numconv DLL (default: next to xtalhost.exe).\n"
    "CODE is a Windows language code: 9 English, 7 German, 10 Spanish, 12 French, ...\n";

struct UsageError {
  std::string message;
};

std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, length);
  return full.substr(0, full.find_last_of(L"\\/") + 1);
}

long number(const std::wstring& text, long low, long high, const char* what) {
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || value < low || value > high) {
    throw UsageError{std::string(what) + " must be a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not \"" + utf8(text) + "\""};
  }
  return value;
}

// Options before and after the command, then the command's own arguments.
int run(const std::vector<std::wstring>& args) {
  Options options;
  const std::wstring folder = programFolder();
  options.plugin = folder + L"HepXtal.dll";
  options.catalg = folder + L"catalg.dll";
  options.numconv = folder + L"numconv.dll";
  SimulateOptions simulation;
  std::wstring command;
  std::vector<std::wstring> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    auto value = [&]() -> const std::wstring& {
      if (i + 1 >= args.size()) throw UsageError{utf8(arg) + " needs a value"};
      return args[++i];
    };
    if (arg == L"--plugin")
      options.plugin = value();
    else if (arg == L"--catalg")
      options.catalg = value();
    else if (arg == L"--numconv")
      options.numconv = value();
    else if (arg == L"--catalogue")
      options.catalogue = value();
    else if (arg == L"--lang")
      options.language = static_cast<std::uint16_t>(number(value(), 0, 65535, "--lang"));
    else if (arg == L"--tolerance")
      simulation.tolerance = value();
    else if (arg == L"--runs")
      simulation.runs = static_cast<int>(number(value(), 0, 1000000, "--runs"));
    else if (arg == L"--sweep")
      simulation.sweep = value();
    else if (arg == L"--spice")
      simulation.spice = value();
    else if (arg == L"--first-id")
      simulation.firstId = static_cast<int>(number(value(), 0, 65535, "--first-id"));
    else if (arg.size() > 1 && arg[0] == L'-')
      throw UsageError{"unknown option " + utf8(arg)};
    else if (command.empty())
      command = arg;
    else
      positional.push_back(arg);
  }

  auto expect = [&](std::size_t most, std::size_t least = 0) {
    if (positional.size() < least || positional.size() > most) {
      throw UsageError{utf8(command) + ": wrong number of arguments"};
    }
  };
  if (command == L"check-catalogue") {
    expect(1);
    if (!positional.empty()) {
      const std::wstring& file = positional[0];
      const std::size_t slash = file.find_last_of(L"\\/");
      options.catalogue = slash == std::wstring::npos ? L"." : file.substr(0, slash);
      options.catalogueFile = slash == std::wstring::npos ? file : file.substr(slash + 1);
    }
    Host host(options);
    return checkCatalogue(host);
  }
  if (command == L"describe" || command == L"print") {
    expect(0);
    Host host(options);
    return command == L"describe" ? describe(host) : print(host);
  }
  if (command == L"simulate") {
    expect(1, 1);
    simulation.entry = positional[0];
    Host host(options);
    return simulate(host, simulation);
  }
  throw UsageError{command.empty() ? "no command" : "unknown command " + utf8(command)};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Output is UTF-8, with "\n" line ends as written.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  installRunTimeErrorHandler();
  try {
    return run(std::vector<std::wstring>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "xtalhost: %s\n%s", error.message.c_str(), kUsage);
    return kUsageStatus;
  } catch (const HostError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "xtalhost: %s\n", error.what());
    return 1;
  }
}
