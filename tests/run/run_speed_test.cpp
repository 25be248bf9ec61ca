// Speed-model inputs, the speed model and the polynomial fit.

#include <gtest/gtest.h>

#include <algorithm>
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
  cycle.pressure_slope = 1e-4;  // per barometer sample
  EXPECT_NEAR(run_speed_model(cycle, 0.0) - speed, 0.106145390302855, 1e-12);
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

// The speed model as its table gives it, summed term by term from the intercept on.
double model_speed(const run_foot_cycle& c, double covariate) {
  return 1.14606408206868 + 0.000851189712664389 * covariate +
         7.0380687259754 * (c.contact_time * c.contact_time - c.contact_time) +
         0.254437715970782 * c.stride_time - 1.89189307592917 * c.flight_time +
         0.415747321538232 * c.forward_velocity_peak + 0.00961184948308947 * c.peak_acceleration_norm -
         0.000403259869139025 * c.peak_swing - 0.000266413237907482 * c.boundary_gyro_rms +
         9.50665876306451e-07 * c.boundary_gyro_mean_square + 1061.45390302855 * c.pressure_slope;
}

// Four strides whose mid-stances and mid-swings lie 100 samples apart, the mid-swings from
// `first_midswing` on and each mid-stance 50 samples before its mid-swing, over a still foot whose
// accelerometer reads (u, 1, 0) g.
run_result still_strides(qx_IMU& imu, double flight_time, int first_midswing = 100) {
  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &imu;
  for (int k = 0; k < 4; ++k) {
    run_foot_cycle cycle;
    cycle.mid_stance_index = first_midswing - 50 + 100 * k;
    cycle.midswing_index = first_midswing + 100 * k;
    cycle.contact_time = 0.25;
    cycle.stride_time = 0.8;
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
        EXPECT_NEAR(it->speed, model_speed(*it, 0.0), 1e-12);
        EXPECT_NEAR(it->amplitude, model_speed(*it, 0.0) * 0.8 * 0.5, 1e-12);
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

// The boundary rate comes from the gyroscope norms at the two mid-swings of a stride, the peak
// acceleration from the accelerometer norms between them, both ends included; readings one
// sample outside (99 and 401) take no part.
TEST(SpeedStage, BoundaryRateAndPeakAccelerationOfTheMidswingWindow) {
  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(500, 3);
  accel.col(0).setConstant(0.3);
  accel.col(1).setOnes();
  accel(99, 1) = 9.0;
  accel(200, 1) = 3.0;
  accel(300, 1) = 2.5;
  accel(401, 1) = 8.0;
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(500, 3);
  gyro.row(100) << 3, 4, 0;  // 5 deg/s
  gyro.row(200) << 0, 6, 8;  // 10 deg/s
  gyro.row(300) << 1, 2, 2;  // 3 deg/s
  gyro.row(400) << 0, 0, 7;  // 7 deg/s
  qx_IMU imu = footfall::test::recording(accel, gyro, kFs);
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  settings.speed_covariate = 3.0;
  ASSERT_TRUE(run_analyze_speed(result, settings));
  const std::vector<double> mean_squares = {0.5 * (25.0 + 100.0), 0.5 * (100.0 + 9.0), 0.5 * (9.0 + 49.0)};
  const std::vector<double> peaks = {std::hypot(0.3, 3.0), std::hypot(0.3, 3.0), std::hypot(0.3, 2.5)};
  auto it = result.feet[0].cycles.begin();
  for (std::size_t k = 0; k < 3; ++k, ++it) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(it->boundary_gyro_mean_square, mean_squares[k], 1e-12);
    EXPECT_NEAR(it->boundary_gyro_rms, std::sqrt(mean_squares[k]), 1e-12);
    EXPECT_NEAR(it->peak_acceleration_norm, peaks[k], 1e-12);
    EXPECT_NEAR(it->speed, model_speed(*it, 3.0), 1e-12);
    EXPECT_NEAR(it->amplitude, model_speed(*it, 3.0) * 0.8 * 0.5, 1e-12);
  }
}

// The forward velocity peaks of the strides but the last of still_strides over a recording of 500 rows,
// the accelerometer at 200 Hz and the gyroscope at 100 Hz.
std::vector<double> velocity_peaks(const Eigen::MatrixX3d& accel, const Eigen::MatrixX3d& gyro) {
  qx_IMU imu = footfall::test::recording(accel, gyro, kFs);
  imu.config.accel->frequency = 200;
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  EXPECT_TRUE(run_analyze_speed(result, settings));
  std::vector<double> peaks;
  for (const run_foot_cycle& cycle : result.feet[0].cycles) peaks.push_back(cycle.forward_velocity_peak);
  peaks.pop_back();
  return peaks;
}

// A fore-aft acceleration of one period of 0.2 g sin(2 pi (j - 1) / 98) over rows 1 .. 99 of each
// 100-row window between mid-stances and 0 on its first two and last two rows: the velocity at
// the trend's four knots (rows 0, 1, 99, 100) is 0, so the trend is 0 and the peak is the largest
// trapezoidal integral, by the accelerometer's step of 1/200 s (the gyroscope runs at 100 Hz).
// Rows 2 and 98 are off the knots' line. The foot either stands still and reads the acceleration
// on x, or reads a steady 0.2 g on z while it turns about y by 2 pi (j - 1) / 98 at row j (a full
// turn from row 1 to 99, at 100 Hz): turned back into the frame of the mid-stances, whose
// orientation the forward and backward integrations then agree on, z is the same fore-aft
// acceleration.
TEST(SpeedStage, ForwardVelocityPeakAboveTheTrendThroughTheWindowEnds) {
  constexpr double kTwoPi = 2.0 * 3.141592653589793;
  const auto forward_g = [](int j) {
    return j >= 1 && j <= 99 ? 0.2 * std::sin(kTwoPi * (j - 1) / 98.0) : 0.0;
  };
  double velocity = 0.0;
  double peak = 0.0;
  for (int j = 1; j <= 100; ++j) {
    velocity += 0.5 * (forward_g(j - 1) + forward_g(j)) * 9.81 / 200.0;
    peak = std::max(peak, velocity);
  }
  ASSERT_GT(peak, 0.02);
  for (const bool turning : {false, true}) {
    Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(500, 3);
    Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(500, 3);
    accel.col(1).setOnes();
    for (int i = 50; i < 500; ++i) {
      const int j = (i - 50) % 100;
      if (!turning) {
        accel(i, 0) = forward_g(j);
      } else {
        accel(i, 2) = 0.2;
        if (j >= 1 && j <= 98) gyro(i, 1) = 360.0 * kFs / 98.0;
      }
    }
    for (const double found : velocity_peaks(accel, gyro))
      EXPECT_NEAR(found, peak, 1e-9) << "turning " << turning;
  }
}

// A still foot reads 0.1 g fore-aft on rows 2 .. 98 of each 100-row window between mid-stances and 0
// elsewhere, so the velocity is flat over rows 0 .. 1 and 99 .. 100 and rises by V in between. The
// shape-preserving cubic through the knots (0, 0), (1, 0), (99, V), (100, V) has zero slopes at all
// four, so the trend is 0 up to row 1, V (3 u^2 - 2 u^3) with u = (j - 1) / 98 from row 1 to row 99,
// and V after: knots anywhere else give another curve, and the peak of the velocity above it moves.
TEST(SpeedStage, ForwardVelocityTrendRisesThroughItsKnotsAtTheWindowEnds) {
  const auto forward_g = [](int j) { return j >= 2 && j <= 98 ? 0.1 : 0.0; };
  std::vector<double> velocity(101, 0.0);  // m/s, trapezoidal at the accelerometer's step of 1/200 s
  for (int j = 1; j <= 100; ++j) {
    velocity[j] = velocity[j - 1] + 0.5 * (forward_g(j - 1) + forward_g(j)) * 9.81 / 200.0;
  }
  const double rise = velocity[100];
  double peak = 0.0;
  for (int j = 1; j <= 99; ++j) {
    const double u = (j - 1) / 98.0;
    peak = std::max(peak, velocity[j] - rise * (3 * u * u - 2 * u * u * u));
  }
  ASSERT_GT(peak, 0.05 * rise);

  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(500, 3);
  accel.col(1).setOnes();
  for (int i = 50; i < 500; ++i) accel(i, 0) = forward_g((i - 50) % 100);
  // The later windows start at the velocity the earlier ones carried, which the trend takes away.
  for (const double found : velocity_peaks(accel, Eigen::MatrixX3d::Zero(500, 3)))
    EXPECT_NEAR(found, peak, 1e-12);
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

// The pressure window runs from 4 s of barometer samples before the barometer sample of a
// stride's first mid-swing to that of its second. A pressure of 1000 + c i^2 comes out of the
// zero-phase low-pass, away from the ends, as itself plus a constant, and the least-squares slope
// of a quadratic over i = s .. e is its derivative at the middle, c (s + e). Barometer at 25 Hz,
// gyroscope at 100 Hz: the mid-swings 1500, 1600, 1700, 1800 are barometer samples 375, 400, 425,
// 450, so the windows are 275 .. 400, 300 .. 425 and 325 .. 450.
TEST(SpeedStage, PressureSlopeOverTheLeadAndTheStride) {
  constexpr int kSamples = 3000;
  constexpr int kBaroSamples = 750;
  constexpr double kCurvature = 1e-4;
  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(kSamples, 3);
  accel.col(1).setOnes();
  qx_IMU imu = footfall::test::recording(accel, Eigen::MatrixX3d::Zero(kSamples, 3), kFs);
  Eigen::MatrixXd baro(kBaroSamples, 1);
  for (int i = 0; i < kBaroSamples; ++i) baro(i, 0) = 1000.0 + kCurvature * i * i;
  imu.config.baro->frequency = 25;
  imu.datasets[3] = footfall::test::dataset(baro, 25);
  run_result result = still_strides(imu, 0.1, 1500);
  run_analyze_speed_settings settings;
  ASSERT_TRUE(run_analyze_speed(result, settings));
  const std::vector<double> slopes = {kCurvature * (275 + 400), kCurvature * (300 + 425),
                                      kCurvature * (325 + 450)};
  auto it = result.feet[0].cycles.begin();
  for (std::size_t k = 0; k < 3; ++k, ++it) EXPECT_NEAR(it->pressure_slope, slopes[k], 1e-6) << k;
  EXPECT_TRUE(std::isnan(result.feet[0].cycles.back().pressure_slope));
}

// The zero-phase filter extends the pressure by 6 samples at each end: a barometer of 6 samples
// counts as absent and stays as recorded, one of 7 is filtered.
TEST(SpeedStage, ABarometerTooShortToFilterCountsAsAbsent) {
  for (const int samples : {6, 7}) {
    SCOPED_TRACE(samples);
    qx_IMU imu =
        footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
    imu.config.baro->frequency = 25;
    Eigen::MatrixXd baro = Eigen::MatrixXd::Constant(samples, 2, 990.0);
    baro(3, 0) = 991.0;
    baro(5, 0) = 990.5;
    imu.datasets[3] = footfall::test::dataset(baro, 25);
    const qx_Dataset before = imu.datasets.at(3);
    run_result result = still_strides(imu, 0.1);
    run_analyze_speed_settings settings;
    ASSERT_TRUE(run_analyze_speed(result, settings));
    if (samples == 6) {
      EXPECT_EQ(imu.datasets.at(3), before);
      EXPECT_EQ(result.feet[0].cycles.front().pressure_slope, 0.0);
    } else {
      const std::vector<double>& filtered = imu.datasets.at(3).data;
      EXPECT_LT(filtered[3], 991.0);
      // The first stride's window runs past the barometer's end: cut to its 7 samples, whose
      // least-squares slope about the middle sample 3 is sum (i - 3) y_i / 28.
      double slope = 0.0;
      for (int i = 0; i < 7; ++i) slope += (i - 3) * filtered[static_cast<std::size_t>(i)] / 28.0;
      EXPECT_NEAR(result.feet[0].cycles.front().pressure_slope, slope, 1e-9);
    }
  }
}

// The inputs of a stride need both of its mid-swings inside the recording of 500 samples, the second
// not before the first: sample 0 and sample 499 are inside, -1 and 500 are not.
TEST(SpeedStage, MidswingWindowInsideTheRecording) {
  struct Case {
    int first;
    int second;
    bool inside;
  };
  for (const Case c : {Case{0, 100, true}, Case{400, 499, true}, Case{200, 200, true}, Case{-1, 100, false},
                       Case{400, 500, false}, Case{200, 150, false}}) {
    SCOPED_TRACE(::testing::Message() << c.first << " to " << c.second);
    Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(500, 3);
    accel.col(1).setConstant(2.0);
    Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Constant(500, 3, 4.0);
    qx_IMU imu = footfall::test::recording(accel, gyro, kFs);
    run_result result = still_strides(imu, 0.1);
    auto cycle = result.feet[0].cycles.begin();
    cycle->midswing_index = c.first;
    std::next(cycle)->midswing_index = c.second;
    run_analyze_speed_settings settings;
    ASSERT_TRUE(run_analyze_speed(result, settings));
    if (c.inside) {
      EXPECT_NEAR(cycle->boundary_gyro_mean_square, 48.0, 1e-12);
      EXPECT_NEAR(cycle->peak_acceleration_norm, 2.0, 1e-15);
    } else {
      EXPECT_TRUE(std::isnan(cycle->boundary_gyro_mean_square));
      EXPECT_TRUE(std::isnan(cycle->peak_acceleration_norm));
    }
  }
}

// Two strides are enough for the first to get its velocity and speed, and a mid-stance window may
// start at the recording's first sample and end at its last (499 of 500), not beyond.
TEST(SpeedStage, TwoStridesWithMidStanceWindowsAtTheRecordingsEnds) {
  struct Case {
    int first;
    int second;
    bool inside;
  };
  for (const Case c : {Case{0, 100, true}, Case{399, 499, true}, Case{400, 500, false}}) {
    SCOPED_TRACE(::testing::Message() << c.first << " to " << c.second);
    Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(500, 3);
    accel.col(1).setOnes();
    qx_IMU imu = footfall::test::recording(accel, Eigen::MatrixX3d::Zero(500, 3), kFs);
    run_result result = still_strides(imu, 0.1);
    auto& cycles = result.feet[0].cycles;
    cycles.resize(2);
    cycles.front().mid_stance_index = c.first;
    cycles.back().mid_stance_index = c.second;
    run_analyze_speed_settings settings;
    ASSERT_TRUE(run_analyze_speed(result, settings));
    const run_foot_cycle& stride = cycles.front();
    if (c.inside) {
      EXPECT_EQ(stride.forward_velocity_peak, 0.0);
      EXPECT_NEAR(stride.speed, model_speed(stride, 0.0), 1e-12);
    } else {
      EXPECT_TRUE(std::isnan(stride.forward_velocity_peak));
      EXPECT_TRUE(std::isnan(stride.speed));
    }
    EXPECT_EQ(stride.peak_acceleration_norm, 1.0);
  }
}

// The velocity trend needs four distinct knots: a window of 3 sample steps between mid-stances has a
// peak, one of 2 has none.
TEST(SpeedStage, ShortestVelocityWindowHasThreeSteps) {
  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(500, 3);
  accel.col(1).setOnes();
  qx_IMU imu = footfall::test::recording(accel, Eigen::MatrixX3d::Zero(500, 3), kFs);
  run_result result = still_strides(imu, 0.1);
  auto cycle = result.feet[0].cycles.begin();
  cycle->mid_stance_index = 100;
  (++cycle)->mid_stance_index = 103;
  (++cycle)->mid_stance_index = 105;
  run_analyze_speed_settings settings;
  ASSERT_TRUE(run_analyze_speed(result, settings));
  cycle = result.feet[0].cycles.begin();
  EXPECT_EQ(cycle->forward_velocity_peak, 0.0);
  EXPECT_TRUE(std::isnan((++cycle)->forward_velocity_peak));
}

// Without a gyroscope frequency, or without a gyroscope component to give one, no mid-swing has a
// barometer sample, but the pressure is still filtered as every barometer is.
TEST(SpeedStage, WithoutAGyroscopeFrequencyThePressureHasNoSlope) {
  for (const bool component : {true, false}) {
    SCOPED_TRACE(component);
    qx_IMU imu =
        footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
    imu.config.gyro->frequency = 0;
    if (!component) imu.config.gyro = nullptr;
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
}

// The pressure is low-passed at 0.25 Hz by a second-order Butterworth filter run forwards and
// backwards: a pass gains 1 / sqrt(2) at the cut-off, both passes 1 / 2. A sinusoid of 0.25 Hz
// comes out, away from the ends, at half its amplitude and in phase.
TEST(SpeedStage, PressureHalvedAtTheCutOff) {
  constexpr int kBaroFs = 25;
  constexpr int kBaroSamples = 60 * kBaroFs;
  constexpr double kTwoPi = 2.0 * 3.141592653589793;
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
  imu.config.baro->frequency = kBaroFs;
  Eigen::MatrixXd baro(kBaroSamples, 1);
  for (int i = 0; i < kBaroSamples; ++i) baro(i, 0) = 1000.0 + std::sin(kTwoPi * 0.25 * i / kBaroFs);
  imu.datasets[3] = footfall::test::dataset(baro, kBaroFs);
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  ASSERT_TRUE(run_analyze_speed(result, settings));
  const std::vector<double>& filtered = imu.datasets.at(3).data;
  for (int i = kBaroSamples / 3; i < 2 * kBaroSamples / 3; ++i) {
    EXPECT_NEAR(filtered[static_cast<std::size_t>(i)], 1000.0 + 0.5 * std::sin(kTwoPi * 0.25 * i / kBaroFs),
                1e-3)
        << i;
  }
}

TEST(SpeedStage, NeedsBothInertialDatasets) {
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs);
  imu.datasets.erase(1);
  run_result result = still_strides(imu, 0.1);
  run_analyze_speed_settings settings;
  EXPECT_THROW(run_analyze_speed(result, settings), std::out_of_range);
}

}  // namespace
