// The reports on fits made up for them: JSON with exactly its keys, CSV
// sorted by fs, the groups of --match, numbers as people read them.
#include "xtalfit/report/reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "xtalfit/report/quantity_text.h"

namespace xtalfit {
namespace {

// A value not known. The tests below expect it as null in JSON, as an empty cell in CSV and as "-"
// in a table.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A fit as the fit library gives one, with figures easy to recognise.
FittedFile fitOf(const std::string& file, double fsHz) {
  // The frequencies of the fit follow fsHz, and every other figure is the same for each file, so
  // two of these fits differ in their name and frequencies alone. The tests change single fields
  // afterwards where they need another case.
  FittedFile fit;
  fit.file = file;
  FitResult& r = fit.result;
  r.fixture = Fixture::Series;
  r.pointsInWindow = 1201;
  r.pointsUsed = 1201;
  // At an fs of 10003950.123 Hz this is 10002950.123 to 10005650.123 Hz, the range the table tests
  // look for.
  r.window = {fsHz - 1000, fsHz + 1700};
  // The initialisers go by position: fs, fp, R1, L1, C1, C0, Q. The sigma, systematic and
  // uncertainty lists below keep the same order, so a field added in between would shift them all.
  r.value = {fsHz, fsHz + 1500.25, 42.46, 0.26511, 9.55e-16, 8.36e-12, 392654.5};
  // C0 has no sigma, which goes with the c0_held warning below and gives each view one unknown
  // among known values.
  r.sigma = {0.0123, 0.5, 0.12, 2.5e-4, 9e-19, kNaN, 1100};
  r.systematic = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};  // not measured: a good fit
  r.uncertainty = r.sigma;
  // Equal because no point is left out: points used and points in the window are both 1201.
  r.rms = r.rmsFitted = 0.0123;
  // One estimate lacks only C0, one has no value at all and one lacks only R1. All three must
  // still appear in JSON with all their keys.
  r.classic = {{kClassicBandwidth3Db, fsHz + 3, 41.9, 0.262, 9.6e-16, kNaN},
               {kClassicPhase45, kNaN, kNaN, kNaN, kNaN, kNaN},
               {kClassicFsFp, fsHz - 2, kNaN, 0.27, 9.4e-16, 8.5e-12}};
  fit.warnings = {{"c0_held", "C0 is held: the data cannot tell it"},
                  {"reader_note", "second warning"}};
  return fit;
}

// Tells the order of the keys only for ordered_json, which keeps them as they were written. The
// plain nlohmann::json sorts them by name, and a check of the order would then say nothing about
// the report.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(JsonReport, HasExactlyTheKeysInTheirOrder) {
  // The quotes in the name have to be escaped in the JSON text. The comparison with fit.file
  // further down shows that they come back unchanged.
  const FittedFile fit = fitOf("dir/crystal \"A\".s2p", 10003950.123);
  // One file is an array of one, as several are.
  const auto all = nlohmann::ordered_json::parse(jsonReport({fit}));
  // Fatal, because all[0] is read next and must exist.
  ASSERT_TRUE(all.is_array() && all.size() == 1) << all.dump();
  const auto& json = all[0];
  ASSERT_TRUE(json.is_object());
  const std::vector<std::string> parameters = {"fs_hz", "fp_hz", "r1_ohm", "l1_h",
                                               "c1_f",  "c0_f",  "q"};
  std::vector<std::string> expected = {"file", "fixture", "points_in_window", "points_used",
                                       "left_out"};
  // The seven parameters stand at the top level between left_out and sigma. The same list serves
  // for the three nested objects, so their keys cannot drift apart unnoticed.
  expected.insert(expected.end(), parameters.begin(), parameters.end());
  for (const char* key : {"sigma", "systematic", "uncertainty", "notch_hz", "notch_sigma_hz", "rms",
                          "rms_fitted", "classic", "load", "warnings"}) {
    expected.push_back(key);
  }
  EXPECT_EQ(keysOf(json), expected);
  for (const char* part : {"sigma", "systematic", "uncertainty"}) {
    EXPECT_EQ(keysOf(json[part]), parameters) << part;
  }
  EXPECT_TRUE(json["left_out"].is_array() && json["left_out"].empty());
  // The phase_45 estimate is listed although all its values are NaN: a method that gave nothing
  // keeps its place.
  EXPECT_EQ(keysOf(json["classic"]),
            (std::vector<std::string>{"bandwidth_3db", "phase_45", "fs_fp"}));
  for (const auto& [method, values] : json["classic"].items()) {
    SCOPED_TRACE(method);
    EXPECT_EQ(keysOf(values),
              (std::vector<std::string>{"fs_hz", "r1_ohm", "l1_h", "c1_f", "c0_f"}));
  }

  EXPECT_EQ(json["file"], fit.file);
  EXPECT_EQ(json["fixture"], "series");
  EXPECT_EQ(json["points_used"], 1201);
  // Numbers read back to the same doubles; a value not known is null.
  EXPECT_EQ(json["fs_hz"].get<double>(), fit.result.value.fsHz);
  EXPECT_EQ(json["c1_f"].get<double>(), fit.result.value.c1F);
  EXPECT_EQ(json["sigma"]["fs_hz"].get<double>(), 0.0123);
  EXPECT_TRUE(json["sigma"]["c0_f"].is_null());
  EXPECT_TRUE(json["classic"]["bandwidth_3db"]["c0_f"].is_null());
  EXPECT_EQ(json["classic"]["fs_fp"]["c0_f"].get<double>(), 8.5e-12);
  EXPECT_EQ(json["rms"].get<double>(), 0.0123);
  ASSERT_EQ(json["warnings"].size(), 2u);
  // Objects of ordered_json compare as sequences, so this holds the order of code before text as
  // well as their contents.
  EXPECT_EQ(json["warnings"][0],
            (nlohmann::ordered_json{{"code", "c0_held"}, {"text", fit.warnings[0].text}}));
  EXPECT_EQ(json["warnings"][1]["code"], "reader_note");
}

TEST(JsonReport, SeveralFilesAndGroups) {
  const std::vector<FittedFile> fits = {fitOf("b.s2p", 10000100), fitOf("a.s2p", 10000000),
                                        fitOf("c.s2p", 10000500)};
  // The plain json type is enough here, since only the order of the array is checked and arrays
  // keep theirs.
  const auto all = nlohmann::json::parse(jsonReport(fits));
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["file"], "b.s2p");  // in the order given

  // Groups: the same objects, each with its group first, group by group.
  const auto grouped = nlohmann::ordered_json::parse(jsonReport(fits, groupByFs(fits, 150)));
  ASSERT_EQ(grouped.size(), 3u) << grouped.dump();
  const struct {
    const char* file;
    int group;
    double fsHz;
  } expected[] = {{"a.s2p", 1, 10000000}, {"b.s2p", 1, 10000100}, {"c.s2p", 2, 10000500}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].file);
    EXPECT_EQ(grouped[i].begin().key(), "group");
    EXPECT_EQ(grouped[i]["group"], expected[i].group);
    EXPECT_EQ(grouped[i]["file"], expected[i].file);
    EXPECT_EQ(grouped[i]["fs_hz"].get<double>(), expected[i].fsHz);
  }
}

TEST(CrystalGroups, EveryPairOfAGroupWithinTheSpan) {
  // The groups hold indices into the files as given, not frequencies. In the chain 0, 8, 16, 24
  // with a span of 10, 16 is within 10 of 8 but not of 0, so it opens a new group and takes 24
  // with it. In the unsorted row the order by fs is 10, 12, 21, 30, that is indices 1, 3, 2, 0,
  // and only 10 and 12 are within 5.
  const struct {
    const char* name;
    std::vector<double> fs;
    double within;
    CrystalGroups groups;
  } rows[] = {
      {"one crystal", {5}, 1, {{0}}},
      {"chain longer than the span splits", {0, 8, 16, 24}, 10, {{0, 1}, {2, 3}}},
      {"exactly the span stays together", {100, 110}, 10, {{0, 1}}},
      {"unsorted input", {30, 10, 21, 12}, 5, {{1, 3}, {2}, {0}}},
      {"a fit without fs comes last, alone", {kNaN, 1, 2}, 5, {{1, 2}, {0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<FittedFile> fits;
    // All the files have the same name, so only the index can tell them apart in the result.
    for (double fs : row.fs) fits.push_back(fitOf("f", fs));
    EXPECT_EQ(groupByFs(fits, row.within), row.groups);
  }
}

// A newline at the very end adds no empty line, so the count of lines is the header plus the rows.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CsvReport, OneRowPerFileSortedByFs) {
  // The file with the higher fs is given first, so the rows must be swapped. The other name holds
  // a comma and quotes, which forces the cell into quotes with the inner ones doubled.
  std::vector<FittedFile> fits = {fitOf("b.s2p", 10000100), fitOf("a, \"x\".s2p", 10000000)};
  fits[1].warnings = {{"c0_held", "one"}, {"poor_fit", "two"}};
  const std::vector<std::string> lines = linesOf(csvReport(fits));
  ASSERT_EQ(lines.size(), 3u);
  // The header is compared whole: adding, renaming or moving a column must change this text and
  // the row below it.
  EXPECT_EQ(lines[0],
            "file,fixture,points_in_window,points_used,fs_hz,fs_sigma_hz,fs_systematic_hz,"
            "fs_uncertainty_hz,fp_hz,fp_sigma_hz,fp_systematic_hz,fp_uncertainty_hz,r1_ohm,"
            "r1_sigma_ohm,r1_systematic_ohm,r1_uncertainty_ohm,l1_h,l1_sigma_h,l1_systematic_h,"
            "l1_uncertainty_h,c1_f,c1_sigma_f,c1_systematic_f,c1_uncertainty_f,c0_f,c0_sigma_f,"
            "c0_systematic_f,c0_uncertainty_f,q,q_sigma,q_systematic,q_uncertainty,notch_hz,"
            "notch_sigma_hz,rms,rms_fitted,cl_f,fl_hz,fl_sigma_hz,fl_systematic_hz,"
            "fl_uncertainty_hz,nominal_hz,offset_ppm,"
            "trim_ppm_per_pf,trim_first_order_ppm_per_pf,cl_for_nominal_f,warning_codes,"
            "warnings,error");
  // Numbers take a short form that reads back exactly, so 10000000 becomes 1e+07 and fp is
  // 10001500.25. The two empty cells before the rms are the notch, the ten after rms_fitted are
  // the load, and the comma at the end leaves the error empty. Codes are joined by a space, texts
  // by a semicolon and a space.
  EXPECT_EQ(lines[1],
            "\"a, \"\"x\"\".s2p\",series,1201,1201,1e+07,0.0123,,0.0123,10001500.25,0.5,,0.5,"
            "42.46,0.12,,0.12,0.26511,0.00025,,0.00025,9.55e-16,9e-19,,9e-19,8.36e-12,,,,"
            "392654.5,1100,,1100,,,0.0123,0.0123,,,,,,,,,,,c0_held poor_fit,one; two,");
  // The first 29 characters reach just far enough into fs, 100001..., to tell this file from the
  // one at 1e+07.
  EXPECT_EQ(lines[2].substr(0, 29), "b.s2p,series,1201,1201,100001");

  // The two are 100 Hz apart, more than the span of 50, so each is a group of its own and the
  // group number becomes the first column.
  const std::vector<std::string> grouped = linesOf(csvReport(fits, groupByFs(fits, 50)));
  ASSERT_EQ(grouped.size(), 3u);
  EXPECT_EQ(grouped[0].substr(0, 11), "group,file,");
  EXPECT_EQ(grouped[1].substr(0, 3), "1,\"");
  EXPECT_EQ(grouped[2].substr(0, 8), "2,b.s2p,");
}

TEST(TableReport, ShowsTheFitBesideTheClassicEstimates) {
  const std::string table = tableReport({fitOf("a.s2p", 10003950.123)});
  // Each part is searched for by itself, so spacing and order between the parts are free. The
  // sigma of 0.0123 Hz shows as 12 mHz, and divided by 10003950 Hz it is 0.0012 ppm.
  for (const char* part :
       {"a.s2p\n", "series fixture, S21; 1201 points from 10002950.123 Hz to 10005650.123 Hz",
        "-3 dB", "+-45 deg", "fs/fp", "fs  10003950.123 Hz", "12 mHz", "0.0012 ppm",
        "R1  42.4600 ohm", "L1  265.110 mH", "C1  0.955000 fF", "C0  8.36000 pF",
        "- C0 is held: the data cannot tell it\n", "- second warning\n"}) {
    EXPECT_NE(table.find(part), std::string::npos) << "no \"" << part << "\" in\n" << table;
  }
}

// Strays as SI values, those on their bound of 0 too, in the prefix of the
// crystal's own C0 and R1.
TEST(TableReport, ShowsTheStraysAsSiValues) {
  // A zero has no size to choose a prefix by, so it borrows one: pF from the C0 of 8.36 pF and
  // plain ohm from the R1 of 42.46 ohm. A value above zero takes its own, as 2e-15 F shows in fF
  // and 0.5 ohm in mohm.
  const struct {
    const char* name;
    Strays strays;
    const char* cp;
    const char* rs;
  } rows[] = {
      {"on their bounds", {0, 0}, "Cp  0.00000 pF", "Rs  0.00000 ohm"},
      {"fitted", {1.5e-12, 2500}, "Cp  1.50000 pF", "Rs  2.50000 kohm"},
      {"a Cp of femtofarads", {2e-15, 0.5}, "Cp  2.00000 fF", "Rs  500.000 mohm"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FittedFile fit = fitOf("a.s2p", 10003950.123);
    // Set together with the values, because fitOf leaves the strays untouched.
    fit.result.straysFitted = true;
    fit.result.strays = row.strays;
    fit.result.straysSigma = {kNaN, kNaN};
    const std::string table = tableReport({fit});
    for (const char* part : {row.cp, row.rs}) {
      EXPECT_NE(table.find(part), std::string::npos) << "no \"" << part << "\" in\n" << table;
    }
  }
}

// Only the name and the error are set. The result stays at its defaults, and no report may show it
// as if it were a fit.
FittedFile notFitted(const std::string& file, const std::string& error) {
  FittedFile fit;
  fit.file = file;
  fit.error = error;
  return fit;
}

// The cells of a CSV line, quotes taken off.
std::vector<std::string> cellsOf(const std::string& line) {
  // Starts with one cell, so that a line ending in a comma gives a last, empty cell and the count
  // matches the header's.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Has to come before the test for a single quote: inside quotes, two in a row stand for one
    // character and do not end the cell. The second is skipped, so "a ""x""" gives a "x".
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// The crystal at its load, in every view; in JSON a null load when none was
// asked for.
TEST(Reports, ShowTheLoadFigures) {
  FittedFile fit = fitOf("a.s2p", 10003994.104);
  // The systematic part of fL is not set here, and the table below shows "-" in its place.
  LoadFigures load;
  load.loadCapacitanceF = 18e-12;
  load.flHz = 10004145.723;
  load.flSigmaHz = 4.26;
  load.flUncertaintyHz = 5.01;
  load.nominalHz = 10004000;
  load.offsetPpm = 14.56;
  load.trimPpmPerPf = -0.698823;
  load.trimFirstOrderPpmPerPf = -0.698841;
  load.loadForNominalF = 553.98e-12;
  fit.load = load;
  const std::string table = tableReport({fit});
  // Sigma 4.26 rounds to 4.3 Hz, and the uncertainty of 5.01 Hz is 0.5 ppm of fL. The
  // sensitivities are printed with five digits because these two, -0.69882 and -0.69884, differ
  // only in the fifth.
  for (const char* part :
       {"  at a load of 18.0000 pF:\n  fL  10004145.723 Hz     4.3 Hz       -            5.0 Hz    "
        "   "
        "0.5 ppm\n",
        "    +14.6 ppm from the nominal 10004000.000 Hz; a load of 553.980 pF meets it\n",
        "    trim sensitivity -0.69882 ppm/pF (to first order, as application notes "
        "write it: -0.69884 ppm/pF)\n"}) {
    EXPECT_NE(table.find(part), std::string::npos) << "no \"" << part << "\" in\n" << table;
  }
  const auto json = nlohmann::ordered_json::parse(jsonReport({fit, fitOf("b.s2p", 1e7)}));
  EXPECT_EQ(
      keysOf(json[0]["load"]),
      (std::vector<std::string>{"cl_f", "fl_hz", "fl_sigma_hz", "fl_systematic_hz",
                                "fl_uncertainty_hz", "nominal_hz", "offset_ppm", "trim_ppm_per_pf",
                                "trim_first_order_ppm_per_pf", "cl_for_nominal_f"}));
  EXPECT_EQ(json[0]["load"]["cl_for_nominal_f"].get<double>(), 553.98e-12);
  // The second file was given no load, yet the key is there, so a reader of the JSON finds the
  // same keys for every fitted file.
  EXPECT_TRUE(json[1]["load"].is_null());
  const std::vector<std::string> lines = linesOf(csvReport({fit}));
  const std::vector<std::string> header = cellsOf(lines[0]), row = cellsOf(lines[1]);
  // Must hold before the loop, which uses one index for both header and row.
  ASSERT_EQ(row.size(), header.size());
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "offset_ppm") {
      EXPECT_EQ(row[i], "14.56");
    }
    if (header[i] == "nominal_hz") {
      EXPECT_EQ(row[i], "10004000");
    }
  }
}

TEST(Reports, AFileNotFittedIsNamedWithItsReasonInEveryView) {
  const std::string error = "bad.s2p:3:11: a number expected, found \"x\"";
  // Indices 0 to 3 are b, the file not fitted, a, and a fit whose fs is NaN. The error text holds
  // a comma and quotes, so it tests the quoting in CSV as well.
  std::vector<FittedFile> fits = {fitOf("b.s2p", 10000100), notFitted("bad.s2p", error),
                                  fitOf("a.s2p", 10000000), fitOf("nan.s2p", kNaN)};
  // By rising fs first, then the fit without fs, then the file not fitted. A NaN compares false
  // with everything, so a plain sort by fs could not promise this order.
  EXPECT_EQ(orderByFs(fits), (std::vector<std::size_t>{2, 0, 3, 1}));
  const CrystalGroups groups = groupByFs(fits, 150);
  EXPECT_EQ(groups, (CrystalGroups{{2, 0}, {3}})) << "a file not fitted is in no group";

  // CSV: last, its file and error in the header's columns, the rest empty.
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "csv with groups" : "csv");
    const std::vector<std::string> lines =
        linesOf(grouped ? csvReport(fits, groups) : csvReport(fits));
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<std::string> header = cellsOf(lines[0]);
    // The last of the header and four rows, with or without groups.
    const std::vector<std::string> bad = cellsOf(lines[4]);
    ASSERT_EQ(bad.size(), header.size()) << lines[4];
    EXPECT_EQ(header.back(), "error");
    for (std::size_t i = 0; i < bad.size(); ++i) {
      SCOPED_TRACE(header[i]);
      // With groups this also covers the group column, which must be empty for a file in no group.
      const std::string expected = header[i] == "file"    ? "bad.s2p"
                                   : header[i] == "error" ? error
                                                          : "";
      EXPECT_EQ(bad[i], expected);
    }
    for (std::size_t row = 1; row < 4; ++row) {
      EXPECT_EQ(cellsOf(lines[row]).size(), header.size()) << lines[row];
      EXPECT_EQ(cellsOf(lines[row]).back(), "") << "a fit has no error";
    }
  }

  // JSON: an object of file and error, in the files' order; with groups, last,
  // in no group.
  const auto all = nlohmann::ordered_json::parse(jsonReport(fits));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1], (nlohmann::ordered_json{{"file", "bad.s2p"}, {"error", error}}));
  EXPECT_FALSE(all[0].contains("error"));
  const auto grouped = nlohmann::ordered_json::parse(jsonReport(fits, groups));
  ASSERT_EQ(grouped.size(), 4u);
  // The group is written as null rather than left out, so each object of a grouped report begins
  // with the same key.
  EXPECT_EQ(grouped[3],
            (nlohmann::ordered_json{{"group", nullptr}, {"file", "bad.s2p"}, {"error", error}}));

  // The tables.
  EXPECT_NE(tableReport(fits).find("bad.s2p\n  not fitted: " + error + "\n"), std::string::npos)
      << tableReport(fits);
  EXPECT_NE(groupsReport(fits, groups, 150).find("not fitted: " + error + "\n"), std::string::npos)
      << groupsReport(fits, groups, 150);
}

TEST(QuantityText, EngineeringPrefixes) {
  // The digits are significant ones, and the prefix has to suit the rounded value: 999.9996 ohm at
  // six digits rounds to 1000 and so becomes 1.00000 kohm, while 0.9999996 H becomes 1.00000 H and
  // not 1000.00 mH. A zero keeps its digits and takes no prefix.
  const struct {
    double value;
    const char* unit;
    int digits;
    const char* text;
  } rows[] = {
      {0.26511, "H", 6, "265.110 mH"},
      {8.36e-12, "F", 6, "8.36000 pF"},
      {9.55e-16, "F", 6, "0.955000 fF"},
      {42.46, "ohm", 6, "42.4600 ohm"},
      {0.0126, "Hz", 2, "13 mHz"},
      {0.9999996, "H", 6, "1.00000 H"},
      {999.9996, "ohm", 6, "1.00000 kohm"},
      {-2.5e3, "ohm", 3, "-2.50 kohm"},
      {0, "F", 3, "0.00 F"},
      {kNaN, "F", 3, "-"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(engineering(row.value, row.unit, row.digits), row.text);
  }
  // Frequencies take no prefix and always three decimals here, so that neighbouring crystals can
  // be compared digit by digit.
  EXPECT_EQ(hertz(10003950.1234), "10003950.123 Hz");
  EXPECT_EQ(exactNumber(0.1), "0.1");
  EXPECT_EQ(exactNumber(kNaN), "");
}

// A poor fit with points left out: the residual over every point beside the
// one over the points fitted, the count left out on the same line, and each
// value's 1 sigma, systematic part and uncertainty, in every view.
TEST(Reports, ShowTheSystematicPartAndEveryPointsResidual) {
  FittedFile fit = fitOf("a.s2p", 10003950.123);
  FitResult& r = fit.result;
  // 734 less 668 gives the 66 points the table names as left out.
  r.pointsInWindow = 734;
  r.pointsUsed = 668;
  r.leftOut = {{10004043.75, 10004348.4375}};
  r.rms = 0.0586;
  r.rmsFitted = 0.0223;
  r.systematic = {0.14, 0.0, 0.44, 0.0057, 8.4e-18, 6.5e-14, 27000};
  // Set by hand rather than combined from the two parts, so the reports are seen to pass on what
  // the fit gives. C0 has a systematic part but no sigma, and its uncertainty is therefore
  // unknown.
  r.uncertainty = {0.1856, 0.5, 0.4560, 0.005705, 8.45e-18, kNaN, 27022};
  r.notchHz = 10004653.125;
  r.notchSigmaHz = 17.6;

  const std::string table = tableReport({fit});
  // For L1 the sigma of 2.5e-4 H shows as 250 uH and the uncertainty of 0.005705 H as 5.7 mH.
  // Divided by 0.26511 H that is 2.2 %, so the relative column turns from ppm to percent for large
  // shares.
  for (const char* part :
       {"734 points from 10002950.123 Hz to 10005650.123 Hz, 66 of them left out of the fit; "
        "rms 0.0586 over every point, 0.0223 over the 668 fitted\n",
        "1 sigma      systematic   uncertainty  relative",
        "L1  265.110 mH          250 uH       5.7 mH       5.7 mH       2.2 %"}) {
    EXPECT_NE(table.find(part), std::string::npos) << "no \"" << part << "\" in\n" << table;
  }

  // The element is copied out of the parsed array, which is gone at the end of this line. A
  // reference here would dangle.
  const auto json = nlohmann::ordered_json::parse(jsonReport({fit}))[0];
  EXPECT_EQ(json["points_in_window"], 734);
  EXPECT_EQ(json["points_used"], 668);
  // Parsed from text because nested braces leave it unclear in this library whether an array of
  // one object or the object itself is meant.
  EXPECT_EQ(
      json["left_out"],
      (nlohmann::ordered_json::parse(R"([{"low_hz": 10004043.75, "high_hz": 10004348.4375}])")));
  EXPECT_EQ(json["systematic"]["l1_h"].get<double>(), 0.0057);
  EXPECT_EQ(json["uncertainty"]["l1_h"].get<double>(), 0.005705);
  EXPECT_TRUE(json["uncertainty"]["c0_f"].is_null());
  EXPECT_EQ(json["notch_hz"].get<double>(), 10004653.125);
  EXPECT_EQ(json["rms"].get<double>(), 0.0586);
  EXPECT_EQ(json["rms_fitted"].get<double>(), 0.0223);

  const std::vector<std::string> lines = linesOf(csvReport({fit}));
  const std::vector<std::string> header = cellsOf(lines[0]), row = cellsOf(lines[1]);
  ASSERT_EQ(row.size(), header.size());
  const struct {
    const char* column;
    const char* cell;
  } cells[] = {{"points_in_window", "734"},   {"points_used", "668"},
               {"l1_systematic_h", "0.0057"}, {"l1_uncertainty_h", "0.005705"},
               {"c0_uncertainty_f", ""},      {"rms", "0.0586"},
               {"rms_fitted", "0.0223"},      {"notch_sigma_hz", "17.6"}};
  // Cells are looked up by column name, so this test does not depend on where a column stands. The
  // check against end() is fatal because the position is used as an index right after it.
  for (const auto& expected : cells) {
    const auto at = std::find(header.begin(), header.end(), expected.column);
    ASSERT_NE(at, header.end()) << expected.column;
    EXPECT_EQ(row[static_cast<std::size_t>(at - header.begin())], expected.cell) << expected.column;
  }
}

}  // namespace
}  // namespace xtalfit
