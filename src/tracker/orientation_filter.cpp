// The orientation filter: an extended Kalman filter whose state is the quaternion that turns
// sensor-frame vectors into the world frame. The body rate drives the prediction, the
// accelerometer observes the world vertical in the sensor frame, and the magnetometer the
// direction of the field (magnetometer_update.cpp).
#include <cmath>

#include <footfall/tracker/tracker.h>

#include "tracker/orientation_update.h"
#include "tracker/sample_range.h"
#include "tracker/tracker_algebra.h"

namespace {

using namespace footfall;

// While moving the model of a slowly turning sensor and of an accelerometer that reads only
// gravity both fail: the prediction is trusted less, and the accelerometer hardly at all.
constexpr float kMovingProcessVariance = 1e-4f;
constexpr float kMovingAccVarianceG2 = 10000.0f;

}  // namespace

extern "C" {

// F = I + (dt / 2) Omega(w), the first-order transition of dq/dt = 1/2 q (0, w) with the body
// rate w, and P- = F P F^T + Q.
void predict(tracker_state* state, const float gyro[3]) {
  tracker_state& s = *state;
  const Eigen::Vector3f e = saturated(gyro, kRateLimitRadPerS) * s.half_period;
  Eigen::Matrix4f transition;
  transition << 1.0f, -e.x(), -e.y(), -e.z(),  //
      e.x(), 1.0f, e.z(), -e.y(),              //
      e.y(), -e.z(), 1.0f, e.x(),              //
      e.z(), e.y(), -e.x(), 1.0f;

  const Quaternion4f predicted = transition * vector_map(s.quaternion);
  vector_map(s.predicted_quaternion) = predicted;
  vector_map(s.quaternion) = predicted;
  const Eigen::Matrix4f cov = block6<4, 4>(s.quaternion_cov);
  Eigen::Matrix4f predicted_cov = transition * cov * transition.transpose();
  if (s.moving == 1) {
    predicted_cov.diagonal().array() += kMovingProcessVariance;
  } else {
    predicted_cov += Eigen::Map<const RowMatrix4f>(&s.process_noise_cov[0][0]);
  }
  block6<4, 4>(s.predicted_cov) = predicted_cov;
}

// h(q) = the world vertical in sensor coordinates, to be read by a still accelerometer in g.
void run_accelerometer(tracker_state* state, const float acc[3]) {
  tracker_state& s = *state;
  const Quaternion4f q = vector_map(s.predicted_quaternion);
  const Eigen::Matrix3f noise =
      s.moving == 1 ? Eigen::Matrix3f(kMovingAccVarianceG2 * Eigen::Matrix3f::Identity())
                    : Eigen::Matrix3f(Eigen::Map<const RowMatrix3f>(&s.acc_observation_noise_cov[0][0]));

  // dh/dq
  RowMatrix34f jacobian;
  jacobian << -2.0f * q[2], 2.0f * q[3], -2.0f * q[0], 2.0f * q[1],  //
      2.0f * q[1], 2.0f * q[0], 2.0f * q[3], 2.0f * q[2],            //
      2.0f * q[0], -2.0f * q[1], -2.0f * q[2], 2.0f * q[3];

  const Eigen::Vector3f innovation = saturated(acc, kAccLimitG) - world_vertical_in_sensor(q);
  const RowMatrix34f jacobian_cov = jacobian * block6<4, 4>(s.predicted_cov);
  vector_map(s.predicted_quaternion) =
      update_orientation(s, q, s.predicted_cov, jacobian, jacobian_cov, innovation, noise);
}

void imu_ekf_quaternion_tracker(tracker_state* state, const float gyro[3], const float* acc,
                                const float* mag) {
  predict(state, gyro);
  if (acc != nullptr) run_accelerometer(state, acc);
  if (mag != nullptr) run_magnetometer_update(state, mag);
  if (acc != nullptr) {
    const Eigen::Vector3f reading = saturated(acc, kAccLimitG);
    quaternion_rotate_vector(reading.data(), state->quaternion, state->world_acc);
    state->world_acc[2] -= 1.0f;
  }
}

void call_ekf_quaternion(tracker_state* state, float gyro[3], const float acc[3], const float* mag) {
  tracker_state& s = *state;
  const float acc_norm = vector3(acc).norm();
  const float acc_norm_change = std::fabs(acc_norm - vector_map(s.world_acc).norm());
  const bool still = acc_norm_change < s.motionless_thresh[0] &&
                     std::fabs(acc_norm - 1.0f) < s.motionless_thresh[1] &&
                     vector3(gyro).norm() < s.motionless_thresh[2];
  s.moving = still ? 0 : 1;
  for (int axis = 0; axis < 3; ++axis) gyro[axis] /= s.deg_per_rad;
  imu_ekf_quaternion_tracker(state, gyro, acc, mag);
}

}  // extern "C"
