// The jogs of the shared recordings, read from the folder that FOOTFALL_RECORDINGS names, against
// the optical reference of the sensor's position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <footfall/input/input.h>
#include <footfall/run/run.h>

namespace {

struct Track {
  std::vector<double> time;  // s, on the axis of the datasets' time
  std::vector<double> x;     // m, horizontal
  std::vector<double> y;     // m, horizontal
};

Track read_track(const std::string& path) {
  Track track;
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    std::istringstream row(line);
    std::string cell;
    std::vector<double> values;
    while (std::getline(row, cell, ',')) values.push_back(std::stod(cell));
    track.time.push_back(values.at(0));
    track.x.push_back(values.at(1));
    track.y.push_back(values.at(2));
  }
  return track;
}

// The largest horizontal speed over 50 ms between the times t0 and t1.
double peak_horizontal_speed(const Track& track, double t0, double t1) {
  constexpr double kSpanSeconds = 0.05;
  double peak = 0.0;
  std::size_t later = 0;
  for (std::size_t i = 0; i < track.time.size(); ++i) {
    if (track.time[i] < t0 || track.time[i] + kSpanSeconds > t1) continue;
    later = std::max(later, i);
    while (later + 1 < track.time.size() && track.time[later] < track.time[i] + kSpanSeconds - 1e-9) ++later;
    const double dt = track.time[later] - track.time[i];
    if (dt <= 0.0) continue;
    peak = std::max(peak, std::hypot(track.x[later] - track.x[i], track.y[later] - track.y[i]) / dt);
  }
  return peak;
}

struct Jog {
  const char* name;
  std::size_t strides;
};

class RecordedJog : public ::testing::TestWithParam<std::tuple<Jog, int>> {};

TEST_P(RecordedJog, FindsEveryStrideAndItsSwingVelocity) {
  const char* folder = std::getenv("FOOTFALL_RECORDINGS");
  if (folder == nullptr) GTEST_SKIP() << "FOOTFALL_RECORDINGS is not set";
  const auto [jog, method] = GetParam();
  const std::string base = std::string(folder) + "/" + jog.name;

  std::vector<qx_IMU> imus;
  ASSERT_TRUE(qx_read(imus, {base + ".bin"}));
  run_calibrate_settings calibration;
  calibration.relaxed_static_detection = true;
  ASSERT_TRUE(run_calibrate(imus, calibration));

  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &imus[0];
  run_analyze_temporal_settings temporal;
  temporal.midswing_method = method;
  ASSERT_TRUE(run_analyze_temporal(result, temporal));
  run_analyze_spatial_settings sides;
  sides.right_foot_index = 0;
  ASSERT_TRUE(run_analyze_spatial(result, sides));
  run_analyze_speed_settings speed;
  ASSERT_TRUE(run_analyze_speed(result, speed));

  const auto& cycles = result.feet[0].cycles;
  EXPECT_EQ(cycles.size(), jog.strides);

  const Track track = read_track(base + ".position.csv");
  const std::vector<double>& time = imus[0].datasets.at(2).time;
  std::vector<double> errors;
  for (auto cycle = cycles.begin(), next = std::next(cycle); next != cycles.end(); ++cycle, ++next) {
    const double truth =
        peak_horizontal_speed(track, time.at(cycle->mid_stance_index), time.at(next->mid_stance_index));
    errors.push_back(std::abs(cycle->forward_velocity_peak - truth) / truth);
  }
  ASSERT_FALSE(errors.empty());
  std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
  RecordProperty("median_velocity_error", std::to_string(errors[errors.size() / 2]));
  EXPECT_LT(errors[errors.size() / 2], 0.12);
}

INSTANTIATE_TEST_SUITE_P(BothMidswingMethods, RecordedJog,
                         ::testing::Combine(::testing::Values(Jog{"circle-jog", 16}, Jog{"long-jog", 41}),
                                            ::testing::Values(0, 1)));

}  // namespace
