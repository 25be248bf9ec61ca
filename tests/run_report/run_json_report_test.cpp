/*
 * Builds a filled-in analysis by hand, passes it to run_report and compares the JSON that comes
 * back. Most tests start from one_recording_analysis, change a few fields and look at the part of
 * the document those fields control. The summary, the info block, the statistics and the warnings
 * are checked this way, then the error document and the exceptions for missing records. The last
 * test skips the report and converts a single record with run_make_json_statistics_parameter.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/run_report/run_report.h>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The seven doubles at the end share one type, so two swapped arguments still compile; keep to the
// order mean, median, std, iqr, min, max, cv. Records come out valid, and a test that needs an
// invalid one clears the flag afterwards.
run_statistics_parameter make_record(const char* unit, int digits, std::vector<double> cycles, double mean,
                                     double median, double std, double iqr, double min, double max,
                                     double cv) {
  run_statistics_parameter record;
  record.valid = true;
  record.label = "not written";
  record.unit = unit;
  record.significant_digit = digits;
  record.cycles = std::move(cycles);
  record.mean = mean;
  record.median = median;
  record.std = std;
  record.iqr = iqr;
  record.min = min;
  record.max = max;
  record.cv = cv;
  return record;
}

// One recording, a host that filled every field, and statistics as the statistics stage leaves them for
// a jog of twelve strides.
run_analysis one_recording_analysis() {
  run_analysis analysis;
  analysis.height = 180;
  analysis.weight = 70.0;
  analysis.calibration_start = 1.5;
  analysis.calibration_stop = 9.5;
  analysis.analysis_start = 10.0;
  analysis.analysis_stop = 130.25;
  // The length of 9 keeps the NUL and "Smith" in the string; without it the constructor would stop
  // at "Ann" and the cut at the first NUL would go untested.
  analysis.subject_name = std::string("Ann\0Smith", 9);
  analysis.age = 35;
  analysis.gender = "f";
  analysis.comment = "easy jog";
  analysis.filenames = {"jog.bin"};
  // The second entries belong to no recording: were they read, their empty texts would sort first.
  analysis.sensor_dates = {"2021-03-04", ""};
  // The report drops the part from '-' on, so "10:15:00-123" is written as "10:15:00".
  analysis.sensor_times = {"10:15:00-123", ""};
  // The number of recordings decides how many dates and times are read and whether the summary
  // needs an "asymmetry" record.
  analysis.imus.resize(1);
  analysis.soft_version = "3.2.1";
  analysis.warning_prefix = "RUN-";

  run_statistics& statistics = analysis.result.statistics;
  statistics.test_time = 120.5;
  statistics.test_strides = 12;
  statistics.parameters["contact"] =
      make_record("ms", 0, {290.0, 300.0}, 295.0, 295.0, 5.5, 5.0, 290.0, 300.0, -1);
  // Two ways to reach null in one record: an empty cycle list and a NaN median. The cv of 4.25 is
  // written as a number, unlike the -1 of "contact".
  statistics.parameters["speed"] = make_record("m/s", 1, {}, 3.5, kNaN, 0.25, 0.5, 3.0, 4.0, 4.25);
  statistics.parameters["flight"] = make_record("ms", 0, {}, -1, -1, -1, -1, -1, -1, -1);
  // An invalid record is left out of "statistics", so "flight" is missing from the expected
  // document.
  statistics.parameters["flight"].valid = false;
  // Fewer than ten strides: the regularity is unknown.
  statistics.parameters["regularity"] = make_record("", 2, {}, kNaN, -1, -1, -1, -1, -1, -1);
  // Invalid, yet still needed: the summary takes its mean and std whatever the flag says. The NaN
  // mean becomes null there, while the std of -1 stays -1.0.
  statistics.parameters["regularity"].valid = false;
  // Bits 0 and 8 are set, and the identifier is the bit number plus one: RUN-W01 and RUN-W09.
  analysis.result.warnings = 0x101;
  return analysis;
}

TEST(RunReport, WritesTheWholeDocument) {
  const char* const expected = R"({
    "comment": "easy jog",
    "cycles": 12,
    "info": {"age": "35", "avg. speed": null, "date": "2021-03-04", "filename": ["jog.bin"],
             "full_race_side": null, "gender": "f", "height": "180", "language": "en", "name": "Ann",
             "pace": null, "shoe": null, "time": "10:15:00", "weight": "70.0"},
    "reference": null,
    "result_v_mayor": 1,
    "result_v_minor": 1,
    "softVersion": "3.2.1",
    "statistics": {
      "contact": {"CV": null, "cycles": [290.0, 300.0], "iqr": 5.0, "max": 300.0, "mean": 295.0,
                  "median": 295.0, "min": 290.0, "ratio": null, "significant_digit": 0, "std": 5.5,
                  "units": "ms"},
      "speed": {"CV": 4.25, "cycles": null, "iqr": 0.5, "max": 4.0, "mean": 3.5, "median": null,
                "min": 3.0, "ratio": null, "significant_digit": 1, "std": 0.25, "units": "m/s"}},
    "summary": {"analysis": {"start": 10.0, "stop": 130.25}, "asymmetry": null,
                "calibration": {"start": 1.5, "stop": 9.5}, "regularity": {"mean": null, "std": -1.0},
                "test_strides": 12, "test_time": 120.5},
    "type": "sprova",
    "warnings": [{"id": "RUN-W01"}, {"id": "RUN-W09"}]
  })";
  // Old content must vanish: "previous" is not in the expected text, so merging into the document
  // instead of replacing it would fail.
  nlohmann::json document = {{"previous", true}};
  EXPECT_TRUE(run_report(document, one_recording_analysis()));
  // Serialised text, so that integers and doubles must be the right kind and a NaN must come out as null.
  EXPECT_EQ(document.dump(), nlohmann::json::parse(expected).dump());
}

TEST(RunReport, TwoRecordingsAddTheAsymmetryAndTakeTheEarliestDateAndTimeApart) {
  run_analysis analysis = one_recording_analysis();
  analysis.imus.resize(2);
  // The earliest date belongs to the second recording and the earliest time to the first, so
  // picking one recording for both would fail one of the two checks.
  analysis.sensor_dates = {"2021-03-04", "2021-03-02"};
  analysis.sensor_times = {"10:15:00-123", "10:15:01"};
  analysis.full_race_side = "left";
  analysis.result.statistics.parameters["asymmetry"] = make_record("", 2, {}, 12.5, -1, 3.0, -1, -1, -1, -1);
  analysis.result.statistics.parameters["asymmetry"].valid = false;
  // With these two cleared no valid record is left, and "statistics" becomes null rather than an
  // empty object.
  analysis.result.statistics.parameters["contact"].valid = false;
  analysis.result.statistics.parameters["speed"].valid = false;
  analysis.result.warnings = 1U << 9;  // no reported bit

  nlohmann::json document;
  ASSERT_TRUE(run_report(document, analysis));
  EXPECT_EQ(document["summary"]["asymmetry"].dump(), R"({"mean":12.5,"std":3.0})");
  EXPECT_EQ(document["info"]["date"], "2021-03-02");
  EXPECT_EQ(document["info"]["time"], "10:15:00");
  EXPECT_EQ(document["info"]["full_race_side"], "left");
  EXPECT_EQ(document["reference"].dump(), "{}");
  EXPECT_TRUE(document["statistics"].is_null());
  // Non-zero warnings without a reported bit give an empty array; a value of 0 leaves the key out,
  // as the next test checks.
  EXPECT_EQ(document["warnings"].dump(), "[]");
}

TEST(RunReport, InfoFieldsFollowTheirNullRules) {
  struct Case {
    const char* name;
    std::function<void(run_analysis&)> change;
    const char* key;
    const char* expected;  // serialised
  };
  // Weight is text with one decimal, cut to 14 characters: 1e20 keeps its first 14 digits, and
  // -2.25, an exact tie in binary, is printed as "-2.2". Age and height turn null at 0. An empty
  // name is null, but a name that starts with a NUL is an empty text.
  const Case cases[] = {
      {"age 0", [](run_analysis& a) { a.age = 0; }, "age", "null"},
      {"negative age", [](run_analysis& a) { a.age = -3; }, "age", "null"},
      {"height 0", [](run_analysis& a) { a.height = 0; }, "height", "null"},
      {"weight 0", [](run_analysis& a) { a.weight = 0.0; }, "weight", "null"},
      {"negative weight", [](run_analysis& a) { a.weight = -2.25; }, "weight", R"("-2.2")"},
      {"NaN weight", [](run_analysis& a) { a.weight = kNaN; }, "weight", R"("nan")"},
      {"NaN weight with its sign bit set", [](run_analysis& a) { a.weight = -kNaN; }, "weight", R"("nan")"},
      {"long weight", [](run_analysis& a) { a.weight = 1e20; }, "weight", R"("10000000000000")"},
      {"language", [](run_analysis& a) { a.language = "de"; }, "language", R"("de")"},
      {"no name", [](run_analysis& a) { a.subject_name.clear(); }, "name", "null"},
      {"name after a NUL", [](run_analysis& a) { a.subject_name = std::string("\0Ann", 4); }, "name",
       R"("")"},
      {"no gender", [](run_analysis& a) { a.gender.clear(); }, "gender", "null"},
      {"no file", [](run_analysis& a) { a.filenames.clear(); }, "filename", "[]"},
      {"no recording: no date", [](run_analysis& a) { a.imus.clear(); }, "date", R"("")"},
      {"no recording: no time", [](run_analysis& a) { a.imus.clear(); }, "time", R"("")"},
      {"time starting with '-'", [](run_analysis& a) { a.sensor_times[0] = "-10:15"; }, "time", R"("")"},
      {"three recordings read two", [](run_analysis& a) { a.imus.resize(3); }, "date", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh analysis for each row keeps one change from leaking into the next.
    run_analysis analysis = one_recording_analysis();
    c.change(analysis);
    nlohmann::json document;
    ASSERT_TRUE(run_report(document, analysis));
    EXPECT_EQ(document["info"][c.key].dump(), c.expected);
  }

  run_analysis analysis = one_recording_analysis();
  analysis.comment = std::string("\0x", 2);
  analysis.result.warnings = 0;
  nlohmann::json document;
  ASSERT_TRUE(run_report(document, analysis));
  EXPECT_EQ(document["comment"], "");
  EXPECT_FALSE(document.contains("warnings"));
}

// The analysis holds no statistics at all, so this also shows that the error path returns before
// the summary records are looked up, which would throw.
TEST(RunReport, AnErrorIdentifierGivesTheErrorDocumentAlone) {
  run_analysis analysis;
  analysis.error_id = "E0004";
  analysis.soft_version = "3.2.1";
  nlohmann::json document = {{"previous", true}};
  EXPECT_FALSE(run_report(document, analysis));
  EXPECT_EQ(document.dump(), R"({"errors":[{"id":"E0004"}],"softVersion":"3.2.1","type":"sprova"})");
}

TEST(RunReport, MissingSummaryRecordsThrowAndLeaveTheDocument) {
  const nlohmann::json previous = {{"previous", true}};

  // The regularity is required even with one recording; the asymmetry, removed further down, from
  // two recordings on.
  run_analysis without_regularity = one_recording_analysis();
  without_regularity.result.statistics.parameters.erase("regularity");
  nlohmann::json document = previous;
  EXPECT_THROW(run_report(document, without_regularity), std::out_of_range);
  // The caller's document must survive the exception, so it may be assigned only once the lookups
  // have succeeded.
  EXPECT_EQ(document, previous);

  run_analysis without_asymmetry = one_recording_analysis();
  without_asymmetry.imus.resize(2);
  EXPECT_THROW(run_report(document, without_asymmetry), std::out_of_range);
  EXPECT_EQ(document, previous);
}

TEST(RunMakeJsonStatisticsParameter, OnlyAMinusOneCvIsNull) {
  // The -1 values stay numbers in every field, and the cv of 0.0 is a real result, not a missing
  // one. The NaN cycle shows as null because dump() prints NaN that way.
  run_statistics_parameter record = make_record("", 0, {-1.0, kNaN}, -1, -1, -1, -1, -1, -1, 0.0);
  record.valid = false;  // converts all the same
  nlohmann::json object = run_make_json_statistics_parameter(record);
  EXPECT_EQ(object.dump(),
            R"({"CV":0.0,"cycles":[-1.0,null],"iqr":-1.0,"max":-1.0,"mean":-1.0,"median":-1.0,"min":-1.0,)"
            R"("ratio":null,"significant_digit":0,"std":-1.0,"units":""})");

  record.cv = kNaN;
  object = run_make_json_statistics_parameter(record);
  // dump() would print null for a NaN as well as for a real null, so the stored type is checked
  // instead: the cv must still be a floating-point number.
  ASSERT_TRUE(object["CV"].is_number_float());
  EXPECT_TRUE(std::isnan(object["CV"].get<double>()));
}

}  // namespace
