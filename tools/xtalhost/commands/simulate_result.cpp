/*
 * Turns a finished simulation into a text report and a single JSON object. Both views read the
 * same const result and solve nothing anew; they only format values and work out offsets in ppm. A
 * missing resonance is reported with its reason, whereas runs, sweep and deck are left out when
 * they were not asked for. The text escapes what it quotes from the entry, the tolerance and the
 * paths, while the JSON takes those strings as they are.
 */
#include "xtalhost/commands/simulate_result.h"

#include <cmath>

#include "crystal/crystal.h"
#include "text/columns.h"
#include "text/message_text.h"
#include "text/si_format.h"
#include "xtalhost/plugin/host.h"

namespace xtalhost {
namespace {

// The widths 5, 10, 14 and 10 appear in both the heading and the rows, so a change to one has to
// be made in the other.
void writeElements(const Circuit& circuit, std::FILE* out) {
  std::fprintf(out, "  %5s  %-10s %-14s %-10s %s\n", "id", "kind", "value", "terminal 1",
               "terminal 2");
  for (const Element& element : circuit.elements) {
    const KindTraits& kind = traits(element.kind);
    std::fprintf(out, "  %5d  %-10s %s %-10s %s\n", element.id, kind.name,
                 xtal::padded(xtal::siText(element.value, kind.unit, 6), 14).c_str(),
                 nodeName(element.nodes[0]).c_str(), nodeName(element.nodes[1]).c_str());
  }
}

// Prints a table whose offset column depends on the entry: a NaN nominal removes it from the
// heading and from the rows alike.
void writeResonance(const ResonanceFigures& figures, double nominal, std::FILE* out) {
  const bool fromNominal = std::isfinite(nominal);
  std::fprintf(out, "\n      %18s %18s %12s%s\n", "nodal solve", "closed form", "difference",
               fromNominal ? "       from Fnom" : "");
  // Captures the flags by reference so that each row makes the same choice of columns; the last
  // argument tells frequencies from Q.
  auto row = [&](const char* name, const SolvedFigure& figure, const char* unit, bool frequency) {
    std::fprintf(out, "%-4s %17.3f%s", name, figure.solved, unit);
    if (figures.closedForm) {
      std::fprintf(out, " %17.3f%s %+10.4f ppm", figure.closedForm, unit,
                   xtal::ppmFrom(figure.solved, figure.closedForm));
    }
    // Q has no nominal to differ from. For a frequency, 10000100 Hz solved against a nominal of
    // 10000000 Hz gives +10.0 ppm.
    if (fromNominal && frequency) {
      const double offset = xtal::ppmFrom(figure.solved, nominal);
      std::fprintf(out, "  %+10.1f ppm %s", offset, percentText(offset).c_str());
    }
    std::fprintf(out, "\n");
  };
  row("fs", figures.fs, " Hz", true);
  row("fp", figures.fp, " Hz", true);
  // Dereferenced only after the test, as fL is empty for an entry without a load or a circuit
  // without the crystal form.
  if (figures.fL) row("fL", *figures.fL, " Hz", true);
  // The unit is three blanks, as wide as " Hz", which keeps the columns after it in line with the
  // frequency rows.
  row("Q", figures.q, "   ", false);
  if (!figures.closedForm) {
    std::fprintf(out, "(the elements are not a crystal's equivalent circuit: no closed form)\n");
  }
}

std::string loadText(double load) {
  // NaN equals nothing, itself included, so it needs its own test; otherwise it would fall through
  // and be printed as a capacitance.
  if (std::isnan(load)) return "no load capacitance given";
  if (load == 0.0) return "series mode";
  return "load capacitance " + xtal::siText(load, "F", 6);
}

// Values go out as plain numbers with the unit beside them, not as prefixed text, so a reader of
// the JSON need not parse "27 fF".
Json elementsJson(const Circuit& circuit) {
  Json elements = Json::array();
  for (const Element& element : circuit.elements) {
    elements.push_back({{"id", element.id},
                        {"kind", traits(element.kind).name},
                        {"value", element.value},
                        {"unit", traits(element.kind).unit},
                        {"terminals", {nodeName(element.nodes[0]), nodeName(element.nodes[1])}}});
  }
  return elements;
}

// One frequency as solved and in closed form, with its offsets.
Json frequencyJson(const SolvedFigure& figure, double nominal) {
  // All four keys are written in every case; a missing closed form or nominal comes in as NaN, not
  // as an absent key.
  return {{"solved_hz", figure.solved},
          {"closed_form_hz", figure.closedForm},
          {"difference_ppm", xtal::ppmFrom(figure.solved, figure.closedForm)},
          {"from_nominal_ppm", xtal::ppmFrom(figure.solved, nominal)}};
}

Json resonanceJson(const ResonanceFigures& figures, double nominal) {
  Json json = {{"fs", frequencyJson(figures.fs, nominal)},
               {"fp", frequencyJson(figures.fp, nominal)}};
  // Unlike fs and fp, this key exists only when a load resonance was solved.
  if (figures.fL) json["fL"] = frequencyJson(*figures.fL, nominal);
  json["q"] = {{"solved", figures.q.solved},
               {"closed_form", figures.q.closedForm},
               {"difference_ppm", xtal::ppmFrom(figures.q.solved, figures.q.closedForm)}};
  // Tells a reader whether the closed_form values above mean anything; when false they are NaN.
  json["closed_form"] = figures.closedForm;
  return json;
}

}  // namespace

void SimulateResult::writeText(std::FILE* out) const {
  std::fprintf(out, "Instance         entry %d, \"%s\"\n", entry.number,
               xtal::escaped(entry.text).c_str());
  // A NaN nominal skips the whole line, the load text with it.
  if (std::isfinite(entry.nominal)) {
    std::fprintf(out, "Fnom             %.3f Hz, %s\n", entry.nominal,
                 loadText(entry.load).c_str());
  }
  // The ";" is added here to show the text as the check received it: a typed 5 appears as "5;".
  std::fprintf(out, "Tolerance        \"%s;\" checked to \"%s\": %g %%\n",
               xtal::escaped(tolerance.typed).c_str(), xtal::escaped(tolerance.checked).c_str(),
               tolerance.percent);
  // firstId is the id before the first record: with firstId 0 and lastId 4 the line reads "ids 1
  // to 4".
  std::fprintf(out, "Elements         %zu records, ids %d to %d, %d nodes\n",
               circuit.elements.size(), firstId + 1, lastId, circuit.nodeCount);
  writeElements(circuit, out);
  if (resonance) {
    writeResonance(*resonance, entry.nominal, out);
  } else {
    std::fprintf(out, "\nResonance        none in this expansion: %s\n", noResonance.c_str());
  }
  if (runs) runs->writeText(out);
  if (sweep) {
    std::fprintf(out, "\nSweep            %d points, |Z| and phase: %s\n", sweep->points,
                 xtal::controlsEscaped(sweep->path).c_str());
  }
  if (spice) {
    std::fprintf(out, "SPICE deck       %s (ngspice -b writes %s)\n",
                 xtal::controlsEscaped(spice->path).c_str(), spice->results.c_str());
  }
}

Json SimulateResult::json() const {
  Json json = {{"command", "simulate"}};
  json["entry"] = {{"number", entry.number},      {"name", entry.name},
                   {"text", entry.text},          {"source", entry.source},
                   {"nominal_hz", entry.nominal}, {"load_capacitance_f", entry.load}};
  json["tolerance"] = {{"typed", tolerance.typed},
                       {"checked", tolerance.checked},
                       {"percent", tolerance.percent},
                       {"changed", tolerance.changed}};
  json["first_id"] = firstId;
  json["last_id"] = lastId;
  json["nodes"] = circuit.nodeCount;
  json["elements"] = elementsJson(circuit);
  // The key is present either way: it holds the figures, or an object whose "none" gives the
  // reason.
  json["resonance"] =
      resonance ? resonanceJson(*resonance, entry.nominal) : Json{{"none", noResonance}};
  if (runs) json["runs"] = runs->json();
  if (sweep) json["sweep"] = {{"file", sweep->path}, {"points", sweep->points}};
  if (spice) json["spice"] = {{"file", spice->path}, {"results", spice->results}};
  return json;
}

}  // namespace xtalhost
