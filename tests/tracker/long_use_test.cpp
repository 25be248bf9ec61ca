// The tracker over minutes and hours, against the simulated truth: a covariance that goes wrong
// shows only after hundreds of samples, and one that grows without bound only after hours.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <Eigen/Cholesky>

#include "tracker/simulated_motion.h"

namespace {

using namespace footfall::tracker_test;

constexpr double kStrength = 23.0;
constexpr double kDipDeg = 75.4;
// The bound on the orientation variances that the header gives, to single-precision rounding.
constexpr double kVarianceBound = 1000.0 * (1.0 + 1e-6);

// Every float the tracker computes, its scratch included, is finite.
bool state_is_finite(const tracker_state& s) {
  const auto finite = [](const auto& array) {
    const float* first = reinterpret_cast<const float*>(&array);
    return std::all_of(first, first + sizeof array / sizeof(float), [](float v) { return std::isfinite(v); });
  };
  return finite(s.quaternion) && finite(s.quaternion_cov) && finite(s.position) && finite(s.velocity) &&
         finite(s.world_acc) && finite(s.position_cov) && finite(s.predicted_quaternion) &&
         finite(s.predicted_cov) && finite(s.innovation) && finite(s.innovation_cov_inverse) &&
         finite(s.gain);
}

Eigen::Matrix4d orientation_cov(const tracker_state& s) {
  Eigen::Matrix4d cov;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) cov(i, j) = s.quaternion_cov[i][j];
  }
  return cov;
}

// The angle between the world vertical as the estimate and as the truth see it, degrees.
double tilt_error_deg(const float (&estimate)[4], const Eigen::Quaterniond& truth) {
  const Eigen::Vector3d up = tracker_quaternion(estimate).normalized().conjugate() * Eigen::Vector3d::UnitZ();
  const Eigen::Vector3d true_up = truth.conjugate() * Eigen::Vector3d::UnitZ();
  return std::acos(std::clamp(up.dot(true_up), -1.0, 1.0)) * 180.0 / kPi;
}

Eigen::Quaterniond askew_mounting() {
  return Eigen::Quaterniond(Eigen::AngleAxisd(2.2, Eigen::Vector3d(0.3, -0.5, 0.8).normalized()));
}

TEST(LongUse, AStillSensorKeepsItsTiltAndAHealthyCovariance) {
  for (const int fs : {100, 286}) {
    SCOPED_TRACE(testing::Message() << fs << " Hz");
    const Eigen::Quaterniond pose = askew_mounting();
    SimulatedSensor sensor(pose, fs, local_field(kStrength, kDipDeg));
    NoisyReadings noisy({}, 11);
    tracker_state state;
    init_tracker(&state, fs, 0);
    tracker_output out;
    double worst_tilt_deg = 0.0;
    double worst_asymmetry = 0.0;
    double largest_entry = 0.0;
    long not_positive_definite = 0;
    long tracked = 0;
    for (const SensorSample& sample : sensor.run({{.seconds = 65.0}})) {
      if (feed(state, noisy(sample), false, out) != 3) continue;
      ++tracked;
      worst_tilt_deg = std::max(worst_tilt_deg, tilt_error_deg(out.quaternion, sample.orientation));
      const Eigen::Matrix4d cov = orientation_cov(state);
      const double largest = cov.cwiseAbs().maxCoeff();
      worst_asymmetry = std::max(worst_asymmetry, (cov - cov.transpose()).cwiseAbs().maxCoeff() / largest);
      largest_entry = std::max(largest_entry, largest);
      if (Eigen::LLT<Eigen::Matrix4d>(0.5 * (cov + cov.transpose())).info() != Eigen::Success)
        ++not_positive_definite;
    }
    EXPECT_GT(tracked, 60L * fs);
    EXPECT_LT(worst_tilt_deg, 0.5);
    EXPECT_LT(worst_asymmetry, 1e-5);
    EXPECT_EQ(not_positive_definite, 0);
    // At rest without a magnetometer only the heading variance grows, by the process noise.
    EXPECT_LT(largest_entry, 1e-5 * 66.0 * fs);
  }
}

TEST(LongUse, FootMotionWithAMagnetometerFollowsTheTruth) {
  const StrideWalk::Settings settings;
  StrideWalk walk(settings, askew_mounting(), local_field(kStrength, kDipDeg));
  NoisyReadings noisy({}, 5);
  tracker_state state;
  init_tracker(&state, static_cast<int>(settings.fs), 0);
  tracker_output out;
  double worst_error_deg = 0.0;
  double worst_tilt_deg = 0.0;
  for (int stride = 0; stride < 300; ++stride) {
    for (const SensorSample& sample : walk.next_stride()) {
      if (feed(state, noisy(sample), true, out) != 3 || stride == 0) continue;
      worst_error_deg = std::max(worst_error_deg,
                                 angle_between_deg(tracker_quaternion(out.quaternion), sample.orientation));
      worst_tilt_deg = std::max(worst_tilt_deg, tilt_error_deg(out.quaternion, sample.orientation));
    }
  }
  EXPECT_LT(worst_error_deg, 2.0);
  EXPECT_LT(worst_tilt_deg, 1.0);
  EXPECT_LT(get_percent_disturb_magnetometer_data(&state), 5.0f);
}

// One lap of a walk that turns 45 degrees every 8 strides: 64 strides, a full circle, at 256 Hz.
std::vector<SensorSample> one_lap_at_256_hz() {
  StrideWalk::Settings settings;
  settings.fs = 256.0;
  StrideWalk walk(settings, askew_mounting(), local_field(kStrength, kDipDeg));
  NoisyReadings noisy({}, 3);
  std::vector<SensorSample> lap;
  for (int stride = 0; stride < 64; ++stride) {
    for (const SensorSample& sample : walk.next_stride()) lap.push_back(noisy(sample));
  }
  return lap;
}

TEST(Hours, EightHoursOfWalkingStayFiniteAndLevel) {
  // The lap ends where it began, at rest in the same pose, so that laps follow one another.
  const std::vector<SensorSample> lap = one_lap_at_256_hz();
  ASSERT_LT(angle_between_deg(lap.front().orientation, lap.back().orientation), 1e-6);
  const long laps = std::lround(8.0 * 3600.0 * 256.0 / static_cast<double>(lap.size())) + 1;
  for (const bool with_mag : {false, true}) {
    SCOPED_TRACE(with_mag ? "with magnetometer" : "without magnetometer");
    tracker_state state;
    init_tracker(&state, 256, 1);
    tracker_output out;
    long first_not_finite = -1;
    long sample_count = 0;
    long filter_steps = 0;
    double worst_tilt_deg = 0.0;
    // A value that is not finite never leaves the state again, so one look per lap finds it.
    for (long round = 0; round < laps && first_not_finite < 0; ++round) {
      for (const SensorSample& sample : lap) filter_steps += feed(state, sample, with_mag, out) == 3 ? 1 : 0;
      sample_count += static_cast<long>(lap.size());
      if (!state_is_finite(state)) first_not_finite = sample_count;
      worst_tilt_deg = std::max(worst_tilt_deg, tilt_error_deg(out.quaternion, lap.back().orientation));
    }
    EXPECT_EQ(first_not_finite, -1) << "at " << first_not_finite / 256.0 / 60.0 << " minutes";
    // Every sample after the still run of the first rest ran a filter step, for 8 hours.
    EXPECT_EQ(filter_steps, sample_count - 4);
    EXPECT_GE(filter_steps, 8L * 3600 * 256);
    EXPECT_LT(worst_tilt_deg, 1.0);
  }
}

// A tilted sensor spinning about the world vertical at rate_deg_s for `minutes`, after a second
// at rest, from a quaternion_cov of `start_variance` on the diagonal once the tracker has
// initialised. About the vertical the sensor sees a constant rate and a constant gravity.
struct Spin {
  long first_not_finite = -1;
  double largest_variance = 0.0;
  double worst_tilt_deg = 0.0;
};

Spin spin(double rate_deg_s, double minutes, float start_variance = 0.0f) {
  constexpr int kFs = 256;
  const Eigen::Quaterniond pose = askew_mounting();
  const Eigen::Vector3f vertical = (pose.conjugate() * Eigen::Vector3d::UnitZ()).cast<float>();
  const Eigen::Vector3f still = Eigen::Vector3f::Zero();
  const Eigen::Vector3f rate = static_cast<float>(rate_deg_s) * vertical;
  tracker_state state;
  init_tracker(&state, kFs, 1);
  tracker_output out;
  for (int k = 0; k < kFs; ++k) {
    add_to_tracker_buffer(&state, vertical.data(), still.data(), nullptr);
    run_tracker(&state, &out);
  }
  if (start_variance > 0.0f) {
    for (int i = 0; i < 4; ++i) state.quaternion_cov[i][i] = start_variance;
  }
  Spin result;
  const long samples = std::lround(minutes * 60.0 * kFs);
  for (long k = 0; k < samples; ++k) {
    add_to_tracker_buffer(&state, vertical.data(), rate.data(), nullptr);
    run_tracker(&state, &out);
    if (!state_is_finite(state)) {
      result.first_not_finite = k;
      break;
    }
    for (int i = 0; i < 4; ++i) {
      result.largest_variance =
          std::max(result.largest_variance, static_cast<double>(state.quaternion_cov[i][i]));
    }
    result.worst_tilt_deg = std::max(result.worst_tilt_deg, tilt_error_deg(out.quaternion, pose));
  }
  return result;
}

TEST(LongUse, ASteadyFastSpinStaysFiniteAndLevel) {
  for (const double rate_deg_s : {500.0, 2000.0}) {
    SCOPED_TRACE(testing::Message() << rate_deg_s << " deg/s");
    const Spin spun = spin(rate_deg_s, 10.0);
    EXPECT_EQ(spun.first_not_finite, -1);
    EXPECT_LE(spun.largest_variance, kVarianceBound);
    EXPECT_LT(spun.worst_tilt_deg, 1.0);
  }
}

TEST(LongUse, ACovarianceFarBeyondTheBoundComesBackWithinIt) {
  // From 1e13 the unobserved heading variance of a spin grows faster than any update narrows it.
  const Spin spun = spin(500.0, 20.0, 1e13f);
  EXPECT_EQ(spun.first_not_finite, -1);
  EXPECT_LE(spun.largest_variance, kVarianceBound);
}

}  // namespace
