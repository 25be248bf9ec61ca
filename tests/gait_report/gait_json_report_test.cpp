// The walking report, each form compared as a whole with a document written out by hand.
#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/gait_report/gait_report.h>

#include "gait_report/walking_fixtures.h"

namespace footfall::testing {
namespace {

using nlohmann::json;

// Reads the clock at each call, so expected texts built with it carry the day on which the test
// runs. strftime leaves the buffer unspecified when the text does not fit; the two formats used,
// "%Y" and "%d/%m/%Y", give 4 and 10 characters, well inside the 32.
std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> buffer{};
  std::strftime(buffer.data(), buffer.size(), format, &local);
  return buffer.data();
}

// The notice text is a build setting: check where it stands, then set it aside for the comparison.
void expect_copyright(json& copyright, const std::string& starts_with) {
  // get throws when the value is not a string, so a document without a notice fails here:
  // operator[] on the caller's side has then added a null under that key.
  const std::string text = copyright.get<std::string>();
  EXPECT_TRUE(text.starts_with(starts_with)) << text;
  EXPECT_TRUE(text.ends_with(local_time_text("%Y"))) << text;
  // The argument is a reference into the caller's document, so this replaces the text there. The
  // expected documents hold the same placeholder, which is why this has to run before expect_same.
  copyright = "notice and year";
}

// Parsing and dumping the expected text drops its layout and sorts its keys, so only content
// counts. Comparing dumps is stricter than comparing json values: 3 and 3.0 are equal as json
// numbers but dump differently, so a count written as a floating-point number shows. The indent
// puts each member on its own line, which keeps a failure readable.
void expect_same(const json& actual, const std::string& expected) {
  EXPECT_EQ(actual.dump(1), json::parse(expected).dump(1));
}

// A record without values. Its statistics hold values that differ from each other and from -1, so
// that a report writing one of them in place of " " or of another shows.
gait_statistics_parameter absent(const std::string& label) {
  // The valid flag stays as declared here; tests that need a valid record set it themselves. The
  // cycles stay empty too.
  gait_statistics_parameter p;
  p.label = label;
  p.unit.assign(1, 'u');
  p.significant_digit = 2;
  p.mean = 0.5;
  p.median = 0.25;
  p.std = 0.125;
  p.iqr = 0.75;
  p.min = 0.1;
  p.max = 0.9;
  p.cv = 2.5;
  p.ratio = 1.5;
  return p;
}

// The version 1 object of a parameter stored by absent(key).
std::string absent_v1(const std::string& key, const char* side = " ") {
  // The key appears twice because absent(key) stores the key as the label as well. There is no
  // "cycles" member, so the same text serves the plain and the extended form.
  return R"({"abbr":")" + key + R"(","cv":" ","iqr":" ","label":")" + key +
         R"(","max":" ","mean":" ","median":" ","min":" ","ratio":" ","side":")" + side +
         R"(","std":" ","unit":"u"})";
}

// A one-foot test with two valid records, "gct" and "speed"; every other key that version 1 lists
// holds a record without values.
struct OneFootReport : ::testing::Test {
  // The foot in the result points into this object's own imus. Whatever copies the analysis or
  // grows that vector has to set the pointer again before a report reads it.
  gait_analysis analysis;

  OneFootReport() {
    analysis.discard_turn = true;
    analysis.discard_init = 1;
    // Has no exact float value: version 2 shows the widened 42.70000076293945, while version 1
    // cuts it to "42".
    analysis.shoe_size = 42.7F;
    analysis.calibration_start = 0.5;
    analysis.calibration_stop = 2.5;
    analysis.analysis_start = 3.0;
    analysis.analysis_stop = 60.0;
    analysis.filenames = {"a.bin"};
    analysis.subject_name = "Ann";
    analysis.age = 35;
    analysis.protocol = "10 m walk";
    // Two dates and two times although there is one recording: with one, the first entry of each
    // is expected. The "-123" at the end of the first time must not reach the report, which gives
    // "10:15:00".
    analysis.sensor_dates = {"2021-03-04", "2021-03-02"};
    analysis.sensor_times = {"10:15:00-123", "09:59:59"};
    analysis.soft_version = "3.1";
    analysis.warning_prefix = "GAIT-";
    analysis.warning_id = "W03";
    analysis.report_step_length = true;
    analysis.imus = {recording(100, 10, 10)};
    analysis.imus[0].config.firmware_major = 1;
    analysis.imus[0].config.firmware_minor = 2;
    analysis.imus[0].config.firmware_patch = 3;

    gait_result& result = analysis.result;
    result.feet.resize(1);
    // Taken only after imus has been filled, as assigning the vector later would leave the pointer
    // dangling.
    result.feet[0].imu = &analysis.imus[0];
    // Bit n becomes the number n + 1 behind the prefix in version 2: bit 0 gives "GAIT-W01" and
    // bit 16 gives "GAIT-W17". Version 1 takes its single warning from warning_id instead, without
    // the prefix.
    result.warnings = 1U | 1U << 16 | 1U << 17 | 1U << 20;
    gait_statistics_info& info = result.statistics.info;
    info.test_time = 61.5;
    info.gait_time = 58.25;
    info.turn_time = 4.5;
    info.analysed_time = 52.0;
    // Version 2 writes this distance, 11.0; version 1 writes the total distance below as the text
    // "12.50000000000".
    info.distance = 11.0;
    info.total_distance = 12.5;
    // Every count and time differs from every other, so that writing one in place of another
    // shows; the report does not check that they agree.
    info.total_cycles = 50;
    // Version 1 subtracts these from the total in its last row of cycles: 50 - 5 = 45 analyzed.
    info.discarded_cycles = 5;
    info.init_term_analyzed = 1;
    info.init_term_total = 2;
    info.init_term_analyzed_time = 1.25;
    info.init_term_total_time = 2.25;
    info.turn_analyzed = 3;
    info.turn_total = 4;
    info.turn_analyzed_time = 3.75;
    info.turn_total_time = 4.25;
    info.walking_cycles = 44;
    info.walking_time = 51.5;

    auto& parameters = result.statistics.parameters;
    // Together with "gct" and "speed" these are the keys of the four version 1 groups for one
    // foot. "DS" is left out because it is listed only for two feet.
    for (const char* key :
         {"stance", "swing", "LDr", "FFr", "PUr", "peakswing", "mtcS", "HSP", "TOP", "swidth", "PathLength",
          "cadence", "slength", "TA", "StepLength", "maxHC", "maxTC1", "minTC", "maxTC2"}) {
      parameters[key] = absent(key);
    }
    gait_statistics_parameter gct;
    gct.valid = true;
    gct.label = "Cycle duration";
    gct.unit = "seconds";
    gct.significant_digit = 3;
    // The -1.0 inside the list is expected unchanged in the extended forms; it is neither dropped
    // nor turned into null.
    gct.cycles = {1.05, -1.0, 1.1};
    gct.mean = 1.07512;
    gct.median = 1.08;
    gct.std = 0.0353553;
    gct.iqr = 0.025;
    gct.min = 1.05;
    gct.max = 1.1;
    gct.cv = 4.567;
    // The ratio itself stays as declared, and version 1 then expects " " even with this flag set.
    // The speed record below does set a ratio, 0.9, and gets "0.900".
    gct.has_ratio = true;
    parameters["gct"] = gct;
    // The copy keeps the valid flag, the three digits and has_ratio, so only what differs is set
    // below.
    gait_statistics_parameter speed = gct;
    speed.label = "Stride velocity";
    speed.unit = "meters/s";
    // An empty list shows how the extended forms differ: version 2 writes "cycles": null, version
    // 1 leaves the member out.
    speed.cycles.clear();
    speed.mean = 1.23456;
    speed.median = 1.2;
    speed.std = 0.1;
    speed.iqr = 0.05;
    speed.min = 1.0;
    speed.max = 1.5;
    // -1 marks a coefficient that does not exist: null in version 2, " " in version 1.
    speed.cv = -1.0;
    speed.ratio = 0.9;  // never written by version 2
    parameters["speed"] = speed;
  }
};

// Shared by the plain and the extended test, since the extended form changes only the results. The
// numbers are unrounded, the variability is the cv of "gct", and one foot has no asymmetry.
const std::string kOneFootV2Summary = R"({
  "analysed_cycles": 44, "analysis": {"start": 3.0, "stop": 60.0}, "asymmetry": null,
  "calibration": {"start": 0.5, "stop": 2.5}, "discarded_cycles": 5, "distance": 11.0, "gait_time": 58.25,
  "speed": {"mean": 1.23456, "std": 0.1}, "test_time": 61.5, "total_cycles": 50, "turn_time": 4.5,
  "turning_cylces": 4, "variability": {"mean": 4.567, "std": null}})";

// Also shared by both version 2 tests. The firmware version joins the three numbers of the
// recording's config, and the date and time are those of the sensor, not of the day the report is
// made.
const std::string kOneFootV2Info = R"({
  "age": "35", "copyright": "notice and year", "date": "2021-03-04", "discard_init": 1,
  "discard_turn": true, "filename": ["a.bin"], "fw_version": "1.2.3", "gender": null, "height": null,
  "language": "en", "name": "Ann", "protocol": "10 m walk", "remark": "", "result_v": "2.0",
  "shoesize": 42.70000076293945, "softVersion": "3.1", "time": "10:15:00", "weight": null})";

TEST_F(OneFootReport, Version2) {
  // A host may pass a document that already holds something; the report has to replace it, here a
  // plain string, rather than add to it.
  json document = "previous";
  EXPECT_TRUE(gait_report_v2(document, analysis));
  expect_copyright(document["info"]["copyright"], "");
  expect_same(document, R"({"info": )" + kOneFootV2Info + R"(,
    "results": {
      "gct": {"CV": 4.567, "iqr": 0.025, "max": 1.1, "mean": 1.07512, "median": 1.08, "min": 1.05,
              "ratio": null, "significant_digit": 3, "std": 0.0353553, "units": "seconds"},
      "speed": {"CV": null, "iqr": 0.05, "max": 1.5, "mean": 1.23456, "median": 1.2, "min": 1.0,
                "ratio": null, "significant_digit": 3, "std": 0.1, "units": "meters/s"}},
    "summary": )" + kOneFootV2Summary +
                            R"(,
    "warnings": [{"id": "GAIT-W01"}, {"id": "GAIT-W17"}]})");  // bits 17 and 20 are not written
}

TEST_F(OneFootReport, Version2Extended) {
  // Without warnings the "warnings" member is missing altogether, not an empty list.
  analysis.result.warnings = 0;
  // Goes through gait_report, so this also covers the choice of the form by the version text.
  analysis.report_version = "v2+";
  json document;
  EXPECT_TRUE(gait_report(document, analysis));
  expect_copyright(document["info"]["copyright"], "");
  expect_same(document, R"({"info": )" + kOneFootV2Info + R"(,
    "results": {
      "gct": {"CV": 4.567, "cycles": [1.05, -1.0, 1.1], "iqr": 0.025, "max": 1.1, "mean": 1.07512,
              "median": 1.08, "min": 1.05, "ratio": null, "significant_digit": 3, "std": 0.0353553,
              "units": "seconds"},
      "speed": {"CV": null, "cycles": null, "iqr": 0.05, "max": 1.5, "mean": 1.23456, "median": 1.2,
                "min": 1.0, "ratio": null, "significant_digit": 3, "std": 0.1, "units": "meters/s"}},
    "summary": )" + kOneFootV2Summary +
                            "}");
}

// A function rather than a constant, because the header holds today's date. The array has a fixed
// order that other tests index: header, temporal, spacial, general and clearance groups, then
// warning and error. The header rounds for itself: the speed 1.23456 is "1.23" there but "1.235"
// in its group, where the record's three digits apply. An empty error_id is written as "E0000".
std::string one_foot_v1(bool extended) {
  const std::string gct_cycles = extended ? R"("cycles": [1.05, -1.0, 1.1], )" : "";
  // Only "gct" has cycles to list, so this one insertion is the whole difference between the two
  // forms.
  return R"([
    {"asymetry": {"mean": "-", "std": "0.0"}, "copyright": "notice and year",
     "cycles": [{"analyzed": 1, "analyzedTime": 1.25, "time": 2.25, "total": 2},
                {"analyzed": 3, "analyzedTime": 3.75, "time": 4.25, "total": 4},
                {"analyzed": 44, "analyzedTime": 51.5, "time": 51.5, "total": 44},
                {"analyzed": 45, "analyzedTime": 52.0, "time": 61.5, "total": 50}],
     "distance": "12.50000000000", "filenames": "a.bin", "fw_version": "1.2.3",
     "info": {"age": "35", "date": ")" +
         local_time_text("%d/%m/%Y") + R"(", "gender": "-", "language": "",
              "name": "Ann", "protocol": "10 m walk", "remark": "-"},
     "softVersion": "Movana Ambulix 3.1", "speed": {"mean": "1.23", "std": "0.10"},
     "test_info_options_init": "Discard Initiation & Termination", "test_info_options_shoesize": "42",
     "test_info_options_turn": "Discard Turns", "variability": "4.57"},
    {"param_list": [)" +
         absent_v1("stance") + "," + absent_v1("swing") + "," + absent_v1("LDr") + "," + absent_v1("FFr") +
         "," + absent_v1("PUr") + R"(], "type": "temporal"},
    {"param_list": [)" +
         absent_v1("peakswing") + "," + absent_v1("mtcS") + "," + absent_v1("HSP") + "," + absent_v1("TOP") +
         "," + absent_v1("swidth") + "," + absent_v1("PathLength") + R"(], "type": "spacial"},
    {"param_list": [
       {"abbr": "gct", "cv": "4.567", )" +
         gct_cycles + R"("iqr": "0.025", "label": "Cycle duration", "max": "1.100",
        "mean": "1.075", "median": "1.080", "min": "1.050", "ratio": " ", "side": " ", "std": "0.035",
        "unit": "seconds"},)" +
         absent_v1("cadence") + "," + absent_v1("slength") + R"(,
       {"abbr": "speed", "cv": " ", "iqr": "0.050", "label": "Stride velocity", "max": "1.500", "mean": "1.235",
        "median": "1.200", "min": "1.000", "ratio": "0.900", "side": " ", "std": "0.100", "unit": "meters/s"},
       )" +
         absent_v1("TA") + "," + absent_v1("StepLength") + R"(], "type": "general"},
    {"param_list": [)" +
         absent_v1("maxHC") + "," + absent_v1("maxTC1") + "," + absent_v1("minTC") + "," +
         absent_v1("maxTC2") + R"(], "type": "clearance"},
    {"id": "W03", "type": "warning"},
    {"id": "E0000", "type": "error"}])";
}

TEST_F(OneFootReport, Version1) {
  json document;
  EXPECT_TRUE(gait_report_v1(document, analysis));
  expect_copyright(document[0]["copyright"], "Gait analysis results generated by Ambulix 3.1");
  expect_same(document, one_foot_v1(false));
}

TEST_F(OneFootReport, Version1Extended) {
  // Not a known version: such a text selects the extended version 1 form.
  analysis.report_version = "v3";
  json document;
  EXPECT_TRUE(gait_report(document, analysis));
  expect_copyright(document[0]["copyright"], "Gait analysis results generated by Ambulix 3.1");
  expect_same(document, one_foot_v1(true));
}

TEST_F(OneFootReport, ErrorDocuments) {
  analysis.error_id = "E0042";
  // With no feet, parameters or recordings left, an error document has to be built from the
  // subject, option and file fields alone; reading a statistic or a firmware version here would
  // fail.
  analysis.result = {};
  analysis.imus.clear();
  analysis.filenames = {"a.bin", "b.bin"};
  analysis.age = -3;
  analysis.shoe_size = 0.0F;
  analysis.discard_init = 0;
  analysis.discard_turn = false;

  json v2;
  // The two versions answer differently to an error. Version 2 returns false and writes a short
  // document without subject data; version 1 returns true and keeps its header, less the figures
  // and the firmware version.
  EXPECT_FALSE(gait_report_v2_extended(v2, analysis));
  expect_same(v2, R"({"errors": [{"id": "E0042"}], "softVersion": "3.1", "type": "movana"})");

  json v1;
  EXPECT_TRUE(gait_report_v1_extended(v1, analysis));
  expect_copyright(v1[0]["copyright"], "Gait analysis results generated by Ambulix 3.1");
  expect_same(v1, R"([
    {"copyright": "notice and year", "filenames": "a.bin - b.bin",
     "info": {"age": "-3", "date": ")" +
                      local_time_text("%d/%m/%Y") + R"(", "gender": "-", "language": "",
              "name": "Ann", "protocol": "10 m walk", "remark": "-"},
     "softVersion": "Movana Ambulix 3.1", "test_info_options_init": "", "test_info_options_shoesize": "",
     "test_info_options_turn": ""},
    {"id": "E0042", "type": "error"}])");
}

// Hosts copy the subject texts from fixed-size fields: version 2 writes name, protocol and remark up
// to their first NUL, version 1 writes them whole.
TEST_F(OneFootReport, SubjectTextsEndAtTheirFirstNulInVersion2) {
  using namespace std::string_literals;
  // The s suffix keeps the characters after the NUL: "Ann\0Lee"s has 7 characters, while a plain
  // literal converted to std::string would stop after 3.
  const std::pair<std::string, const char*> cases[] = {
      {"Ann\0Lee"s, "Ann"}, {"\0Lee"s, ""}, {"Ann\0"s, "Ann"}, {"Ann Lee"s, "Ann Lee"}};
  for (const auto& [text, v2_text] : cases) {
    SCOPED_TRACE(v2_text);
    analysis.subject_name = text;
    analysis.protocol = text;
    analysis.remark = text;
    json v2;
    gait_report_v2(v2, analysis);
    for (const char* key : {"name", "protocol", "remark"}) EXPECT_EQ(v2["info"][key], v2_text) << key;
    json v1;
    gait_report_v1(v1, analysis);
    // Compared as std::string, so the NUL and what follows it count. A text that begins with a NUL
    // is not empty and therefore does not become "-".
    for (const char* key : {"name", "protocol", "remark"}) EXPECT_EQ(v1[0]["info"][key], text) << key;
  }
}

TEST_F(OneFootReport, ShoeSizeIsCutTowardZeroWhateverItsSize) {
  // An error gives the short version 1 document, whose header still holds the shoe size.
  analysis.error_id = "E0001";
  // Zero and negative sizes count as not given, but 0.25 is a size and gives "0". The float
  // nearest to 1e30 is exactly 1000000015047466219876688855040, far beyond a 64-bit integer, so
  // the cut cannot go through an integer type.
  const std::pair<float, const char*> cases[] = {
      {42.7F, "42"}, {0.25F, "0"}, {0.0F, ""}, {-1.0F, ""}, {1e30F, "1000000015047466219876688855040"}};
  for (const auto& [size, text] : cases) {
    analysis.shoe_size = size;
    json document;
    gait_report_v1(document, analysis);
    EXPECT_EQ(document[0]["test_info_options_shoesize"], text) << size;
  }
}

TEST_F(OneFootReport, AgeIsATextOrAbsent) {
  struct Case {
    int age;
    const char* v1;  // "-" when absent
    const char* v2;  // null when absent
  };
  // Only 0 is absent in version 1, which writes -3 as it stands; version 2 treats both as absent.
  // The version 2 column is dumped json, so the quotes tell the text "35" from the number 35.
  const Case cases[] = {{35, "35", R"("35")"}, {1, "1", R"("1")"}, {0, "-", "null"}, {-3, "-3", "null"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    analysis.age = c.age;
    json document;
    gait_report_v1(document, analysis);
    EXPECT_EQ(document[0]["info"]["age"], c.v1);
    // Writes over the version 1 array left in the same document; indexing an array with "info"
    // would throw.
    gait_report_v2(document, analysis);
    EXPECT_EQ(document["info"]["age"].dump(), c.v2);
  }
}

TEST_F(OneFootReport, DateAndTimeComeFromTheFirstTwoRecordingsAtMost) {
  analysis.imus.push_back(recording(100, 10, 10));
  analysis.imus.push_back(recording(100, 10, 10));
  // push_back may have moved the recordings, so the foot has to point at the new place.
  analysis.result.feet[0].imu = &analysis.imus[0];
  json document;
  EXPECT_TRUE(gait_report_v2(document, analysis));
  // There are three recordings but only two dates, so an index taken from the recording count
  // would run past the end. The expected entry is the second, which is also the earlier one.
  EXPECT_EQ(document["info"]["date"], "2021-03-02");
  EXPECT_EQ(document["info"]["time"], "09:59:59");
  // Not two recordings: no asymmetry, the one-foot variability.
  EXPECT_TRUE(document["summary"]["asymmetry"].is_null());
  EXPECT_EQ(document["summary"]["variability"]["mean"], 4.567);
}

TEST_F(OneFootReport, EntryPointsSelectTheFormByTheVersionText) {
  struct Case {
    std::string version;
    bool object;  // version 2
    bool with_cycles;
  };
  // The version text has to match exactly: a capital letter, a trailing space or an extra sign
  // falls through to the extended version 1 form, just as an empty text does.
  const Case cases[] = {
      {"v1", false, false}, {"v2", true, false},  {"v2+", true, true},   {"", false, true},
      {"V2", false, true},  {"v2 ", false, true}, {"v2++", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version '" + c.version + "'");
    analysis.report_version = c.version;
    // The end of the previous round set an error, which would suppress the parameters looked up
    // below.
    analysis.error_id.clear();
    json document;
    EXPECT_TRUE(gait_report(document, analysis));
    // Element 3 of version 1 is the general group, which begins with "gct". The reference points
    // into the document, so it must not be used after the next report overwrites it.
    const json& gct = c.object ? document["results"]["gct"] : document[3]["param_list"][0];
    EXPECT_EQ(document.is_object(), c.object);
    EXPECT_EQ(gct.contains("cycles"), c.with_cycles);

    analysis.error_id = "E0001";
    // On an error only the version 1 forms still return true.
    EXPECT_EQ(gait_report(document, analysis), !c.object);
    EXPECT_EQ(document.is_object(), c.object);
  }
}

// The workers answer for themselves: hosts may call them directly.
TEST_F(OneFootReport, WorkersReturnWhetherTheyWroteTheResults) {
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    json document;
    analysis.error_id.clear();
    EXPECT_TRUE(gait_report_v1_x(document, analysis, extended));
    // Header, four groups, warning and error; with an error set only the header and the error
    // remain, hence 2 below.
    EXPECT_EQ(document.size(), 7U);
    EXPECT_TRUE(gait_report_v2_x(document, analysis, extended));
    EXPECT_TRUE(document.contains("results"));
    analysis.error_id = "E0001";
    EXPECT_TRUE(gait_report_v1_x(document, analysis, extended));
    EXPECT_EQ(document.size(), 2U);
    EXPECT_FALSE(gait_report_v2_x(document, analysis, extended));
    EXPECT_TRUE(document.contains("errors"));
  }
}

TEST_F(OneFootReport, MissingInputsLeaveTheHostsDocument) {
  const auto missing = [&](auto spoil) {
    gait_analysis spoilt = analysis;
    // The copied foot still points into the fixture's recordings. It is set to the copy's own
    // before the spoiling step, so that this step alone decides what is missing.
    spoilt.result.feet[0].imu = &spoilt.imus[0];
    spoil(spoilt);
    for (auto* report : {&gait_report_v1, &gait_report_v2}) {
      // A report that throws must leave the host's document as it was, so it may not write into it
      // before all its inputs have been found.
      json document = {{"kept", 1}};
      EXPECT_THROW(report(document, spoilt), std::out_of_range);
      // The outer parentheses keep the macro from splitting its argument at the comma inside the
      // braces.
      EXPECT_EQ(document, (json{{"kept", 1}}));
    }
  };
  missing([](gait_analysis& a) { a.result.statistics.parameters.erase("speed"); });
  missing([](gait_analysis& a) { a.result.statistics.parameters.erase("gct"); });
  missing([](gait_analysis& a) { a.result.feet[0].imu = nullptr; });
  missing([](gait_analysis& a) { a.result.feet.clear(); });
  missing([](gait_analysis& a) {
    a.imus.clear();
    a.result.statistics.parameters.erase("maxTC2");
  });
}

// Two feet: the summaries read the right foot and the asymmetry record, version 1 lists sides.
struct TwoFeetReport : ::testing::Test {
  gait_analysis analysis;

  TwoFeetReport() {
    // Both recordings are in place before their addresses are taken below.
    analysis.imus = {recording(100, 10, 10), recording(100, 10, 10)};
    analysis.sensor_dates = {"2021-03-04", "2021-03-02"};
    analysis.sensor_times = {"10:15:00-123", "09:59:59"};
    analysis.result.feet.resize(2);
    analysis.result.feet[0].imu = &analysis.imus[0];
    analysis.result.feet[1].imu = &analysis.imus[1];
    auto& parameters = analysis.result.statistics.parameters;
    // Each key is stored once per side, 42 records in all. "StepLength" is missing, so a test that
    // asks for step lengths has to add both sides first.
    for (const char* key : {"stance",  "swing", "LDr", "FFr",    "PUr",        "DS",    "peakswing",
                            "mtcS",    "HSP",   "TOP", "swidth", "PathLength", "gct",   "cadence",
                            "slength", "speed", "TA",  "maxHC",  "maxTC1",     "minTC", "maxTC2"}) {
      parameters[std::string(key) + "_L"] = absent(std::string(key) + "_L");
      parameters[std::string(key) + "_R"] = absent(std::string(key) + "_R");
    }
    // The right foot's figures differ from the left foot's, which the summaries never read.
    parameters["speed_R"].mean = 1.1;
    // The speed records stay without the valid flag; the summary is still expected to show their
    // figures, while the results leave them out.
    parameters["speed_R"].std = 0.2;
    parameters["speed_L"].mean = 0.8;
    parameters["speed_L"].std = 0.3;
    parameters["gct_R"].cv = 3.25;
    parameters["gct_L"].cv = 7.5;
    // Written by version 2 as it stands, valid or not.
    parameters["asymmetry"] = absent("Asymmetry");
    parameters["asymmetry"].mean = 12.3456;
    parameters["asymmetry"].std = 0.5;
  }

  // The "abbr" and "side" of each parameter object of version 1 group `group`.
  static std::vector<std::string> group_list(const json& document, int group) {
    // Group 0 is the header, so the parameter groups are 1 to 4. The const operator[] does not
    // check the index, so a caller must know that the document has the group.
    std::vector<std::string> list;
    for (const json& p : document[group]["param_list"]) {
      list.push_back(p["abbr"].get<std::string>() + " " + p["side"].get<std::string>());
    }
    return list;
  }
};

TEST_F(TwoFeetReport, Version2Summary) {
  json document;
  EXPECT_TRUE(gait_report_v2(document, analysis));
  // No record is valid, so the results are null, yet the summary below is complete.
  EXPECT_TRUE(document["results"].is_null());
  EXPECT_FALSE(document.contains("warnings"));
  EXPECT_EQ(document["info"]["date"], "2021-03-02");
  EXPECT_EQ(document["info"]["time"], "09:59:59");
  EXPECT_EQ(document["summary"]["asymmetry"].dump(), R"({"mean":12.3456,"std":0.5})");
  EXPECT_EQ(document["summary"]["speed"].dump(), R"({"mean":1.1,"std":0.2})");
  EXPECT_EQ(document["summary"]["variability"].dump(), R"({"mean":3.25,"std":null})");

  // The same sentinel as in a parameter object: the mean turns from 3.25 into null.
  analysis.result.statistics.parameters["gct_R"].cv = -1.0;
  gait_report_v2(document, analysis);
  EXPECT_EQ(document["summary"]["variability"].dump(), R"({"mean":null,"std":null})");
}

// The fixture sets no subject data, options or windows: a record left as declared gives none.
TEST_F(TwoFeetReport, RecordLeftAsDeclaredGivesNoSubjectData) {
  json document;
  gait_report_v2(document, analysis);
  json info = document["info"];
  // The notice depends on the build and the year, so it cannot be part of a fixed text.
  info.erase("copyright");
  expect_same(info, R"({
    "age": null, "date": "2021-03-02", "discard_init": 0, "discard_turn": false, "filename": [],
    "fw_version": "0.0.0", "gender": null, "height": null, "language": "en", "name": null, "protocol": "",
    "remark": "", "result_v": "2.0", "shoesize": 0.0, "softVersion": "", "time": "09:59:59", "weight": null})");
  EXPECT_EQ(document["summary"]["calibration"].dump(), R"({"start":0.0,"stop":0.0})");
  EXPECT_EQ(document["summary"]["analysis"].dump(), R"({"start":0.0,"stop":0.0})");

  gait_report_v1(document, analysis);
  json header = document[0];
  // These members come from the statistics or, like the notice, from the build; what remains
  // depends on the record's own fields. Version 1 writes "-" for an empty name, protocol or
  // remark, whereas version 2 writes null for the name and "" for the other two.
  for (const char* key : {"copyright", "asymetry", "cycles", "distance", "speed", "variability"}) {
    header.erase(key);
  }
  // Version 1 dates the report with the current day.
  header["info"].erase("date");
  expect_same(header, R"({
    "filenames": "", "fw_version": "0.0.0",
    "info": {"age": "-", "gender": "-", "language": "", "name": "-", "protocol": "-", "remark": "-"},
    "softVersion": "Movana Ambulix ", "test_info_options_init": "", "test_info_options_shoesize": "",
    "test_info_options_turn": ""})");
  // Five keys with two sides each; step length would make it 12.
  EXPECT_EQ(document[3]["param_list"].size(), 10U);  // no step length
}

TEST_F(TwoFeetReport, Version1Sides) {
  auto& asymmetry = analysis.result.statistics.parameters["asymmetry"];
  asymmetry.valid = true;
  asymmetry.mean = 12.3456;
  asymmetry.std = 0.5;
  auto& parameters = analysis.result.statistics.parameters;
  parameters["StepLength_L"] = absent("StepLength_L");
  parameters["StepLength_R"] = absent("StepLength_R");
  // The flag and the two records added above belong together, since the fixture provides neither.
  analysis.report_step_length = true;
  json document;
  gait_report_v1(document, analysis);
  // The header has its own rounding here too: one decimal for the asymmetry, 12.3456 to "12.3",
  // and two for speed and variability, whatever digits the records ask for.
  EXPECT_EQ(document[0]["asymetry"].dump(), R"({"mean":"12.3","std":"0.5"})");
  EXPECT_EQ(document[0]["speed"].dump(), R"({"mean":"1.10","std":"0.20"})");
  EXPECT_EQ(document[0]["variability"], "3.25");
  // Double support closes the temporal group only.
  EXPECT_EQ(group_list(document, 1),
            (std::vector<std::string>{"stance_L left", "stance_R right", "swing_L left", "swing_R right",
                                      "LDr_L left", "LDr_R right", "FFr_L left", "FFr_R right", "PUr_L left",
                                      "PUr_R right", "DS_L left", "DS_R right"}));
  EXPECT_EQ(
      group_list(document, 2),
      (std::vector<std::string>{"peakswing_L left", "peakswing_R right", "mtcS_L left", "mtcS_R right",
                                "HSP_L left", "HSP_R right", "TOP_L left", "TOP_R right", "swidth_L left",
                                "swidth_R right", "PathLength_L left", "PathLength_R right"}));
  EXPECT_EQ(group_list(document, 3),
            (std::vector<std::string>{"gct_L left", "gct_R right", "cadence_L left", "cadence_R right",
                                      "slength_L left", "slength_R right", "speed_L left", "speed_R right",
                                      "TA_L left", "TA_R right", "StepLength_L left", "StepLength_R right"}));
  EXPECT_EQ(group_list(document, 4),
            (std::vector<std::string>{"maxHC_L left", "maxHC_R right", "maxTC1_L left", "maxTC1_R right",
                                      "minTC_L left", "minTC_R right", "maxTC2_L left", "maxTC2_R right"}));

  // Unlike version 2, version 1 looks at the flag: the record still holds 12.3456 and 0.5, but the
  // fixed texts "-" and "0.0" are expected.
  asymmetry.valid = false;
  parameters["gct_R"].cv = -1.0;
  gait_report_v1(document, analysis);
  EXPECT_EQ(document[0]["asymetry"].dump(), R"({"mean":"-","std":"0.0"})");
  EXPECT_EQ(document[0]["variability"], "-");
}

TEST(GaitParameterObjects, Version1Texts) {
  struct Case {
    const char* key;
    int digits;
    double mean;
    const char* side;
    const char* mean_text;
    const char* ratio_text;  // of the ratio 1.02
  };
  // The digits are decimals, and -1 acts like 0. 0.25 lies exactly between two texts and goes to
  // the even "0.2". The long mean is cut to 14 characters, so it keeps one of its three decimals
  // while the ratio keeps all three. "_L" has nothing before its suffix and so has no side.
  const Case cases[] = {
      {"stance_L", 2, 61.4567, "left", "61.46", "1.02"},
      {"stance_R", 0, 512.4, "right", "512", "1"},
      {"stance", 3, 123456789012.345, " ", "123456789012.3", "1.020"},
      {"DS_R", -1, 61.4567, "right", "61", "1"},
      {"X_L", 1, 0.25, "left", "0.2", "1.0"},  // the shortest key that has a side
      {"X_R", 1, -0.04, "right", "-0.0", "1.0"},
      {"_L", 1, std::numeric_limits<double>::quiet_NaN(), " ", "nan", "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    gait_statistics_parameter p = absent("x");
    p.valid = true;
    p.significant_digit = c.digits;
    p.mean = c.mean;
    p.cv = -1.0;
    p.ratio = 1.02;
    // The extended form is asked for, but the record has no cycles, so the member has to be
    // missing.
    const json object = gait_make_json_statistics_parameter_v1(c.key, p, true);
    EXPECT_EQ(object["side"], c.side);
    EXPECT_EQ(object["mean"], c.mean_text);
    EXPECT_EQ(object["ratio"], c.ratio_text);
    EXPECT_EQ(object["cv"], " ");
    EXPECT_FALSE(object.contains("cycles"));
  }
}

TEST(GaitParameterObjects, Version2CvAndCycles) {
  gait_statistics_parameter p = absent("x");
  // Zero is a real coefficient and must not be taken for the absent one.
  p.cv = 0.0;
  p.cycles = {2.5};
  EXPECT_EQ(gait_make_json_statistics_parameter_v2(p, false).dump(),
            R"({"CV":0.0,"iqr":0.75,"max":0.9,"mean":0.5,"median":0.25,"min":0.1,"ratio":null,)"
            R"("significant_digit":2,"std":0.125,"units":"u"})");
  EXPECT_EQ(gait_make_json_statistics_parameter_v2(p, true)["cycles"].dump(), "[2.5]");
  // The absent statistic -1 stays a number; only the cv has a sentinel.
  p.mean = p.median = p.std = p.iqr = p.min = p.max = p.cv = -1.0;
  EXPECT_EQ(gait_make_json_statistics_parameter_v2(p, false).dump(),
            R"({"CV":null,"iqr":-1.0,"max":-1.0,"mean":-1.0,"median":-1.0,"min":-1.0,"ratio":null,)"
            R"("significant_digit":2,"std":-1.0,"units":"u"})");
  p.cv = std::numeric_limits<double>::quiet_NaN();
  const json nan_cv = gait_make_json_statistics_parameter_v2(p, false);
  // Checked on the value itself, because dump writes NaN as null and would hide the difference
  // from an absent coefficient.
  EXPECT_TRUE(nan_cv["CV"].is_number_float());
  EXPECT_TRUE(std::isnan(nan_cv["CV"].get<double>()));
}

}  // namespace
}  // namespace footfall::testing
