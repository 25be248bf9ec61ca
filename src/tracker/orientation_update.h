// The measurement update shared by the accelerometer and the magnetometer: both observe a
// direction in the sensor frame through a 3 x 4 Jacobian of the quaternion.
#pragma once

#include <footfall/tracker/tracker.h>

#include "tracker/tracker_algebra.h"

namespace footfall {

// With the prior q and its covariance P (symmetric), the Jacobian H, the innovation y and the
// noise R, and C = P H^T:
//   S = H C + R,  K = C S^-1,  q+ = normalised(q + K y),  P+ = (I - K H) P = P - K C^T.
// Writes quaternion and the 4 x 4 block of quaternion_cov, and leaves y, S^-1 and K in the
// record's scratch; returns q+. The 4 x 3 forms keep each column one packet wide.
inline Quaternion4f update_orientation(tracker_state& s, const Quaternion4f& q, const Eigen::Matrix4f& cov,
                                       const Matrix34f& jacobian, const Eigen::Vector3f& innovation,
                                       const Eigen::Matrix3f& noise) {
  const Eigen::Matrix<float, 4, 3> jacobian_t = jacobian.transpose();
  const Eigen::Matrix<float, 4, 3> cross_cov = cov * jacobian_t;
  const Eigen::Matrix3f innovation_cov_inverse = inverseM(jacobian_t.transpose() * cross_cov + noise);
  const Eigen::Matrix<float, 4, 3> gain = cross_cov * innovation_cov_inverse;

  Quaternion4f corrected = q + gain * innovation;
  normalize_quaternion(corrected);
  vector_map(s.quaternion) = corrected;
  block6<4, 4>(s.quaternion_cov) = cov - gain * cross_cov.transpose();

  vector_map(s.innovation).head<3>() = innovation;
  block6<3, 3>(s.innovation_cov_inverse) = innovation_cov_inverse;
  block6<4, 3>(s.gain) = gain;
  return corrected;
}

}  // namespace footfall
