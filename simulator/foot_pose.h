// The simulated foot's pose and the sensor readings derived from it. Development support for tests,
// benchmarks and the demo; not part of the library.
//
// Frames. The world frame has x and y horizontal and z up; a walk or a run starts along +x. The foot
// frame is fixed to the shoe: x forward along the sole, y to the foot's left, z up out of the sole;
// its origin is the heel's contact point. A mounting is the sensor's orientation in the foot frame:
// the columns of its rotation matrix are the sensor's x, y and z axes in foot coordinates, so a
// vector v in sensor axes is mounting * v in foot axes. The identity mounting puts the sensor's axes
// on the foot's.
//
// Readings. The accelerometer reads specific force (acceleration minus gravity) in g of
// kStandardGravity, in sensor axes: a still, level sensor reads +1 g on its upward axis. The
// gyroscope reads the sensor's angular velocity in deg/s, in sensor axes, right-handed.
#pragma once

#include <cstdint>
#include <random>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace footfall::sim {

// m/s^2 in one g: the value the analysis uses to turn g into m/s^2.
inline constexpr double kStandardGravity = 9.81;

enum class Side { left, right };

// Kinematic state of the sensor's point of the foot at one instant, in the world frame.
struct FootPose {
  Eigen::Vector3d position = Eigen::Vector3d::Zero();      // m
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();      // m/s
  Eigen::Vector3d acceleration = Eigen::Vector3d::Zero();  // m/s^2
  // Foot frame to world frame.
  Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
  // rad/s, world frame.
  Eigen::Vector3d angular_velocity = Eigen::Vector3d::Zero();
};

// What an ideal sensor with the given mounting reads at `pose`: specific force in g and angular
// rate in deg/s, both in sensor axes.
struct SensorReading {
  Eigen::Vector3d accelerometer_g = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyroscope_deg_per_s = Eigen::Vector3d::Zero();
};
SensorReading ideal_reading(const FootPose& pose, const Eigen::Quaterniond& mounting);

// Nose-up pitch of the foot in degrees: the angle of its long axis above the horizontal.
double foot_pitch_deg(const FootPose& pose);

// The sensor's orientation in the world frame: foot orientation times mounting.
Eigen::Quaterniond sensor_orientation(const FootPose& pose, const Eigen::Quaterniond& mounting);

// A mounting drawn uniformly from all rotations; deterministic for a seed.
Eigen::Quaterniond random_mounting(std::uint64_t seed);

// White Gaussian noise added to every sample; zero gives ideal readings.
struct SensorNoise {
  double accelerometer_g = 0.003;    // standard deviation, g
  double gyroscope_deg_per_s = 0.3;  // standard deviation, deg/s
  std::uint64_t seed = 1;            // the same seed gives the same recording
};

}  // namespace footfall::sim
