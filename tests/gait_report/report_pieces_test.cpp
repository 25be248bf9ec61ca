// The pieces that the walking and the running reports share.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait_records.h>

#include "report/number_text.h"
#include "report/recording_date.h"
#include "report/report_json.h"
#include "report/sample_summary.h"

namespace footfall {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = 2.220446049250313e-16;

struct SummaryCase {
  const char* name;
  std::vector<double> sample;
  bool with_cv;
  SampleSummary expected;
};

// Figures worked out by hand: Hazen quartiles, divisor m - 1, cv only from ten values on.
TEST(SampleSummary, MatchesHandWorkedFigures) {
  const double ten_cv = 100.0 * std::sqrt(10 * 0.25 / 9) / -2.0;
  const std::vector<SummaryCase> cases = {
      {"empty", {}, true, {-1, -1, -1, -1, -1, -1, -1}},
      {"one value", {4.2}, true, {4.2, 4.2, 0.0, 0.0, 4.2, 4.2, -1}},
      {"four values", {4, 1, 3, 2}, true, {2.5, 2.5, std::sqrt(5.0 / 3.0), 2.0, 1, 4, -1}},
      {"two values", {1.0, 1.1}, true, {1.05, 1.05, std::sqrt(0.005), 0.1, 1.0, 1.1, -1}},
      // The extremes at the two ends of the sample, each way round.
      {"least first, greatest last", {1, 3, 2, 4}, true, {2.5, 2.5, std::sqrt(5.0 / 3.0), 2.0, 1, 4, -1}},
      {"greatest first, least last", {4, 2, 3, 1}, true, {2.5, 2.5, std::sqrt(5.0 / 3.0), 2.0, 1, 4, -1}},
      {"ten with negative mean",
       {-1.5, -2.5, -1.5, -2.5, -1.5, -2.5, -1.5, -2.5, -1.5, -2.5},
       true,
       {-2.0, -2.0, std::sqrt(10 * 0.25 / 9), 1.0, -2.5, -1.5, ten_cv}},
      {"ten without cv",
       {-1.5, -2.5, -1.5, -2.5, -1.5, -2.5, -1.5, -2.5, -1.5, -2.5},
       false,
       {-2.0, -2.0, std::sqrt(10 * 0.25 / 9), 1.0, -2.5, -1.5, -1}},
      {"ten with zero mean",
       {1, -1, 1, -1, 1, -1, 1, -1, 1, -1},
       true,
       {0, 0, std::sqrt(10.0 / 9), 2, -1, 1, -1}},
      // A mean of exactly the machine epsilon is not above it.
      {"ten at the epsilon",
       std::vector<double>(10, kEpsilon),
       true,
       {kEpsilon, kEpsilon, 0, 0, kEpsilon, kEpsilon, -1}},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SampleSummary s = summarize_sample(c.sample, c.with_cv);
    EXPECT_NEAR(s.mean, c.expected.mean, 1e-12);
    EXPECT_NEAR(s.median, c.expected.median, 1e-12);
    EXPECT_NEAR(s.std, c.expected.std, 1e-12);
    EXPECT_NEAR(s.iqr, c.expected.iqr, 1e-12);
    EXPECT_EQ(s.min, c.expected.min);
    EXPECT_EQ(s.max, c.expected.max);
    EXPECT_NEAR(s.cv, c.expected.cv, 1e-12);
  }
}

TEST(SampleSummary, NaNCarriesThroughAndLeavesNoCv) {
  const std::vector<double> sample = {1, 2, kNaN, 4, 5, 6, 7, 8, 9, 10};
  const SampleSummary s = summarize_sample(sample, true);
  for (const double v : {s.mean, s.median, s.std, s.iqr, s.min, s.max}) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(s.cv, -1.0);
}

TEST(NumberText, CutsLongRenderingsToFourteenCharacters) {
  EXPECT_EQ(number_text("%.15f", 12.5), "12.50000000000");
  EXPECT_EQ(number_text("%.15f", 0.0), "0.000000000000");
  EXPECT_EQ(number_text("%.3g", 12.3456), "12.3");
  EXPECT_EQ(number_text("%.2f", -1.0), "-1.00");
  EXPECT_EQ(fixed_number_text(123456789012.345, 3), "123456789012.3");
  EXPECT_EQ(fixed_number_text(61.4567, 2), "61.46");
  EXPECT_EQ(fixed_number_text(512.4, 0), "512");
  EXPECT_EQ(fixed_number_text(61.4567, -2), "61");
  EXPECT_EQ(fixed_number_text(kNaN, 2), "nan");
  // What 0.0 / 0.0 gives: a NaN with its sign bit set, which printf alone writes as -nan.
  const double negative_nan = std::copysign(kNaN, -1.0);
  EXPECT_EQ(number_text("%.2f", negative_nan), "nan");
  EXPECT_EQ(fixed_number_text(negative_nan, 2), "nan");
  EXPECT_EQ(fixed_number_text(1.0, 1000), "1.000000000000");
  // Far more decimals than a double has: the same text, written at once.
  EXPECT_EQ(fixed_number_text(1.0 / 3, std::numeric_limits<int>::max()), "0.333333333333");
}

TEST(RecordingDate, TakesTheSmallestDateAndCutTimeApart) {
  struct Case {
    std::vector<std::string> texts;
    const char* date;  // the earliest of the texts taken as dates
    const char* time;  // the earliest of the texts taken as times
  };
  const Case cases[] = {
      {{}, "", ""},
      {{"2021-03-04", "2021-03-02"}, "2021-03-02", "2021"},
      {{"2021-03-02", "2021-03-04"}, "2021-03-02", "2021"},
      {{"10:15:00-123", "09:59:59"}, "09:59:59", "09:59:59"},
      {{"09:59:59", "10:15:00-123"}, "09:59:59", "09:59:59"},
      {{"10:15:00-123", "10:15:00"}, "10:15:00", "10:15:00"},
      {{"10:15:00", "-7"}, "-7", ""},
      // An empty text of either recording is the earliest.
      {{"10:15:00", ""}, "", ""},
      {{"", "10:15:00"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.empty() ? std::string("none") : c.texts.front() + ", " + c.texts.back());
    EXPECT_EQ(earliest_date(c.texts), c.date);
    EXPECT_EQ(earliest_time(c.texts), c.time);
  }
}

// Only the cv of -1, which means not computed, is written as null: a negative cv is a number, and
// an absent statistic of -1 stays -1.
TEST(ReportJson, ParameterNullOnlyForTheCvNotComputed) {
  gait_statistics_parameter record;  // every statistic -1
  record.unit = "m";
  record.significant_digit = 2;
  EXPECT_EQ(parameter_json(record, false).dump(),
            R"({"CV":null,"iqr":-1.0,"max":-1.0,"mean":-1.0,"median":-1.0,"min":-1.0,"ratio":null,)"
            R"("significant_digit":2,"std":-1.0,"units":"m"})");
  record.mean = -2.0;
  record.median = -2.5;
  record.std = 0.5;
  record.iqr = 1.0;
  record.min = -3.0;
  record.max = -1.5;
  record.cv = -25.0;
  record.cycles = {-1.0, -2.5};
  EXPECT_EQ(parameter_json(record, true).dump(),
            R"({"CV":-25.0,"cycles":[-1.0,-2.5],"iqr":1.0,"max":-1.5,"mean":-2.0,"median":-2.5,"min":-3.0,)"
            R"("ratio":null,"significant_digit":2,"std":0.5,"units":"m"})");
  for (const double cv : {-1.0000000000000002, -0.9999999999999999, 0.0}) {
    record.cv = cv;
    EXPECT_EQ(parameter_json(record, false)["CV"], cv);
  }
  record.cycles.clear();
  EXPECT_TRUE(parameter_json(record, true)["cycles"].is_null());
}

TEST(ReportJson, WarningListNamesSetBitsInOrderBelowTheLimit) {
  EXPECT_EQ(warning_list(1U | 1U << 16 | 1U << 17, 17, "X-").dump(), R"([{"id":"X-W01"},{"id":"X-W17"}])");
  EXPECT_EQ(warning_list(1U << 17, 17, "X-").dump(), "[]");
  EXPECT_EQ(warning_list(1U << 8 | 1U << 9, 9, "").dump(), R"([{"id":"W09"}])");
}

TEST(ReportJson, ErrorDocumentAndTexts) {
  EXPECT_EQ(error_document("movana", "3.1", "E0042").dump(),
            R"({"errors":[{"id":"E0042"}],"softVersion":"3.1","type":"movana"})");
  EXPECT_EQ(text_before_nul(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(text_before_nul_or_null(std::string("\0cd", 3)).dump(), R"("")");
  EXPECT_TRUE(text_before_nul_or_null("").is_null());
  EXPECT_EQ(positive_decimal_or_null(35).dump(), R"("35")");
  EXPECT_EQ(positive_decimal_or_null(1).dump(), R"("1")");
  EXPECT_TRUE(positive_decimal_or_null(0).is_null());
  EXPECT_TRUE(positive_decimal_or_null(-3).is_null());
  EXPECT_EQ(text_array({}).dump(), "[]");
}

}  // namespace
}  // namespace footfall
