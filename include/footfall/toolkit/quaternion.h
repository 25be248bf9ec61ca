// The quaternion exponential behind strapdown integration of angular rates.
#pragma once

#include <cmath>
#include <limits>

#include <Eigen/Geometry>

namespace footfall {

// exp(v, s) for the quaternion with vector part v and scalar part s:
//   exp(v, s) = e^s * (f * v, cos|v|),  f = sin|v| / |v|,
// with f = 1 below the double-precision machine epsilon, where sin|v| / |v| is 1 to rounding.
inline Eigen::Quaterniond quaternion_exp(const Eigen::Vector3d& v, double s) {
  const double n = v.norm();
  const double f = n < std::numeric_limits<double>::epsilon() ? 1.0 : std::sin(n) / n;
  const double scale = std::exp(s);
  const Eigen::Vector3d vector = scale * (f * v);
  return {scale * std::cos(n), vector.x(), vector.y(), vector.z()};
}

}  // namespace footfall
