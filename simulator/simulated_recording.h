// Sampling a simulated foot into a recording, in memory or as a file. Development support; not
// part of the library.
#pragma once

#include <string>

#include <Eigen/Geometry>

#include <footfall/input/input.h>

#include "simulator/foot_pose.h"
#include "simulator/foot_trajectory.h"

namespace footfall::sim {

// Accelerometer and gyroscope ranges written into a simulated recording (full scale).
inline constexpr int kAccelerometerRangeG = 16;
inline constexpr int kGyroscopeRangeDegPerS = 2000;

// A recording of the sensor mounted on the foot, sampled at t = i / frequency s for i = 0, 1, ...
// while t <= duration_s: datasets 1 (accelerometer, g) and 2 (gyroscope, deg/s) with time stamps
// in s, base_frequency and both components' frequency set to `frequency`, both components enabled.
// Values are not rounded to the sensors' raw steps. Throws std::invalid_argument for a frequency
// that is not positive or a duration that is negative or not finite.
qx_IMU sample_recording(const FootTrajectory& foot, int frequency, double duration_s,
                        const Eigen::Quaterniond& mounting, const SensorNoise& noise);

// Writes the accelerometer, gyroscope and (when present) barometer of `imu` as a recording file at
// its base frequency; what qx_read gives back is `imu` rounded to the raw steps. Throws
// std::invalid_argument when a component's frequency does not divide the base frequency, and
// std::ios_base::failure when the file cannot be written.
void write_recording(const std::string& path, const qx_IMU& imu);

// Writes two recordings made together, the first as the radio master and the second as its
// follower, so that qx_sync puts both on the first one's time axis (they already share it).
void write_recording_pair(const std::string& master_path, const qx_IMU& master,
                          const std::string& follower_path, const qx_IMU& follower);

}  // namespace footfall::sim
