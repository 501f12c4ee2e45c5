/*
 * Turns a finished OscillatorResult into its two views: aligned text for a person and a JSON
 * object for a program. Apart from unit changes, ratios and ppm differences made for display,
 * nothing is calculated here. writeText() prints the heading, then hands the result to one helper
 * per block, and the blocks for runs, simulation and deck appear only when their optional is set.
 * json() puts the figures at the top level and nests the verdict, runs and simulation below them.
 * Missing values arrive as NaN, infinity or an empty optional, and small helpers at the top turn
 * them into words or null.
 */
#include "xtalhost/commands/oscillator_result.h"

#include <cmath>
#include <utility>

#include "crystal/crystal.h"
#include "text/si_format.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {
namespace {

// JSON has no notation for NaN or infinity, so both become null; an infinite startupS therefore
// reads the same as a figure that was never computed.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json optionalBool(const std::optional<bool>& value) { return value ? Json(*value) : Json(nullptr); }

// The finite check comes first so that NaN and infinity print as "none" instead of reaching the SI
// formatter.
std::string si(double value, const char* unit, int digits = 6) {
  return std::isfinite(value) ? xtal::siText(value, unit, digits) : std::string("none");
}

// Three states: an empty optional means the question was not put, which must stay distinct from
// "no". The JSON view shows the same state as null.
std::string yesNo(const std::optional<bool>& value) {
  return value ? (*value ? "yes" : "no") : "not asked";
}

// The caller supplies the wording for an absent resistor, because absence means something
// different for Rout (an ideal source) than for Rf.
std::string resistor(const std::optional<double>& ohm, const char* none) {
  return ohm ? xtal::siText(*ohm, "Ω", 6) : std::string(none);
}

// Each member is checked on its own, so one that is not finite becomes null without hiding the
// others.
Json spreadJson(const Spread& spread) {
  return {{"min", number(spread.min)},
          {"mean", number(spread.mean)},
          {"max", number(spread.max)},
          {"std_dev", number(spread.stdDev)}};
}

void writeLoad(const OscillatorResult& r, std::FILE* out) {
  const char* origin = r.load.kind == LoadOrigin::Kind::kEntry ? " (the entry's CL)" : "";
  // With capacitors given outright there is no target: targetF is NaN, and the sentence further
  // down would have nothing to compare with, hence the early return.
  if (r.load.kind == LoadOrigin::Kind::kCapacitors) {
    std::fprintf(out, "Load             CL1 %s and CL2 %s as given\n", si(r.cl1F, "F").c_str(),
                 si(r.cl2F, "F").c_str());
    return;
  }
  // Two equal capacitors in series count as half of one, so CL = C / 2 + Cs and C = 2 (CL - Cs).
  // For a target of 18 pF with 5 pF stray that is 26 pF; the nearest E12 value, 27 pF, gives 13.5
  // + 5 = 18.5 pF, and the ppm figure is the price of that rounding.
  std::fprintf(out,
               "Load             target CL %s%s: CL1 = CL2 = %s, the E12 value nearest to "
               "2 (CL - Cs) = %s;\n"
               "                 they give CL %s, which moves fL by %+.3f ppm from the target's\n",
               si(r.load.targetF, "F").c_str(), origin, si(r.cl1F, "F").c_str(),
               si(2.0 * (r.load.targetF - r.strayF), "F", 4).c_str(), si(r.clF, "F").c_str(),
               r.load.costPpm);
}

// The figures, one a line under the name JSON gives them, in the order of
// the JSON object.
void writeCapacitances(const OscillatorResult& r, std::FILE* out) {
  // The leading newline separates the figures from the heading, so this line has to stay the first
  // one of the block. The key column is 26 wide throughout the figures.
  std::fprintf(out, "\n%-26s %s\n", "cl_f", si(r.clF, "F").c_str());
  std::fprintf(out, "%-26s %s\n", "cl1_f", si(r.cl1F, "F").c_str());
  std::fprintf(out, "%-26s %s\n", "cl2_f", si(r.cl2F, "F").c_str());
  std::fprintf(out, "%-26s %s%s\n", "stray_f", si(r.strayF, "F").c_str(),
               r.circuit.strayGiven ? "" : " (the default)");
}

void writeLoadResonance(const OscillatorResult& r, std::FILE* out) {
  // Frequencies are printed in plain Hz with three decimals because the differences of interest
  // are parts per million: at 8 MHz, 1 ppm is only 8 Hz.
  std::fprintf(out, "%-26s %.3f Hz   fs sqrt(1 + C1 / (C0 + CL)), lossless\n", "fl_hz", r.flHz);
  // Without a nominal frequency there is nothing to measure the offset from, so the text leaves
  // the line out altogether.
  if (std::isfinite(r.flPpm)) {
    std::fprintf(out, "%-26s %+.3f ppm from Fnom %.3f Hz\n", "fl_ppm", r.flPpm, r.nominalHz);
  }
  std::fprintf(out, "%-26s %.4f ppm/pF\n", "trim_ppm_per_pf", r.trimPpmPerPf);
}

// The gain the circuit needs, and what it has beyond that.
void writeGain(const OscillatorResult& r, std::FILE* out) {
  // The loaded resistance exceeds R1 because C0 shunts the crystal. With R1 = 50 Ω, C0 = 2 pF and
  // CL = 10 pF the formula gives 50 * 1.2^2 = 72 Ω.
  std::fprintf(out, "%-26s %s   R1 (1 + C0 / CL)^2, the design guides'\n", "esr_load_ohm",
               si(r.esrLoadOhm, "Ω").c_str());
  std::fprintf(out, "%-26s %s   4 (R1 + Rext) (2 pi fL)^2 (C0 + CL)^2, the design guides'\n",
               "gm_crit_closed_a_per_v", si(r.gmCritClosedAPerV, "A/V").c_str());
  std::fprintf(out, "%-26s %s   the exact circuit's\n", "gm_crit_a_per_v",
               si(r.gmCritAPerV, "A/V").c_str());
  // fOscHz is NaN when no gain brings the circuit to the point of oscillation; the reason stored
  // in noCriticalPoint then takes the place of the number.
  if (std::isfinite(r.fOscHz)) {
    std::fprintf(out, "%-26s %.3f Hz   the exact circuit's, %+.3f ppm from fL\n", "f_osc_hz",
                 r.fOscHz, xtal::ppmFrom(r.fOscHz, r.flHz));
  } else {
    std::fprintf(out, "%-26s none: %s\n", "f_osc_hz", r.noCriticalPoint.c_str());
  }
  std::fprintf(out, "%-26s %.4g   gm / gm_crit, the exact circuit's (5 or more wanted)\n",
               "gain_margin", r.gainMargin);
  std::fprintf(out, "%-26s %.4g   gm / the design guides' gm_crit\n", "gain_margin_closed",
               r.gainMarginClosed);
  std::fprintf(out, "%-26s %s   Re Z of the rest (Cs in, C0 out) at f_osc with gm\n",
               "negative_resistance_ohm", si(r.negativeResistanceOhm, "Ω").c_str());
}

void writeStartUp(const OscillatorResult& r, std::FILE* out) {
  // A finite rate may still be negative, meaning that the envelope decays. It is printed all the
  // same, and the start-up line below then says "never".
  if (std::isfinite(r.growthPerS)) {
    std::fprintf(out, "%-26s %.6g /s   the crystal's pole at gm, at %.3f Hz\n", "growth_per_s",
                 r.growthPerS, r.poleFrequencyHz);
  } else {
    std::fprintf(out, "%-26s none\n", "growth_per_s");
  }
  // 60 dB is a factor of 1000 in amplitude, so at 1000 /s it takes ln(1000) / 1000 = 6.9 ms. The
  // string built in the first branch is a temporary that lives until the fprintf call ends, so its
  // c_str() must not be moved into a variable.
  std::fprintf(out, "%-26s %s\n", "startup_s",
               std::isfinite(r.startupS) ? (si(r.startupS, "s") + "   60 dB at that rate").c_str()
                                         : "never: the envelope does not rise");
}

void writeDrive(const OscillatorResult& r, std::FILE* out) {
  // vppV is NaN when no swing was given, and neither drive figure has a meaning without one, so a
  // single line stands for both.
  if (!std::isfinite(r.vppV)) {
    std::fprintf(out, "%-26s not asked (--vpp)\n", "drive_level_w");
    return;
  }
  std::fprintf(out, "%-26s %s   1/2 R1 |I|^2 at %s peak to peak at A, the exact circuit's\n",
               "drive_level_w", si(r.driveLevelW, "W").c_str(), si(r.vppV, "V").c_str());
  std::fprintf(out, "%-26s %s   R1 (pi fL (CL1 + Cs / 2) Vpp)^2 / 2, the design guides'\n",
               "drive_level_closed_w", si(r.driveLevelClosedW, "W").c_str());
}

// The call order keeps the text in step with the table in figuresJson; reordering either one means
// reordering the other.
void writeFigures(const OscillatorResult& r, std::FILE* out) {
  writeCapacitances(r, out);
  writeLoadResonance(r, out);
  writeGain(r, out);
  writeStartUp(r, out);
  writeDrive(r, out);
}

// Restates the figures as answers. The first two are plain booleans and always decided; budget_ok
// and drive_ok depend on limits that may not have been given.
void writeVerdict(const OscillatorResult& r, std::FILE* out) {
  std::fprintf(out, "\nverdict\n");
  std::fprintf(out, "  starts      %s   the crystal's pole at gm grows\n", r.starts ? "yes" : "no");
  std::fprintf(out, "  margin_ok   %s   gain margin of the exact circuit 5 or more\n",
               r.marginOk ? "yes" : "no");
  std::fprintf(out, "  budget_ok   %s\n", yesNo(r.budgetOk).c_str());
  // The breakdown shows how the worst case is made up, so that a failed budget can be traced to
  // the circuit, the crystal or the capacitors.
  if (r.budget) {
    std::fprintf(out,
                 "              worst |fL - Fnom| %.2f ppm against %.2f ppm: this circuit's "
                 "offset %.2f, the crystal's tolerance %.2f, the load capacitors' %.2f\n",
                 r.budget->worstPpm, r.budgetPpm, r.budget->offsetPpm, r.budget->crystalPpm,
                 r.budget->pullingPpm);
  }
  // The line is left open here, because the comparison with the limit is appended only if the
  // question was asked; the newline after the block closes it in both cases.
  std::fprintf(out, "  drive_ok    %s", yesNo(r.driveOk).c_str());
  if (r.driveOk) {
    std::fprintf(out, "   %s against %s from %s", si(r.driveLevelW, "W").c_str(),
                 si(r.maxDriveW, "W").c_str(), r.maxDriveSource.c_str());
  }
  std::fprintf(out, "\n");
}

// `budget` changes nothing but the closing sentence, which tells the reader whether a separate
// frequency budget was printed above.
void writeRuns(const OscillatorRuns& runs, bool budget, std::FILE* out) {
  std::fprintf(out,
               "\nruns             %d expansions at the plug-in's tolerance of %g %%, %d "
               "analysed\n",
               runs.count, runs.tolerancePercent, runs.analysed);
  std::fprintf(out, "  %-14s %16s %16s %16s %14s\n", "", "min", "mean", "max", "std dev");
  std::fprintf(out, "  %-14s %16.3f %16.3f %16.3f %14.3f Hz\n", "fl_hz", runs.flHz.min,
               runs.flHz.mean, runs.flHz.max, runs.flHz.stdDev);
  std::fprintf(out, "  %-14s %16.4g %16.4g %16.4g %14.4g\n", "gain_margin", runs.gainMargin.min,
               runs.gainMargin.mean, runs.gainMargin.max, runs.gainMargin.stdDev);
  // shareMarginOk is a fraction of the analysed runs, not of those asked for: 0.973 prints as 97.3
  // %. The JSON view keeps the fraction.
  std::fprintf(out,
               "  share_margin_ok  %.1f %% of the analysed runs start, with a gain margin of 5 or "
               "more\n",
               runs.shareMarginOk * 100.0);
  std::fprintf(out,
               "  The plug-in varies every element by whole percent, far more than a crystal's "
               "frequency tolerance in ppm:%s\n",
               budget ? " the budget above uses --frequency-tolerance, not these runs"
                      : " the runs show the spread of its model, not of a datasheet's part");
}

void writeSimulated(const OscillatorResult::Simulated& s, const OscillatorResult& r,
                    std::FILE* out) {
  const xtal::oscillator::SimulatedFigures& f = s.figures;
  // Steps a cycle is the period divided by the step: at 8 MHz the period is 125 ns, so a step of
  // 1.25 ns gives 100.
  std::fprintf(out, "\nsimulated by ngspice, step %s (%.0f steps a cycle), beside the prediction\n",
               si(f.stepS, "s").c_str(), 1.0 / (f.stepS * r.poleFrequencyHz));
  std::fprintf(out, "  %-32s %22s %22s\n", "", "simulated", "predicted");
  std::fprintf(out, "  %-32s %22.6g %22.6g /s\n", "growth of the linear start-up", f.growthPerS,
               r.growthPerS);
  std::fprintf(out, "  %-32s %22.3f %22.3f Hz  (%+.3f ppm)\n", "frequency of the linear start-up",
               f.startupFrequencyHz, r.poleFrequencyHz,
               xtal::ppmFrom(f.startupFrequencyHz, r.poleFrequencyHz));
  // The predicted column stays empty, since the prediction belongs to the corrected frequency on
  // the line above.
  std::fprintf(out, "  %-32s %22.3f %22s Hz  (the step's warping not undone)\n",
               "  as the samples show it", f.startupFrequencyAsSampledHz, "");
  // The steady frequency stands for the whole steady state: steadyAmplitudeV is dereferenced below
  // on the strength of this check alone, so the two must be set together. Drift and drive level
  // may be absent and then print as nan.
  if (f.steadyFrequencyHz) {
    std::fprintf(out, "  %-32s %22.3f %22.3f Hz  (%+.3f ppm from f_osc)\n",
                 "steady-state frequency", *f.steadyFrequencyHz, r.fOscHz,
                 xtal::ppmFrom(*f.steadyFrequencyHz, r.fOscHz));
    // The drift is a relative rate per second; 1e-3 takes it to one millisecond and 100 to
    // percent, so 0.5 /s reads as 0.05 % per ms.
    std::fprintf(out, "  %-32s %22.6g %22.6g V   (drifting %+.3g %% per ms)\n",
                 "steady-state amplitude at A", *f.steadyAmplitudeV, s.predictedAmplitudeV,
                 f.amplitudeDriftPerS.value_or(NAN) * 1e-3 * 100.0);
    std::fprintf(out, "  %-32s %22.6g %22.6g W\n", "drive level", f.driveLevelW.value_or(NAN),
                 s.predictedDriveW);
  } else {
    std::fprintf(out, "  no steady state: the crystal does not start\n");
  }
}

// Measured values sit at the top level and the predictions under "predicted" with matching keys,
// so a reader can compare the two by name.
Json simulatedJson(const OscillatorResult::Simulated& s, const OscillatorResult& r) {
  const xtal::oscillator::SimulatedFigures& f = s.figures;
  // An absent measurement and one that is not finite both end up as null.
  auto optional = [](const std::optional<double>& value) {
    return value ? number(*value) : Json(nullptr);
  };
  return {{"step_s", f.stepS},
          {"growth_per_s", f.growthPerS},
          {"startup_frequency_hz", f.startupFrequencyHz},
          {"startup_frequency_as_sampled_hz", f.startupFrequencyAsSampledHz},
          {"steady_frequency_hz", optional(f.steadyFrequencyHz)},
          {"steady_amplitude_v", optional(f.steadyAmplitudeV)},
          {"steady_amplitude_drift_per_s", optional(f.amplitudeDriftPerS)},
          {"drive_level_w", optional(f.driveLevelW)},
          {"limiter_current_a", number(s.limiterCurrentA)},
          {"predicted",
           {{"growth_per_s", number(r.growthPerS)},
            {"startup_frequency_hz", number(r.poleFrequencyHz)},
            {"steady_frequency_hz", number(r.fOscHz)},
            {"steady_amplitude_v", number(s.predictedAmplitudeV)},
            {"drive_level_w", number(s.predictedDriveW)}}}};
}

// The figures in the order named; fl_ppm only where the entry has an Fnom.
Json figuresJson(const OscillatorResult& r) {
  // These keys are repeated as literals in the text writers and nothing ties the two together, so
  // a renamed or added figure has to be changed in both places.
  const std::pair<const char*, double> figures[] = {
      {"cl_f", r.clF},
      {"cl1_f", r.cl1F},
      {"cl2_f", r.cl2F},
      {"stray_f", r.strayF},
      {"fl_hz", r.flHz},
      {"fl_ppm", r.flPpm},
      {"trim_ppm_per_pf", r.trimPpmPerPf},
      {"esr_load_ohm", r.esrLoadOhm},
      {"gm_crit_closed_a_per_v", r.gmCritClosedAPerV},
      {"gm_crit_a_per_v", r.gmCritAPerV},
      {"f_osc_hz", r.fOscHz},
      {"gain_margin", r.gainMargin},
      {"gain_margin_closed", r.gainMarginClosed},
      {"negative_resistance_ohm", r.negativeResistanceOhm},
      {"growth_per_s", r.growthPerS},
      {"startup_s", r.startupS},
      {"drive_level_w", r.driveLevelW},
      {"drive_level_closed_w", r.driveLevelClosedW},
  };
  Json json = Json::object();
  for (const auto& [key, value] : figures) {
    if (value == r.flPpm && key == std::string("fl_ppm") && std::isnan(r.nominalHz)) continue;
    json[key] = number(value);
  }
  return json;
}

// "count" is the number of runs asked for; the number analysed and the plug-in's tolerance appear
// in the text view only.
Json runsJson(const OscillatorRuns& runs) {
  return {{"count", runs.count},
          {"fl_hz", spreadJson(runs.flHz)},
          {"gain_margin", spreadJson(runs.gainMargin)},
          {"share_margin_ok", number(runs.shareMarginOk)}};
}

}  // namespace

// Blocks are written straight to `out` in reading order. The optional ones come last and begin
// with their own blank line, so leaving one out leaves no gap.
void OscillatorResult::writeText(std::FILE* out) const {
  std::fprintf(out, "Oscillator       Pierce, entry %d \"%s\", gm %s\n", entryNumber,
               entryName.c_str(), si(gmAPerV, "A/V").c_str());
  std::fprintf(out, "Circuit          Rout %s, Rf %s, Rext %s\n",
               resistor(circuit.routOhm, "none (an ideal current source)").c_str(),
               resistor(circuit.rfOhm, "none").c_str(), si(circuit.rextOhm, "Ω").c_str());
  writeLoad(*this, out);
  writeFigures(*this, out);
  writeVerdict(*this, out);
  if (runs) writeRuns(*runs, budget.has_value(), out);
  if (simulated) writeSimulated(*simulated, *this, out);
  // An empty path marks a temporary deck made for --verify; naming it would point the user at a
  // file that is not kept.
  if (deck && !deck->path.empty()) {
    std::fprintf(out, "\nSPICE deck       %s (ngspice -b runs it and writes %s and %s)\n",
                 deck->path.c_str(), deck->results.c_str(), deck->waveform.c_str());
  }
  if (!deckSkipped.empty()) std::fprintf(out, "\nSPICE deck       %s\n", deckSkipped.c_str());
  if (!plot.empty()) std::fprintf(out, "Plot             %s\n", plot.c_str());
}

// "runs" and "simulated" are missing, not null, when they were not asked for. The deck, the plot
// and the budget's breakdown are not part of the object.
Json OscillatorResult::json() const {
  Json json = figuresJson(*this);
  json["verdict"] = {{"starts", starts},
                     {"margin_ok", marginOk},
                     {"budget_ok", optionalBool(budgetOk)},
                     {"drive_ok", optionalBool(driveOk)}};
  if (runs) json["runs"] = runsJson(*runs);
  if (simulated) json["simulated"] = simulatedJson(*simulated, *this);
  return json;
}

}  // namespace xtalhost
