#pragma once
// Small recordings built sample by sample for the running tests.

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>
#include <Eigen/Core>

#include <footfall/input/input.h>
#include <footfall/run/run.h>

namespace footfall::test {

inline qx_Dataset dataset(const Eigen::MatrixXd& samples, double fs) {
  qx_Dataset set;
  set.channels = static_cast<std::size_t>(samples.cols());
  set.count = static_cast<std::size_t>(samples.rows());
  set.data.assign(samples.data(), samples.data() + samples.size());
  for (Eigen::Index i = 0; i < samples.rows(); ++i) set.time.push_back(static_cast<double>(i) / fs);
  return set;
}

// A recording of accelerometer (g) and gyroscope (deg/s) rows at fs Hz, every component at fs.
inline qx_IMU recording(const Eigen::MatrixX3d& accel, const Eigen::MatrixX3d& gyro, int fs) {
  qx_IMU imu;
  imu.config.base_frequency = fs;
  imu.config.accel->frequency = fs;
  imu.config.gyro->frequency = fs;
  imu.datasets[1] = dataset(accel, fs);
  imu.datasets[2] = dataset(gyro, fs);
  return imu;
}

// Expects `stage` (a call of a running stage) to throw run_error with `code`.
template <class Stage>
void expect_run_error(const char* code, Stage stage) {
  try {
    stage();
    ADD_FAILURE() << "no error, expected " << code;
  } catch (const run_error& error) {
    EXPECT_STREQ(error.what(), code);
  }
}

}  // namespace footfall::test
