// The jogs of the shared recordings, read from the folder that FOOTFALL_RECORDINGS names, against
// the optical reference of the sensor's position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <footfall/input/input.h>
#include <footfall/run/run.h>

#include "csv_table.h"
#include "recordings.h"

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

// The jog analysed from its file to its speed inputs, over the whole recording with relaxed still
// detection, no low-pass and the right foot as the only one.
struct AnalysedJog {
  std::vector<qx_IMU> imus;
  run_result result;
};

void analyse_jog(AnalysedJog& jog, const std::string& file, int midswing_method) {
  ASSERT_TRUE(qx_read(jog.imus, {file}));
  run_calibrate_settings calibration;
  calibration.relaxed_static_detection = true;
  ASSERT_TRUE(run_calibrate(jog.imus, calibration));
  jog.result.feet.resize(1);
  jog.result.feet[0].imu = &jog.imus[0];
  run_analyze_temporal_settings temporal;
  temporal.midswing_method = midswing_method;
  ASSERT_TRUE(run_analyze_temporal(jog.result, temporal));
  run_analyze_spatial_settings sides;
  sides.right_foot_index = 0;
  ASSERT_TRUE(run_analyze_spatial(jog.result, sides));
  run_analyze_speed_settings speed;
  ASSERT_TRUE(run_analyze_speed(jog.result, speed));
}

// The stride members that the cross-check table holds, by its column names.
struct StrideColumn {
  const char* name;
  double (*value)(const run_foot_cycle&);
};
constexpr StrideColumn kStrideColumns[] = {
    {"midswing_index", [](const run_foot_cycle& c) { return static_cast<double>(c.midswing_index); }},
    {"initial_contact_index",
     [](const run_foot_cycle& c) { return static_cast<double>(c.initial_contact_index); }},
    {"lift_off_index", [](const run_foot_cycle& c) { return static_cast<double>(c.lift_off_index); }},
    {"mid_stance_index", [](const run_foot_cycle& c) { return static_cast<double>(c.mid_stance_index); }},
    {"peak_swing", [](const run_foot_cycle& c) { return c.peak_swing; }},
    {"contact_time", [](const run_foot_cycle& c) { return c.contact_time; }},
    {"stride_time", [](const run_foot_cycle& c) { return c.stride_time; }},
    {"cadence", [](const run_foot_cycle& c) { return c.cadence; }},
    {"swing_percent", [](const run_foot_cycle& c) { return c.swing_percent; }},
    {"lift_off_angle", [](const run_foot_cycle& c) { return c.lift_off_angle; }},
    {"max_pronation", [](const run_foot_cycle& c) { return c.max_pronation; }},
    {"forward_velocity_peak", [](const run_foot_cycle& c) { return c.forward_velocity_peak; }},
    {"strike_angle", [](const run_foot_cycle& c) { return c.strike_angle; }},
    {"strike_eversion", [](const run_foot_cycle& c) { return c.strike_eversion; }},
    {"impact_vertical", [](const run_foot_cycle& c) { return c.impact_vertical; }},
    {"impact_braking", [](const run_foot_cycle& c) { return c.impact_braking; }},
};

class CrossCheckedJog : public ::testing::TestWithParam<Jog> {};

// Every stride against the independent calculation of the table beside the recording, which used
// the settings above and the mid-swing method 1. Measured: the indices agree exactly and every value
// to the table's six significant digits (the largest difference 5e-6 of the value), so a difference
// above 1e-5 of the value is a fault; a NaN stands where the table has one.
TEST_P(CrossCheckedJog, EveryStrideAgreesWithTheCrossCheck) {
  const auto found = footfall::testing::recordings_folder();
  if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS is not set";
  const std::string folder = found->string();
  const std::string base = std::string(folder) + "/" + GetParam().name;
  AnalysedJog jog;
  analyse_jog(jog, base + ".bin", 1);
  const footfall::testing::CsvTable table = footfall::testing::read_csv(base + ".cycles.csv");
  const auto& cycles = jog.result.feet[0].cycles;
  ASSERT_EQ(cycles.size(), GetParam().strides);
  ASSERT_EQ(table.rows.size(), cycles.size());
  for (const StrideColumn& column : kStrideColumns) {
    SCOPED_TRACE(column.name);
    const std::size_t c = table.column(column.name);
    auto cycle = cycles.begin();
    for (std::size_t row = 0; row < table.rows.size(); ++row, ++cycle) {
      const double expected = table.rows[row].at(c);
      const double actual = column.value(*cycle);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "stride " << row << ": " << actual;
      } else {
        EXPECT_NEAR(actual, expected, 1e-5 * std::abs(expected)) << "stride " << row;
      }
    }
  }
}

// The recording's name as a test name: "circle-jog" gives circle_jog.
std::string jog_name(const ::testing::TestParamInfo<Jog>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Jogs, CrossCheckedJog, ::testing::Values(Jog{"circle-jog", 16}, Jog{"long-jog", 41}),
                         jog_name);

class RecordedJog : public ::testing::TestWithParam<std::tuple<Jog, int>> {};

TEST_P(RecordedJog, FindsEveryStrideAndItsSwingVelocity) {
  const auto found = footfall::testing::recordings_folder();
  if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS is not set";
  const std::string folder = found->string();
  const auto [jog, method] = GetParam();
  const std::string base = std::string(folder) + "/" + jog.name;

  AnalysedJog analysed;
  analyse_jog(analysed, base + ".bin", method);
  const auto& cycles = analysed.result.feet[0].cycles;
  EXPECT_EQ(cycles.size(), jog.strides);

  const Track track = read_track(base + ".position.csv");
  const std::vector<double>& time = analysed.imus[0].datasets.at(2).time;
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
