// A real jog, one sensor on the right shoe, from the recording file to the serialised running report.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/footfall.h>

namespace {

TEST(RunReportEndToEnd, LongJogGivesAPlausibleReport) {
  const char* folder = std::getenv("FOOTFALL_RECORDINGS");
  if (folder == nullptr) GTEST_SKIP() << "FOOTFALL_RECORDINGS names no folder of recordings";
  const std::string file = std::string(folder) + "/long-jog.bin";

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
  // 41 strides of about 0.76 s.
  EXPECT_NEAR(report["summary"]["test_time"].get<double>(), 41 * 0.76, 3.0);

  const nlohmann::json& statistics = report["statistics"];
  // A jog at about 158 steps/min with a corrected contact of about 350 ms.
  EXPECT_NEAR(statistics["cadence"]["mean"].get<double>(), 157.5, 5.0);
  EXPECT_EQ(statistics["cadence"]["cycles"].size(), 41U);
  EXPECT_GT(statistics["contact"]["mean"].get<double>(), 250.0);
  EXPECT_LT(statistics["contact"]["mean"].get<double>(), 450.0);
  EXPECT_GT(statistics["stance_p"]["mean"].get<double>(), 30.0);
  EXPECT_LT(statistics["stance_p"]["mean"].get<double>(), 60.0);
  EXPECT_NEAR(statistics["strike_ang"]["mean"].get<double>(), 11.0, 5.0);
  // One foot: no flight time, hence no speed and no amplitude.
  EXPECT_FALSE(statistics.contains("flight"));
  EXPECT_FALSE(statistics.contains("speed"));
  EXPECT_FALSE(statistics.contains("amplitude"));

  // More than ten strides: the regularity is known, and a steady jog is regular.
  const nlohmann::json& regularity = report["summary"]["regularity"]["mean"];
  ASSERT_TRUE(regularity.is_number());
  EXPECT_GT(regularity.get<double>(), 80.0);
  EXPECT_LE(regularity.get<double>(), 100.0);
  EXPECT_TRUE(report["summary"]["asymmetry"].is_null());
  // Enough strides and plausible angles: no warning.
  EXPECT_FALSE(report.contains("warnings"));
}

}  // namespace
