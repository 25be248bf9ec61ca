// Steps of the walking calibration that run on the signals of the analysis window.
#pragma once

#include <cstddef>
#include <vector>

#include <Eigen/Core>

namespace footfall {

// The static period: for margins of 3, 4, ... 52 deg/s above the mode of the gyroscope norm
// (deg/s, one value per window sample), the last sample of every run of six or more consecutive
// samples below mode + margin, appended margin after margin until 20 or more are listed. A sample
// quiet at several margins is listed once for each. Indices count from the first sample of the
// recording (window_start is the window's first sample). Throws gait_error "No static period
// found with the adaptive bi-threshold method." when the last margin leaves fewer than 20.
std::vector<int> static_indices(const Eigen::VectorXd& gyroscope_norm, std::size_t window_start);

}  // namespace footfall
