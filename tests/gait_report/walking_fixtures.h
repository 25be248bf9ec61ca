#pragma once
// Small walking results built by hand, with figures that can be worked out on paper.

#include <cstddef>
#include <vector>

#include <footfall/gait/gait.h>
#include <footfall/input/recording.h>

namespace footfall::testing {

// A recording with `accel_count` accelerometer and `gyro_count` gyroscope samples at `hz`.
inline qx_IMU recording(int hz, std::size_t accel_count, std::size_t gyro_count) {
  qx_IMU imu;
  imu.config.base_frequency = hz;
  imu.datasets[1].channels = 3;
  imu.datasets[1].count = accel_count;
  imu.datasets[2].channels = 3;
  imu.datasets[2].count = gyro_count;
  return imu;
}

// A cycle from `start` to `end` with the given duration, stride length and speed; every other
// value not computed.
inline gait_foot_cycle cycle(int number, int start, int end, double gct, double slength, double speed) {
  gait_foot_cycle c;
  c.cycle_number = number;
  c.start = start;
  c.end = end;
  c.gct = gct;
  c.slength = slength;
  c.speed = speed;
  return c;
}

}  // namespace footfall::testing
