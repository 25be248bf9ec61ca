// A simulated sensor with known truth: its orientation is integrated exactly, in double, from
// piecewise-constant body rates, its position from piecewise-constant world accelerations, and
// its readings are the truth seen in the sensor frame.
#pragma once

#include <cmath>
#include <random>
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

// White, normal noise on the readings, as standard deviations.
struct ReadingNoise {
  double acc_g = 0.003;
  double gyro_deg_s = 0.3;
  double field = 0.1;  // field units
};

// Adds the noise to the readings of a sample; the truth is kept.
class NoisyReadings {
 public:
  NoisyReadings(const ReadingNoise& noise, unsigned seed) : noise_(noise), random_(seed) {}

  SensorSample operator()(SensorSample sample) {
    for (int axis = 0; axis < 3; ++axis) {
      sample.acc[axis] += static_cast<float>(noise_.acc_g * normal_(random_));
      sample.gyro[axis] += static_cast<float>(noise_.gyro_deg_s * normal_(random_));
      sample.mag[axis] += static_cast<float>(noise_.field * normal_(random_));
    }
    return sample;
  }

 private:
  ReadingNoise noise_;
  std::mt19937 random_;
  std::normal_distribution<double> normal_;
};

// A foot-worn sensor walking: each stride rests, turns on the spot every `turn_every` strides,
// then swings. In the swing the foot pitches up, back, down and back again while it moves forward
// along its heading and lifts and sets down, so that every stride ends at rest in the pose it
// started from, turned by the heading change and `stride_length_m` further on. Made one stride at
// a time, so that hours of walking take no memory.
class StrideWalk {
 public:
  struct Settings {
    double fs = 100.0;
    double rest_s = 0.5;
    double swing_s = 0.5;
    double stride_length_m = 1.3;
    double lift_m = 0.1;
    double pitch_deg = 30.0;
    int turn_every = 8;
    double turn_deg = 45.0;
    double turn_s = 0.25;
  };

  StrideWalk(const Settings& settings, const Eigen::Quaterniond& mounting, const Eigen::Vector3d& field)
      : settings_(settings),
        sensor_(mounting, settings.fs, field),
        pitch_axis_(mounting.conjugate() * Eigen::Vector3d::UnitY()),
        turn_axis_(mounting.conjugate() * Eigen::Vector3d::UnitZ()) {}

  // The next stride, its rest first; the stride's travel is the truth's change of position.
  std::vector<SensorSample> next_stride() {
    const Settings& c = settings_;
    std::vector<Segment> segments = {{.seconds = c.rest_s}};
    if (c.turn_every > 0 && ++strides_ % c.turn_every == 0) {
      segments.push_back({.seconds = c.turn_s, .body_rate_deg_s = (c.turn_deg / c.turn_s) * turn_axis_});
      heading_deg_ += c.turn_deg;
    }
    // Four quarters of the swing: the pitch goes up and back, down and back; the foot speeds up
    // forward and rises over the first half, and slows down and comes down over the second.
    const double quarter = c.swing_s / 4.0;
    const double forward = c.stride_length_m / (quarter * quarter * 4.0);
    const double up = c.lift_m / (quarter * quarter);
    const double pitch_rate = c.pitch_deg / quarter;
    const double heading = heading_deg_ * kPi / 180.0;
    const Eigen::Vector3d ahead(std::cos(heading), std::sin(heading), 0.0);
    const double pitch_signs[4] = {1, -1, -1, 1};
    const double forward_signs[4] = {1, 1, -1, -1};
    const double up_signs[4] = {1, -1, -1, 1};
    for (int k = 0; k < 4; ++k) {
      segments.push_back({.seconds = quarter,
                          .body_rate_deg_s = pitch_signs[k] * pitch_rate * pitch_axis_,
                          .acceleration_m_s2 = forward_signs[k] * forward * ahead +
                                               up_signs[k] * up * Eigen::Vector3d::UnitZ()});
    }
    return sensor_.run(segments);
  }

 private:
  Settings settings_;
  SimulatedSensor sensor_;
  Eigen::Vector3d pitch_axis_;  // body frame
  Eigen::Vector3d turn_axis_;   // body frame, the vertical at rest
  double heading_deg_ = 0.0;
  long strides_ = 0;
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
