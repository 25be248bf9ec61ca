// The heading correction: the magnetometer observes the direction of the field, whose
// horizontal part the world frame puts along x. A sample whose strength or dip departs from the
// expected local field is counted as disturbed and enters with a zero innovation.
#include <algorithm>
#include <cmath>

#include <footfall/tracker/tracker.h>

#include "tracker/orientation_update.h"
#include "tracker/sample_range.h"
#include "tracker/tracker_algebra.h"

namespace {

using namespace footfall;

// Whether a field of this strength and world-frame direction departs from the expected one. The
// dip is the field's angle to the horizontal, compared by magnitude: a field dipping upward, as in
// the southern hemisphere, is tested like one dipping downward.
bool is_disturbed(const tracker_state& s, float strength, const Eigen::Vector3f& world_direction) {
  if (std::fabs(strength - s.expected_norm) > s.norm_tolerance) return true;
  const float dip = std::atan(world_direction.z() / world_direction.head<2>().norm());
  return std::fabs(s.deg_per_rad * std::fabs(dip) - s.expected_dip) > s.dip_tolerance;
}

// The vector part of (a (0, v)) b: with b = a* the vector v turned by a.
Eigen::Vector3f sandwich(const float a[4], const Eigen::Vector3f& v, const float b[4]) {
  const float pure[4] = {0.0f, v.x(), v.y(), v.z()};
  float left[4];
  float product[4];
  quaternion_product(a, pure, left);
  quaternion_product(left, b, product);
  return vector3(product + 1);
}

}  // namespace

extern "C" {

void run_magnetometer_update(tracker_state* state, const float mag[3]) {
  tracker_state& s = *state;
  const Eigen::Vector3f field = saturated(mag, kFieldLimit);
  const float strength = field.norm();
  s.mag_sample_count += 1.0f;
  if (strength == 0.0f) {
    // A field of zero length has no direction to correct the heading with.
    s.disturbed_count += 1.0f;
    return;
  }
  const Eigen::Vector3f direction = field / strength;
  const Quaternion4f q = vector_map(s.predicted_quaternion);
  float conjugate[4];
  get_conjugate(q.data(), conjugate);
  const bool disturbed = is_disturbed(s, strength, sandwich(q.data(), direction, conjugate));
  if (disturbed) s.disturbed_count += 1.0f;

  // The reference field b = (bx, 0, bz) in the world frame, with the measured dip; h(q) is b in
  // sensor coordinates. The rows of dh/dq, with bx and bz held constant, are written with
  // xi = 2 bx qi and zi = 2 bz qi.
  const float bz = std::clamp(world_vertical_in_sensor(q).dot(direction), -1.0f, 1.0f);
  const float bx = std::sqrt(1.0f - bz * bz);
  const Eigen::Vector3f expected = sandwich(conjugate, Eigen::Vector3f(bx, 0.0f, bz), q.data());
  const float x0 = 2.0f * bx * q[0], x1 = 2.0f * bx * q[1], x2 = 2.0f * bx * q[2], x3 = 2.0f * bx * q[3];
  const float z0 = 2.0f * bz * q[0], z1 = 2.0f * bz * q[1], z2 = 2.0f * bz * q[2], z3 = 2.0f * bz * q[3];
  RowMatrix34f jacobian;
  jacobian << x0 - z2, x1 + z3, -x2 - z0, -x3 + z1,  //
      -x3 + z1, x2 + z0, x1 + z3, -x0 + z2,          //
      x2 + z0, x3 - z1, x0 - z2, x1 + z3;

  const Eigen::Vector3f innovation =
      disturbed ? Eigen::Vector3f::Zero() : Eigen::Vector3f(direction - expected);
  RowMatrix34f jacobian_cov;
  matrix_mult_6_4_4_4(jacobian.data(), &s.quaternion_cov[0][0], jacobian_cov.data());
  update_orientation(s, q, s.quaternion_cov, jacobian, jacobian_cov, innovation,
                     block6<3, 3>(s.mag_observation_noise_cov));
}

}  // extern "C"
