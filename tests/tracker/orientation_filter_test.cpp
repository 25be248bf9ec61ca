/*
 * Tests the orientation filter at three levels: whole motions fed through the buffer and compared
 * with simulated truth, single prediction and correction steps on a hand-set state, and the matrix
 * and quaternion routines underneath. A step predicts from the rate, then corrects with the
 * accelerometer and after that with the magnetometer, and the later tests rely on this order. One
 * test repeats a full step in double precision with numerically derived Jacobians and requires the
 * same quaternion, covariance and world acceleration. Quaternions in the tracker's arrays are
 * ordered w, x, y, z, while Eigen stores w last, so conversions go component by component.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "tracker/simulated_motion.h"
#include "tracker/tracker_algebra.h"

namespace {

using namespace footfall::tracker_test;

constexpr int kFs = 100;
constexpr double kStrength = 23.0;
constexpr double kDipDeg = 75.4;

struct TrackedMotion {
  // Largest and latest angle to the true orientation, taken over the samples for which the tracker
  // returned 3.
  double worst_error_deg = 0.0;
  double final_error_deg = 0.0;
  // The tracker as the motion left it, so that a test can read its counters afterwards.
  tracker_state state;
};

// Tracks the simulated motion through the buffer from the first sample on, and compares each
// orientation after the initialisation with the truth.
TrackedMotion track(const Eigen::Quaterniond& start, const std::vector<Segment>& segments, bool with_mag,
                    tracker_state state) {
  SimulatedSensor sensor(start, kFs, local_field(kStrength, kDipDeg));
  // The state arrives by value, so a caller can change settings such as the field tolerances first
  // and still keep its own copy untouched.
  TrackedMotion tracked{.state = state};
  tracker_output out;
  for (const SensorSample& sample : sensor.run(segments)) {
    if (feed(tracked.state, sample, with_mag, out) != 3) continue;
    tracked.final_error_deg = angle_between_deg(tracker_quaternion(out.quaternion), sample.orientation);
    tracked.worst_error_deg = std::max(tracked.worst_error_deg, tracked.final_error_deg);
  }
  return tracked;
}

tracker_state fresh_tracker() {
  // Gives the identity orientation with 1e-4 on the covariance diagonal and the default thresholds
  // and noises. Tests that call the filter directly start from here without a still run.
  tracker_state state;
  init_tracker(&state, kFs, 0);
  return state;
}

Eigen::Quaterniond random_pose(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  return uniform_orientation(uniform(random), uniform(random), uniform(random));
}

TEST(OrientationFilter, FollowsATurnAboutEachAxisFromAnyPose) {
  const Eigen::Vector3d axes[] = {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(),
                                  Eigen::Vector3d::UnitZ()};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    for (const Eigen::Vector3d& axis : axes) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", axis " << axis.transpose());
      // The 20 samples of the first rest cover the five-sample still run before the quarter turn
      // begins. The closing second at rest lets the corrections settle, hence the tighter bound on
      // the final error.
      const std::vector<Segment> motion = {
          {.seconds = 0.2}, {.seconds = 1.0, .body_rate_deg_s = 90.0 * axis}, {.seconds = 1.0}};
      const TrackedMotion tracked = track(random_pose(seed), motion, true, fresh_tracker());
      EXPECT_LT(tracked.worst_error_deg, 0.05);
      EXPECT_LT(tracked.final_error_deg, 0.01);
    }
  }
}

TEST(OrientationFilter, KeepsTheHeadingThroughAMagneticDisturbance) {
  // A steel desk under the sensor: the field grows and steepens while the sensor turns and rests.
  const Segment disturbed_turn = {
      .seconds = 1.0, .body_rate_deg_s = {0, 0, 90}, .disturbance = {-15, 5, -10}};
  Segment disturbed_rest = disturbed_turn;
  disturbed_rest.body_rate_deg_s.setZero();
  disturbed_rest.seconds = 3.0;
  const std::vector<Segment> motion = {{.seconds = 0.5}, disturbed_turn, disturbed_rest, {.seconds = 0.5}};
  const Eigen::Quaterniond start = random_pose(21);

  const TrackedMotion tracked = track(start, motion, true, fresh_tracker());
  EXPECT_LT(tracked.worst_error_deg, 0.05);
  // Samples before the initialisation are not processed by the filter: 4 s of disturbed samples
  // out of the 4.95 s after it.
  EXPECT_FLOAT_EQ(tracked.state.mag_sample_count, 495.0f);
  // The motion has 500 samples. The five of the still run are not counted by the magnetometer
  // update, which leaves 495, and the two disturbed segments contribute 100 + 300.
  EXPECT_FLOAT_EQ(tracked.state.disturbed_count, 400.0f);
  EXPECT_FLOAT_EQ(get_percent_disturb_magnetometer_data(&tracked.state), 100.0f * 400.0f / 495.0f);

  // With the test opened wide the same field drags the heading away.
  tracker_state trusting = fresh_tracker();
  // A dip lies between 0 and 90 degrees, so it is at most 75.4 away from the expected one and a
  // tolerance of 90 accepts it. The norm may now reach 123, far above this field.
  trusting.norm_tolerance = 100.0f;
  trusting.dip_tolerance = 90.0f;
  EXPECT_GT(track(start, motion, true, trusting).worst_error_deg, 10.0);
}

TEST(OrientationFilter, AtRestTheSensorsPullAWrongOrientationBack) {
  // Reset 20 degrees off in tilt and 40 degrees off in heading, then 2 s at rest.
  const Eigen::Quaterniond pose = random_pose(9);
  // Both errors multiply from the left and so act about world axes: first 0.35 rad of tilt about
  // x, then 0.7 rad of heading about z.
  const Eigen::Quaterniond wrong = Eigen::Quaterniond(Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ())) *
                                   Eigen::Quaterniond(Eigen::AngleAxisd(0.35, Eigen::Vector3d::UnitX())) *
                                   pose;
  for (const bool with_mag : {true, false}) {
    SCOPED_TRACE(with_mag ? "with magnetometer" : "without magnetometer");
    tracker_state state = fresh_tracker();
    const float reference[4] = {float(wrong.w()), float(wrong.x()), float(wrong.y()), float(wrong.z())};
    reset_orientation(&state, reference);
    SimulatedSensor sensor(pose, kFs, local_field(kStrength, kDipDeg));
    tracker_output out;
    for (const SensorSample& sample : sensor.run({{.seconds = 2.0}})) feed(state, sample, with_mag, out);
    const Eigen::Quaterniond estimate = tracker_quaternion(out.quaternion);
    const Eigen::Vector3d vertical = pose.conjugate() * Eigen::Vector3d::UnitZ();
    // The difference of two unit vectors is nearly the angle between them in radians, so 0.01
    // allows about 0.57 degrees of tilt.
    EXPECT_LT((estimate.conjugate() * Eigen::Vector3d::UnitZ() - vertical).norm(), 0.01);
    if (with_mag) {
      EXPECT_LT(angle_between_deg(estimate, pose), 0.5);
    } else {
      // Gravity says nothing about a turn about the vertical, so without a magnetometer most of
      // the 40 degrees of heading error has to remain.
      EXPECT_GT(angle_between_deg(estimate, pose), 30.0);
    }
  }
}

// One magnetometer update at the identity after a still prediction.
tracker_state after_one_field(const Eigen::Vector3f& field, tracker_state state = fresh_tracker()) {
  const float no_rate[3] = {0, 0, 0};
  // The prediction comes first, as in a full step, because it fills the predicted quaternion and
  // covariance. With a rate of zero it leaves the orientation at the identity, where sensor and
  // world axes coincide.
  predict(&state, no_rate);
  run_magnetometer_update(&state, field.data());
  return state;
}

TEST(MagnetometerUpdate, CountsSamplesThatDepartFromTheLocalField) {
  struct Case {
    double strength;
    double dip_deg;
    bool disturbed;
  };
  // Breaking one limit is enough to count a sample as disturbed. The row with a dip of -75.4
  // passes because the dip is compared by size, so a field pointing up at the same angle is
  // accepted.
  const Case cases[] = {
      {23.0, 75.4, false},
      {23.0, -75.4, false},
      {20.0, 80.0, false},
      {26.0, 70.0, false},
      {30.0, 75.4, true},
      {16.0, 75.4, true},
      {23.0, 60.0, true},
      {23.0, 0.0, true},
      // Just inside and just outside the documented defaults: 23 +- 5 and 75.4 +- 10 degrees.
      {27.99, 75.4, false},
      {28.01, 75.4, true},
      {18.01, 75.4, false},
      {17.99, 75.4, true},
      {23.0, 85.39, false},
      {23.0, 85.41, true},
      {23.0, 65.41, false},
      {23.0, 65.39, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strength << " at " << c.dip_deg << " degrees");
    const tracker_state state = after_one_field(local_field(c.strength, c.dip_deg).cast<float>());
    EXPECT_EQ(state.mag_sample_count, 1.0f);
    EXPECT_EQ(state.disturbed_count, c.disturbed ? 1.0f : 0.0f);
  }
}

TEST(MagnetometerUpdate, TheLimitsOfTheLocalFieldAreStrictAndTheHostsOwn) {
  // A local field of strength 10 +- 5 dipping atan(4 / 3) = 53.13 +- 10 degrees. Fields of 3-4-5
  // shape have norms that are exact in single precision; at the identity the sensor frame is the
  // world frame.
  tracker_state local = fresh_tracker();
  // These replace the limits that init_tracker sets. Each case below runs on a copy of this state,
  // so the counters start from zero every time.
  local.expected_norm = 10.0f;
  local.norm_tolerance = 5.0f;
  local.expected_dip = 53.130102f;
  local.dip_tolerance = 10.0f;
  struct Case {
    Eigen::Vector3f field;
    bool disturbed;
  };
  // The limits are norms of 5 to 15 and dips of 43.13 to 63.13 degrees. For the last row, the
  // horizontal part is sqrt(36 + 16) = 7.21, the norm sqrt(116) = 10.77 and the dip atan(8 / 7.21)
  // = 48.0, so both tests pass.
  const Case cases[] = {
      {{0.0f, 9.0f, -12.0f}, false},   // norm 15, at the limit
      {{0.0f, 3.0f, -4.0f}, false},    // norm 5, at the limit
      {{0.0f, 9.6f, -12.8f}, true},    // norm 16
      {{0.0f, 2.4f, -3.2f}, true},     // norm 4
      {{6.0f, 0.0f, 8.0f}, false},     // dipping upward by the same angle
      {{0.0f, 12.0f, -9.0f}, true},    // 36.87 degrees
      {{0.0f, 5.0f, -12.0f}, true},    // norm 13, 67.38 degrees
      {{-6.0f, -4.0f, -8.0f}, false},  // norm 10.77, 48.0 degrees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field.transpose());
    EXPECT_EQ(after_one_field(c.field, local).disturbed_count, c.disturbed ? 1.0f : 0.0f);
  }
  // A level field has a dip of exactly 0: 10 degrees off a dip of 10 is at the limit, not beyond.
  local.expected_dip = 10.0f;
  EXPECT_EQ(after_one_field({10.0f, 0.0f, 0.0f}, local).disturbed_count, 0.0f);
  // The field is still 10 degrees off the expected dip, which now exceeds the tolerance.
  local.dip_tolerance = 9.99f;
  EXPECT_EQ(after_one_field({10.0f, 0.0f, 0.0f}, local).disturbed_count, 1.0f);
}

TEST(OrientationFilter, TheMotionTestNeedsAllThreeSignsOfRest) {
  // With the documented defaults: still only while the acceleration norm changes by less than
  // 1.006 g from the last world acceleration's, departs from 1 g by less than 0.06 g and the rate
  // is below 18 deg/s.
  struct Case {
    Eigen::Vector3f acc;
    float previous_world_acc_x;
    Eigen::Vector3f gyro;
    int moving;
  };
  // The second and third rows show the norm change at work: 1.03 - 0 reaches 1.006 and counts as
  // moving, while 1.03 - 0.1 = 0.93 does not. The rate is judged by its norm, not per axis: (9, 8,
  // -12) has norm 17 and is still, whereas (11, 11, 11) has norm 19.05 and is moving.
  const Case cases[] = {
      {{0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, 0},
      {{0.0f, 0.0f, 1.03f}, 0.0f, {0.0f, 0.0f, 0.0f}, 1},
      {{0.0f, 0.0f, 1.03f}, 0.1f, {0.0f, 0.0f, 0.0f}, 0},
      {{0.0f, 0.0f, 1.05f}, 0.1f, {0.0f, 0.0f, 0.0f}, 0},
      {{0.0f, 0.0f, 1.07f}, 0.1f, {0.0f, 0.0f, 0.0f}, 1},
      {{0.0f, 0.0f, 0.95f}, 0.0f, {0.0f, 0.0f, 0.0f}, 0},
      {{0.0f, 0.0f, 0.93f}, 0.0f, {0.0f, 0.0f, 0.0f}, 1},
      {{0.0f, 0.0f, 1.0f}, 0.0f, {9.0f, 8.0f, -12.0f}, 0},
      {{0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, -18.0f}, 1},
      {{0.0f, 0.0f, 1.0f}, 0.0f, {11.0f, 11.0f, 11.0f}, 1},
      // Just inside and just outside 1.006 g of norm change and 0.06 g off 1 g.
      {{0.0f, 0.0f, 1.005f}, 0.0f, {0.0f, 0.0f, 0.0f}, 0},
      {{0.0f, 0.0f, 1.007f}, 0.0f, {0.0f, 0.0f, 0.0f}, 1},
      {{0.0f, 0.0f, 1.059f}, 0.06f, {0.0f, 0.0f, 0.0f}, 0},
      {{0.0f, 0.0f, 1.061f}, 0.06f, {0.0f, 0.0f, 0.0f}, 1},
      {{0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 17.99f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.acc.transpose() << " after " << c.previous_world_acc_x << ", "
                                    << c.gyro.transpose());
    tracker_state state = fresh_tracker();
    // The other two components keep their initial zero, so this value is the norm of the previous
    // world acceleration.
    state.world_acc[0] = c.previous_world_acc_x;
    // The call converts the rates in place, so it gets a copy and the table stays in degrees per
    // second.
    Eigen::Vector3f gyro = c.gyro;
    call_ekf_quaternion(&state, gyro.data(), c.acc.data(), nullptr);
    EXPECT_EQ(state.moving, c.moving);
  }
}

TEST(OrientationFilter, TheMotionTestUsesTheHostsThresholds) {
  // Each comparison strict: 1.25 g is exactly 0.25 g off 1 g and exactly 1.25 g off a world
  // acceleration of zero.
  struct Thresholds {
    float values[3];
    float acc_z;
    float rate;
    int moving;
  };
  // The first row would count as moving under all three defaults and is still only because the
  // host's limits are wider. In each later row exactly one quantity sits on its limit, so a
  // comparison that let equality pass as still would fail that row.
  const Thresholds settings[] = {{{2.0f, 0.2f, 50.0f}, 1.15f, 40.0f, 0},
                                 {{2.0f, 0.25f, 50.0f}, 1.25f, 0.0f, 1},
                                 {{1.25f, 0.5f, 50.0f}, 1.25f, 0.0f, 1},
                                 {{2.0f, 0.5f, 50.0f}, 1.25f, 50.0f, 1}};
  for (const Thresholds& t : settings) {
    SCOPED_TRACE(testing::Message() << t.values[0] << ", " << t.values[1] << ", " << t.values[2]);
    tracker_state state = fresh_tracker();
    set_motionless_thresh(&state, t.values);
    float gyro[3] = {0.0f, t.rate, 0.0f};
    const float acc[3] = {0.0f, 0.0f, t.acc_z};
    call_ekf_quaternion(&state, gyro, acc, nullptr);
    EXPECT_EQ(state.moving, t.moving);
  }
}

TEST(MagnetometerUpdate, ADisturbedSampleOnlyNarrowsTheCovariance) {
  const float no_rate[3] = {0, 0, 0};
  // Doubling the field keeps its direction and raises the norm to 46, beyond 28, so only the
  // strength makes this sample disturbed.
  const Eigen::Vector3f strong = 2.0f * local_field(kStrength, kDipDeg).cast<float>();
  tracker_state state = fresh_tracker();
  // Starting 0.3 rad off in heading gives the field something to correct. An accepted sample would
  // pull the orientation toward the identity; a disturbed one must leave it where it is.
  const Eigen::Quaterniond turned(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()));
  const float start[4] = {float(turned.w()), float(turned.x()), float(turned.y()), float(turned.z())};
  std::copy_n(start, 4, state.quaternion);
  predict(&state, no_rate);
  // The prediction does not write this covariance, so the value is still the prior 1e-4, without
  // the process noise. The update has to end below it even though that noise was added in between.
  const float variance_before = state.quaternion_cov[3][3];
  run_magnetometer_update(&state, strong.data());
  EXPECT_EQ(state.disturbed_count, 1.0f);
  EXPECT_LT(angle_between_deg(tracker_quaternion(state.quaternion), turned), 1e-3);
  EXPECT_LT(state.quaternion_cov[3][3], variance_before);
}

TEST(MagnetometerUpdate, AFieldOfZeroLengthIsDisturbedAndChangesNothing) {
  tracker_state state = fresh_tracker();
  const float no_rate[3] = {0, 0, 0};
  predict(&state, no_rate);
  const tracker_state before = state;
  const float zero[3] = {0, 0, 0};
  run_magnetometer_update(&state, zero);
  EXPECT_EQ(state.mag_sample_count, 1.0f);
  EXPECT_EQ(state.disturbed_count, 1.0f);
  // The comparison is byte for byte: with no direction to take from the field, the update must not
  // even renormalise the quaternion or rewrite the covariance with rounded values.
  EXPECT_EQ(std::memcmp(state.quaternion, before.quaternion, sizeof state.quaternion), 0);
  EXPECT_EQ(std::memcmp(state.quaternion_cov, before.quaternion_cov, sizeof state.quaternion_cov), 0);
  EXPECT_FLOAT_EQ(get_percent_disturb_magnetometer_data(&state), 100.0f);
}

TEST(MagnetometerUpdate, PercentDisturbedIsUndefinedBeforeAnySample) {
  const tracker_state state = fresh_tracker();
  // Both counters are zero at this point, so the share is 0 / 0, which is NaN in floating point. A
  // caller has to allow for that before the first magnetometer sample.
  EXPECT_TRUE(std::isnan(get_percent_disturb_magnetometer_data(&state)));
}

TEST(OrientationFilter, PredictionWithoutRotationOnlyAddsProcessNoise) {
  tracker_state state = fresh_tracker();
  const Eigen::Quaterniond pose = random_pose(3);
  const float q[4] = {float(pose.w()), float(pose.x()), float(pose.y()), float(pose.z())};
  std::copy_n(q, 4, state.quaternion);
  const float no_rate[3] = {0, 0, 0};
  predict(&state, no_rate);
  for (int i = 0; i < 4; ++i) {
    // With no rotation the transition is the identity, so the quaternion must come through bit for
    // bit. The covariance diagonal grows from 1e-4 by the process noise of 1e-5.
    EXPECT_EQ(state.predicted_quaternion[i], q[i]);
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(state.predicted_cov[i][j], i == j ? 1.1e-4f : 0.0f);
  }
  // Only an update writes the state's covariance.
  EXPECT_EQ(state.quaternion_cov[0][0], 1e-4f);
}

TEST(OrientationFilter, PredictionTurnsByTheBodyRate) {
  // 0.01 rad about body x from a pose turned 90 degrees about world z: q (x) exp(w dt / 2).
  tracker_state state = fresh_tracker();
  const Eigen::Quaterniond pose(Eigen::AngleAxisd(kPi / 2, Eigen::Vector3d::UnitZ()));
  const float q[4] = {float(pose.w()), float(pose.x()), float(pose.y()), float(pose.z())};
  std::copy_n(q, 4, state.quaternion);
  const float rate[3] = {1.0f, 0.0f, 0.0f};  // rad/s over 0.01 s
  predict(&state, rate);
  // The body rate multiplies from the right; the other order would turn about world x instead. The
  // linear step turns by 2 atan(0.005) rather than 0.01 rad, a difference of about 5e-6 degrees
  // and well within the bound.
  const Eigen::Quaterniond truth =
      pose * Eigen::Quaterniond(Eigen::AngleAxisd(0.01, Eigen::Vector3d::UnitX()));
  EXPECT_LT(angle_between_deg(tracker_quaternion(state.quaternion), truth), 1e-3);
}

TEST(OrientationFilter, AtRestInItsOwnPoseTheEstimateOnlyGrowsSurer) {
  tracker_state state = fresh_tracker();
  const Eigen::Quaterniond pose = random_pose(5);
  const float q[4] = {float(pose.w()), float(pose.x()), float(pose.y()), float(pose.z())};
  std::copy_n(q, 4, state.quaternion);
  const Eigen::Vector3f vertical = (pose.conjugate() * Eigen::Vector3d::UnitZ()).cast<float>();
  float gyro[3] = {0, 0, 0};
  call_ekf_quaternion(&state, gyro, vertical.data(), nullptr);
  EXPECT_EQ(state.moving, 0);
  EXPECT_LT(angle_between_deg(tracker_quaternion(state.quaternion), pose), 1e-3);
  EXPECT_NEAR(Eigen::Map<Eigen::Vector4f>(state.quaternion).norm(), 1.0f, 1e-6f);
  // Two diagonal entries start at 1e-4 each. Their sum must fall below the starting 2e-4 although
  // the prediction has added process noise to both.
  EXPECT_LT(state.quaternion_cov[0][0] + state.quaternion_cov[1][1], 2e-4f);
  // At rest the reading turned into the world is exactly 1 g upward, and nothing remains once
  // gravity is taken off.
  EXPECT_NEAR(Eigen::Map<Eigen::Vector3f>(state.world_acc).norm(), 0.0f, 1e-5f);
}

TEST(OrientationFilter, WhileMovingTheAccelerometerHardlyCorrects) {
  tracker_state state = fresh_tracker();
  float gyro[3] = {0, 0, 0};
  const float pushed[3] = {0.5f, 0.0f, 1.0f};  // level sensor pushed forward at 0.5 g
  call_ekf_quaternion(&state, gyro, pushed, nullptr);
  // The pushed reading has norm sqrt(1.25) = 1.118, which is 0.118 off 1 g and above the limit of
  // 0.06. The accelerometer is then given a very large noise, so its pull toward a false tilt
  // almost vanishes.
  EXPECT_EQ(state.moving, 1);
  EXPECT_LT(angle_between_deg(tracker_quaternion(state.quaternion), Eigen::Quaterniond::Identity()), 0.01);
  EXPECT_NEAR(state.world_acc[0], 0.5f, 1e-4f);
  EXPECT_NEAR(state.world_acc[2], 0.0f, 1e-4f);

  // The same reading at rest tilts the estimate toward it.
  tracker_state still = fresh_tracker();
  // Unit length keeps this reading below the motion limits, so it is corrected with the small
  // noise used at rest and a single step moves the estimate noticeably.
  const float tilted[3] = {0.0499375f, 0.0f, 0.99875f};  // unit length, 2.86 degrees off z
  call_ekf_quaternion(&still, gyro, tilted, nullptr);
  EXPECT_EQ(still.moving, 0);
  EXPECT_GT(angle_between_deg(tracker_quaternion(still.quaternion), Eigen::Quaterniond::Identity()), 0.5);
}

TEST(OrientationFilter, TheRateArrayIsLeftInRadiansPerSecond) {
  tracker_state state = fresh_tracker();
  float gyro[3] = {57.295776f, -114.59155f, 0.0f};
  const float level[3] = {0, 0, 1};
  call_ekf_quaternion(&state, gyro, level, nullptr);
  // One radian is 57.295776 degrees. The caller's own array is overwritten, so passing it in a
  // second time would convert it twice.
  EXPECT_FLOAT_EQ(gyro[0], 1.0f);
  EXPECT_FLOAT_EQ(gyro[1], -2.0f);
  EXPECT_EQ(gyro[2], 0.0f);
  // The motion limit is in degrees per second and the rate here is about 128 of them. Compared
  // after the conversion, the norm would be only 2.24 and the sensor would pass as still.
  EXPECT_EQ(state.moving, 1);
}

TEST(OrientationFilter, AStepWithoutAccelerationKeepsCovarianceAndWorldAcceleration) {
  tracker_state state = fresh_tracker();
  const float world_acc[3] = {0.1f, 0.2f, 0.3f};
  std::copy_n(world_acc, 3, state.world_acc);
  const tracker_state before = state;
  const float gyro[3] = {0.1f, 0.0f, 0.0f};
  const Eigen::Vector3f field = local_field(kStrength, kDipDeg).cast<float>();
  // This entry point takes the rate in radians per second. With both sensors null only the
  // prediction runs: the quaternion turns, but the covariance, which a correction writes, stays as
  // it was.
  imu_ekf_quaternion_tracker(&state, gyro, nullptr, nullptr);
  EXPECT_EQ(std::memcmp(state.quaternion_cov, before.quaternion_cov, sizeof state.quaternion_cov), 0);
  EXPECT_EQ(std::memcmp(state.world_acc, before.world_acc, sizeof state.world_acc), 0);
  EXPECT_GT(state.quaternion[1], 0.0f);
  imu_ekf_quaternion_tracker(&state, gyro, nullptr, field.data());
  EXPECT_EQ(state.mag_sample_count, 1.0f);
  // A magnetometer correction has run, yet the world acceleration is still untouched because it
  // needs an accelerometer reading.
  EXPECT_EQ(std::memcmp(state.world_acc, before.world_acc, sizeof state.world_acc), 0);
}

TEST(OrientationFilter, ASingularInnovationCovarianceKeepsTheStateFinite) {
  tracker_state state = fresh_tracker();
  // Sixteen zeros serve both the 4 x 4 process noise and the two 3 x 3 observation noises.
  const float zero[16] = {};
  set_quaternion_process_noise_cov_matrix(&state, zero);
  set_imu_quaternion_observation_noise_cov_matrix(&state, zero, zero);
  for (auto& row : state.quaternion_cov) std::fill(std::begin(row), std::end(row), 0.0f);
  float gyro[3] = {1, 2, 3};
  // The norm is sqrt(1.01) = 1.005, inside both acceleration limits, and the rate norm is 3.7
  // deg/s. The sensor therefore counts as still and the zero noises are used; the larger ones for
  // motion would make the matrix invertible.
  const float acc[3] = {0.0f, 0.1f, 1.0f};
  const Eigen::Vector3f field = local_field(kStrength, kDipDeg).cast<float>();
  call_ekf_quaternion(&state, gyro, acc, field.data());
  EXPECT_TRUE(Eigen::Map<Eigen::Vector4f>(state.quaternion).allFinite());
  EXPECT_TRUE(all_finite(state.quaternion_cov));
}

}  // namespace

namespace {

using Quaternion = Eigen::Quaterniond;
using Vector4 = Eigen::Vector4d;

using RowMatrix3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;
using RowMatrix6 = Eigen::Matrix<float, 6, 6, Eigen::RowMajor>;

Quaternion as_quaternion(const Vector4& v) {
  // Eigen's constructor takes w first, like the tracker's arrays, although coeffs() returns w
  // last.
  return {v[0], v[1], v[2], v[3]};
}
Vector4 as_vector(const Quaternion& q) {
  return {q.w(), q.x(), q.y(), q.z()};
}

// The vector part of q* (0, v) q: a world vector seen in the sensor frame of q.
Eigen::Vector3d seen_in_sensor(const Vector4& q, const Eigen::Vector3d& v) {
  // The product is written out because Eigen's rotation of a vector assumes a unit quaternion. The
  // numerical Jacobian evaluates this slightly off unit length, where the result must scale with
  // the square of the length.
  const Quaternion p = as_quaternion(q);
  return (p.conjugate() * Quaternion(0.0, v.x(), v.y(), v.z()) * p).vec();
}

// dh/dq by central differences; exact up to rounding, since h is quadratic in q.
template <typename Measurement>
Eigen::Matrix<double, 3, 4> numerical_jacobian(const Measurement& h, const Vector4& q) {
  constexpr double kStep = 1e-6;
  Eigen::Matrix<double, 3, 4> jacobian;
  for (int k = 0; k < 4; ++k) {
    const Vector4 step = kStep * Vector4::Unit(k);
    // For a quadratic the second-order terms cancel: ((q + s)^2 - (q - s)^2) / 2s = 2q for a step
    // of any size. The step only has to be large enough to keep rounding small.
    jacobian.col(k) = (h(q + step) - h(q - step)) / (2.0 * kStep);
  }
  return jacobian;
}

// One extended-Kalman update in double, in the textbook form.
void reference_update(Vector4& q, Eigen::Matrix4d& cov, const Eigen::Matrix<double, 3, 4>& jacobian,
                      const Eigen::Vector3d& innovation, const Eigen::Matrix3d& noise) {
  // The gain has to come from the covariance before the update, and the last line overwrites that
  // covariance, so the order of these statements matters.
  const Eigen::Matrix3d innovation_cov = jacobian * cov * jacobian.transpose() + noise;
  const Eigen::Matrix<double, 4, 3> gain = cov * jacobian.transpose() * innovation_cov.inverse();
  q = (q + gain * innovation).normalized();
  cov = (Eigen::Matrix4d::Identity() - gain * jacobian) * cov;
}

// The noises of one step: process, accelerometer and magnetometer.
struct StepNoise {
  Eigen::Matrix4d process;
  Eigen::Matrix3d acc;
  Eigen::Matrix3d mag;
};

// The header's defaults: 1e-5 I for the process, 1e-3 I for the accelerometer, 4e-3 I for the
// magnetometer.
StepNoise documented_default_noise() {
  return {1e-5 * Eigen::Matrix4d::Identity(), 1e-3 * Eigen::Matrix3d::Identity(),
          4e-3 * Eigen::Matrix3d::Identity()};
}

// Symmetric, positive definite and with every entry its own, so that a misplaced copy shows.
StepNoise host_noise() {
  // The comma lists fill the matrices row by row. The off-diagonal entries matter, because a
  // setter that copied only the diagonal would pass with the defaults.
  StepNoise noise;
  noise.process << 2e-5, 3e-6, -2e-6, 1e-6, 3e-6, 3e-5, 4e-6, -3e-6, -2e-6, 4e-6, 4e-5, 5e-6, 1e-6, -3e-6,
      5e-6, 5e-5;
  noise.acc << 2e-3, 4e-4, -3e-4, 4e-4, 3e-3, 5e-4, -3e-4, 5e-4, 4e-3;
  noise.mag << 5e-3, 1e-3, -6e-4, 1e-3, 6e-3, 8e-4, -6e-4, 8e-4, 7e-3;
  return noise;
}

TEST(OrientationFilter, OneStepAgreesWithATextbookFilterInDouble) {
  const Vector4 start =
      as_vector(Quaternion(Eigen::AngleAxisd(0.8, Eigen::Vector3d(1, -2, 0.5).normalized())));
  Eigen::Matrix4d prior_cov = 1e-4 * Eigen::Matrix4d::Identity();
  // The off-diagonal terms, set in symmetric pairs, couple the quaternion components, so a
  // correction that handled only the diagonal would give a different result.
  prior_cov(0, 2) = prior_cov(2, 0) = 3e-5;
  prior_cov(1, 3) = prior_cov(3, 1) = -2e-5;
  const Eigen::Vector3d rate(0.4, -0.7, 1.1);  // rad/s
  const Eigen::Vector3d acc(0.12, -0.31, 0.95);
  // The small offset keeps the magnetometer innovation from being zero, so the correction really
  // moves the state, while strength and dip stay within the tolerances.
  const Eigen::Vector3d field =
      23.0 * seen_in_sensor(start, local_field(1.0, kDipDeg)) + Eigen::Vector3d(0.4, -0.3, 0.2);

  // The defaults run as init_tracker leaves them, against the values the header documents.
  struct Case {
    const char* what;
    bool moving;
    bool host_sets_noise;
    StepNoise noise;
  };
  const Case cases[] = {{"defaults, still", false, false, documented_default_noise()},
                        {"defaults, moving", true, false, documented_default_noise()},
                        {"the host's noises, still", false, true, host_noise()},
                        {"the host's noises, moving", true, true, host_noise()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tracker_state state = fresh_tracker();
    if (c.host_sets_noise) {
      const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> process = c.noise.process.cast<float>();
      const Eigen::Matrix<float, 3, 3, Eigen::RowMajor> acc_noise = c.noise.acc.cast<float>();
      const Eigen::Matrix<float, 3, 3, Eigen::RowMajor> mag_noise = c.noise.mag.cast<float>();
      set_quaternion_process_noise_cov_matrix(&state, process.data());
      set_imu_quaternion_observation_noise_cov_matrix(&state, acc_noise.data(), mag_noise.data());
    }
    // The motion test is not part of the function called below, so the flag is set by hand and
    // selects the noises for this step.
    state.moving = c.moving ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
      state.quaternion[i] = static_cast<float>(start[i]);
      for (int j = 0; j < 4; ++j) state.quaternion_cov[i][j] = static_cast<float>(prior_cov(i, j));
    }
    const Eigen::Vector3f rate_f = rate.cast<float>();
    const Eigen::Vector3f acc_f = acc.cast<float>();
    const Eigen::Vector3f field_f = field.cast<float>();
    imu_ekf_quaternion_tracker(&state, rate_f.data(), acc_f.data(), field_f.data());
    // A disturbed sample would leave out the pull of the field, and the reference below, which
    // includes it, would no longer describe the same step.
    ASSERT_EQ(state.disturbed_count, 0.0f);

    // The prediction q + dt/2 q (0, w) as a linear map of q, column by column; while moving the
    // model is trusted less and the accelerometer hardly at all.
    const double half_period = 0.5 / kFs;
    // The prediction is linear in q, so applying it to the four unit quaternions gives the columns
    // of its matrix. The same matrix then carries the covariance forward.
    Eigen::Matrix4d transition;
    for (int k = 0; k < 4; ++k) {
      const Quaternion unit = as_quaternion(Vector4::Unit(k));
      transition.col(k) =
          Vector4::Unit(k) + half_period * as_vector(unit * Quaternion(0, rate.x(), rate.y(), rate.z()));
    }
    Vector4 q = transition * start;
    Eigen::Matrix4d cov = transition * prior_cov * transition.transpose() +
                          (c.moving ? Eigen::Matrix4d(1e-4 * Eigen::Matrix4d::Identity()) : c.noise.process);

    const auto vertical = [](const Vector4& p) { return seen_in_sensor(p, Eigen::Vector3d::UnitZ()); };
    // The accelerometer correction comes first and its result is the starting point for the
    // magnetometer. The Jacobian and the innovation are both evaluated at the old q before the
    // update changes it.
    reference_update(q, cov, numerical_jacobian(vertical, q), acc - vertical(q),
                     c.moving ? Eigen::Matrix3d(1e4 * Eigen::Matrix3d::Identity()) : c.noise.acc);

    const Eigen::Vector3d direction = field.normalized();
    // The vertical part of the field comes from the tilt just corrected, and what remains of the
    // unit length is put along world x. A dip of 75.4 degrees gives about (0.25, 0, -0.97). World
    // x is thus the direction of the horizontal field, and no declination enters.
    const double bz = vertical(q).dot(direction);
    const Eigen::Vector3d reference_field(std::sqrt(1.0 - bz * bz), 0.0, bz);
    const auto expected_field = [&](const Vector4& p) { return seen_in_sensor(p, reference_field); };
    reference_update(q, cov, numerical_jacobian(expected_field, q), direction - expected_field(q),
                     c.noise.mag);

    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(state.quaternion[i], q[i], 2e-6) << i;
      // The entries are of the order of 1e-4, so this allows about one part in 1e5, room for
      // single-precision rounding but not for a missing term.
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(state.quaternion_cov[i][j], cov(i, j), 1e-9) << i << ", " << j;
    }
    // The world acceleration is the measured one turned by the corrected orientation, less 1 g.
    const Eigen::Vector3d world = as_quaternion(q) * acc - Eigen::Vector3d::UnitZ();
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(state.world_acc[axis], world[axis], 2e-6) << axis;
  }
}

TEST(TrackerAlgebra, RoutinesAgreeWithEigenAndSurviveDegenerateInput) {
  const Eigen::Quaternionf a(Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1, 2, -1).normalized()));
  const Eigen::Quaternionf b(Eigen::AngleAxisf(-1.9f, Eigen::Vector3f(0, 1, 3).normalized()));
  const float qa[4] = {a.w(), a.x(), a.y(), a.z()};
  const float qb[4] = {b.w(), b.x(), b.y(), b.z()};
  float product[4];
  quaternion_product(qa, qb, product);
  const Eigen::Quaternionf ab = a * b;
  EXPECT_TRUE(Eigen::Vector4f(product).isApprox(Eigen::Vector4f(ab.w(), ab.x(), ab.y(), ab.z()), 1e-6f));
  float conjugate[4];
  get_conjugate(qa, conjugate);
  EXPECT_TRUE(Eigen::Vector4f(conjugate).isApprox(Eigen::Vector4f(a.w(), -a.x(), -a.y(), -a.z())));

  // q (0, v) q* of a quaternion of length 2 is the rotation scaled by 4.
  const float doubled[4] = {2 * a.w(), 2 * a.x(), 2 * a.y(), 2 * a.z()};
  const Eigen::Vector3f v(0.3f, -1.2f, 0.8f);
  float turned[3];
  // The routine does not normalise its quaternion, so a length of 2 shows up as a factor of 2
  // squared. Callers that want a pure rotation must pass unit length.
  quaternion_rotate_vector(v.data(), doubled, turned);
  EXPECT_TRUE(Eigen::Vector3f(turned).isApprox(4.0f * (a * v), 1e-6f));

  float q[4] = {3, 0, 4, 0};
  normalize_quaternion(q, 4);
  EXPECT_TRUE(Eigen::Vector4f(q).isApprox(Eigen::Vector4f(0.6f, 0, 0.8f, 0)));
  float zero[4] = {0, 0, 0, 0};
  // A zero vector has no direction; it must come back as zeros and not as NaN from a division by
  // its length.
  normalize_quaternion(zero, 4);
  EXPECT_EQ(Eigen::Vector4f(zero), Eigen::Vector4f::Zero());
  // Other lengths than 4 are normalised too.
  float three[3] = {3, 0, -4};
  normalize_quaternion(three, 3);
  EXPECT_TRUE(Eigen::Vector3f(three).isApprox(Eigen::Vector3f(0.6f, 0, -0.8f)));
  // A single element is divided by its absolute value, so only the sign remains.
  float one[1] = {-5};
  normalize_quaternion(one, 1);
  EXPECT_EQ(one[0], -1.0f);

  // Row-major and not symmetric, so that a transposed reading shows.
  const float m3[9] = {4, 1, 0, 2, 5, 1, 0, 3, 6};
  float inverse3[9];
  inverseM(m3, inverse3);
  EXPECT_TRUE((Eigen::Map<const RowMatrix3>(inverse3) * Eigen::Map<const RowMatrix3>(m3))
                  .isApprox(Eigen::Matrix3f::Identity(), 1e-6f));
  // The second row is twice the first, so the determinant is zero. The output still holds the
  // previous inverse, which shows that the routine writes zeros and does not merely return early.
  const float singular3[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  inverseM(singular3, inverse3);
  EXPECT_EQ(Eigen::Map<const RowMatrix3>(inverse3), Eigen::Matrix3f::Zero());

  RowMatrix6 m6 = RowMatrix6::Identity() * 3.0f;
  // Two unpaired entries make the matrix asymmetric, so swapping rows and columns would be
  // noticed.
  m6(0, 5) = 1.0f;
  m6(4, 1) = -2.0f;
  RowMatrix6 inverse6;
  inverseM_magneto(m6.data(), inverse6.data());
  EXPECT_TRUE((inverse6 * m6).isApprox(RowMatrix6::Identity(), 1e-6f));
  // eval() gives the zero expression storage whose pointer can be passed; the temporary lives
  // until the call has finished.
  inverseM_magneto(RowMatrix6::Zero().eval().data(), inverse6.data());
  EXPECT_EQ(inverse6, RowMatrix6::Zero());
  RowMatrix6 squared;
  matrix_mult_6_6_6_6(m6.data(), m6.data(), squared.data());
  EXPECT_TRUE(squared.isApprox(m6 * m6));

  // The 4 x 4 blocks at stride 6; the product may overwrite its right factor.
  float block[6][6] = {};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) block[i][j] = static_cast<float>(1 + i + 3 * j);
  }
  // This is a copy of the block, taken before the product below overwrites it.
  const Eigen::Matrix4f right =
      Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>, 0, Eigen::OuterStride<6>>(&block[0][0]);
  Eigen::Matrix<float, 4, 4, Eigen::RowMajor> left;
  left << 1, 0, 2, 0, 0, -1, 0, 1, 3, 0, 0, 1, 0, 2, 1, 0;
  // The left factor is packed at stride 4 while the right factor and the result share the block at
  // stride 6. Each right-hand column must be read in full before its entries are replaced. The
  // factors are small integers, so the products are exact and can be compared for equality.
  matrix_mult_4_4(left.data(), &block[0][0], &block[0][0]);
  const Eigen::Matrix4f expected = left * right;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(block[i][j], expected(i, j));
  }
  // Rows 3 to 5 of the six-row product are the caller's.
  float rows[6][4] = {};
  float product_rows[6][4];
  // The filler -7 shows which rows get written. The fourth row of the left factor is not zero, so
  // a routine that went on past the third row would overwrite it.
  for (auto& row : product_rows) std::fill(std::begin(row), std::end(row), -7.0f);
  std::copy_n(left.data(), 16, &rows[0][0]);
  matrix_mult_6_4_4_4(&rows[0][0], &block[0][0], &product_rows[0][0]);
  // The block now holds the result of the in-place product, so that is the right factor here.
  const Eigen::Matrix4f expected_rows = left * expected;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(product_rows[i][j], i < 3 ? expected_rows(i, j) : -7.0f);
  }
}

}  // namespace
