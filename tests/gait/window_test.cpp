// The analysis window of the walking stages: seconds on the recording's clock to samples, cut to
// the recording whatever the bounds.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>

#include "gait/gait_window.h"
#include "records_fixtures.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A clock of `count` ticks at fs Hz whose first tick is t0 s.
qx_Dataset clock(std::size_t count, double fs, double t0) {
  qx_Dataset dataset;
  for (std::size_t i = 0; i < count; ++i) {
    dataset.time.push_back(t0 + static_cast<double>(i) / fs);
  }
  dataset.count = count;
  return dataset;
}

TEST(AnalysisWindow, SecondsToSamplesCutToTheRecording) {
  struct Case {
    double start_time;
    double end_time;
    std::size_t start;
    std::size_t length;
  };
  // 10000 samples at 128 Hz (78.125 s) from t0 = 100 s: 30 s after t0 is sample 3840.
  const std::vector<Case> cases = {
      {kNaN, 105.0, 0, 10000},    {101.0, kNaN, 0, 10000}, {101.0, 102.0, 128, 128},
      {101.004, 102.0, 128, 127},  // floor(128.512) = 128; floor(0.996 * 128) = 127
      {100.0, 200.0, 0, 10000},    // past the end
      {80.0, 130.0, 0, 3840},      // before the start: the part inside the recording
      {80.004, 130.0, 0, 3839},    // start and length floored each: -2560 + 6399
      {-1e300, 130.0, 0, 3840},    // so far before that start and length lose their precision
      {-9.3e18, 130.0, 0, 3840},  {-kInf, 130.0, 0, 3840}, {-kInf, kInf, 0, 10000},
      {-1e300, 1e300, 0, 10000},  {100.0, kInf, 0, 10000}, {-kInf, -kInf, 0, 0},
      {-1e300, 99.0, 0, 0},                                 // ends before the recording
      {kInf, kInf, 10000, 0},                               // starts after it
      {1e300, 2e300, 10000, 0},   {150.0, 140.0, 6400, 0},  // ends before it starts
      {100.0, -kInf, 0, 0},
  };
  const qx_Dataset axis = clock(10000, 128.0, 100.0);
  for (const Case& c : cases) {
    const footfall::Window window = footfall::analysis_window(axis, 10000, 128.0, c.start_time, c.end_time);
    EXPECT_EQ(window.start, c.start) << c.start_time << " " << c.end_time;
    EXPECT_EQ(window.length, c.length) << c.start_time << " " << c.end_time;
  }
  // The count bounds the window, not the clock; a clock without ticks starts at 0 s.
  const footfall::Window shorter = footfall::analysis_window(axis, 500, 128.0, 101.0, 200.0);
  EXPECT_EQ(shorter.start, 128U);
  EXPECT_EQ(shorter.length, 372U);
  const footfall::Window no_ticks = footfall::analysis_window(qx_Dataset{}, 500, 128.0, 1.0, 2.0);
  EXPECT_EQ(no_ticks.start, 128U);
  EXPECT_EQ(no_ticks.length, 128U);
}

// The stages cut such windows too: a start of -1e300 s with an end after the recording analyses
// the whole walk instead of finding no static period or no rest.
TEST(AnalysisWindow, StagesTakeAWindowStartingFarBeforeTheRecording) {
  const auto walk = footfall::testing::foot_frame_walk(128, 8);
  for (const double start : {-1e300, -9.3e18, -kInf}) {
    std::vector<qx_IMU> imus{footfall::testing::mounted(walk, Eigen::Matrix3d::Identity(), 128)};
    ASSERT_NO_THROW(gait_calibrate(imus, {start, 30.0})) << start;
    gait_result result;
    gait_prepare_result(result, imus);
    ASSERT_NO_THROW(gait_analyze_temporal(result, {start, 30.0})) << start;
    EXPECT_EQ(result.feet[0].cycles.size(), 8U) << start;
  }
}

}  // namespace
