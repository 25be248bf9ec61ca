// The lab walk, two feet recorded together, from its files to the walking report.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/footfall.h>

namespace {

TEST(WalkReport, LabWalkGivesAPlausibleReportWithoutWarnings) {
  const char* folder = std::getenv("FOOTFALL_RECORDINGS");
  if (folder == nullptr) GTEST_SKIP() << "FOOTFALL_RECORDINGS names no folder of recordings";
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

  const nlohmann::json& results = report.at("results");
  for (const char* side : {"_L", "_R"}) {
    SCOPED_TRACE(side);
    const double double_support = results.at(std::string("DS") + side).at("median").get<double>();
    EXPECT_GT(double_support, 15.0);
    EXPECT_LT(double_support, 30.0);
    const double step_time = results.at(std::string("Step Time") + side).at("median").get<double>();
    EXPECT_GT(step_time, 0.5);
    EXPECT_LT(step_time, 0.6);
    EXPECT_TRUE(results.at(std::string("gct") + side).at("cycles").is_array());
  }
  EXPECT_FALSE(report.contains("warnings")) << report["warnings"].dump();
  EXPECT_GT(report.at("summary").at("total_cycles").get<int>(), 20);
}

}  // namespace
