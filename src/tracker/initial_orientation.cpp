// The initial orientation, from the mean acceleration and magnetic field of a still run.
#include <cmath>

#include <footfall/tracker/tracker.h>

#include "tracker/sample_range.h"
#include "tracker/still_run.h"
#include "tracker/tracker_algebra.h"

namespace {

using footfall::Quaternion4f;

// The tilt that turns the unit vector `up`, the direction of a still accelerometer's reading,
// onto world z, so that world_vertical_in_sensor of the result is `up`. Of the two closed forms the one
// away from its singular pole (az = -1, az = +1) is taken.
Quaternion4f tilt_quaternion(const Eigen::Vector3f& up) {
  const float ax = up.x();
  const float ay = up.y();
  const float az = up.z();
  if (az >= 0.0f) {
    const float d = std::sqrt(2.0f * (az + 1.0f));
    return {std::sqrt((az + 1.0f) / 2.0f), ay / d, -ax / d, 0.0f};
  }
  const float d = std::sqrt(2.0f * (1.0f - az));
  return {ay / d, std::sqrt((1.0f - az) / 2.0f), 0.0f, ax / d};
}

// Clears the still run, its magnetometer samples included.
void clear_still_run(tracker_state& state) {
  state.still_count = 0;
  state.mag_count = 0;
  footfall::vector_map(state.acc_sum).setZero();
  footfall::vector_map(state.mag_sum).setZero();
}

}  // namespace

extern "C" {

bool is_ready_to_initialize(tracker_state* state, const float acc[3], const float gyro[3], const float* mag) {
  using footfall::vector3;
  tracker_state& s = *state;
  if (mag != nullptr) {
    footfall::vector_map(s.mag_sum) += footfall::saturated(mag, footfall::kFieldLimit);
    ++s.mag_count;
  }
  const bool still = std::fabs(vector3(acc).norm() - 1.0f) < s.motionless_thresh[1] &&
                     vector3(gyro).norm() < s.motionless_thresh[2];
  if (still) {
    footfall::vector_map(s.acc_sum) += vector3(acc);
    ++s.still_count;
  } else {
    // Also when no still sample came yet: the field of a moving sensor says nothing of its
    // heading at rest.
    clear_still_run(s);
  }
  return s.still_count == footfall::still_run_length(s);
}

void set_initial_quaternion(tracker_state* state) {
  using namespace footfall;
  tracker_state& s = *state;
  const Eigen::Vector3f up = vector_map(s.acc_sum) / static_cast<float>(still_run_length(s));
  const float up_length = up.norm();
  const Quaternion4f tilt = up_length > 0.0f && std::isfinite(up_length)
                                ? tilt_quaternion(up / up_length)
                                : Quaternion4f(1.0f, 0.0f, 0.0f, 0.0f);

  Quaternion4f heading(1.0f, 0.0f, 0.0f, 0.0f);
  if (s.mag_count > 0) {
    // The mean field turned into the level frame; the heading turns its horizontal part onto
    // world x.
    const Eigen::Vector3f field = vector_map(s.mag_sum) / static_cast<float>(s.mag_count);
    Eigen::Vector3f level_field;
    quaternion_rotate_vector(field.data(), tilt.data(), level_field.data());
    // A sum that overflowed has no direction either.
    if ((level_field.x() != 0.0f || level_field.y() != 0.0f) && level_field.allFinite()) {
      const float half_heading = -0.5f * std::atan2(level_field.y(), level_field.x());
      heading = Quaternion4f(std::cos(half_heading), 0.0f, 0.0f, std::sin(half_heading));
    }
  }
  normalize_quaternion(heading.data(), 4);
  quaternion_product(heading.data(), tilt.data(), s.quaternion);
}

}  // extern "C"
