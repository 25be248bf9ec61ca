/*
 * Scans the whole gyroscope norm once per margin, loosening the threshold by 1 deg/s each time,
 * and returns after the first pass that leaves enough indices listed.
 */
#include "gait/calibration_steps.h"

#include <footfall/gait/gait_records.h>
#include <footfall/gait/gait_signal.h>

namespace footfall::gait_internal {

std::vector<int> static_period_indices(const Eigen::VectorXd& gyroscope_norm, std::size_t window_start) {
  const double resting_norm = mode(gyroscope_norm);
  std::vector<int> indices;
  for (int margin = kFirstQuietMarginDegPerS; margin <= kLastQuietMarginDegPerS; ++margin) {
    const double quiet_below = resting_norm + static_cast<double>(margin);
    int run = 0;
    for (Eigen::Index i = 0; i < gyroscope_norm.size(); ++i) {
      // A NaN norm compares false and so ends the run.
      run = gyroscope_norm[i] < quiet_below ? run + 1 : 0;
      // A run of 8 quiet samples lists its 6th, 7th and 8th, so 3 entries.
      if (run >= kQuietRunSamples) {
        indices.push_back(static_cast<int>(window_start) + static_cast<int>(i));
      }
    }
    if (indices.size() >= kMinStaticSamples) {
      return indices;
    }
  }
  throw gait_error(kNoStaticPeriod);
}

}  // namespace footfall::gait_internal
