// The range of the samples the filters take. A reading beyond it is taken at its limit, as a
// saturated sensor reports it, so that no finite sample, however large, can overflow the state.
// Real sensors read a few hundred g and a few thousand deg/s at most, far inside; the field limit
// only keeps the still run's sums finite.
#pragma once

#include <Eigen/Core>

namespace footfall {

inline constexpr float kAccLimitG = 1000.0f;
inline constexpr float kRateLimitDegPerS = 100000.0f;
// The same limit at the entries that take rad/s, with the record's degrees per radian.
inline constexpr float kRateLimitRadPerS = kRateLimitDegPerS / 57.295776f;
// In the magnetometer's own units, whatever they are: a billion of them.
inline constexpr float kFieldLimit = 1e9f;

// The three components of values, each within [-limit, limit]; a NaN stays NaN.
inline Eigen::Vector3f saturated(const float* values, float limit) {
  return Eigen::Map<const Eigen::Vector3f>(values).cwiseMin(limit).cwiseMax(-limit);
}

}  // namespace footfall
