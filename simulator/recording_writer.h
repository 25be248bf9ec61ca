// Writes recording files, for tests, benchmarks and the demo. Not part of the library.
//
// RecordingBuilder collects signals at a chosen base frequency and keeps, beside the configuration,
// the datasets exactly as the reader will decode them: values are rounded to the sensors' raw steps
// and time stamps to whole ticks when they are added. encode_recording turns any configuration and
// datasets into the bytes of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include <footfall/input/input.h>

namespace footfall::simulator {

// The bytes of a recording file: a header page of configuration blocks for the device information,
// firmware, dates, base frequency, synchronisation settings and every enabled component among keys
// 1, 2, 3, 4, 7 and 8, then data pages holding the samples of their datasets in tick order. Values
// are rounded to the nearest raw step and clamped to the raw range; a time stamp becomes the nearest
// tick. Throws std::invalid_argument for an inertial range that no range code stands for, a base
// frequency beyond 16 bits, or a tick outside 0 ... 2^32 - 1; std::length_error when the blocks
// exceed the header page.
std::vector<std::uint8_t> encode_recording(const qx_Config& config, const DatasetMap& datasets);

// Writes encode_recording(config, datasets) to `path`; throws std::ios_base::failure on failure.
void write_recording(const std::string& path, const qx_Config& config, const DatasetMap& datasets);
// Writes `bytes` as the file `path`. Throws std::ios_base::failure, whose text names the path and the
// system's reason, when the file cannot be opened or not all of it can be written; a file opened but
// not written whole is removed.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

class RecordingBuilder {
 public:
  // base_frequency: ticks per second of the recording clock, in Hz.
  explicit RecordingBuilder(int base_frequency);

  // Tick of the first sample of every signal added afterwards (default 0).
  RecordingBuilder& start_tick(std::int64_t tick);

  // One row per sample, x, y, z, at `frequency` Hz, which must divide the base frequency. Ranges are
  // full scale: accelerometer 2, 4, 8 or 16 g; gyroscope 125, 500, 1000 or 2000 deg/s, and 245 on
  // the older devices or 250 on the newer ones (device type 4, set before the gyroscope).
  RecordingBuilder& accelerometer(const Eigen::MatrixX3d& g, int frequency, int range_g = 16);
  RecordingBuilder& gyroscope(const Eigen::MatrixX3d& deg_per_s, int frequency, int range_deg_per_s = 2000);
  RecordingBuilder& barometer(const Eigen::VectorXd& pressure, const Eigen::VectorXd& temperature_c,
                              int frequency);
  // Magnetometer values in gain units of the tables (format code 0 to 3, range code 0 to 7).
  RecordingBuilder& magnetometer(const Eigen::MatrixX3d& values, int frequency, int format = 0,
                                 int range = 4);
  // Event codes (0 ... 255) at the given times in s of the recording clock.
  RecordingBuilder& events(const std::vector<double>& times_s, const std::vector<int>& codes);

  // Radio synchronisation with a mode other than 2: the master (role 0) needs no radio samples; a
  // follower receives, once per second from its first sample on, the master's clock reading, which
  // runs `master_ahead_s` ahead of its own. qx_sync then moves the follower by master_ahead_s.
  RecordingBuilder& radio_master(int group);
  RecordingBuilder& radio_follower(int group, double master_ahead_s);
  // Radio mode 2: role and group come from the configuration, and a follower moves by
  // (ticks_b - ticks_a) / base_frequency s.
  RecordingBuilder& radio_mode2(int role, int group, std::int32_t ticks_a, std::int32_t ticks_b);

  // Device identity and firmware version written into the header.
  RecordingBuilder& device(std::int32_t id, std::int32_t type, std::int32_t revision);
  RecordingBuilder& firmware(int major, int minor, int patch);

  const qx_Config& config() const { return config_; }
  // What qx_read gives back for this recording.
  const DatasetMap& datasets() const { return datasets_; }

  std::vector<std::uint8_t> bytes() const { return encode_recording(config_, datasets_); }
  void write(const std::string& path) const { write_recording(path, config_, datasets_); }

 private:
  std::vector<double> ticks_to_time(std::size_t count, int frequency) const;
  void finish_inertial(qx_Inertial& inertial, int key, const Eigen::MatrixX3d& values, int frequency);
  void refresh(int key);

  qx_Config config_;
  DatasetMap datasets_;
  std::int64_t start_tick_ = 0;
  double radio_master_ahead_s_ = 0.0;
  bool radio_follower_ = false;
};

// Two sensors recorded together with radio synchronisation (mode 1): the follower starts `delay_s`
// after the master, and both end up on the master's clock after qx_sync.
struct RecordingPair {
  RecordingBuilder master;
  RecordingBuilder follower;
};
RecordingPair radio_pair(int base_frequency, double delay_s, int group = 7);

}  // namespace footfall::simulator
