#include "simulator/simulated_recording.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include <footfall/input/input.h>
#include <footfall/toolkit/units.h>

#include "simulator/recording_writer.h"

namespace footfall::sim {

SensorReading ideal_reading(const FootPose& pose, const Eigen::Quaterniond& mounting) {
  const Eigen::Quaterniond world_to_sensor = sensor_orientation(pose, mounting).conjugate();
  const Eigen::Vector3d specific_force = pose.acceleration + kStandardGravity * Eigen::Vector3d::UnitZ();
  SensorReading reading;
  reading.accelerometer_g = world_to_sensor * specific_force / kStandardGravity;
  reading.gyroscope_deg_per_s = world_to_sensor * pose.angular_velocity * kDegreesPerRadian;
  return reading;
}

Eigen::Quaterniond sensor_orientation(const FootPose& pose, const Eigen::Quaterniond& mounting) {
  return pose.orientation * mounting;
}

Eigen::Quaterniond random_mounting(std::uint64_t seed) {
  // A normalised 4-vector of independent Gaussians is uniform on the rotations.
  std::mt19937_64 generator(seed);
  std::normal_distribution<double> gaussian;
  Eigen::Quaterniond q(gaussian(generator), gaussian(generator), gaussian(generator), gaussian(generator));
  return q.normalized();
}

qx_IMU sample_recording(const FootTrajectory& foot, int frequency, double duration_s,
                        const Eigen::Quaterniond& mounting, const SensorNoise& noise) {
  if (frequency <= 0) throw std::invalid_argument("sampling frequency must be positive");
  if (!std::isfinite(duration_s) || duration_s < 0.0) throw std::invalid_argument("bad recording duration");
  const double fs = frequency;
  const auto count = static_cast<std::size_t>(std::floor(duration_s * fs)) + 1;

  qx_IMU imu;
  imu.config.base_frequency = frequency;
  for (qx_Inertial* inertial : {imu.config.accel, imu.config.gyro}) {
    inertial->enabled = true;
    inertial->frequency = frequency;
    inertial->scale = {1.0, 1.0, 1.0};
  }
  imu.config.accel->range = kAccelerometerRangeG;
  imu.config.gyro->range = kGyroscopeRangeDegPerS;

  std::vector<double> time(count);
  for (std::size_t i = 0; i < count; ++i) time[i] = static_cast<double>(i) / fs;
  for (const int key : {1, 2}) {
    qx_Dataset& dataset = imu.datasets[key];
    dataset.channels = 3;
    dataset.count = count;
    dataset.data.resize(3 * count);
    dataset.time = time;
  }
  auto accelerometer = tri_axial(imu.datasets.at(1));
  auto gyroscope = tri_axial(imu.datasets.at(2));

  std::mt19937_64 generator(noise.seed);
  std::normal_distribution<double> acc_noise(0.0, noise.accelerometer_g);
  std::normal_distribution<double> gyro_noise(0.0, noise.gyroscope_deg_per_s);
  const bool noisy = noise.accelerometer_g > 0.0 || noise.gyroscope_deg_per_s > 0.0;
  const auto rows = static_cast<Eigen::Index>(count);
  for (Eigen::Index i = 0; i < rows; ++i) {
    const SensorReading reading = ideal_reading(foot.pose(time[static_cast<std::size_t>(i)]), mounting);
    accelerometer.row(i) = reading.accelerometer_g.transpose();
    gyroscope.row(i) = reading.gyroscope_deg_per_s.transpose();
    if (noisy) {
      for (int c = 0; c < 3; ++c) accelerometer(i, c) += acc_noise(generator);
      for (int c = 0; c < 3; ++c) gyroscope(i, c) += gyro_noise(generator);
    }
  }
  return imu;
}

namespace {

void add_signals(simulator::RecordingBuilder& builder, const qx_IMU& imu) {
  const qx_Config& config = imu.config;
  builder.accelerometer(tri_axial(imu.datasets.at(1)), config.accel->frequency, config.accel->range);
  builder.gyroscope(tri_axial(imu.datasets.at(2)), config.gyro->frequency, config.gyro->range);
  const auto baro = imu.datasets.find(3);
  if (baro != imu.datasets.end() && baro->second.count > 0) {
    const qx_Dataset& d = baro->second;
    const auto n = static_cast<Eigen::Index>(d.count);
    const Eigen::Map<const Eigen::VectorXd> pressure(d.data.data(), n);
    const Eigen::Map<const Eigen::VectorXd> temperature(d.data.data() + n, n);
    builder.barometer(pressure, temperature, config.baro->frequency);
  }
}

}  // namespace

void write_recording(const std::string& path, const qx_IMU& imu) {
  simulator::RecordingBuilder builder(imu.config.base_frequency);
  add_signals(builder, imu);
  builder.write(path);
}

void write_recording_pair(const std::string& master_path, const qx_IMU& master, const std::string& follower_path,
                          const qx_IMU& follower) {
  simulator::RecordingPair pair = simulator::radio_pair(master.config.base_frequency, 0.0);
  add_signals(pair.master, master);
  add_signals(pair.follower, follower);
  pair.master.write(master_path);
  pair.follower.write(follower_path);
}

}  // namespace footfall::sim
