// The measurement update shared by the accelerometer and the magnetometer: both observe a
// direction in the sensor frame through a 3 x 4 Jacobian of the quaternion.
#pragma once

#include <algorithm>

#include <footfall/tracker/tracker.h>

#include "tracker/tracker_algebra.h"

namespace footfall {

// The largest variance an orientation update leaves on the diagonal of quaternion_cov. The
// components of a unit quaternion lie in [-1, 1], so a variance of 1 already says that nothing is
// known; the bound is a thousand times that (what real motion reaches is measured in tracker.h).
// A long steady turn without a magnetometer, where the first-order prediction multiplies the
// unobserved heading variance by (1 + |e|^2) per sample, would take it to 1e10 within hours, and
// the rounding of such a covariance throws the tilt off as well. Past about 1e13 the innovation
// covariance no longer inverts in single precision, the gain vanishes, and nothing stops the
// growth short of an overflow.
inline constexpr float kMaxOrientationVariance = 1000.0f;

// A block whose variances are all positive and at most this is taken as it comes; one with a
// larger or a non-positive variance is checked for definiteness. Checking every update would
// cost a sixth of the time of a sample.
inline constexpr float kUncheckedVariance = 1.0f;

// Scales the 4 x 4 block of cov down uniformly when a variance exceeds kMaxOrientationVariance,
// which keeps it symmetric and positive definite and keeps its correlations. Returns whether the
// block, with variances not all in (0, kUncheckedVariance], is to be checked for definiteness.
inline bool bound_orientation_cov(float (&cov)[6][6]) {
  auto block = block6<4, 4>(cov);
  const float largest = block.diagonal().maxCoeff();
  if (largest > kMaxOrientationVariance) block *= kMaxOrientationVariance / largest;
  return !(block.diagonal().minCoeff() > 0.0f && largest <= kUncheckedVariance);
}

// The least variance of a block that an update had to rebuild (see update_orientation): the
// variance the orientation starts from.
inline constexpr float kMinRebuiltVariance = 1e-4f;

// A pivot of the factorisation below this share of its variance leaves less than single
// precision of that variance unexplained by the others: singular, to working precision.
inline constexpr float kLeastPivotShare = 1e-6f;

// Whether the symmetric part of the 4 x 4 block of cov is positive definite to single precision:
// every pivot of its L D L^T factorisation is positive and above kLeastPivotShare of its
// variance. A NaN fails.
inline bool is_positive_definite(const float (&cov)[6][6]) {
  // scaled[i][k] = L(i, k) D(k), unit[i][k] = L(i, k)
  float scaled[4][4];
  float unit[4][4];
  for (int j = 0; j < 4; ++j) {
    for (int i = j; i < 4; ++i) {
      float entry = 0.5f * (cov[i][j] + cov[j][i]);
      for (int k = 0; k < j; ++k) entry -= scaled[i][k] * unit[j][k];
      scaled[i][j] = entry;
    }
    const float pivot = scaled[j][j];
    if (!(pivot > kLeastPivotShare * cov[j][j])) return false;
    const float inverse_pivot = 1.0f / pivot;
    for (int i = j; i < 4; ++i) unit[i][j] = scaled[i][j] * inverse_pivot;
  }
  return true;
}

// The block rebuilt from the variances alone, each within kMinRebuiltVariance and
// kMaxOrientationVariance; a NaN stays.
inline void rebuild_from_variances(float (&cov)[6][6], const Eigen::Vector4f& variances) {
  block6<4, 4>(cov).setZero();
  for (int i = 0; i < 4; ++i)
    cov[i][i] = std::clamp(variances[i], kMinRebuiltVariance, kMaxOrientationVariance);
}

// With the prior q, its covariance P (the 4 x 4 block of prior_cov), the Jacobian H, the
// innovation y and the noise R:
//   S = (H P) H^T + R,  K = (P H^T) S^-1,  q+ = normalised(q + K y),  P+ = (I - K H) P.
// H P and P H^T are formed separately, and P+ as (I - K H) P rather than P - K (H P): the forms
// agree only for an exactly symmetric P, and a stored P never is. (I - K H) shrinks the rounding
// asymmetry of P at every update where the shortcut multiplies it by (I + K H), and at rest,
// where K H is large, that doubles it every sample until P is no covariance at all.
// H P (jacobian_cov) comes from the caller because the two updates form it differently and the
// forms round differently: the accelerometer update as an Eigen product into a matrix of its
// own, the magnetometer update with matrix_mult_6_4_4_4 into a mapped array, which Eigen sums in
// another order. One form for both would change the results in the last bit.
// When a turn per sample of tens of degrees has made P ill-conditioned beyond single precision,
// (I - K H) P can come out with a negative variance. A checked block (see bound_orientation_cov)
// that is not positive definite is rebuilt from the prior's variances alone, within
// kMinRebuiltVariance and kMaxOrientationVariance. Ordinary motion at ordinary rates never needs
// that.
// Writes quaternion and the 4 x 4 block of quaternion_cov (prior_cov may be that array), leaves
// y, S^-1 and K in the record's scratch and returns q+.
inline Quaternion4f update_orientation(tracker_state& s, const Quaternion4f& q,
                                       const float (&prior_cov)[6][6], const RowMatrix34f& jacobian,
                                       const RowMatrix34f& jacobian_cov, const Eigen::Vector3f& innovation,
                                       const Eigen::Matrix3f& noise) {
  const RowMatrix3f innovation_cov = jacobian_cov * jacobian.transpose() + noise;
  RowMatrix3f innovation_cov_inverse;
  inverseM(innovation_cov.data(), innovation_cov_inverse.data());

  // P H^T, K and K y by columns, so that each step handles the four quaternion components at
  // once, with a twelfth fewer instructions per sample than the plain matrix expressions. Each sum
  // pairs its terms as Eigen's sums of products do, (0 + 2) + (1 + 3) over four and 0 + (1 + 2)
  // over three, so that the results are those of the plain expressions to the last bit. That
  // pairing over four is the horizontal sum of a packet of four floats (SSE, NEON); a build
  // without vectorisation sums (0 + 1) + (2 + 3), and there the two forms can differ in the last
  // bit.
  const Eigen::Matrix4f cov = block6<4, 4>(prior_cov);
  const RowMatrix3f& inv = innovation_cov_inverse;
  Eigen::Matrix<float, 4, 3> cross_cov;
  for (int j = 0; j < 3; ++j) {
    cross_cov.col(j) = (cov.col(0) * jacobian(j, 0) + cov.col(2) * jacobian(j, 2)) +
                       (cov.col(1) * jacobian(j, 1) + cov.col(3) * jacobian(j, 3));
  }
  Eigen::Matrix<float, 4, 3> gain_by_columns;
  for (int j = 0; j < 3; ++j) {
    gain_by_columns.col(j) =
        cross_cov.col(0) * inv(0, j) + (cross_cov.col(1) * inv(1, j) + cross_cov.col(2) * inv(2, j));
  }
  const Eigen::Matrix<float, 4, 3, Eigen::RowMajor> gain = gain_by_columns;
  const Eigen::Vector4f correction =
      gain_by_columns.col(0) * innovation[0] +
      (gain_by_columns.col(1) * innovation[1] + gain_by_columns.col(2) * innovation[2]);

  Quaternion4f corrected = q + correction;
  normalize_quaternion(corrected.data(), 4);
  vector_map(s.quaternion) = corrected;
  const RowMatrix4f shrink = RowMatrix4f::Identity() - gain * jacobian;
  matrix_mult_4_4(shrink.data(), &prior_cov[0][0], &s.quaternion_cov[0][0]);
  if (bound_orientation_cov(s.quaternion_cov) && !is_positive_definite(s.quaternion_cov)) {
    rebuild_from_variances(s.quaternion_cov, cov.diagonal());
  }

  vector_map(s.innovation).head<3>() = innovation;
  block6<3, 3>(s.innovation_cov_inverse) = innovation_cov_inverse;
  block6<4, 3>(s.gain) = gain;
  return corrected;
}

}  // namespace footfall
