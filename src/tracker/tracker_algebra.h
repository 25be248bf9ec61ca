// The tracker's small single-precision algebra. Quaternions are 4 floats (w, x, y, z), Hamilton
// product; matrices are row-major float arrays, and "a block at stride 6" is the top-left block of
// a 6 x 6 array. The routines never fail: a singular matrix inverts to the zero matrix and a vector
// of zero length is left as it is, so that a Kalman gain built on them is zero and the update keeps
// its prior instead of turning the state into NaN.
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
using namespace footfall;


inline void quaternion_product(const float a[4], const float b[4], float out[4]) {
  const Eigen::Map<const footfall::Quaternion4f> p(a);
  const Eigen::Map<const footfall::Quaternion4f> q(b);
  Eigen::Map<Quaternion4f> product(out);
  product = Quaternion4f(p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3],
                         p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
                         p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1],
                         p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0]);
}

inline void get_conjugate(const float q[4], float out[4]) {
  out[0] = q[0];
  out[1] = -q[1];
  out[2] = -q[2];
  out[3] = -q[3];
}

inline void normalize_quaternion(float* v, int n) {
  if (n <= 0) return;
  const auto divide = [](auto values) {
    const float length = values.norm();
    if (length > 0.0f && std::isfinite(length)) values /= length;
  };
  if (n == 4) {
    divide(Eigen::Map<Eigen::Vector4f>(v));
  } else {
    divide(Eigen::Map<Eigen::VectorXf>(v, n));
  }
}

// q (0, v) q* expanded, with q = (w, u): (w^2 - u.u) v + 2 (u.v) u + 2 w (u x v). The identity
// holds for any q, not only a unit one.
inline void quaternion_rotate_vector(const float v[3], const float q[4], float out[3]) {
  const Eigen::Vector3f vector = vector3(v);
  const float w = q[0];
  const Eigen::Vector3f u = vector3(q + 1);
  Eigen::Map<Eigen::Vector3f> turned(out);
  turned = (w * w - u.squaredNorm()) * vector + (2.0f * u.dot(vector)) * u + (2.0f * w) * u.cross(vector);
}

// The adjugate over the determinant.
inline void inverseM(const float a[9], float out[9]) {
  const float c00 = a[4] * a[8] - a[5] * a[7];
  const float c01 = a[5] * a[6] - a[3] * a[8];
  const float c02 = a[3] * a[7] - a[4] * a[6];
  const float determinant = a[0] * c00 + a[1] * c01 + a[2] * c02;
  const float inverse_determinant = 1.0f / determinant;
  const float inverse[9] = {c00 * inverse_determinant,
                            (a[2] * a[7] - a[1] * a[8]) * inverse_determinant,
                            (a[1] * a[5] - a[2] * a[4]) * inverse_determinant,
                            c01 * inverse_determinant,
                            (a[0] * a[8] - a[2] * a[6]) * inverse_determinant,
                            (a[2] * a[3] - a[0] * a[5]) * inverse_determinant,
                            c02 * inverse_determinant,
                            (a[1] * a[6] - a[0] * a[7]) * inverse_determinant,
                            (a[0] * a[4] - a[1] * a[3]) * inverse_determinant};
  const bool finite = Eigen::Map<const Eigen::Matrix<float, 9, 1>>(inverse).allFinite();
  for (int k = 0; k < 9; ++k) out[k] = determinant != 0.0f && finite ? inverse[k] : 0.0f;
}

inline void inverseM_magneto(const float a[36], float out[36]) {
  const RowMatrix6f inverse = Eigen::Map<const RowMatrix6f>(a).partialPivLu().inverse();
  Eigen::Map<RowMatrix6f> result(out);
  result = inverse.allFinite() ? inverse : RowMatrix6f::Zero();
}

inline void matrix_mult_4_4(const float a[16], const float* b, float* out) {
  Block6Map<4, 4> product(out);
  product = Eigen::Map<const RowMatrix4f>(a) * ConstBlock6Map<4, 4>(b);
}

inline void matrix_mult_6_4_4_4(const float* a, const float* b, float* out) {
  Eigen::Map<RowMatrix34f> product(out);
  product = Eigen::Map<const RowMatrix34f>(a) * ConstBlock6Map<4, 4>(b);
}

inline void matrix_mult_6_6_6_6(const float a[36], const float b[36], float out[36]) {
  Eigen::Map<RowMatrix6f> product(out);
  product = Eigen::Map<const RowMatrix6f>(a) * Eigen::Map<const RowMatrix6f>(b);
}

}
