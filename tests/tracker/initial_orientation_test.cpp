/*
 * Checks how the tracker takes its first orientation from a run of still samples, with and without
 * a magnetometer. Most tests push samples through the buffer and read the result code: 2 while the
 * still run is incomplete, 3 once an orientation is available. The simulated sensor supplies the
 * true pose to compare with. The last test bypasses the buffer and calls the still-run check and
 * the orientation solve directly, in that order, since the solve works on what the check has
 * gathered.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tracker/simulated_motion.h"

namespace {

using namespace footfall::tracker_test;

constexpr double kFs = 100.0;
constexpr double kStrength = 23.0;
constexpr double kDipDeg = 75.4;

// Feeds rest at `pose` until the tracker reports it has initialised; returns its orientation.
Eigen::Quaterniond initialise_at_rest(const Eigen::Quaterniond& pose, bool with_mag,
                                      const Eigen::Vector3d& field = local_field(kStrength, kDipDeg)) {
  tracker_state state;
  init_tracker(&state, static_cast<int>(kFs), 0);
  SimulatedSensor sensor(pose, kFs, field);
  tracker_output out;
  int result = 0;
  // At 100 Hz, 0.05 s is five samples, the length of the default still run. Only the last result
  // is kept, so it must be the fifth sample that initialises.
  for (const SensorSample& sample : sensor.run({{.seconds = 0.05}}))
    result = feed(state, sample, with_mag, out);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(state.initialized, 1);
  return tracker_quaternion(out.quaternion);
}

// The world vertical as the sensor sees it.
Eigen::Vector3d vertical_in_sensor(const Eigen::Quaterniond& q) {
  // An orientation takes sensor vectors to the world, so its conjugate brings the world's z axis
  // into the sensor frame. A turn about the vertical leaves this vector unchanged, which makes it
  // a measure of tilt alone.
  return q.conjugate() * Eigen::Vector3d::UnitZ();
}

TEST(InitialOrientation, FromAnyPoseAtRestWithMagnetometerIsTheTruePose) {
  // The fixed seed repeats the same 200 poses on each run, so a failing trial number can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const Eigen::Quaterniond pose = uniform_orientation(uniform(random), uniform(random), uniform(random));
    const Eigen::Quaterniond estimate = initialise_at_rest(pose, true);
    ASSERT_LT(angle_between_deg(estimate, pose), 0.05) << "trial " << trial;
  }
}

TEST(InitialOrientation, WithoutHeadingInformationIsTheTiltAlone) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    const Eigen::Quaterniond pose = uniform_orientation(uniform(random), uniform(random), uniform(random));
    // No magnetometer, and a field without horizontal part: both leave the heading open.
    for (const bool vertical_field : {false, true}) {
      const Eigen::Quaterniond estimate =
          vertical_field ? initialise_at_rest(pose, true, Eigen::Vector3d(0.0, 0.0, -kStrength))
                         : initialise_at_rest(pose, false);
      // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
      // NaN; the clamp prevents that.
      const double tilt_error_deg =
          std::acos(std::clamp(vertical_in_sensor(estimate).dot(vertical_in_sensor(pose)), -1.0, 1.0)) *
          180.0 / kPi;
      ASSERT_LT(tilt_error_deg, 0.05) << "trial " << trial;
    }
  }
}

TEST(InitialOrientation, IgnoresTheFieldSeenWhileTurningBeforeTheRest) {
  const Eigen::Quaterniond pose(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()));
  SimulatedSensor sensor(pose, kFs, local_field(kStrength, kDipDeg));
  tracker_state state;
  init_tracker(&state, static_cast<int>(kFs), 0);
  tracker_output out;
  int result = 0;
  // Half a second at 180 deg/s turns the sensor by 90 degrees, so field readings kept from the
  // turn would pull the heading off. The truth is the pose after the turn, not the starting one.
  for (const SensorSample& sample :
       sensor.run({{.seconds = 0.5, .body_rate_deg_s = {0, 0, 180}}, {.seconds = 0.05}})) {
    result = feed(state, sample, true, out);
  }
  ASSERT_EQ(result, 3);
  EXPECT_LT(angle_between_deg(tracker_quaternion(out.quaternion), sensor.orientation()), 0.05);
}

TEST(InitialOrientation, NeedsAnUnbrokenStillRun) {
  tracker_state state;
  init_tracker(&state, 100, 0);
  const float level[3] = {0, 0, 1};
  const float jolt[3] = {0, 0, 1.5f};
  const float no_rate[3] = {0, 0, 0};
  const float fast[3] = {0, 18.0f, 0};
  // |acc| - 1 exactly at the threshold, or a rate at it, is not still.
  const float thresholds[3] = {1.006f, 0.25f, 18.0f};
  set_motionless_thresh(&state, thresholds);
  const float at_threshold[3] = {0, 0, 1.25f};
  tracker_output out;
  const auto step = [&](const float* acc, const float* gyro) {
    add_to_tracker_buffer(&state, acc, gyro, nullptr);
    return run_tracker(&state, &out);
  };
  // Three still samples are not enough, and the jolt then discards them instead of pausing the
  // count.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(step(level, no_rate), 2);
  EXPECT_EQ(step(jolt, no_rate), 2);
  EXPECT_EQ(state.still_count, 0);
  EXPECT_EQ(step(level, no_rate), 2);
  EXPECT_EQ(step(level, fast), 2);
  EXPECT_EQ(step(at_threshold, no_rate), 2);
  EXPECT_EQ(state.still_count, 0);
  // After the count has fallen to zero a whole run of five is needed again: four samples wait, the
  // fifth initialises and the sixth is an ordinary step.
  const int expected[] = {2, 2, 2, 2, 3, 3};
  for (const int result : expected) EXPECT_EQ(step(level, no_rate), result);
}

TEST(InitialOrientation, ARunOfOneSampleAndASettingBelowOneInitialiseAtOnce) {
  tracker_state state;
  const float level[3] = {0, 0, 1};
  const float no_rate[3] = {0, 0, 0};
  tracker_output out;
  const auto step = [&](const float* acc, const float* gyro) {
    add_to_tracker_buffer(&state, acc, gyro, nullptr);
    return run_tracker(&state, &out);
  };
  for (const int required : {1, 0}) {
    init_tracker(&state, 100, 0);
    state.still_samples_required = required;
    EXPECT_EQ(step(level, no_rate), 3) << required;
    // The initialising sample leaves the reading with gravity still in it, whereas a filter step
    // takes 1 g off.
    EXPECT_EQ(Eigen::Vector3f(state.world_acc), Eigen::Vector3f(level)) << required;
  }
}

TEST(InitialOrientation, EdgeCasesOfTheStillRunAreExact) {
  // Each row: the still samples (acceleration, field) and the expected quaternion (w, x, y, z).
  struct Case {
    const char* what;
    std::vector<Eigen::Vector3f> acc;
    Eigen::Vector3f field;
    Eigen::Vector4f expected;
  };
  // The horizontal field defines world x. A level sensor that sees it along its own +y has
  // therefore turned by -90 degrees about z, giving (cos 45, 0, 0, -sin 45).
  const Case cases[] = {
      // A level sensor whose field points along -x: half a turn about the vertical.
      {"field along -x", {{0, 0, 1}}, {-5.8f, 0.0f, -22.3f}, {0, 0, 0, 1}},
      {"field along +y", {{0, 0, 1}}, {0.0f, 5.8f, -22.3f}, {std::sqrt(0.5f), 0, 0, -std::sqrt(0.5f)}},
      // Opposite readings in a run of two cancel: no tilt can be taken, and none is made up.
      {"readings that cancel", {{0, 0, 1}, {0, 0, -1}}, {0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tracker_state state;
    init_tracker(&state, 100, 0);
    // The run length is set to the number of readings in the row, so the last one completes it.
    state.still_samples_required = static_cast<int>(c.acc.size());
    const float no_rate[3] = {0, 0, 0};
    for (const Eigen::Vector3f& acc : c.acc) {
      is_ready_to_initialize(&state, acc.data(), no_rate, c.field.isZero() ? nullptr : c.field.data());
    }
    set_initial_quaternion(&state);
    const Eigen::Quaterniond expected(c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
    EXPECT_NEAR(Eigen::Vector4f(state.quaternion).norm(), 1.0f, 1e-6f);
    EXPECT_LT(angle_between_deg(tracker_quaternion(state.quaternion), expected), 1e-4)
        << Eigen::Vector4f(state.quaternion).transpose();
  }
}

}  // namespace
