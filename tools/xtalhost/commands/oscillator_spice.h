// The oscillator's transient deck on disk, its run by ngspice and its plot.
//
// ngspice is a program of its own: a Windows build (ngspice_con.exe or
// ngspice.exe) on the PATH, or, under Wine, the host system's ngspice,
// which Wine runs when its folder is on the PATH (WINEPATH; ./xtalhost
// adds the folder of the ngspice it finds). Wine does not wait for a
// program of the host system, so the run is complete when the deck's last
// line is in its results file, which is waited for within a time limit.
#pragma once

#include <string>

#include "oscillator/transient_deck.h"

namespace xtalhost {

// The deck and the files its run writes beside it.
struct SpiceRun {
  std::string folder;    // the deck's folder, where its run writes (UTF-8)
  std::string deckName;  // file names in that folder
  std::string resultsName;
  std::string waveformName;
  std::string logName;
  bool temporary = false;  // a folder made for --verify, removed when the run is done
  ~SpiceRun();
  SpiceRun() = default;
  SpiceRun(SpiceRun&& other) noexcept;
  SpiceRun(const SpiceRun&) = delete;
  SpiceRun& operator=(const SpiceRun&) = delete;
};

// The path of ngspice to run. HostError naming the package when there is
// none on the PATH.
std::string findNgspice();

// Writes the deck to `path` (atomically), or to a temporary folder when
// path is empty; the crystal's subcircuit is named after the entry.
SpiceRun writeOscillatorDeck(const xtal::oscillator::PierceNetwork& network,
                             const xtal::oscillator::ExactFigures& figures,
                             const xtal::oscillator::TransientPlan& plan, const std::string& title,
                             const std::string& entryName, const std::string& path);

// Runs the deck in its folder and reads what it measured. HostError when
// ngspice fails or its results are incomplete, naming its log.
xtal::oscillator::SimulatedFigures runOscillatorDeck(const std::string& ngspice,
                                                     const SpiceRun& run,
                                                     const xtal::oscillator::TransientPlan& plan);

// The start-up envelope (predicted by the describing function) and the
// steady state (the last cycles of the run) drawn by gnuplot into a PNG.
void drawOscillatorPlot(const SpiceRun& run, const xtal::oscillator::PierceNetwork& network,
                        const xtal::oscillator::ExactFigures& figures,
                        const xtal::oscillator::TransientPlan& plan, const std::string& png,
                        const std::string& title);

}  // namespace xtalhost
