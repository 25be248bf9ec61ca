// The lab walk, two feet recorded together, from its files to the walking report.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/footfall.h>

#include "csv_table.h"
#include "recordings.h"

namespace {

using footfall::testing::CsvTable;

constexpr double kFs = 256.0;  // Hz, both sensors

std::vector<double> column(const CsvTable& table, const char* name) {
  std::vector<double> values;
  for (const std::vector<double>& row : table.rows) values.push_back(row[table.column(name)]);
  return values;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The first event at or after `sample`, or -1.
double first_from(const std::vector<double>& events, double sample) {
  const auto found = std::lower_bound(events.begin(), events.end(), sample);
  return found == events.end() ? -1.0 : *found;
}

// Double support (% of the cycle) of each cycle of foot A, from its heel strike to its next one: from
// A's heel strike to B's next toe-off, and from B's next heel strike to A's toe-off.
std::vector<double> double_supports(const CsvTable& a, const CsvTable& b) {
  const std::vector<double> a_strikes = column(a, "heel_strike");
  const std::vector<double> a_toe_offs = column(a, "toe_off");
  const std::vector<double> b_strikes = column(b, "heel_strike");
  const std::vector<double> b_toe_offs = column(b, "toe_off");
  std::vector<double> supports;
  for (std::size_t i = 0; i + 1 < a_strikes.size(); ++i) {
    const double strike = a_strikes[i];
    const double a_toe_off = first_from(a_toe_offs, strike);
    const double b_toe_off = first_from(b_toe_offs, strike);
    const double b_strike = first_from(b_strikes, b_toe_off);
    if (a_toe_off < 0 || b_toe_off < 0 || b_strike < 0 || b_toe_off > a_toe_off || b_strike > a_toe_off)
      continue;
    supports.push_back(((b_toe_off - strike) + (a_toe_off - b_strike)) * 100.0 / (a_strikes[i + 1] - strike));
  }
  return supports;
}

// Step times (s) of the heel strikes of `own` that fall between two heel strikes of `other`: from the
// other foot's last heel strike before.
std::vector<double> step_times(const CsvTable& own, const CsvTable& other) {
  const std::vector<double> other_strikes = column(other, "heel_strike");
  std::vector<double> steps;
  for (const double strike : column(own, "heel_strike")) {
    const auto after = std::upper_bound(other_strikes.begin(), other_strikes.end(), strike);
    if (after == other_strikes.begin() || after == other_strikes.end()) continue;
    steps.push_back((strike - *std::prev(after)) / kFs);
  }
  return steps;
}

TEST(WalkReport, LabWalkDoubleSupportAndStepTimesAgreeWithTheCrossCheck) {
  const auto found = footfall::testing::recordings_folder();
  if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS names no folder of recordings";
  const std::string folder = found->string();
  const std::filesystem::path recordings(folder);

  gait_analysis analysis;
  analysis.filenames = {"lab-walk-left.bin", "lab-walk-right.bin"};
  ASSERT_TRUE(qx_read(analysis.imus, {(recordings / analysis.filenames[0]).string(),
                                      (recordings / analysis.filenames[1]).string()}));
  ASSERT_TRUE(qx_sync(analysis.imus));
  ASSERT_TRUE(gait_calibrate(analysis.imus, {}));
  gait_prepare_result(analysis.result, analysis.imus);
  ASSERT_TRUE(gait_analyze_temporal(analysis.result, {}));
  gait_analyze_spatial_settings spatial;
  spatial.foot_length = 28.0F;
  ASSERT_TRUE(gait_analyze_spatial(analysis.result, spatial));
  ASSERT_TRUE(gait_generate_statistics(analysis.result, {}));

  analysis.report_version = "v2+";
  analysis.soft_version = "1.0";
  nlohmann::json report;
  ASSERT_TRUE(gait_report(report, analysis));

  // The events of the cross-check tables beside the recordings agree with the stages' to the sample,
  // so the medians they give agree to rounding (measured: to the last digit). The right foot strikes
  // first, so it is foot A of the double support, which both sides report.
  const CsvTable left = footfall::testing::read_csv(recordings / "lab-walk-left.cycles.csv");
  const CsvTable right = footfall::testing::read_csv(recordings / "lab-walk-right.cycles.csv");
  ASSERT_LT(right.rows.front()[right.column("heel_strike")], left.rows.front()[left.column("heel_strike")]);
  const double double_support = median(double_supports(right, left));
  const nlohmann::json& results = report.at("results");
  for (const auto& [side, own, other] : {std::tuple{"_L", &left, &right}, std::tuple{"_R", &right, &left}}) {
    SCOPED_TRACE(side);
    EXPECT_NEAR(results.at(std::string("DS") + side).at("median").get<double>(), double_support, 1e-9);
    EXPECT_NEAR(results.at(std::string("Step Time") + side).at("median").get<double>(),
                median(step_times(*own, *other)), 1e-9);
    EXPECT_TRUE(results.at(std::string("gct") + side).at("cycles").is_array());
  }
  EXPECT_FALSE(report.contains("warnings")) << report["warnings"].dump();
  EXPECT_GT(report.at("summary").at("total_cycles").get<int>(), 20);
}

}  // namespace
