// The tracker's small algebra, over fixed-size Eigen views of the caller's arrays. Products are
// assigned without noalias(), so Eigen evaluates them into a temporary and an output may share
// its storage with an input.
#include "tracker/tracker_algebra.h"

#include <cmath>

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace {

using footfall::ConstBlock6Map;
using footfall::Quaternion4f;
using footfall::RowMatrix34f;
using footfall::RowMatrix3f;
using footfall::RowMatrix4f;
using footfall::RowMatrix6f;

using QuaternionMap = Eigen::Map<const Quaternion4f>;

}  // namespace

extern "C" {

void quaternion_product(const float a[4], const float b[4], float out[4]) {
  const QuaternionMap p(a);
  const QuaternionMap q(b);
  Eigen::Map<Quaternion4f> product(out);
  product = Quaternion4f(p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3],
                         p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
                         p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1],
                         p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0]);
}

void get_conjugate(const float q[4], float out[4]) {
  out[0] = q[0];
  out[1] = -q[1];
  out[2] = -q[2];
  out[3] = -q[3];
}

void normalize_quaternion(float* v, int n) {
  if (n <= 0) return;
  Eigen::Map<Eigen::VectorXf> values(v, n);
  const float length = values.norm();
  if (length > 0.0f && std::isfinite(length)) values /= length;
}

// q (0, v) q* expanded, with q = (w, u): (w^2 - u.u) v + 2 (u.v) u + 2 w (u x v). The identity
// holds for any q, not only a unit one.
void quaternion_rotate_vector(const float v[3], const float q[4], float out[3]) {
  const Eigen::Vector3f vector = footfall::vector3(v);
  const float w = q[0];
  const Eigen::Vector3f u = footfall::vector3(q + 1);
  Eigen::Map<Eigen::Vector3f> turned(out);
  turned = (w * w - u.squaredNorm()) * vector + (2.0f * u.dot(vector)) * u + (2.0f * w) * u.cross(vector);
}

void inverseM(const float a[9], float out[9]) {
  RowMatrix3f inverse;
  bool invertible = false;
  Eigen::Map<const RowMatrix3f>(a).computeInverseWithCheck(inverse, invertible, 0.0f);
  Eigen::Map<RowMatrix3f> result(out);
  result = invertible && inverse.allFinite() ? inverse : RowMatrix3f::Zero();
}

void inverseM_magneto(const float a[36], float out[36]) {
  const RowMatrix6f inverse = Eigen::Map<const RowMatrix6f>(a).partialPivLu().inverse();
  Eigen::Map<RowMatrix6f> result(out);
  result = inverse.allFinite() ? inverse : RowMatrix6f::Zero();
}

void matrix_mult_4_4(const float a[16], const float* b, float* out) {
  footfall::Block6Map<4, 4> product(out);
  product = Eigen::Map<const RowMatrix4f>(a) * ConstBlock6Map<4, 4>(b);
}

void matrix_mult_6_4_4_4(const float* a, const float* b, float* out) {
  Eigen::Map<RowMatrix34f> product(out);
  product = Eigen::Map<const RowMatrix34f>(a) * ConstBlock6Map<4, 4>(b);
}

void matrix_mult_6_6_6_6(const float a[36], const float b[36], float out[36]) {
  Eigen::Map<RowMatrix6f> product(out);
  product = Eigen::Map<const RowMatrix6f>(a) * Eigen::Map<const RowMatrix6f>(b);
}

}  // extern "C"
