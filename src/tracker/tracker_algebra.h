// The tracker's small single-precision algebra. Quaternions are 4 floats (w, x, y, z), Hamilton
// product; matrices are row-major float arrays, and "a block at stride 6" is the top-left block of
// a 6 x 6 array. The routines never fail: a singular matrix inverts to the zero matrix and a vector
// of zero length is left as it is, so that a Kalman gain built on them is zero and the update keeps
// its prior instead of turning the state into NaN.
#pragma once

#include <Eigen/Core>

extern "C" {

// out = a (x) b, the Hamilton product. out may alias a or b.
void quaternion_product(const float a[4], const float b[4], float out[4]);

// out = (w, -x, -y, -z).
void get_conjugate(const float q[4], float out[4]);

// Divides the n floats of v by their Euclidean length, unless that length is zero or not finite.
void normalize_quaternion(float* v, int n);

// out = the vector part of q (0, v) q*: v turned from the sensor frame into the world frame when q
// is the state quaternion. out may alias v.
void quaternion_rotate_vector(const float v[3], const float q[4], float out[3]);

// out = a^-1 for a 3 x 3 (9 contiguous floats); the zero matrix when a is singular or the inverse
// is not finite. out may alias a.
void inverseM(const float a[9], float out[9]);

// out = a^-1 for a 6 x 6 (36 contiguous floats), by LU with partial pivoting; the zero matrix
// when the inverse is not finite. out may alias a.
void inverseM_magneto(const float a[36], float out[36]);

// out = a b, with a a 4 x 4 of 16 contiguous floats and b and out 4 x 4 blocks at stride 6. out
// may alias b.
void matrix_mult_4_4(const float a[16], const float* b, float* out);

// Rows 0 to 2 of out = rows 0 to 2 of a times b, with a and out rows of 4 floats (room for six
// rows) and b a 4 x 4 block at stride 6. Rows 3 to 5 are neither read nor written.
void matrix_mult_6_4_4_4(const float* a, const float* b, float* out);

// out = a b for 6 x 6 matrices of 36 contiguous floats. out may alias a or b.
void matrix_mult_6_6_6_6(const float a[36], const float b[36], float out[36]);

}  // extern "C"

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
