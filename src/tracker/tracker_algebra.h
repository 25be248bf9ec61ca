// The tracker's small single-precision algebra. Quaternions are 4 floats (w, x, y, z), Hamilton
// product; matrices are row-major float arrays, and "a block at stride 6" is the top-left block of
// a 6 x 6 array. The routines never fail: a singular matrix inverts to the zero matrix and a vector
// of zero length is left as it is, so that a Kalman gain built on them is zero and the update keeps
// its prior instead of turning the state into NaN. Products are assigned without noalias(), so an
// output may share its storage with an input.
//
// One orientation step is a chain of small dependent products, so a call boundary, with its
// stores and reloads, costs as much as the arithmetic: the routines on that chain are always
// inlined.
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
using RowMatrix34f = Eigen::Matrix<float, 3, 4, Eigen::RowMajor>;
using Vector6f = Eigen::Matrix<float, 6, 1>;

// A row-major block of R x C at the top left of a 6 x 6 array.
template <int R, int C>
using Block6Map =
    Eigen::Map<Eigen::Matrix<float, R, C, Eigen::RowMajor>, Eigen::Unaligned, Eigen::OuterStride<6>>;
template <int R, int C>
using ConstBlock6Map =
    Eigen::Map<const Eigen::Matrix<float, R, C, Eigen::RowMajor>, Eigen::Unaligned, Eigen::OuterStride<6>>;

template <int R, int C>
inline Block6Map<R, C> block6(float (&matrix)[6][6]) {
  return Block6Map<R, C>(&matrix[0][0]);
}

template <int R, int C>
inline ConstBlock6Map<R, C> block6(const float (&matrix)[6][6]) {
  return ConstBlock6Map<R, C>(&matrix[0][0]);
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

// The world vertical (0, 0, 1) in sensor coordinates: the third row of the rotation of q.
inline Eigen::Vector3f world_vertical_in_sensor(const Quaternion4f& q) {
  return {2.0f * (q[1] * q[3] - q[0] * q[2]), 2.0f * (q[0] * q[1] + q[2] * q[3]),
          q[0] * q[0] - q[1] * q[1] - q[2] * q[2] + q[3] * q[3]};
}

}  // namespace footfall

extern "C" {

// out = a (x) b.
EIGEN_ALWAYS_INLINE void quaternion_product(const float a[4], const float b[4], float out[4]) {
  const float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  const float x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  const float y = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  const float z = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
  out[0] = w;
  out[1] = x;
  out[2] = y;
  out[3] = z;
}

// out = (w, -x, -y, -z).
EIGEN_ALWAYS_INLINE void get_conjugate(const float q[4], float out[4]) {
  out[0] = q[0];
  out[1] = -q[1];
  out[2] = -q[2];
  out[3] = -q[3];
}

// Divides the n floats of v by their Euclidean length, unless that length is zero or not finite.
EIGEN_ALWAYS_INLINE void normalize_quaternion(float* v, int n) {
  const auto divide = [](auto values) {
    const float length = values.norm();
    if (length > 0.0f && std::isfinite(length)) values /= length;
  };
  if (n == 4) {
    divide(Eigen::Map<Eigen::Vector4f>(v));
  } else if (n > 0) {
    divide(Eigen::Map<Eigen::VectorXf>(v, n));
  }
}

// out = the vector part of q (0, v) q*: v turned from the sensor frame into the world frame when q
// is the state quaternion. Expanded with q = (w, u) as (w^2 - u.u) v + 2 (u.v) u + 2 w (u x v),
// which holds for any q, not only a unit one.
EIGEN_ALWAYS_INLINE void quaternion_rotate_vector(const float v[3], const float q[4], float out[3]) {
  const Eigen::Vector3f vector = footfall::vector3(v);
  const float w = q[0];
  const Eigen::Vector3f u = footfall::vector3(q + 1);
  Eigen::Map<Eigen::Vector3f> turned(out);
  turned = (w * w - u.squaredNorm()) * vector + (2.0f * u.dot(vector)) * u + (2.0f * w) * u.cross(vector);
}

// out = a^-1 for a 3 x 3 (9 contiguous floats); the zero matrix when a is singular or the inverse
// is not finite.
EIGEN_ALWAYS_INLINE void inverseM(const float a[9], float out[9]) {
  footfall::RowMatrix3f inverse;
  bool invertible = false;
  Eigen::Map<const footfall::RowMatrix3f>(a).computeInverseWithCheck(inverse, invertible, 0.0f);
  Eigen::Map<footfall::RowMatrix3f> result(out);
  result = invertible && inverse.allFinite() ? inverse : footfall::RowMatrix3f::Zero();
}

// out = a^-1 for a 6 x 6 (36 contiguous floats), by LU with partial pivoting; the zero matrix
// when the inverse is not finite.
inline void inverseM_magneto(const float a[36], float out[36]) {
  const footfall::RowMatrix6f inverse = Eigen::Map<const footfall::RowMatrix6f>(a).partialPivLu().inverse();
  Eigen::Map<footfall::RowMatrix6f> result(out);
  result = inverse.allFinite() ? inverse : footfall::RowMatrix6f::Zero();
}

// out = a b, with a a 4 x 4 of 16 contiguous floats and b and out 4 x 4 blocks at stride 6.
EIGEN_ALWAYS_INLINE void matrix_mult_4_4(const float a[16], const float* b, float* out) {
  footfall::Block6Map<4, 4> product(out);
  product = Eigen::Map<const footfall::RowMatrix4f>(a) * footfall::ConstBlock6Map<4, 4>(b);
}

// Rows 0 to 2 of out = rows 0 to 2 of a times b, with a and out rows of 4 floats (room for six
// rows) and b a 4 x 4 block at stride 6. Rows 3 to 5 are neither read nor written.
EIGEN_ALWAYS_INLINE void matrix_mult_6_4_4_4(const float* a, const float* b, float* out) {
  Eigen::Map<footfall::RowMatrix34f> product(out);
  product = Eigen::Map<const footfall::RowMatrix34f>(a) * footfall::ConstBlock6Map<4, 4>(b);
}

// out = a b for 6 x 6 matrices of 36 contiguous floats.
inline void matrix_mult_6_6_6_6(const float a[36], const float b[36], float out[36]) {
  Eigen::Map<footfall::RowMatrix6f> product(out);
  product = Eigen::Map<const footfall::RowMatrix6f>(a) * Eigen::Map<const footfall::RowMatrix6f>(b);
}

}  // extern "C"
