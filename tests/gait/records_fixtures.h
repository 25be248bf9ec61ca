#pragma once
// Small recordings built in memory for the walking stage tests.

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <random>
#include <vector>

#include <Eigen/Core>

#include <footfall/input/input.h>

#include "recordings.h"

namespace footfall::testing {

inline qx_Dataset tri_axial_dataset(const Eigen::MatrixX3d& samples, double fs) {
  qx_Dataset dataset;
  dataset.channels = 3;
  dataset.count = static_cast<std::size_t>(samples.rows());
  dataset.data.assign(samples.data(), samples.data() + samples.size());
  for (Eigen::Index i = 0; i < samples.rows(); ++i) {
    dataset.time.push_back(static_cast<double>(i) / fs);
  }
  return dataset;
}

// A recording at fs Hz with accelerometer (g) and gyroscope (deg/s) samples, one per row.
inline qx_IMU recording(const Eigen::MatrixX3d& accelerometer, const Eigen::MatrixX3d& gyroscope, int fs) {
  qx_IMU imu;
  imu.config.base_frequency = fs;
  imu.datasets[1] = tri_axial_dataset(accelerometer, fs);
  imu.datasets[2] = tri_axial_dataset(gyroscope, fs);
  return imu;
}

// A foot in the foot frame (+1 g on Z at rest, pitch rate on Y): two seconds of standing, then
// strides of 1.1 s: stance, push-off (Y negative), swing (Y positive) and a short heel-strike dip.
// Sensor noise is deterministic.
struct FootFrameWalk {
  Eigen::MatrixX3d accelerometer;
  Eigen::MatrixX3d gyroscope;
};

inline FootFrameWalk foot_frame_walk(int fs, int strides, unsigned seed = 7) {
  const double rate = fs;
  const auto samples = [rate](double seconds) { return static_cast<Eigen::Index>(seconds * rate); };
  const Eigen::Index standing = samples(2.0);
  const Eigen::Index stance = samples(0.45);
  const Eigen::Index push_off = samples(0.25);
  const Eigen::Index swing = samples(0.35);
  const Eigen::Index strike = samples(0.05);
  const Eigen::Index stride = stance + push_off + swing + strike;
  const Eigen::Index count = standing + strides * stride + stance + standing;

  FootFrameWalk walk{Eigen::MatrixX3d::Zero(count, 3), Eigen::MatrixX3d::Zero(count, 3)};
  walk.accelerometer.col(2).setOnes();
  const auto bump = [](Eigen::Index i, Eigen::Index length) {
    return std::sin(3.141592653589793 * (static_cast<double>(i) + 0.5) / static_cast<double>(length));
  };
  for (int s = 0; s < strides; ++s) {
    Eigen::Index i = standing + s * stride + stance;
    for (Eigen::Index k = 0; k < push_off; ++k, ++i) {
      walk.gyroscope(i, 1) = -250.0 * bump(k, push_off);
      walk.accelerometer(i, 0) = 0.4 * bump(k, push_off);
    }
    for (Eigen::Index k = 0; k < swing; ++k, ++i) {
      walk.gyroscope(i, 1) = 400.0 * bump(k, swing);
      walk.accelerometer(i, 0) = -0.3 * bump(k, swing);
      walk.accelerometer(i, 2) = 1.0 + 0.5 * bump(k, swing);
    }
    for (Eigen::Index k = 0; k < strike; ++k, ++i) {
      walk.gyroscope(i, 1) = -150.0 * bump(k, strike);
      walk.accelerometer(i, 2) = 1.0 + 2.0 * bump(k, strike);
    }
  }
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (Eigen::Index i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      walk.gyroscope(i, c) += 0.5 * noise(random);
      walk.accelerometer(i, c) += 0.0001 * noise(random);
    }
  }
  return walk;
}

// The raw sensor axes that the calibration's fixed exchange of axes turns into foot-frame samples
// turned by `mounting` (foot-frame row vector v is read as v * mounting).
inline qx_IMU mounted(const FootFrameWalk& walk, const Eigen::Matrix3d& mounting, int fs) {
  // The exchange maps accelerometer (x, y, z) to (-z, -x, y) and gyroscope (x, y, z) to (z, x, -y).
  Eigen::Matrix3d accelerometer_exchange;
  accelerometer_exchange << 0, -1, 0, 0, 0, 1, -1, 0, 0;
  const Eigen::Matrix3d gyroscope_exchange = -accelerometer_exchange;
  return recording(walk.accelerometer * mounting * accelerometer_exchange.transpose(),
                   walk.gyroscope * mounting * gyroscope_exchange.transpose(), fs);
}

// The lists one after another.
inline std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

}  // namespace footfall::testing
