// A real jog, one sensor on the right shoe, from the recording file to the serialised running report.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/footfall.h>

#include "csv_table.h"
#include "recordings.h"

namespace {

using footfall::testing::CsvTable;

// A running parameter of the report and its value computed from a row of the cross-check table.
struct ReportedColumn {
  const char* key;
  double (*value)(const CsvTable& table, const std::vector<double>& row);
};

// The contact time in ms as the report corrects it from the detected one in s.
double corrected_contact_ms(const CsvTable& table, const std::vector<double>& row) {
  return row[table.column("contact_time")] * 1.2589 * 1000.0 - 20.7;
}

template <const char* kColumn>
double column_value(const CsvTable& table, const std::vector<double>& row) {
  return row[table.column(kColumn)];
}

constexpr char kCadence[] = "cadence";
constexpr char kStrideTime[] = "stride_time";
constexpr char kSwing[] = "swing_percent";
constexpr char kPeakSwing[] = "peak_swing";
constexpr char kLiftOff[] = "lift_off_angle";
constexpr char kStrike[] = "strike_angle";
constexpr char kEversion[] = "strike_eversion";
constexpr char kImpactVertical[] = "impact_vertical";
constexpr char kImpactBraking[] = "impact_braking";
constexpr char kPronation[] = "max_pronation";

constexpr ReportedColumn kReportedColumns[] = {
    {"cadence", column_value<kCadence>},
    {"stride_t", column_value<kStrideTime>},
    {"swing", column_value<kSwing>},
    {"peakswing", column_value<kPeakSwing>},
    {"lift_off", column_value<kLiftOff>},
    {"strike_ang", column_value<kStrike>},
    {"strike_eversion", column_value<kEversion>},
    {"impact_vert", column_value<kImpactVertical>},
    {"impact_hor", column_value<kImpactBraking>},
    {"max_pronation_stance", column_value<kPronation>},
    {"contact", corrected_contact_ms},
    {"stance_p",
     [](const CsvTable& table, const std::vector<double>& row) {
       // ms over s, then in percent
       return corrected_contact_ms(table, row) / row[table.column("stride_time")] / 10.0;
     }},
};

struct Summary {
  double mean = 0.0;
  double std = 0.0;  // divisor n - 1
  double min = 0.0;
  double max = 0.0;
};

Summary summarize(const std::vector<double>& values) {
  Summary summary{0.0, 0.0, *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end())};
  for (const double v : values) summary.mean += v / static_cast<double>(values.size());
  for (const double v : values) summary.std += (v - summary.mean) * (v - summary.mean);
  summary.std = std::sqrt(summary.std / static_cast<double>(values.size() - 1));
  return summary;
}

TEST(RunReportEndToEnd, LongJogReportAgreesWithTheCrossCheck) {
  const auto found = footfall::testing::recordings_folder();
  if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS names no folder of recordings";
  const std::string folder = found->string();
  const std::string file = footfall::testing::recording_file(folder, "long-jog.bin").string();

  run_analysis analysis;
  analysis.filenames = {"long-jog.bin"};
  analysis.sensor_dates = {"2019-05-14", ""};
  analysis.sensor_times = {"11:02:09-0400", ""};
  analysis.soft_version = "test";
  ASSERT_TRUE(qx_read(analysis.imus, {file}));

  run_calibrate_settings calibration;
  calibration.relaxed_static_detection = true;
  ASSERT_TRUE(run_calibrate(analysis.imus, calibration));

  run_result& result = analysis.result;
  result.feet.emplace_back().imu = &analysis.imus.front();
  run_analyze_temporal_settings temporal;
  temporal.midswing_method = 1;
  ASSERT_TRUE(run_analyze_temporal(result, temporal));
  run_analyze_spatial_settings spatial;
  spatial.right_foot_index = 0;
  ASSERT_TRUE(run_analyze_spatial(result, spatial));
  run_analyze_speed_settings speed;
  ASSERT_TRUE(run_analyze_speed(result, speed));
  ASSERT_TRUE(run_generate_statistics(result));

  nlohmann::json document;
  ASSERT_TRUE(run_report(document, analysis));
  const nlohmann::json report = nlohmann::json::parse(document.dump());

  EXPECT_EQ(report["type"], "sprova");
  EXPECT_EQ(report["info"]["time"], "11:02:09");
  EXPECT_EQ(report["cycles"], 41);
  EXPECT_EQ(report["summary"]["test_strides"], 41);

  // The test runs from the first stride's initial contact to the last stride's mid-swing, at 200 Hz.
  const footfall::testing::CsvTable table =
      footfall::testing::read_csv(std::string(folder) + "/long-jog.cycles.csv");
  ASSERT_EQ(table.rows.size(), 41U);
  const std::size_t first_contact = table.column("initial_contact_index");
  const std::size_t last_midswing = table.column("midswing_index");
  EXPECT_DOUBLE_EQ(report["summary"]["test_time"].get<double>(),
                   (table.rows.back()[last_midswing] - table.rows.front()[first_contact]) / 200.0);

  // Every stride's values and their statistics against the cross-check table beside the recording,
  // which agrees with the stages to its six significant digits (at most 5e-6 of a value apart).
  const nlohmann::json& statistics = report["statistics"];
  Summary cadence;
  for (const ReportedColumn& parameter : kReportedColumns) {
    SCOPED_TRACE(parameter.key);
    const nlohmann::json& record = statistics.at(parameter.key);
    std::vector<double> values;
    ASSERT_EQ(record.at("cycles").size(), table.rows.size());
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
      const double expected = parameter.value(table, table.rows[row]);
      const nlohmann::json& entry = record["cycles"][row];
      if (std::isnan(expected)) {
        EXPECT_TRUE(entry.is_null()) << "stride " << row << ": " << entry;
        continue;
      }
      values.push_back(expected);
      EXPECT_NEAR(entry.get<double>(), expected, 1e-5 * std::abs(expected)) << "stride " << row;
    }
    const Summary summary = summarize(values);
    EXPECT_NEAR(record["mean"].get<double>(), summary.mean, 1e-5 * std::abs(summary.mean));
    EXPECT_NEAR(record["min"].get<double>(), summary.min, 1e-5 * std::abs(summary.min));
    EXPECT_NEAR(record["max"].get<double>(), summary.max, 1e-5 * std::abs(summary.max));
    EXPECT_NEAR(record["std"].get<double>(), summary.std, 1e-4 * summary.std);
    if (std::string(parameter.key) == "cadence") cadence = summary;
  }
  // One foot: no flight time, hence no speed and no amplitude.
  EXPECT_FALSE(statistics.contains("flight"));
  EXPECT_FALSE(statistics.contains("speed"));
  EXPECT_FALSE(statistics.contains("amplitude"));

  // More than ten strides: the regularity is 100 less the cadence's coefficient of variation (%).
  const nlohmann::json& regularity = report["summary"]["regularity"]["mean"];
  ASSERT_TRUE(regularity.is_number());
  EXPECT_NEAR(regularity.get<double>(), 100.0 - 100.0 * cadence.std / cadence.mean, 1e-4);
  EXPECT_TRUE(report["summary"]["asymmetry"].is_null());
  // Enough strides and plausible angles: no warning.
  EXPECT_FALSE(report.contains("warnings"));
}

}  // namespace
