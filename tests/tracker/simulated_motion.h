// A simulated sensor with known truth: its orientation is integrated exactly, in double, from
// piecewise-constant body rates, its position from piecewise-constant world accelerations, and
// its readings are the truth seen in the sensor frame.
#pragma once

#include <cmath>
#include <vector>

#include <Eigen/Geometry>

#include <footfall/tracker/tracker.h>

namespace footfall::tracker_test {

inline constexpr double kGravityMPerS2 = 9.806;
inline constexpr double kPi = 3.14159265358979323846;

struct SensorSample {
  Eigen::Vector3f acc = Eigen::Vector3f::Zero();                    // g
  Eigen::Vector3f gyro = Eigen::Vector3f::Zero();                   // deg/s
  Eigen::Vector3f mag = Eigen::Vector3f::Zero();                    // field units
  Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();  // sensor to world
  Eigen::Vector3d position = Eigen::Vector3d::Zero();               // m
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();               // m/s
};

// One stretch of motion: constant body rate and world acceleration, and a disturbing field added
// to the local one in the world frame.
struct Segment {
  double seconds = 0.0;
  Eigen::Vector3d body_rate_deg_s = Eigen::Vector3d::Zero();
  Eigen::Vector3d acceleration_m_s2 = Eigen::Vector3d::Zero();
  Eigen::Vector3d disturbance = Eigen::Vector3d::Zero();
};

// The local field in the world frame of the tracker: horizontal part along x, z up, so a field
// dipping downward by dip_deg has a negative z.
inline Eigen::Vector3d local_field(double strength, double dip_deg) {
  const double dip = dip_deg * kPi / 180.0;
  return strength * Eigen::Vector3d(std::cos(dip), 0.0, -std::sin(dip));
}

class SimulatedSensor {
 public:
  SimulatedSensor(const Eigen::Quaterniond& start, double fs, const Eigen::Vector3d& field)
      : orientation_(start.normalized()), dt_(1.0 / fs), field_(field) {}

  std::vector<SensorSample> run(const std::vector<Segment>& segments) {
    std::vector<SensorSample> samples;
    for (const Segment& segment : segments) {
      const long count = std::lround(segment.seconds / dt_);
      for (long k = 0; k < count; ++k) samples.push_back(step(segment));
    }
    return samples;
  }

  const Eigen::Quaterniond& orientation() const { return orientation_; }

 private:
  SensorSample step(const Segment& segment) {
    const Eigen::Vector3d turn = segment.body_rate_deg_s * (kPi / 180.0) * dt_;
    if (turn.norm() > 0.0)
      orientation_ = orientation_ * Eigen::Quaterniond(Eigen::AngleAxisd(turn.norm(), turn.normalized()));
    orientation_.normalize();
    const Eigen::Vector3d& a = segment.acceleration_m_s2;
    position_ += dt_ * velocity_ + 0.5 * dt_ * dt_ * a;
    velocity_ += dt_ * a;

    const Eigen::Matrix3d world_to_sensor = orientation_.toRotationMatrix().transpose();
    SensorSample sample;
    sample.acc = (world_to_sensor * (a / kGravityMPerS2 + Eigen::Vector3d::UnitZ())).cast<float>();
    sample.gyro = segment.body_rate_deg_s.cast<float>();
    sample.mag = (world_to_sensor * (field_ + segment.disturbance)).cast<float>();
    sample.orientation = orientation_;
    sample.position = position_;
    sample.velocity = velocity_;
    return sample;
  }

  Eigen::Quaterniond orientation_;
  double dt_;
  Eigen::Vector3d field_;
  Eigen::Vector3d position_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d velocity_ = Eigen::Vector3d::Zero();
};

inline Eigen::Quaterniond tracker_quaternion(const float (&q)[4]) {
  return {q[0], q[1], q[2], q[3]};
}

// The angle of the rotation between two orientations, degrees.
inline double angle_between_deg(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  return a.normalized().angularDistance(b.normalized()) * 180.0 / kPi;
}

// Buffers one sample and drains the buffer; returns the last non-zero result of run_tracker.
inline int feed(tracker_state& state, const SensorSample& sample, bool with_mag, tracker_output& out) {
  add_to_tracker_buffer(&state, sample.acc.data(), sample.gyro.data(),
                        with_mag ? sample.mag.data() : nullptr);
  int last = 0;
  for (int result = run_tracker(&state, &out); result != 0; result = run_tracker(&state, &out)) last = result;
  return last;
}

inline bool all_finite(const float (&matrix)[6][6]) {
  return Eigen::Map<const Eigen::Matrix<float, 36, 1>>(&matrix[0][0]).allFinite();
}

// A uniformly random orientation from three uniform numbers in [0, 1).
inline Eigen::Quaterniond uniform_orientation(double u1, double u2, double u3) {
  const double a = std::sqrt(1.0 - u1);
  const double b = std::sqrt(u1);
  return {a * std::sin(2.0 * kPi * u2), a * std::cos(2.0 * kPi * u2), b * std::sin(2.0 * kPi * u3),
          b * std::cos(2.0 * kPi * u3)};
}

}  // namespace footfall::tracker_test
