/*
 * Runs a Pierce oscillator through ngspice and draws the outcome with gnuplot, using files in one
 * folder as the only link to both programs. writeOscillatorDeck() creates the deck and returns a
 * SpiceRun that holds the folder and the file names; runOscillatorDeck() simulates it and parses
 * the results; drawOscillatorPlot() needs the waveform of that run, so it comes last. A program
 * counts as finished when a marker appears in the file it writes, not when its process returns.
 * The SpiceRun owns a temporary folder and deletes it in its destructor, so it has to outlive the
 * steps that use it. Failures such as a missing program or a timeout are thrown as HostError.
 */
#include "xtalhost/commands/oscillator_spice.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "crystal/spice_subcircuit.h"
#include "files/bounds.h"
#include "files/output_file.h"
#include "files/read_file.h"
#include "files/run_program.h"
#include "oscillator/limiter.h"
#include "text/gnuplot_text.h"
#include "text/utf.h"
#include "xtalhost/host_error.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {
namespace {

namespace osc = xtal::oscillator;

// 1 MiB, used both while polling for a marker and for the final read of the results.
constexpr std::size_t kResultsLimit = 1u << 20;
// ngspice's pace on a slow machine, per step of the deck, and the time a
// run is given on top of that before it counts as failed.
constexpr double kSecondsPerStep = 100e-6;
// The fixed part covers loading; the rest grows with the deck. A million steps are allowed 60 +
// 1000000 * 100e-6 = 160 s.
constexpr double kSecondsToStart = 60.0;
// A plot takes a second or two; a script that fails never writes its last line.
constexpr double kSecondsToPlot = 30.0;

// An empty folder means the current directory. Adding the separator regardless would turn
// "deck.cir" into "\deck.cir", a path at the root of the drive.
std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

// Either slash separates, as Windows accepts both. "out/deck.cir" gives "out", and a bare file
// name gives an empty string, which joined() understands.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last extension goes: "a.b.cir" becomes "a.b". A leading dot is part of the name, so
// ".cir" stays whole instead of leaving an empty stem.
std::string stemOf(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A new folder of this process's own under the system's temporary folder.
std::string temporaryFolder() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  // Zero is a failure, and a length above MAX_PATH is the size the buffer would have needed, in
  // which case `base` holds no usable path.
  if (length == 0 || length > MAX_PATH) throw HostError("no temporary folder for --verify");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring folder = std::wstring(base, length) + L"xtalhost-oscillator-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(attempt);
    // CreateDirectoryW fails if the folder exists, so success proves that this call made it. A
    // folder left by an earlier process with the same id just moves the loop on to the next
    // number.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return xtal::utf8FromWide(folder);
  }
  throw HostError("cannot make a temporary folder for --verify");
}

// True once `path` holds `marker`.
bool holds(const std::string& path, const std::string& marker) {
  try {
    return xtal::readWholeFile(path, kResultsLimit).find(marker) != std::string::npos;
  } catch (const xtal::FileError&) {
    // While the program is still starting, its file may not exist or may not be readable; that
    // means "not yet" to the polling loop, not an error.
    return false;
  }
}

// Runs program and waits until `done` holds `marker`: on Windows the wait
// for the program covers it; under Wine a program of the host system is
// not waited for, so the file is looked at every 20 ms, within limitS.
void runUntil(const std::string& program, const std::vector<std::string>& arguments,
              const xtal::RunOptions& options, const std::string& done, const std::string& marker,
              double limitS, const std::string& log) {
  // A file left from an earlier run would already hold the marker and end the wait at once with
  // old results, so it has to go before the program starts.
  DeleteFileW(xtal::wideFromUtf8(done).c_str());
  // The status does not decide success, since the marker does; it is kept for the timeout message.
  const int status = xtal::runProgram(program, arguments, options);
  const std::chrono::milliseconds limit(static_cast<long long>(limitS * 1000.0));
  xtal::PolledWait waiting(limit, limit, nullptr);
  // The marker is looked for before the first pause, so a program that has already finished costs
  // no waiting.
  while (!holds(done, marker)) {
    if (!waiting.pause()) {
      throw HostError(fileNameOf(program) + " did not finish within " +
                      std::to_string(static_cast<int>(limitS)) + " s (status " +
                      std::to_string(status) + "): see " + log);
    }
  }
}

}  // namespace

// Cleans up only a folder this run made itself; a deck written to the user's path stays.
// RemoveDirectoryW takes empty folders only, hence the files first.
SpiceRun::~SpiceRun() {
  if (!temporary) return;
  for (const std::string* name : {&deckName, &resultsName, &waveformName, &logName}) {
    DeleteFileW(xtal::wideFromUtf8(joined(folder, *name)).c_str());
  }
  RemoveDirectoryW(xtal::wideFromUtf8(folder).c_str());
}

SpiceRun::SpiceRun(SpiceRun&& other) noexcept
    : folder(std::move(other.folder)),
      deckName(std::move(other.deckName)),
      resultsName(std::move(other.resultsName)),
      waveformName(std::move(other.waveformName)),
      logName(std::move(other.logName)),
      temporary(other.temporary) {
  // Ownership of the folder passes to the new object. If the flag stayed set, the destructor of
  // the moved-from one could still act as owner.
  other.temporary = false;
}

// The console build is tried first, and plain "ngspice" is the fallback. The name found decides
// which program runOscillatorDeck() is given.
std::string findNgspice() {
  for (const char* name : {"ngspice_con", "ngspice"}) {
    const std::string found = xtal::findProgram(name);
    if (!found.empty()) return found;
  }
  throw HostError(
      "--verify needs ngspice, which is not on the PATH: install the package ngspice (under "
      "Wine, put its folder on WINEPATH, as ./xtalhost does)");
}

SpiceRun writeOscillatorDeck(const osc::PierceNetwork& network, const osc::ExactFigures& figures,
                             const osc::TransientPlan& plan, const std::string& title,
                             const std::string& entryName, const std::string& path) {
  SpiceRun run;
  if (path.empty()) {
    run.folder = temporaryFolder();
    // Set as soon as the folder exists: if building or writing the deck throws below, the
    // destructor of `run` clears the folder away.
    run.temporary = true;
    run.deckName = "oscillator.cir";
  } else {
    run.folder = folderOf(path);
    run.deckName = fileNameOf(path);
  }
  // The names of all companion files come from this stem, reduced to a form fit for a SPICE name.
  // plotFiles() repeats the same derivation, so the two must change together.
  const std::string stem = xtal::spiceSubcircuitName(stemOf(run.deckName));
  run.resultsName = stem + "-results.txt";
  run.waveformName = stem + "-waveform.txt";
  run.logName = stem + "-ngspice.log";
  // The deck receives bare file names, without the folder, because ngspice is started in the
  // deck's own folder.
  const std::string deck = osc::transientDeck(
      network, figures, plan,
      {title, xtal::spiceSubcircuitName(entryName), run.resultsName, run.waveformName});
  xtal::OutputFile file(path.empty() ? joined(run.folder, run.deckName) : path);
  file.write(deck);
  file.commit();
  return run;
}

osc::SimulatedFigures runOscillatorDeck(const std::string& ngspice, const SpiceRun& run,
                                        const osc::TransientPlan& plan) {
  // Simulated cycles times steps per cycle, with the window counted twice. With 100 steps, 200
  // settling, 50 window and 100 steady cycles that is 100 * (200 + 100 + 100) = 40000 steps, which
  // adds 4 s to the limit.
  const double steps = static_cast<double>(plan.stepsPerCycle) *
                       (plan.settleCycles + 2.0 * plan.windowCycles + plan.steadyCycles);
  const std::string results = joined(run.folder, run.resultsName);
  const std::string log = joined(run.folder, run.logName);
  // -b runs ngspice in batch mode and -o sends its messages to the log. Waiting for "run_complete"
  // in the results file keeps a half-written file from being parsed.
  runUntil(ngspice, {"-b", "-o", run.logName, run.deckName}, {run.folder, log + ".out", true},
           results, "run_complete", kSecondsToStart + steps * kSecondsPerStep, log);
  DeleteFileW(xtal::wideFromUtf8(log + ".out").c_str());
  try {
    return osc::readTransientResults(xtal::readWholeFile(results, kResultsLimit));
  } catch (const osc::ResultsError& error) {
    // A finished run can still have produced unusable results; the message points to the log,
    // where ngspice's own complaint would be.
    throw HostError("ngspice's run of the deck: " + std::string(error.what()) + ": see " + log);
  }
}

namespace {

// The plot's gnuplot script. Every file is named relative to the deck's
// folder, where gnuplot runs: a program of the host system under Wine reads
// no Windows path.
std::string plotScript(const SpiceRun& run, const std::string& stem, const std::string& title,
                       double startupMs, double limiterA) {
  constexpr int kLastCycles = 5;
  constexpr int kPointsPerCycle = osc::kWaveformPointsPerCycle;
  // The title is the entry's name and of any length; the rest is bounded.
  std::string text = "set terminal pngcairo size 1000,800 font 'sans,10'\nset output '" + stem +
                     "-plot.png'\nset multiplot layout 2,1 title " + xtal::gnuplotQuoted(title) +
                     "\n";
  char script[2048];
  // `every ::N` starts at record N, so taking cycles times points from STATS_records leaves the
  // last five cycles. An empty file name in `plot` repeats the previous one. The order at the end
  // matters: `set output` closes the PNG before the marker is printed, so the picture is complete
  // by the time the marker can be seen.
  std::snprintf(
      script, sizeof script,
      "set title 'start-up envelope at A, predicted by the describing function: from 60 dB "
      "below to 99 %% of the steady amplitude in %.3g ms'\n"
      "set xlabel 'time (ms)'\nset ylabel 'amplitude of V(A) (V)'\nset logscale y\nset grid\n"
      "plot '%s-envelope.txt' using 1:2 with lines linewidth 2 title 'predicted'\n"
      "unset logscale y\n"
      "set title 'steady state simulated by ngspice: the last %d cycles (limiter Imax %.3g A)'\n"
      "set xlabel 'time (us)'\nset ylabel 'V (V)'\n"
      "stats '%s' using 1 nooutput\n"
      "plot '%s' every ::(STATS_records - %d) using ($1*1e6):2 with lines title 'V(A)', "
      "'' every ::(STATS_records - %d) using ($1*1e6):3 with lines title 'V(B)'\n"
      "unset multiplot\nset output\nset print '%s-plot.done'\nprint 'plot complete'\n",
      startupMs, stem.c_str(), kLastCycles, limiterA, run.waveformName.c_str(),
      run.waveformName.c_str(), kLastCycles * kPointsPerCycle, kLastCycles * kPointsPerCycle,
      stem.c_str());
  return text + script;
}

// The files gnuplot is given and gives back, in the deck's folder.
struct PlotFiles {
  // `stem` is a bare name for use inside the script; the other four carry the folder, for this
  // process to open and delete.
  std::string stem, envelope, script, drawn, done;
};

PlotFiles plotFiles(const SpiceRun& run) {
  const std::string stem = xtal::spiceSubcircuitName(stemOf(run.deckName));
  return {stem, joined(run.folder, stem + "-envelope.txt"), joined(run.folder, stem + "-plot.gp"),
          joined(run.folder, stem + "-plot.png"), joined(run.folder, stem + "-plot.done")};
}

// The start-up envelope and the script that draws it beside ngspice's
// waveform.
void writePlotInputs(const PlotFiles& files, const SpiceRun& run,
                     const std::vector<osc::EnvelopePoint>& envelope,
                     const osc::TransientPlan& plan, const std::string& title) {
  xtal::OutputFile file(files.envelope);
  for (const osc::EnvelopePoint& point : envelope) {
    // Column 1 is in milliseconds and column 2 in volts, matching the axis labels and the `using
    // 1:2` of the script.
    std::fprintf(file.stream(), "%.9g %.9g\n", point.timeS * 1e3, point.amplitudeV);
  }
  file.commit();
  xtal::OutputFile script(files.script);
  // The time of the last envelope point is quoted as the start-up time in the plot's title; an
  // empty envelope has none, so NaN is passed instead of reading back().
  script.write(plotScript(run, files.stem, title,
                          envelope.empty() ? NAN : envelope.back().timeS * 1e3,
                          plan.limiterCurrentA));
  script.commit();
}

// gnuplot run on the script: the PNG's bytes, every file of the run removed.
std::string drawnPicture(const std::string& gnuplot, const SpiceRun& run, const PlotFiles& files) {
  runUntil(gnuplot, {files.stem + "-plot.gp"}, {run.folder, files.done + ".out", true}, files.done,
           "plot complete", kSecondsToPlot, files.done + ".out");
  // The picture is read into memory, up to 256 MiB, before its file is deleted below. If the wait
  // above throws, the deletion is not reached and the script is still there to look at.
  const std::string bytes = xtal::readWholeFile(files.drawn, 256u << 20);
  for (const std::string& file :
       {files.envelope, files.script, files.drawn, files.done, files.done + ".out"}) {
    DeleteFileW(xtal::wideFromUtf8(file).c_str());
  }
  return bytes;
}

}  // namespace

// gnuplot is looked up before anything is written, so a missing program leaves no stray files
// behind.
void drawOscillatorPlot(const SpiceRun& run, const osc::PierceNetwork& network,
                        const osc::ExactFigures& figures, const osc::TransientPlan& plan,
                        const std::string& png, const std::string& title) {
  const std::string gnuplot = xtal::findProgram("gnuplot");
  if (gnuplot.empty()) {
    throw HostError(
        "--plot needs gnuplot, which is not on the PATH: install the package "
        "gnuplot-nox");
  }
  const std::vector<osc::EnvelopePoint> envelope =
      osc::startupEnvelope(network, figures, plan.limiterCurrentA, plan.amplitudeV, 80);
  const PlotFiles files = plotFiles(run);
  writePlotInputs(files, run, envelope, plan, title);
  const std::string bytes = drawnPicture(gnuplot, run, files);
  // gnuplot may end well without drawing; a PNG starts with its signature.
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    // A result shorter than eight bytes, or empty, also compares unequal and ends here.
    throw HostError("cannot draw " + png + ": gnuplot wrote no PNG");
  }
  // The target is opened only after the signature check, so a failed drawing leaves an earlier
  // picture at that path as it was.
  xtal::OutputFile picture(png);
  picture.write(bytes);
  picture.commit();
}

}  // namespace xtalhost
