// The position filter: a linear Kalman filter over x = (position, velocity), world frame, driven
// by the gravity-free world acceleration of the orientation step. A still sensor has no
// velocity; a fix from reset_position observes the whole state once.
#include <algorithm>
#include <cmath>

#include <footfall/tracker/tracker.h>

#include "tracker/sample_range.h"
#include "tracker/tracker_algebra.h"

namespace {

using namespace footfall;

constexpr float kGravityMPerS2 = 9.806f;
constexpr float kProcessVariance = 4e-6f;
constexpr float kFixVariance = 0.1f;
constexpr float kPositionBoundM = 1e9f;
constexpr float kVelocityBoundMPerS = 100.0f;
// What a velocity beyond the bound is replaced with, below the bound itself.
constexpr float kVelocityReplacementMPerS = 90.0f;

// Beyond +-bound a value becomes +-replacement; a NaN passes.
void bound(Eigen::Ref<Eigen::Vector3f> values, float bound, float replacement) {
  for (float& value : values) {
    if (std::fabs(value) > bound) value = std::copysign(replacement, value);
  }
}

}  // namespace

extern "C" {

// x- = F x + u with F = [[I, dt I], [0, I]] and u = (dt^2 / 2 a, dt a) while moving, or
// F = [[I, dt I], [0, 0]] and u = 0 while still; P- = F P F^T + Q.
void run_position_Kalman_filter(tracker_state* state, const float acc[3]) {
  tracker_state& s = *state;
  const float dt = s.period;
  const Eigen::Vector3f acceleration = kGravityMPerS2 * saturated(acc, kAccLimitG);
  const bool moving = s.moving != 0;
  if (!moving) vector_map(s.velocity).setZero();

  RowMatrix6f transition = RowMatrix6f::Identity();
  transition.topRightCorner<3, 3>().diagonal().setConstant(dt);
  if (!moving) transition.bottomRightCorner<3, 3>().setZero();
  Vector6f x;
  x << vector_map(s.position), vector_map(s.velocity);
  Vector6f predicted = transition * x;
  if (moving) {
    predicted.head<3>() += (0.5f * dt * dt) * acceleration;
    predicted.tail<3>() += dt * acceleration;
  }

  auto cov = matrix6(s.position_cov);
  auto predicted_cov = matrix6(s.predicted_cov);
  RowMatrix6f transition_cov;
  const RowMatrix6f transition_t = transition.transpose();
  matrix_mult_6_6_6_6(transition.data(), cov.data(), transition_cov.data());
  matrix_mult_6_6_6_6(transition_cov.data(), transition_t.data(), predicted_cov.data());
  predicted_cov += kProcessVariance * RowMatrix6f::Identity();

  if (s.position_measurement_pending == 1) {
    // The fix observes the whole state: H = I, so H P- H^T and P- H^T are P- itself.
    Vector6f measured;
    measured << vector_map(s.measured_position), vector_map(s.measured_velocity);
    auto innovation = vector_map(s.innovation);
    auto innovation_cov_inverse = matrix6(s.innovation_cov_inverse);
    auto gain = matrix6(s.gain);
    innovation = measured - predicted;
    const RowMatrix6f innovation_cov = predicted_cov + matrix6(s.position_observation_noise_cov);
    inverseM_magneto(innovation_cov.data(), innovation_cov_inverse.data());
    matrix_mult_6_6_6_6(predicted_cov.data(), innovation_cov_inverse.data(), gain.data());
    predicted += gain * innovation;
    const RowMatrix6f correction = RowMatrix6f::Identity() - gain;
    matrix_mult_6_6_6_6(correction.data(), predicted_cov.data(), cov.data());
    s.position_measurement_pending = 0;
  } else {
    cov = predicted_cov;
  }

  bound(predicted.head<3>(), kPositionBoundM, kPositionBoundM);
  bound(predicted.tail<3>(), kVelocityBoundMPerS, kVelocityReplacementMPerS);
  vector_map(s.position) = predicted.head<3>();
  vector_map(s.velocity) = predicted.tail<3>();
}

void apply_localization(tracker_state* state, tracker_output* out) {
  if (state->position_enabled != 1) return;
  run_position_Kalman_filter(state, state->world_acc);
  std::copy_n(state->position, 3, out->position);
}

void reset_position(tracker_state* state, const float pos[3], const float* vel) {
  matrix6(state->position_cov) = kFixVariance * RowMatrix6f::Identity();
  std::copy_n(pos, 3, state->measured_position);
  if (vel != nullptr) std::copy_n(vel, 3, state->measured_velocity);
  state->position_measurement_pending = 1;
}

}  // extern "C"
