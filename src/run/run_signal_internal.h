#pragma once
// Helpers shared by the running stages: first-extremum searches, sample-window conversion and the
// forward-backward orientation of one stride window.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <footfall/run/run.h>
#include <footfall/toolkit/units.h>

namespace footfall::run_internal {

// pi in double precision; the backward rates are turned into rad/s as w * pi / -180.
inline constexpr double kPi = 3.141592653589793;

// Index of the first least value of values[first .. last] (inclusive): a later sample replaces
// the current one only when strictly smaller. Requires first <= last.
template <typename Values>
std::int64_t first_argmin(const Values& values, std::int64_t first, std::int64_t last) {
  std::int64_t best = first;
  for (std::int64_t i = first + 1; i <= last; ++i) {
    if (values[i] < values[best]) best = i;
  }
  return best;
}

// Index of the first greatest value of values[first .. last] (inclusive).
template <typename Values>
std::int64_t first_argmax(const Values& values, std::int64_t first, std::int64_t last) {
  std::int64_t best = first;
  for (std::int64_t i = first + 1; i <= last; ++i) {
    if (values[best] < values[i]) best = i;
  }
  return best;
}

// Squared norm and norm of every row of an N x 3 block, summed in the order (x^2 + y^2) + z^2, on
// which the still limits and the least-rotation searches depend to the last bit. Written into
// `norms`, whose storage is reused when it already has N rows.
template <typename Rows>
void row_squared_norms(Eigen::VectorXd& norms, const Rows& rows) {
  norms = (rows.col(0).array().square() + rows.col(1).array().square()) + rows.col(2).array().square();
}
template <typename Rows>
void row_norms(Eigen::VectorXd& norms, const Rows& rows) {
  row_squared_norms(norms, rows);
  norms = norms.cwiseSqrt();
}

// A time window [start_time, end_time] in s turned into sample indices:
// floor((t - t0) * fs), the end sample included. `whole` when either bound is NaN.
struct SampleWindow {
  bool whole = true;
  double first = 0.0;  // floor((start_time - t0) * fs), not yet range-checked
  double last = 0.0;   // floor((end_time - t0) * fs)
};

inline SampleWindow sample_window(double start_time, double end_time, double t0, double fs) {
  if (std::isnan(start_time) || std::isnan(end_time)) return {};
  return {false, std::floor((start_time - t0) * fs), std::floor((end_time - t0) * fs)};
}

// The foot orientation over one stride window, integrated forward from its first sample and
// backward from its last, blended by slerp with weights rising linearly from 0 to 1, so that the
// first and last samples of the window both hold the identity frame. One object serves all the
// windows of a foot and keeps its buffers between them.
class StrideOrientation {
 public:
  // gyro_deg_s: the window's gyroscope rows in deg/s; fs in Hz.
  void compute(const Eigen::Ref<const Eigen::Matrix<double, Eigen::Dynamic, 3>>& gyro_deg_s, double fs);

  // Blended orientation of window row j (x, y, z, w), not renormalised.
  const Eigen::Quaterniond& operator[](std::size_t j) const { return blended_[j]; }
  std::size_t size() const { return blended_.size(); }

 private:
  std::vector<Eigen::Quaterniond> forward_;
  std::vector<Eigen::Quaterniond> backward_;
  std::vector<Eigen::Quaterniond> blended_;
};

// Pitch (about z) and roll (about x) of an orientation, in radians.
inline double pitch_angle(const Eigen::Quaterniond& q) {
  return std::atan2(2.0 * (q.w() * q.z() + q.x() * q.y()),
                    q.w() * q.w() + q.x() * q.x() - q.y() * q.y() - q.z() * q.z());
}
inline double roll_angle(const Eigen::Quaterniond& q) {
  return std::atan2(2.0 * (q.y() * q.z() - q.w() * q.x()),
                    q.w() * q.w() - q.x() * q.x() - q.y() * q.y() + q.z() * q.z());
}

}  // namespace footfall::run_internal
