/*
 * Builds the report as a JSON tree and prints it in one go. Each file becomes one object through
 * objectOf, which calls a small helper for each nested part. The ordered JSON type keeps keys as
 * they were inserted, so the order of the assignments is the order in the output. Doubles pass
 * through number, which keeps NaN and infinities out of the tree.
 */
#include <nlohmann/json.hpp>

#include "xtalfit/report/reports.h"

namespace xtalfit {

namespace {

using Json = nlohmann::ordered_json;

// NaN and infinities are not JSON numbers: a value not known is null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Used for the values as well as for their three kinds of uncertainty, so all four share the same
// keys and units.
Json parameters(const Parameters& p) {
  return Json{{"fs_hz", number(p.fsHz)}, {"fp_hz", number(p.fpHz)}, {"r1_ohm", number(p.r1Ohm)},
              {"l1_h", number(p.l1H)},   {"c1_f", number(p.c1F)},   {"c0_f", number(p.c0F)},
              {"q", number(p.q)}};
}

// Every character beyond ASCII as \uXXXX: a name's control characters (C0,
// which JSON escapes anyway, and C1) never reach a terminal as they are.
std::string printed(const Json& json) { return json.dump(2, ' ', true) + "\n"; }

Json loadObject(const LoadFigures& load) {
  return Json{{"cl_f", number(load.loadCapacitanceF)},
              {"fl_hz", number(load.flHz)},
              {"fl_sigma_hz", number(load.flSigmaHz)},
              {"fl_systematic_hz", number(load.flSystematicHz)},
              {"fl_uncertainty_hz", number(load.flUncertaintyHz)},
              {"nominal_hz", load.nominalHz ? number(*load.nominalHz) : Json(nullptr)},
              {"offset_ppm", number(load.offsetPpm)},
              {"trim_ppm_per_pf", number(load.trimPpmPerPf)},
              {"trim_first_order_ppm_per_pf", number(load.trimFirstOrderPpmPerPf)},
              {"cl_for_nominal_f", number(load.loadForNominalF)}};
}

Json leftOutArray(const std::vector<FrequencyWindow>& leftOut) {
  // Started as an explicit array so that no spans print as [] and not as null.
  Json spans = Json::array();
  for (const FrequencyWindow& span : leftOut) {
    spans.push_back({{"low_hz", number(span.lowHz)}, {"high_hz", number(span.highHz)}});
  }
  return spans;
}

// The classic methods' estimates by the method's name.
Json classicObject(const std::vector<ClassicEstimate>& estimates) {
  Json classic = Json::object();
  for (const ClassicEstimate& estimate : estimates) {
    // Assignment by key: a second estimate with the same method name would replace the first.
    classic[estimate.method] = {{"fs_hz", number(estimate.fsHz)},
                                {"r1_ohm", number(estimate.r1Ohm)},
                                {"l1_h", number(estimate.l1H)},
                                {"c1_f", number(estimate.c1F)},
                                {"c0_f", number(estimate.c0F)}};
  }
  return classic;
}

Json warningsArray(const std::vector<Warning>& warnings) {
  Json array = Json::array();
  for (const Warning& warning : warnings) {
    array.push_back({{"code", warning.code}, {"text", warning.text}});
  }
  return array;
}

// The object comes in by value and may already hold keys; the grouped report passes "group" this
// way so that it prints ahead of "file".
Json objectOf(const FittedFile& fit, Json object = Json::object()) {
  // File names and messages must be valid UTF-8, since dump throws on other bytes.
  object["file"] = fit.file;
  // A file not fitted ends here with its error alone, so a reader must not expect the fit's keys
  // in every object.
  if (!fit.fitted()) {
    object["error"] = fit.error;
    return object;
  }
  const FitResult& r = fit.result;
  object["fixture"] = fixtureName(r.fixture);
  object["points_in_window"] = r.pointsInWindow;
  object["points_used"] = r.pointsUsed;
  object["left_out"] = leftOutArray(r.leftOut);
  // A named local, because items() only refers to the object it walks and a temporary could be
  // gone before the loop runs. The loop puts the fitted values at the top level, while sigma,
  // systematic and uncertainty stay nested.
  const Json values = parameters(r.value);
  for (const auto& [key, value] : values.items()) object[key] = value;
  object["sigma"] = parameters(r.sigma);
  object["systematic"] = parameters(r.systematic);
  object["uncertainty"] = parameters(r.uncertainty);
  object["notch_hz"] = number(r.notchHz);
  object["notch_sigma_hz"] = number(r.notchSigmaHz);
  object["rms"] = number(r.rms);
  object["rms_fitted"] = number(r.rmsFitted);
  object["classic"] = classicObject(r.classic);
  // The key is present even when no load was asked for, with null as its value.
  object["load"] = fit.load ? loadObject(*fit.load) : Json(nullptr);
  object["warnings"] = warningsArray(fit.warnings);
  return object;
}

}  // namespace

// Keeps the order of the input; it does not sort by fs.
std::string jsonReport(const std::vector<FittedFile>& fits) {
  Json all = Json::array();
  for (const FittedFile& fit : fits) all.push_back(objectOf(fit));
  return printed(all);
}

// Expects the groups to hold every fitted file, as those of groupByFs do: a fitted file in no
// group is passed over by both loops.
std::string jsonReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups) {
  Json all = Json::array();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Groups are numbered from 1, so index 0 prints as group 1.
    for (std::size_t index : groups[g]) all.push_back(objectOf(fits[index], {{"group", g + 1}}));
  }
  for (const FittedFile& fit : fits) {
    // Files not fitted come last, in input order, with a null group.
    if (!fit.fitted()) all.push_back(objectOf(fit, {{"group", nullptr}}));
  }
  return printed(all);
}

}  // namespace xtalfit
