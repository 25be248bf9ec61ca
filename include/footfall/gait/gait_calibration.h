#pragma once
// Mounting calibration of foot-worn sensors.
//
// After gait_calibrate each recording's accelerometer (key 1, g) and gyroscope (key 2, deg/s) are
// in the frame of the foot: a resting foot reads about +1 g on Z, and the foot's pitch rate is on
// Y, mostly negative just after the foot starts to move, so that toe-off and heel strike are
// negative peaks of the Y rate and mid-swing a positive one.

#include <cstddef>
#include <vector>

#include <Eigen/Core>

#include <footfall/gait/gait_records.h>

struct qx_IMU;

// Rotates the accelerometer and gyroscope datasets of every recording into the foot frame, in
// place, in vector order. Call once, after qx_sync and before gait_analyze_temporal (before or
// after gait_prepare_result); a second call re-axes the data again.
//
// The analysis window (settings, s on the recording's time axis) chooses the samples that the
// rotations are fitted on; every sample of the recording is rotated. A window reaching outside
// the recording is cut to it.
//
// Returns true. Throws std::out_of_range when a recording lacks key 1 or key 2 (the recordings
// before it stay calibrated), and gait_error "No static period found with the adaptive
// bi-threshold method." when the window holds no six consecutive quiet samples or fewer samples
// than the flip test smooths over (28); the failing recording is then re-axed but not rotated.
bool gait_calibrate(std::vector<qx_IMU>& imus, const gait_calibrate_settings& settings);

// Inner steps of gait_calibrate, for hosts and tests that calibrate step by step.

// Turns the recording so that the accelerometer's mean at static_indices (absolute sample
// indices, repeats weighted) lies on +Z or -Z. Leaves the recording as it is when the search does
// not converge or the list is empty. Throws std::out_of_range when an index lies outside the
// accelerometer samples.
void ZeroGMaxAlign(qx_IMU& imu, const std::vector<int>& static_indices);

// Cost of ZeroGMaxAlign: |1 / mean Z| of the samples at rest, each turned by Rx(a) Ry(b) Rz(c)
// (angles (a, b, c) in rad) before the mean is taken. data points at the samples at rest, an
// Eigen::MatrixX3d in g with one row per entry of the static index list. Infinite for a mean of
// zero; NaN for no samples.
double ZeroGMaxAlignGoal(const Eigen::RowVector3d& angles, void* data);

// Turns the recording about Z so that the gyroscope's Y channel varies most over the samples
// start to start + length - 1. Leaves it as it is when the search does not converge. Throws
// std::out_of_range when the window reaches past the gyroscope samples.
void GyroAzMaxAlign(qx_IMU& imu, std::size_t start, std::size_t length);

// The data of GyroAzMaxAlignGoal: the gyroscope samples (deg/s, one row per sample, a view that
// does not own them) and the window of them that the spread is measured over.
struct GyroAzMaxAlignData {
  Eigen::Map<const Eigen::MatrixX3d> samples{nullptr, 0, 3};
  std::size_t start = 0;   // first sample of the window
  std::size_t length = 0;  // samples in the window
};

// Cost of GyroAzMaxAlign: 1 / the sample standard deviation of the Y channel of the window turned
// by Rz(angle), angle in rad; data points at a GyroAzMaxAlignData. Infinite for no spread (fewer
// than two samples included); NaN when the window reaches past the samples.
double GyroAzMaxAlignGoal(const Eigen::Matrix<double, 1, 1>& angle, void* data);

// True when the pitch rate y (deg/s, at least 28 samples) is mostly positive 20 samples after the
// end of a flat period that a long movement (61 samples or more) follows, that is when the
// recording needs a half turn about Z.
bool FlipRequired(const Eigen::VectorXd& y);

// Replaces every accelerometer and gyroscope sample m (a row) of the whole recording by
// m * rotation.
void imu_rotate(qx_IMU& imu, const Eigen::Matrix3d& rotation);
