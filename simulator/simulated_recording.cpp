/*
 * Turns a foot's trajectory into sensor samples and passes finished recordings on to be written.
 * sample_recording takes a pose for each time stamp, has ideal_reading convert it into what the
 * mounted sensor would measure, and adds noise from a generator seeded per recording. Both write
 * functions go through add_signals, which needs datasets 1 and 2 to exist and treats dataset 3 as
 * optional.
 */
#include "simulator/simulated_recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>

#include <footfall/input/input.h>
#include <footfall/toolkit/units.h>

#include "simulator/recording_writer.h"

namespace footfall::sim {

namespace {

// Gaussian samples from xoshiro256** and the polar method: several times faster than the standard
// distributions, which matters for recordings of hours, and equally deterministic for a seed.
class GaussianSource {
 public:
  // Four successive counter values give four distinct words, so the state cannot be all zero. From
  // an all-zero state uniform() would return 0 for ever and the rejection loop in next() would not
  // end.
  explicit GaussianSource(std::uint64_t seed) {
    for (std::uint64_t& word : state_) word = split_mix(seed);
  }

  // One accepted point yields two independent samples; the second waits in spare_ for the
  // following call, so the logarithm and root are computed on every other call.
  double next() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    double u = 0.0, v = 0.0, s = 0.0;
    // Points outside the unit circle are redrawn, and so is s == 0, where the logarithm and the
    // division below break down. For u = 0.6 and v = 0, s is 0.36 and scale about 2.382, which
    // gives the samples 1.43 and 0.
    do {
      u = 2.0 * uniform() - 1.0;
      v = 2.0 * uniform() - 1.0;
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double scale = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v * scale;
    has_spare_ = true;
    return u * scale;
  }

 private:
  // Advances x through the reference, so repeated calls with the same variable give different
  // words.
  static std::uint64_t split_mix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  // In [0, 1), from the top 53 bits.
  double uniform() {
    // The output and t both come from the state before the update, so these two lines must precede
    // the XOR steps, whose order matters as well.
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    // Dropping 11 bits leaves an integer below 2^53, which a double holds exactly; the largest
    // result is therefore 1 - 2^-53 and never rounds up to 1.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
  }

  std::array<std::uint64_t, 4> state_{};
  double spare_ = 0.0;
  bool has_spare_ = false;
};

}  // namespace

// An accelerometer senses acceleration plus the reaction to gravity, so a level foot at rest with
// identity mounting reads (0, 0, 1) g. The angular velocity is taken in world axes, like the
// acceleration. The conjugate is the inverse rotation only for unit quaternions, so pose and
// mounting must both be normalised.
SensorReading ideal_reading(const FootPose& pose, const Eigen::Quaterniond& mounting) {
  const Eigen::Quaterniond world_to_sensor = sensor_orientation(pose, mounting).conjugate();
  const Eigen::Vector3d specific_force = pose.acceleration + kStandardGravity * Eigen::Vector3d::UnitZ();
  SensorReading reading;
  reading.accelerometer_g = world_to_sensor * specific_force / kStandardGravity;
  reading.gyroscope_deg_per_s = world_to_sensor * pose.angular_velocity * kDegreesPerRadian;
  return reading;
}

// The mounting acts first, taking sensor axes to foot axes, and the pose then takes those to the
// world; swapping the factors would give another rotation.
Eigen::Quaterniond sensor_orientation(const FootPose& pose, const Eigen::Quaterniond& mounting) {
  return pose.orientation * mounting;
}

double foot_pitch_deg(const FootPose& pose) {
  const Eigen::Vector3d forward = pose.orientation * Eigen::Vector3d::UnitX();
  // The pitch is the elevation of the foot's x axis: a z component of 0.5 gives 30 degrees.
  // Rounding can push z just past 1, where asin would return NaN, hence the clamp.
  return std::asin(std::clamp(forward.z(), -1.0, 1.0)) * kDegreesPerRadian;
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
  // The extra one counts the sample at t = 0: 1 s at 256 Hz gives 257 samples, the last at exactly
  // 1 s, and a duration of 0 still gives one.
  const auto count = static_cast<std::size_t>(std::floor(duration_s * fs)) + 1;

  qx_IMU imu;
  imu.config.base_frequency = frequency;
  for (qx_Inertial* inertial : {imu.config.accel, imu.config.gyro}) {
    inertial->enabled = true;
    inertial->frequency = frequency;
    inertial->scale = {1.0, 1.0, 1.0};
  }
  // The ranges are only recorded here; the sampling loop does not clip values to them.
  imu.config.accel->range = kAccelerometerRangeG;
  imu.config.gyro->range = kGyroscopeRangeDegPerS;

  std::vector<double> time(count);
  // Each stamp is computed from its index instead of by adding up 1 / fs, so rounding errors do
  // not accumulate over a long recording.
  for (std::size_t i = 0; i < count; ++i) time[i] = static_cast<double>(i) / fs;
  for (const int key : {1, 2}) {
    qx_Dataset& dataset = imu.datasets[key];
    dataset.channels = 3;
    dataset.count = count;
    dataset.data.resize(3 * count);
    dataset.time = time;
  }
  // These are views through which the loop fills the datasets, so they are taken after the resize,
  // which may move the storage.
  auto accelerometer = tri_axial(imu.datasets.at(1));
  auto gyroscope = tri_axial(imu.datasets.at(2));

  GaussianSource gaussian(noise.seed);
  // If either level is positive, every row draws six samples, three per sensor. Changing one
  // positive level therefore leaves the other sensor's noise unchanged for the same seed.
  const bool noisy = noise.accelerometer_g > 0.0 || noise.gyroscope_deg_per_s > 0.0;
  const auto rows = static_cast<Eigen::Index>(count);
  for (Eigen::Index i = 0; i < rows; ++i) {
    const SensorReading reading = ideal_reading(foot.pose(time[static_cast<std::size_t>(i)]), mounting);
    accelerometer.row(i) = reading.accelerometer_g.transpose();
    gyroscope.row(i) = reading.gyroscope_deg_per_s.transpose();
    if (noisy) {
      for (int c = 0; c < 3; ++c) accelerometer(i, c) += noise.accelerometer_g * gaussian.next();
      for (int c = 0; c < 3; ++c) gyroscope(i, c) += noise.gyroscope_deg_per_s * gaussian.next();
    }
  }
  return imu;
}

namespace {

void add_signals(simulator::RecordingBuilder& builder, const qx_IMU& imu) {
  const qx_Config& config = imu.config;
  builder.accelerometer(tri_axial(imu.datasets.at(1)), config.accel->frequency, config.accel->range);
  builder.gyroscope(tri_axial(imu.datasets.at(2)), config.gyro->frequency, config.gyro->range);
  // sample_recording creates no dataset 3, so it is looked up with find, and config.baro is
  // touched only when there are samples.
  const auto baro = imu.datasets.find(3);
  if (baro != imu.datasets.end() && baro->second.count > 0) {
    const qx_Dataset& d = baro->second;
    const auto n = static_cast<Eigen::Index>(d.count);
    // The pressures come first and the temperatures follow, so the data must hold 2 * count
    // values: with a count of 3, elements 0 to 2 are pressures and 3 to 5 temperatures.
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

void write_recording_pair(const std::string& master_path, const qx_IMU& master,
                          const std::string& follower_path, const qx_IMU& follower) {
  // The pair is set up from the master's base frequency alone, so both recordings are expected to
  // share it, as the two feet of a simulated walk do.
  simulator::RecordingPair pair = simulator::radio_pair(master.config.base_frequency, 0.0);
  add_signals(pair.master, master);
  add_signals(pair.follower, follower);
  pair.master.write(master_path);
  pair.follower.write(follower_path);
}

}  // namespace footfall::sim
