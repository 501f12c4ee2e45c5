#include "xtalfit/xtalfit.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crystal/crystal.h"
#include "files/output_file.h"
#include "files/path_status.h"
#include "files/terminal.h"
#include "progress/progress.h"
#include "text/message_text.h"
#include "xtalfit/catalogue/catalogue_update.h"
#include "xtalfit/fit/fit.h"
#include "xtalfit/fit/parallel.h"
#include "xtalfit/report/plot.h"
#include "xtalfit/report/reports.h"
#include "xtalfit/report/spice_deck.h"
#include "xtalfit/sweep/csv_writer.h"
#include "xtalfit/sweep/read_sweep.h"
#include "xtalfit/sweep/sweep_error.h"

namespace xtalfit {

namespace {

void printError(const std::string& message) {
  // Names and paths from outside may hold what a terminal would act on.
  std::fprintf(stderr, "xtalfit: %s\n", xtal::controlsEscaped(message).c_str());
}

// One file on its way: its sweep and its fit, or why there is none.
struct Reading {
  Sweep sweep;
  // Empty until fitSweep succeeds; when error is empty after the parallel run, this is set.
  std::optional<FitResult> result;
  std::string error;
};

std::vector<Warning> warningsOf(const Sweep& sweep, const FitResult& result) {
  std::vector<Warning> warnings;
  for (const std::string& note : sweep.notes) warnings.push_back({"reader_note", note});
  for (const Warning& warning : result.warnings) {
    const bool said = std::any_of(warnings.begin(), warnings.end(),
                                  [&](const Warning& w) { return w.text == warning.text; });
    if (!said) warnings.push_back(warning);
  }
  return warnings;
}

// Standard output, checked: a full disk or a closed pipe is an error too.
void printReport(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw xtal::FileError("cannot write the standard output");
  }
}

// Writes and finishes the file but does not commit it. The target is replaced only when the caller
// calls commit().
std::unique_ptr<xtal::OutputFile> stagedFile(const std::string& path, const std::string& text) {
  auto file = std::make_unique<xtal::OutputFile>(path);
  file->write(text);
  file->finish();
  return file;
}

// An output must not replace a file the command reads, nor another output.
void requireSeparateOutputs(const CommandLine& line) {
  std::vector<std::pair<const char*, std::string>> outputs;
  if (!line.output.empty()) outputs.emplace_back("--output", line.output);
  if (!line.plot.empty()) outputs.emplace_back("--plot", line.plot);
  if (!line.spice.empty()) outputs.emplace_back("--spice", line.spice);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    for (const std::string& file : line.files) {
      if (path == file || xtal::sameFile(path, file)) {
        throw xtal::FileError(std::string(option) + " " + path + " is an input file");
      }
    }
    if (!line.addTo.empty() && (path == line.addTo || xtal::sameFile(path, line.addTo))) {
      throw xtal::FileError(std::string(option) + " " + path + " is the catalogue");
    }
    // Each output is asked what it names now, so that one that cannot be
    // written is refused before the work; streams (/dev/null, a terminal)
    // may take several outputs.
    const bool stream = xtal::outputTarget(path).kind == xtal::OutputTarget::Kind::Stream;
    for (std::size_t j = 0; j < i; ++j) {
      if (stream &&
          xtal::outputTarget(outputs[j].second).kind == xtal::OutputTarget::Kind::Stream) {
        continue;
      }
      if (path == outputs[j].second || xtal::sameFile(path, outputs[j].second)) {
        throw xtal::FileError(std::string(option) + " and " + outputs[j].first + " name one file");
      }
    }
  }
}

int dumpSweep(const CommandLine& line) {
  const Sweep sweep = readSweepFile(line.files.front(), line.csv);
  for (const std::string& note : sweep.notes) {
    printError("note: " + sweep.file + ": " + note);
  }
  // Written as it is made: the text of a long sweep is several times its size.
  if (line.output.empty()) {
    writeSweepCsv(sweep, [](std::string_view piece) { printReport(piece); });
  } else {
    xtal::OutputFile file(line.output);
    writeSweepCsv(sweep, [&](std::string_view piece) { file.write(piece); });
    file.commit();
  }
  return xtal::kDone;
}

std::string reportOf(const CommandLine& line, const std::vector<FittedFile>& fits) {
  // With a matching distance the crystals are grouped by fs first, and each format has a version
  // that takes the groups.
  if (line.matchHz) {
    const CrystalGroups groups = groupByFs(fits, *line.matchHz);
    switch (line.format) {
      case ReportFormat::Json:
        return jsonReport(fits, groups);
      case ReportFormat::Csv:
        return csvReport(fits, groups);
      case ReportFormat::Table:
        return groupsReport(fits, groups, *line.matchHz);
    }
  }
  switch (line.format) {
    case ReportFormat::Json:
      return jsonReport(fits);
    case ReportFormat::Csv:
      return csvReport(fits);
    case ReportFormat::Table:
      break;
  }
  return tableReport(fits);
}

// What the fit of the entry was: the file, fixture, what it held, the
// window, the residual and the codes of its warnings.
std::string fitSource(const FittedFile& fit) {
  const FitResult& r = fit.result;
  std::string file = fit.file;
  const std::size_t slash = file.find_last_of("/\\");
  if (slash != std::string::npos) file.erase(0, slash + 1);
  char held[64] = "";
  if (hasWarning(fit.warnings, "c0_held")) {
    std::snprintf(held, sizeof held, ", C0 held at %.6g F", r.value.c0F);
  }
  char leftOut[64] = "";
  if (r.pointsUsed < r.pointsInWindow) {
    std::snprintf(leftOut, sizeof leftOut, ", %zu of them left out",
                  r.pointsInWindow - r.pointsUsed);
  }
  char text[512];
  std::snprintf(
      text, sizeof text,
      "xtalfit: fitted to %s (%s fixture%s%s%s, %zu points from %.1f to %.1f Hz%s, rms %.3g",
      file.c_str(), fixtureName(r.fixture), r.magnitudeOnly ? ", magnitudes only" : "",
      r.straysFitted ? ", strays fitted" : "", held, r.pointsInWindow, r.window.lowHz,
      r.window.highHz, leftOut, r.rms);
  std::string source = text;
  for (std::size_t i = 0; i < fit.warnings.size(); ++i) {
    source += (i == 0 ? "; warned: " : ", ") + fit.warnings[i].code;
  }
  return source + ")";
}

// Where the catalogue's entry comes from: the fit and the nominal values, in
// one line.
std::string sourceOf(const CommandLine& line, const FittedFile& fit) {
  std::string source = fitSource(fit);
  char text[128];
  if (line.nominalHz) {
    std::snprintf(text, sizeof text, "; nominal %.10g Hz", *line.nominalHz);
  } else {
    std::snprintf(text, sizeof text, "; nominal frequency the fitted %s",
                  line.loadCapacitanceF.value_or(0.0) > 0 ? "fL" : "fs");
  }
  source += text;
  if (line.loadCapacitanceF && *line.loadCapacitanceF > 0) {
    std::snprintf(text, sizeof text, " at a load of %.6g F", *line.loadCapacitanceF);
    source += text;
  } else {
    source +=
        line.loadCapacitanceF ? " in series mode (CL 0)" : " in series mode (CL 0, by default)";
  }
  return source;
}

CatalogueAddition additionOf(const CommandLine& line, const FittedFile& fit) {
  CatalogueAddition addition;
  addition.catalogue = line.addTo;
  addition.name = line.name;
  addition.replace = line.replace;
  addition.crystal = fit.result.model.crystal;
  addition.loadCapacitanceF = line.loadCapacitanceF.value_or(0.0);
  // By default the nominal frequency is the crystal's own at its load.
  addition.nominalHz = line.nominalHz.value_or(
      xtal::loadResonanceHz(fit.result.model.crystal, addition.loadCapacitanceF));
  addition.source = sourceOf(line, fit);
  addition.lockWait.noticed = [catalogue = line.addTo, limit = addition.lockWait.limit] {
    printError("note: another program is changing the catalogue " + catalogue + "; waiting up to " +
               std::to_string(limit.count() / 1000) + " s for it");
  };
  return addition;
}

// Every file read and fitted on every core; a file that cannot be is kept
// with the reason.
std::vector<Reading> readAndFit(const CommandLine& line) {
  std::vector<Reading> readings(line.files.size());
  // Several files count as files; one (which may be long) as the steps of
  // its reading and fit.
  const bool one = readings.size() == 1;
  xtal::Progress progress("xtalfit: ", one ? 1 + kFitSteps : readings.size(),
                          one ? "steps of reading and fitting the sweep" : "files read and fitted",
                          stderr, xtal::isTerminal(stderr));
  FitOptions options = line.fit;
  if (one) options.onStep = [&](int step) { progress.reached(1 + step); };
  forEachInParallel(readings.size(), line.jobs, [&](std::size_t i) {
    Reading& reading = readings[i];
    try {
      reading.sweep = readSweepFile(line.files[i], line.csv);
      if (one) progress.reached(1);
      reading.result = fitSweep(reading.sweep, options);
    } catch (const SweepError& error) {
      reading.error = error.what();
    } catch (const FitError& error) {
      reading.error = line.files[i] + ": " + error.what();
    } catch (const std::bad_alloc&) {
      reading.error = line.files[i] + ": out of memory";
    }
    if (!one) progress.done();
  });
  progress.finish();
  return readings;
}

std::vector<FittedFile> fittedFiles(const CommandLine& line, const std::vector<Reading>& readings) {
  std::vector<FittedFile> fits(readings.size());
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Reading& reading = readings[i];
    fits[i].file = line.files[i];
    if (!reading.result) {
      fits[i].error = reading.error;
      continue;
    }
    fits[i].result = *reading.result;
    fits[i].warnings = warningsOf(reading.sweep, *reading.result);
    if (!line.loadCapacitanceF && !line.nominalHz) continue;
    fits[i].load = loadFigures(fits[i].result, line.loadCapacitanceF.value_or(0.0), line.nominalHz);
    if (std::optional<Warning> off = offNominalWarning(*fits[i].load)) {
      fits[i].warnings.push_back(std::move(*off));
    }
  }
  return fits;
}

// The report lists every file; the plot, deck and catalogue entry are of one
// file, and made only when it fitted. Every output is made under a temporary
// name first; they replace their targets only once all of them are made, the
// catalogue last.
void writeOutputs(const CommandLine& line, const std::vector<FittedFile>& fits,
                  const Sweep& firstSweep) {
  const std::string report = reportOf(line, fits);
  const bool oneFitted = fits.size() == 1 && fits.front().fitted();
  std::vector<std::unique_ptr<xtal::OutputFile>> staged;
  if (!line.plot.empty() && oneFitted) {
    staged.push_back(drawPlot(fits.front(), firstSweep, line.plot));
  }
  if (!line.spice.empty() && oneFitted) {
    staged.push_back(stagedFile(line.spice, spiceDeck(fits.front(), line.name)));
  }
  if (!line.output.empty()) staged.push_back(stagedFile(line.output, report));
  // The catalogue last: its lock is held from its read to its rename only.
  std::optional<CatalogueUpdate> catalogue;
  if (!line.addTo.empty() && oneFitted) {
    catalogue = CatalogueUpdate::prepare(additionOf(line, fits.front()));
    for (const std::string& note : catalogue->notes()) printError("note: " + note);
  }
  for (const auto& file : staged) file->commit();
  if (catalogue) catalogue->commit();
  if (line.output.empty()) printReport(report);
}

// A file that cannot be read or fitted is named with its reason on standard
// error and in the report, and the others are reported all the same; the
// status then says so.
int fitFiles(const CommandLine& line) {
  requireSeparateOutputs(line);
  const std::vector<Reading> readings = readAndFit(line);
  const std::vector<FittedFile> fits = fittedFiles(line, readings);
  bool failed = false;
  for (const FittedFile& fit : fits) {
    if (fit.fitted()) continue;
    printError(fit.error);
    failed = true;
  }
  writeOutputs(line, fits, readings.front().sweep);
  return failed ? xtal::kBadInput : xtal::kDone;
}

}  // namespace

int runCommandLine(const CommandLine& line) {
  try {
    return line.dump ? dumpSweep(line) : fitFiles(line);
  } catch (const SweepError& error) {
    printError(error.what());
  } catch (const xtal::FileError& error) {
    printError(error.what());
  } catch (const CatalogueUpdateError& error) {
    printError(error.what());
  } catch (const std::bad_alloc&) {
    printError("out of memory");
  } catch (const std::exception& error) {
    printError(error.what());
  }
  return xtal::kBadInput;
}

int xtalfitMain(const std::vector<std::string>& arguments) {
  CommandLine line;
  // A status means the command ends here, without a run; otherwise line has been filled in.
  if (const std::optional<int> status = parseCommandLine(arguments, line)) return *status;
  return runCommandLine(line);
}

}  // namespace xtalfit
