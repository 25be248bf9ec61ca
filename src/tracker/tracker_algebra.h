// The tracker's small single-precision algebra, over Eigen views of the state record's arrays.
// Quaternions are Vector4f in the record's order (w, x, y, z), Hamilton product.
#pragma once

#include <cmath>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <Eigen/LU>

namespace footfall {

using Quaternion4f = Eigen::Vector4f;  // (w, x, y, z)
using RowMatrix3f = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;
using RowMatrix4f = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
using RowMatrix6f = Eigen::Matrix<float, 6, 6, Eigen::RowMajor>;
using Vector6f = Eigen::Matrix<float, 6, 1>;
using Matrix34f = Eigen::Matrix<float, 3, 4>;

// A row-major block of R x C at the top left of a 6 x 6 record array.
template <int R, int C>
using Block6Map =
    Eigen::Map<Eigen::Matrix<float, R, C, Eigen::RowMajor>, Eigen::Unaligned, Eigen::OuterStride<6>>;

template <int R, int C>
inline Block6Map<R, C> block6(float (&matrix)[6][6]) {
  return Block6Map<R, C>(&matrix[0][0]);
}

inline Eigen::Map<RowMatrix6f> matrix6(float (&matrix)[6][6]) {
  return Eigen::Map<RowMatrix6f>(&matrix[0][0]);
}

template <int N>
inline Eigen::Map<Eigen::Matrix<float, N, 1>> vector_map(float (&values)[N]) {
  return Eigen::Map<Eigen::Matrix<float, N, 1>>(values);
}

inline Eigen::Map<const Eigen::Vector3f> vector3(const float* values) {
  return Eigen::Map<const Eigen::Vector3f>(values);
}

inline Quaternion4f quaternion_product(const Quaternion4f& a, const Quaternion4f& b) {
  return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
          a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
          a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
          a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

inline Quaternion4f get_conjugate(const Quaternion4f& q) {
  return {q[0], -q[1], -q[2], -q[3]};
}

// A zero-length quaternion has no direction and is left as it is.
template <typename Derived>
inline void normalize_quaternion(Eigen::MatrixBase<Derived>& q) {
  const float length = q.norm();
  if (length > 0.0f && std::isfinite(length)) q /= length;
}

// The vector part of q (0, v) q*, expanded: (w^2 - u.u) v + 2 (u.v) u + 2 w (u x v) with
// u = (x, y, z). For a unit q this turns v from the sensor frame into the world frame.
inline Eigen::Vector3f quaternion_rotate_vector(const Eigen::Vector3f& v, const Quaternion4f& q) {
  const float w = q[0];
  const Eigen::Vector3f u = q.tail<3>();
  return (w * w - u.squaredNorm()) * v + (2.0f * u.dot(v)) * u + (2.0f * w) * u.cross(v);
}

// The world vertical (0, 0, 1) in sensor coordinates: the third row of the rotation of q.
inline Eigen::Vector3f world_vertical_in_sensor(const Quaternion4f& q) {
  return {2.0f * (q[1] * q[3] - q[0] * q[2]), 2.0f * (q[0] * q[1] + q[2] * q[3]),
          q[0] * q[0] - q[1] * q[1] - q[2] * q[2] + q[3] * q[3]};
}

// Innovation covariances are inverted for a Kalman gain. A singular or non-finite one gives the
// zero matrix, hence a zero gain: the update then keeps the predicted estimate.
inline Eigen::Matrix3f inverseM(const Eigen::Matrix3f& a) {
  Eigen::Matrix3f inverse;
  bool invertible = false;
  a.computeInverseWithCheck(inverse, invertible, 0.0f);
  return invertible && inverse.allFinite() ? inverse : Eigen::Matrix3f::Zero();
}

RowMatrix6f inverseM_magneto(const RowMatrix6f& a);

}  // namespace footfall
