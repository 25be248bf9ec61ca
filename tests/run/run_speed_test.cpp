// Speed-model inputs, the speed model and the polynomial fit.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include <Eigen/Core>

#include <footfall/run/run.h>

#include "run/run_fixture.h"

namespace {

using footfall::run_speed_model;

constexpr int kFs = 100;

TEST(SpeedModel, WorkedExample) {
  run_foot_cycle cycle;
  cycle.contact_time = 0.25;
  cycle.stride_time = 0.7;
  cycle.flight_time = 0.1;
  cycle.forward_velocity_peak = 5.0;
  cycle.peak_acceleration_norm = 10.0;
  cycle.peak_swing = 800.0;
  cycle.boundary_gyro_rms = 300.0;
  cycle.boundary_gyro_mean_square = 90000.0;
  cycle.pressure_slope = 0.0;
  const double speed = run_speed_model(cycle, 0.0);
  EXPECT_NEAR(speed, 1.6732, 5e-5);
  EXPECT_NEAR(speed * cycle.stride_time * 0.5, 0.5856, 5e-5);
  EXPECT_NEAR(run_speed_model(cycle, 100.0) - speed, 0.0851189712664389, 1e-12);
  cycle.flight_time = std::nan("");
  EXPECT_TRUE(std::isnan(run_speed_model(cycle, 0.0)));
}

struct PolyfitCase {
  std::vector<double> x;
  std::vector<double> y;
  unsigned degree;
  std::vector<double> expected;
};

TEST(Polyfit, LeastSquaresHighestPowerFirst) {
  const std::vector<PolyfitCase> cases = {
      {{0, 1, 2, 3}, {1, 2, 4, 9}, 0, {4.0}},
      {{0, 1, 2}, {2, 4, 6}, 1, {2, 2}},
      {{0, 1, 2}, {1, 3, 2}, 1, {0.5, 1.5}},
      {{-1, 0, 2}, {6, 1, 3}, 2, {2, -3, 1}},
      {{0}, {5}, 1, {0, 5}},
  };
  for (const PolyfitCase& c : cases) {
    const Eigen::VectorXd fit = polyfit(
        Eigen::Map<const Eigen::VectorXd>(c.x.data(), static_cast<Eigen::Index>(c.x.size())),
        Eigen::Map<const Eigen::VectorXd>(c.y.data(), static_cast<Eigen::Index>(c.y.size())), c.degree);
    ASSERT_EQ(fit.size(), static_cast<Eigen::Index>(c.expected.size()));
    for (Eigen::Index i = 0; i < fit.size(); ++i)
      EXPECT_NEAR(fit[i], c.expected[static_cast<std::size_t>(i)], 1e-12);
  }
}

// Four strides whose mid-stances and mid-swings lie 100 samples apart, over a still foot whose
// accelerometer reads (u, 1, 0) g.
run_result still_strides(qx_IMU& imu, double flight_time) {
  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &imu;
  for (int k = 0; k < 4; ++k) {
    run_foot_cycle cycle;
    cycle.mid_stance_index = 50 + 100 * k;
    cycle.midswing_index = 100 + 100 * k;
    cycle.contact_time = 0.25;
    cycle.stride_time = 1.0;
    cycle.flight_time = flight_time;
    cycle.peak_swing = 500.0;
    result.feet[0].cycles.push_back(cycle);
  }
  return result;
}

TEST(SpeedStage, DriftFreeInputsOfAStillFoot) {
  constexpr double kForward = 0.3;
  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(500, 3);
  accel.col(0).setConstant(kForward);
  accel.col(1).setOnes();
  qx_IMU imu = footfall::test::recording(accel, Eigen::MatrixX3d::Zero(500, 3), kFs);
  for (const double flight : {std::nan(""), 0.1}) {
    run_result result = still_strides(imu, flight);
    run_analyze_speed_settings settings;
    ASSERT_TRUE(run_analyze_speed(result, settings));
    const auto& cycles = result.feet[0].cycles;
    for (auto it = cycles.begin(); std::next(it) != cycles.end(); ++it) {
      // A steady acceleration integrates to a straight line, which the trend takes away in full.
      EXPECT_NEAR(it->forward_velocity_peak, 0.0, 1e-9);
      EXPECT_NEAR(it->peak_acceleration_norm, std::hypot(kForward, 1.0), 1e-15);
      EXPECT_EQ(it->boundary_gyro_rms, 0.0);
      EXPECT_EQ(it->pressure_slope, 0.0);
      if (std::isnan(flight)) {
        // With one foot there is no flight time, hence no speed.
        EXPECT_TRUE(std::isnan(it->speed));
        EXPECT_TRUE(std::isnan(it->amplitude));
      } else {
        EXPECT_DOUBLE_EQ(it->speed, run_speed_model(*it, 0.0));
        EXPECT_DOUBLE_EQ(it->amplitude, it->speed * 0.5);
      }
    }
    const run_foot_cycle& last = cycles.back();
    for (const double value :
         {last.forward_velocity_peak, last.peak_acceleration_norm, last.boundary_gyro_rms,
          last.boundary_gyro_mean_square, last.pressure_slope, last.speed, last.amplitude}) {
      EXPECT_TRUE(std::isnan(value));
    }
  }
}

TEST(SpeedStage, PressureSlopeOfTheFilteredBarometer) {
  constexpr int kBaroFs = 25;
  constexpr double kRise = 0.01;  // per barometer sample
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
  Eigen::MatrixXd baro(125, 2);
  for (int i = 0; i < 125; ++i) {
    // A rise plus a ripple of a quarter of the barometer's frequency, zero at both ends.
    baro(i, 0) = 1000.0 + kRise * i + 0.5 * std::sin(1.5707963267948966 * i);
    baro(i, 1) = 21.0;
  }
  imu.config.baro->frequency = kBaroFs;
  imu.datasets[3] = footfall::test::dataset(baro, kBaroFs);
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  ASSERT_TRUE(run_analyze_speed(result, settings));
  const qx_Dataset& filtered = imu.datasets.at(3);
  // Away from the ends, where the filter starts from a state the ripple does not share.
  for (int i = 30; i < 95; ++i) {
    EXPECT_NEAR(filtered.data[static_cast<std::size_t>(i)], 1000.0 + kRise * i, 2e-2) << i;
  }
  EXPECT_EQ(filtered.data[125], 21.0);
  for (auto it = result.feet[0].cycles.begin(); std::next(it) != result.feet[0].cycles.end(); ++it) {
    EXPECT_NEAR(it->pressure_slope, kRise, 5e-4);
  }
}

TEST(SpeedStage, ABarometerTooShortToFilterCountsAsAbsent) {
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
  imu.config.baro->frequency = 25;
  imu.datasets[3] = footfall::test::dataset(Eigen::MatrixXd::Constant(6, 2, 990.0), 25);
  const qx_Dataset before = imu.datasets.at(3);
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  ASSERT_TRUE(run_analyze_speed(result, settings));
  EXPECT_EQ(imu.datasets.at(3), before);
  EXPECT_EQ(result.feet[0].cycles.front().pressure_slope, 0.0);
}

// Without a gyroscope frequency no mid-swing has a barometer sample, but the pressure is still
// filtered as every barometer is.
TEST(SpeedStage, WithoutAGyroscopeFrequencyThePressureHasNoSlope) {
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
  imu.config.gyro->frequency = 0;
  imu.config.baro->frequency = 25;
  Eigen::MatrixXd baro = Eigen::MatrixXd::Constant(125, 2, 21.0);
  baro.col(0) = Eigen::VectorXd::LinSpaced(125, 1000.0, 1001.0);
  baro(60, 0) += 1.0;
  imu.datasets[3] = footfall::test::dataset(baro, 25);
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  ASSERT_TRUE(run_analyze_speed(result, settings));
  EXPECT_LT(imu.datasets.at(3).data[60], 1001.0);
  const run_foot_cycle& first = result.feet[0].cycles.front();
  EXPECT_TRUE(std::isnan(first.pressure_slope));
  EXPECT_TRUE(std::isnan(first.forward_velocity_peak));
  EXPECT_EQ(first.boundary_gyro_rms, 0.0);
}

TEST(SpeedStage, NeedsBothInertialDatasets) {
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
  imu.datasets.erase(1);
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  EXPECT_THROW(run_analyze_speed(result, settings), std::out_of_range);
}

}  // namespace
