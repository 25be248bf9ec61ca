// The measurement update shared by the accelerometer and the magnetometer: both observe a
// direction in the sensor frame through a 3 x 4 Jacobian of the quaternion.
#pragma once

#include <footfall/tracker/tracker.h>

#include "tracker/tracker_algebra.h"

namespace footfall {

// With the prior q, its covariance P (the 4 x 4 block of prior_cov), the Jacobian H, the
// innovation y and the noise R:
//   S = (H P) H^T + R,  K = (P H^T) S^-1,  q+ = normalised(q + K y),  P+ = (I - K H) P.
// P+ is formed as written rather than as P - K (H P), which equals it only while P is exactly
// symmetric. Writes quaternion and the 4 x 4 block of quaternion_cov (prior_cov may be that
// array), leaves y, S^-1 and K in the record's scratch and returns q+.
inline Quaternion4f update_orientation(tracker_state& s, const Quaternion4f& q,
                                       const float (&prior_cov)[6][6], const RowMatrix34f& jacobian,
                                       const Eigen::Vector3f& innovation, const Eigen::Matrix3f& noise) {
  const float* cov = &prior_cov[0][0];
  // H and H P in the first three of six rows of 4.
  Eigen::Matrix<float, 6, 4, Eigen::RowMajor> jacobian_rows;
  Eigen::Matrix<float, 6, 4, Eigen::RowMajor> jacobian_cov;
  jacobian_rows.topRows<3>() = jacobian;
  matrix_mult_6_4_4_4(jacobian_rows.data(), cov, jacobian_cov.data());

  const RowMatrix3f innovation_cov = jacobian_cov.topRows<3>() * jacobian.transpose() + noise;
  RowMatrix3f innovation_cov_inverse;
  inverseM(innovation_cov.data(), innovation_cov_inverse.data());
  // A column-major copy of P keeps the columns of P H^T one packet wide.
  const Eigen::Matrix4f cov_by_columns = ConstBlock6Map<4, 4>(cov);
  const Eigen::Matrix<float, 4, 3> cross_cov = cov_by_columns * jacobian.transpose();
  const Eigen::Matrix<float, 4, 3> gain = cross_cov * innovation_cov_inverse;

  Quaternion4f corrected = q + gain * innovation;
  normalize_quaternion(corrected.data(), 4);
  vector_map(s.quaternion) = corrected;
  const RowMatrix4f correction = RowMatrix4f::Identity() - gain * jacobian;
  matrix_mult_4_4(correction.data(), cov, &s.quaternion_cov[0][0]);

  vector_map(s.innovation).head<3>() = innovation;
  block6<3, 3>(s.innovation_cov_inverse) = innovation_cov_inverse;
  block6<4, 3>(s.gain) = gain;
  return corrected;
}

}  // namespace footfall
