// The measurement update shared by the accelerometer and the magnetometer: both observe a
// direction in the sensor frame through a 3 x 4 Jacobian of the quaternion.
#pragma once

#include <footfall/tracker/tracker.h>

#include "tracker/tracker_algebra.h"

namespace footfall {

// With the prior q, its covariance P (the 4 x 4 block of prior_cov), the Jacobian H, the
// innovation y and the noise R, and the cross covariance C = P H^T:
//   S = H C + R,  K = C S^-1,  q+ = normalised(q + K y),  P+ = P - K C^T,
// which is (I - K H) P for a symmetric P. A product of its own for H P, or for (I - K H) P, costs
// about an eighth more per step; reusing H P as C^T instead lets the rounding asymmetry of P grow
// without bound through a run of disturbed magnetometer samples.
// Writes quaternion and the 4 x 4 block of quaternion_cov (prior_cov may be that array), leaves
// y, S^-1 and K in the record's scratch and returns q+.
inline Quaternion4f update_orientation(tracker_state& s, const Quaternion4f& q,
                                       const float (&prior_cov)[6][6], const RowMatrix34f& jacobian,
                                       const Eigen::Vector3f& innovation, const Eigen::Matrix3f& noise) {
  // P by columns and H^T keep each column of C one packet wide.
  const Eigen::Matrix4f cov = block6<4, 4>(prior_cov);
  const Eigen::Matrix<float, 4, 3> jacobian_t = jacobian.transpose();
  const Eigen::Matrix<float, 4, 3> cross_cov = cov * jacobian_t;
  const RowMatrix3f innovation_cov = jacobian_t.transpose() * cross_cov + noise;
  RowMatrix3f innovation_cov_inverse;
  inverseM(innovation_cov.data(), innovation_cov_inverse.data());
  const Eigen::Matrix<float, 4, 3> gain = cross_cov * innovation_cov_inverse;

  Quaternion4f corrected = q + gain * innovation;
  normalize_quaternion(corrected.data(), 4);
  vector_map(s.quaternion) = corrected;
  block6<4, 4>(s.quaternion_cov) = cov - gain * cross_cov.transpose();

  vector_map(s.innovation).head<3>() = innovation;
  block6<3, 3>(s.innovation_cov_inverse) = innovation_cov_inverse;
  block6<4, 3>(s.gain) = gain;
  return corrected;
}

}  // namespace footfall
