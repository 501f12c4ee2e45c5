#include <algorithm>
#include <string>

#include "text/message_text.h"
#include "xtalfit/report/quantity_text.h"
#include "xtalfit/report/reports.h"

namespace xtalfit {

namespace {

// A cell as CSV needs it: its control characters written out (a name may
// hold them), then quoted, quotes doubled, when it holds a separator, a quote
// or blanks at its ends.
std::string cell(const std::string& raw) {
  const std::string text = xtal::controlsEscaped(raw);
  const bool quote = text.find_first_of(",\"") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Each value with its 1 sigma, systematic part and uncertainty.
constexpr const char* kHeader =
    "file,fixture,points_in_window,points_used,fs_hz,fs_sigma_hz,fs_systematic_hz,"
    "fs_uncertainty_hz,fp_hz,fp_sigma_hz,fp_systematic_hz,fp_uncertainty_hz,r1_ohm,r1_sigma_ohm,"
    "r1_systematic_ohm,r1_uncertainty_ohm,l1_h,l1_sigma_h,l1_systematic_h,l1_uncertainty_h,c1_f,"
    "c1_sigma_f,c1_systematic_f,c1_uncertainty_f,c0_f,c0_sigma_f,c0_systematic_f,"
    "c0_uncertainty_f,q,q_sigma,q_systematic,q_uncertainty,notch_hz,notch_sigma_hz,rms,"
    "rms_fitted,cl_f,fl_hz,fl_sigma_hz,fl_systematic_hz,fl_uncertainty_hz,nominal_hz,offset_ppm,"
    "trim_ppm_per_pf,"
    "trim_first_order_ppm_per_pf,cl_for_nominal_f,warning_codes,warnings,error";

constexpr double Parameters::*kValues[] = {&Parameters::fsHz, &Parameters::fpHz, &Parameters::r1Ohm,
                                           &Parameters::l1H,  &Parameters::c1F,  &Parameters::c0F,
                                           &Parameters::q};
// A file not fitted has only its first and last cell: every separator of the
// header between them.
std::string rowNotFitted(const FittedFile& fit) {
  const std::string header = kHeader;
  const auto separators = static_cast<std::size_t>(std::count(header.begin(), header.end(), ','));
  return cell(fit.file) + std::string(separators, ',') + cell(fit.error) + "\n";
}

// The load's cells, each after its comma; empty when no load was asked for.
std::string loadCells(const std::optional<LoadFigures>& load) {
  constexpr std::size_t kLoadCells = 10;
  if (!load) return std::string(kLoadCells, ',');
  std::string cells;
  for (double value :
       {load->loadCapacitanceF, load->flHz, load->flSigmaHz, load->flSystematicHz,
        load->flUncertaintyHz, load->nominalHz.value_or(LoadFigures::kNaN), load->offsetPpm,
        load->trimPpmPerPf, load->trimFirstOrderPpmPerPf, load->loadForNominalF}) {
    cells += "," + exactNumber(value);
  }
  return cells;
}

std::string rowOf(const FittedFile& fit) {
  if (!fit.fitted()) return rowNotFitted(fit);
  const FitResult& r = fit.result;
  std::string codes, warnings;
  for (const Warning& warning : fit.warnings) {
    codes += (codes.empty() ? "" : " ") + warning.code;
    warnings += (warnings.empty() ? "" : "; ") + warning.text;
  }
  std::string row = cell(fit.file) + "," + fixtureName(r.fixture) + "," +
                    std::to_string(r.pointsInWindow) + "," + std::to_string(r.pointsUsed);
  for (double Parameters::*value : kValues) {
    for (const Parameters* p : {&r.value, &r.sigma, &r.systematic, &r.uncertainty}) {
      row += "," + exactNumber(p->*value);
    }
  }
  for (double value : {r.notchHz, r.notchSigmaHz, r.rms, r.rmsFitted}) {
    row += "," + exactNumber(value);
  }
  return row + loadCells(fit.load) + "," + codes + "," + cell(warnings) + ",\n";
}

}  // namespace

std::string csvReport(const std::vector<FittedFile>& fits) {
  std::string out = std::string(kHeader) + "\n";
  for (std::size_t index : orderByFs(fits)) out += rowOf(fits[index]);
  return out;
}

std::string csvReport(const std::vector<FittedFile>& fits, const CrystalGroups& groups) {
  std::string out = std::string("group,") + kHeader + "\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t index : groups[g]) out += std::to_string(g + 1) + "," + rowOf(fits[index]);
  }
  for (const FittedFile& fit : fits) {
    if (!fit.fitted()) out += "," + rowOf(fit);
  }
  return out;
}

}  // namespace xtalfit
