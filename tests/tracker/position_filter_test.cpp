/*
 * Checks the tracker's position filter in two ways: simulated motions pushed through feed and
 * compared with the simulator's true path, and single calls of run_position_Kalman_filter on a
 * state set by hand. The hand-set cases expect numbers worked out from the prediction and update
 * equations, so they change with the filter's noise constants. The moving flag decides how a step
 * predicts: a still step zeroes the velocity, a moving one integrates it. A fix given to
 * reset_position waits in the state until the next filter step merges it.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tracker/simulated_motion.h"

namespace {

using namespace footfall::tracker_test;

constexpr int kFs = 100;
constexpr float kDt = 0.01f;
// Accelerations passed to the filter are in g with gravity already taken out: this zero input
// leaves the velocity unchanged on all three axes, z included.
const float kNoAcc[3] = {0, 0, 0};

tracker_state position_tracker() {
  tracker_state state;
  // The last argument of 1 is the value that makes run_tracker run the position step.
  init_tracker(&state, kFs, 1);
  return state;
}

TEST(PositionFilter, FollowsAMoveAndAStop) {
  // From a tilted, turned pose: 0.6 s at 0.5 g along a horizontal heading, 0.6 s braking, rest.
  const Eigen::Vector3d push = 0.5 * kGravityMPerS2 * Eigen::Vector3d(0.6, 0.8, 0.0);
  // The tilt spreads gravity and the push over several sensor axes, so the position comes out
  // right only if the readings are turned by the estimated orientation.
  const Eigen::Quaterniond start(Eigen::AngleAxisd(2.0, Eigen::Vector3d(0.2, -0.3, 1.0).normalized()));
  SimulatedSensor sensor(start, kFs, local_field(23.0, 75.4));
  const std::vector<SensorSample> samples = sensor.run({{.seconds = 0.1},
                                                        {.seconds = 0.6, .acceleration_m_s2 = push},
                                                        {.seconds = 0.6, .acceleration_m_s2 = -push},
                                                        {.seconds = 1.0}});
  tracker_state state = position_tracker();
  tracker_output out;
  double worst_error_m = 0.0;
  for (const SensorSample& sample : samples) {
    if (feed(state, sample, true, out) != 3 || state.initialized == 0) continue;
    worst_error_m =
        std::max(worst_error_m, (Eigen::Vector3f(out.position).cast<double>() - sample.position).norm());
  }
  const Eigen::Vector3d travelled = samples.back().position;
  // Speeding up and braking each cover a t^2 / 2, so the whole path is a t^2 = 0.5 g * 0.36, about
  // 1.77 m. This checks the simulator before the filter is judged against it.
  ASSERT_NEAR(travelled.norm(), 0.5 * kGravityMPerS2 * 0.36, 1e-9);
  EXPECT_LT(worst_error_m, 0.02);
  EXPECT_LT((Eigen::Vector3f(state.position).cast<double>() - travelled).norm(), 0.02);
  EXPECT_EQ(state.moving, 0);
  // Exact equality is possible because a still step sets the velocity to zero instead of letting
  // it decay.
  EXPECT_EQ(Eigen::Vector3f(state.velocity), Eigen::Vector3f::Zero());
}

TEST(PositionFilter, StrideLengthsOfASimulatedWalkWithTheDefaults) {
  // Strides of 1.3 m with a pitching, lifting foot and a turn every 8 strides, noisy readings.
  const StrideWalk::Settings settings;
  StrideWalk walk(settings,
                  Eigen::Quaterniond(Eigen::AngleAxisd(2.2, Eigen::Vector3d(0.3, -0.5, 0.8).normalized())),
                  local_field(23.0, 75.4));
  NoisyReadings noisy({}, 8);
  tracker_state state = position_tracker();
  tracker_output out;
  // Index of the last resting sample within a stride's samples, where the foot has stopped and the
  // estimate has settled.
  const auto rest_end = static_cast<std::size_t>(std::lround(settings.rest_s * settings.fs)) - 1;
  Eigen::Vector2d estimate_before = Eigen::Vector2d::Zero();
  Eigen::Vector2d truth_before = Eigen::Vector2d::Zero();
  double worst_error_m = 0.0;
  int strides = 0;
  for (int stride = 0; stride < 100; ++stride) {
    const std::vector<SensorSample> samples = walk.next_stride();
    for (std::size_t k = 0; k < samples.size(); ++k) {
      feed(state, noisy(samples[k]), true, out);
      if (k != rest_end) continue;
      // At the end of each rest: the stride that led to it.
      const Eigen::Vector2d estimate(out.position[0], out.position[1]);
      const Eigen::Vector2d truth = samples[k].position.head<2>();
      // The first stride only supplies the starting points, which is why 100 strides give 99
      // comparisons.
      if (stride > 0) {
        // Compares horizontal lengths from rest to rest, so neither drift from earlier strides nor
        // a constant heading error counts against this one.
        const double error_m = (estimate - estimate_before).norm() - (truth - truth_before).norm();
        worst_error_m = std::max(worst_error_m, std::fabs(error_m));
        ++strides;
      }
      estimate_before = estimate;
      truth_before = truth;
    }
  }
  EXPECT_EQ(strides, 99);
  EXPECT_LT(worst_error_m, 0.02);
}

TEST(PositionFilter, StillHoldsThePositionAndMovingCarriesTheVelocity) {
  tracker_state state = position_tracker();
  const float start[3] = {1, 2, 3};
  const float speed[3] = {1, -2, 0.5f};
  const float shove[3] = {0.3f, 0.3f, 0.3f};
  std::copy_n(start, 3, state.position);
  std::copy_n(speed, 3, state.velocity);
  state.moving = 0;
  // While still, the shove must reach neither position nor velocity, and the old speed must not
  // move the position before it is cleared.
  run_position_Kalman_filter(&state, shove);
  EXPECT_EQ(Eigen::Vector3f(state.position), Eigen::Vector3f(start));
  EXPECT_EQ(Eigen::Vector3f(state.velocity), Eigen::Vector3f::Zero());

  // The still step cleared the velocity, so it has to be set again; the position is still at
  // start.
  std::copy_n(speed, 3, state.velocity);
  state.moving = 1;
  run_position_Kalman_filter(&state, kNoAcc);
  for (int axis = 0; axis < 3; ++axis) {
    // For y this is 2 + 0.01 * -2 = 1.98.
    EXPECT_FLOAT_EQ(state.position[axis], start[axis] + kDt * speed[axis]);
    EXPECT_EQ(state.velocity[axis], speed[axis]);
  }
  // 0.5 g over 10 ms: 4.903 cm/s and 0.24515 mm.
  const float half_g[3] = {0.5f, 0, 0};
  run_position_Kalman_filter(&state, half_g);
  EXPECT_NEAR(state.velocity[0], speed[0] + 0.04903f, 1e-6f);
  // Two steps have now carried the initial speed, and the push adds a dt^2 / 2 on top: 1 + 0.02 +
  // 0.00024515 = 1.02024515.
  EXPECT_NEAR(state.position[0], start[0] + 2 * kDt * speed[0] + 0.00024515f, 1e-6f);
}

TEST(PositionFilter, ThePredictedCovarianceFollowsTheTransition) {
  // P- = F P F^T + Q from 0.1 I, 10 ms on, per axis: 0.1 (1 + dt^2) + 4e-6 for the position
  // either way; while moving 0.1 dt between position and velocity and 0.1 + 4e-6 for the
  // velocity, while still nothing of the velocity but the process noise.
  for (const int moving : {1, 0}) {
    SCOPED_TRACE(moving);
    tracker_state fresh = position_tracker();
    fresh.moving = moving;
    run_position_Kalman_filter(&fresh, kNoAcc);
    for (int axis = 0; axis < 3; ++axis) {
      // 0.1 * 1.0001 + 4e-6 = 0.100014; the dt^2 share comes from the velocity variance and is
      // present even when still.
      EXPECT_NEAR(fresh.position_cov[axis][axis], 0.1 * (1.0 + 1e-4) + 4e-6, 1e-8);
      EXPECT_NEAR(fresh.position_cov[axis][axis + 3], moving * 0.1 * 0.01, 1e-9);
      EXPECT_NEAR(fresh.position_cov[axis + 3][axis], moving * 0.1 * 0.01, 1e-9);
      // A still step forgets the earlier velocity variance: 4e-6 remains instead of 0.100004.
      EXPECT_NEAR(fresh.position_cov[axis + 3][axis + 3], moving * 0.1 + 4e-6, 1e-8);
      EXPECT_EQ(fresh.position_cov[axis][(axis + 1) % 3], 0.0f);
    }
  }
}

TEST(PositionFilter, AFixIsMergedOnceWithItsGain) {
  tracker_state state = position_tracker();
  const float start[3] = {1.0f, 1.0f, -0.5f};
  std::copy_n(start, 3, state.position);
  const float fix[3] = {2, -1, 0.5f};
  const float speed[3] = {0.4f, 0, 0};
  reset_position(&state, fix, speed);
  EXPECT_EQ(state.position[0], start[0]);  // only the next step moves it
  // Still makes the predicted velocity zero, so the velocity innovation is simply the measured
  // speed.
  state.moving = 0;
  run_position_Kalman_filter(&state, kNoAcc);

  // Still: P- is 0.1 (1 + dt^2) + 4e-6 for position and 4e-6 for velocity, uncoupled, so each
  // component moves by P- / (P- + 1e-3) of its innovation.
  const double position_prior = 0.1 * (1.0 + 1e-4) + 4e-6;
  // About 0.100014 / 0.101014 = 0.9901, so x goes from 1 to 1.9901, nearly all the way to the fix
  // at 2.
  const double position_gain = position_prior / (position_prior + 1e-3);
  // About 0.004: the still prediction is so certain that a measured 0.4 m/s leaves only 0.0016
  // m/s.
  const double velocity_gain = 4e-6 / (4e-6 + 1e-3);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(state.position[axis], start[axis] + position_gain * (fix[axis] - start[axis]), 1e-6);
    EXPECT_NEAR(state.velocity[axis], velocity_gain * speed[axis], 1e-7);
    EXPECT_NEAR(state.position_cov[axis][axis], (1.0 - position_gain) * position_prior, 1e-8);
  }
  EXPECT_EQ(state.position_measurement_pending, 0);

  // The next still step runs no update; a fix without velocity reuses the last one given.
  const float held = state.position[0];
  // With the pending flag cleared, the same fix must not pull the position a second time. The
  // small velocity left by the update is zeroed before it can move anything.
  run_position_Kalman_filter(&state, kNoAcc);
  EXPECT_EQ(state.position[0], held);
  reset_position(&state, fix, nullptr);
  EXPECT_EQ(Eigen::Vector3f(state.measured_velocity), Eigen::Vector3f(speed));
}

TEST(PositionFilter, BoundsPositionAndVelocity) {
  struct Case {
    float value;
    float position_after;
    float velocity_after;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Position is clamped to 1e9 either way. A velocity of exactly 100 passes, but beyond that it
  // drops to 90 with its sign kept, so 101 gives 90 and not 100.
  const Case cases[] = {
      {150.0f, 150.0f, 90.0f}, {-150.0f, -150.0f, -90.0f}, {100.0f, 100.0f, 100.0f},
      {101.0f, 101.0f, 90.0f}, {2e9f, 1e9f, 90.0f},        {-2e9f, -1e9f, -90.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    tracker_state state = position_tracker();
    state.moving = 1;
    state.period = 0.0f;  // isolates the bounds from the transition
    state.position[0] = c.value;
    state.velocity[0] = c.value;
    run_position_Kalman_filter(&state, kNoAcc);
    EXPECT_EQ(state.position[0], c.position_after);
    EXPECT_EQ(state.velocity[0], c.velocity_after);
  }
  tracker_state state = position_tracker();
  state.moving = 1;
  state.velocity[1] = nan;
  run_position_Kalman_filter(&state, kNoAcc);
  // The bounds do not replace a NaN velocity by a limit; it stays visible in the state.
  EXPECT_TRUE(std::isnan(state.velocity[1]));
}

TEST(PositionFilter, ASingularInnovationCovarianceKeepsThePrediction) {
  tracker_state state = position_tracker();
  const float fix[3] = {5, 5, 5};
  reset_position(&state, fix, nullptr);
  // With no prior covariance, a still prediction leaves just the process noise, 4e-6 on the
  // diagonal.
  for (auto& row : state.position_cov) std::fill(std::begin(row), std::end(row), 0.0f);
  // R = -Q cancels the predicted covariance exactly.
  float noise[36] = {};
  // The matrix is 6 by 6 in a flat array, so steps of 7 land on the diagonal: 0, 7, 14 and on to
  // 35.
  for (int i = 0; i < 6; ++i) noise[i * 7] = -4e-6f;
  set_position_observation_noise_cov_matrix(&state, noise);
  state.moving = 0;
  run_position_Kalman_filter(&state, kNoAcc);
  // The fix at 5 is dropped because the innovation covariance has no inverse; the position keeps
  // its predicted zero.
  EXPECT_EQ(Eigen::Vector3f(state.position), Eigen::Vector3f::Zero());
  EXPECT_TRUE(all_finite(state.position_cov));
}

}  // namespace
