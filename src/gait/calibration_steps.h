#pragma once
// Steps of the walking calibration that run on the signals of the analysis window, with the tuned
// values they work with.

#include <cstddef>
#include <vector>

#include <Eigen/Core>

namespace footfall::gait_internal {

// Static detection: a sample is quiet when the gyroscope norm is strictly below its mode plus a
// margin (deg/s) that grows from the first to the last value until enough quiet runs are found.
inline constexpr int kFirstQuietMarginDegPerS = 3;
inline constexpr int kLastQuietMarginDegPerS = 52;
inline constexpr int kQuietRunSamples = 6;
inline constexpr std::size_t kMinStaticSamples = 20;

inline constexpr const char* kNoStaticPeriod =
    "No static period found with the adaptive bi-threshold method.";

// The static period: for margins of kFirstQuietMarginDegPerS, + 1, ... kLastQuietMarginDegPerS
// above the mode of the gyroscope norm (deg/s, one value per window sample), every sample that
// ends kQuietRunSamples consecutive quiet ones, appended margin after margin until
// kMinStaticSamples or more are listed. A sample quiet at several margins is listed once for
// each. Indices count from the first sample of the recording (window_start is the window's first
// sample). Throws gait_error kNoStaticPeriod when the last margin leaves fewer than
// kMinStaticSamples.
std::vector<int> static_period_indices(const Eigen::VectorXd& gyroscope_norm, std::size_t window_start);

}  // namespace footfall::gait_internal
