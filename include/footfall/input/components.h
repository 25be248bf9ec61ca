// The component decoders. Each decodes the data records with its record_id (record bytes: 0 id,
// 1 time delta in ticks, 2 ... 7 payload) and stores its dataset under its key at the end of a file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <footfall/input/recording.h>
#include <footfall/input/tick_samples.h>

// Accelerometer (key 1, g) and gyroscope (key 2, deg/s). A raw axis value r (signed 16-bit
// big-endian) becomes ((r * range) / 32768 - offset) / scale.
struct qx_Inertial final : qx_Component {
  std::int32_t frequency = 0;  // Hz
  std::int32_t range = 0;      // full scale: g or deg/s
  std::array<double, 3> offset{};
  std::array<double, 3> scale{};
  std::int32_t number_of_samples = 0;  // as declared by a number-of-samples block
  footfall::TickSamples<3> samples;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
  void reserve(std::size_t records) override { samples.reserve(records); }
};

// Barometer (key 3): channel 0 pressure (unsigned 24-bit little-endian / 4096), channel 1
// temperature (signed 16-bit little-endian / 100).
struct qx_Baro final : qx_Component {
  std::int32_t frequency = 0;  // Hz
  std::int32_t number_of_samples = 0;
  footfall::TickSamples<2> samples;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
  void reserve(std::size_t records) override { samples.reserve(records); }
};

// Radio synchronisation receiver (key 4): one channel, the received tick count (signed 32-bit
// big-endian) divided by base_frequency, in s.
struct qx_Radio final : qx_Component {
  std::int32_t mode = 2;  // radio synchronisation mode; 2 takes role and group from the configuration
  std::int32_t group = 0;
  std::int32_t config_word = -1;
  footfall::TickSamples<1> samples;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
  void reserve(std::size_t records) override { samples.reserve(records); }
};

// Bluetooth time packets (key 5). A packet is two consecutive records A, B; the dataset has nine
// channels: 0 milliseconds, 1 seconds, 2 minutes of the packet's clock time, 3 to 6 stored as
// decoded, 7 the device time of that moment (s), 8 the packet time (s). Packet k starts at byte
// k * (sample_size + 1) of the records' bytes 1 ... 7 laid end to end, and is timed by the page time
// of record 2k plus the packet's first byte. When packet times run backwards the whole BLE2 recording
// is dropped and no dataset is stored.
//
// Packets are decoded as soon as their records have arrived, so that pending memory follows the
// packets rather than the records, and a packet whose time repeats the previous one costs nothing.
// `stream` and `page_times` hold only the records that a later packet may still need: with the usual
// stride of 14 bytes (sample_size 13) at most one record. A host may also fill them itself before
// transfert_measure; what they hold is then decoded by the same rules.
struct qx_BLE2 final : qx_Component {
  std::int32_t frequency = 0;            // divides channel 7
  std::vector<std::uint8_t> stream;      // bytes 1 ... 7 of the records not yet decoded, in arrival order
  std::vector<std::int64_t> page_times;  // page time of each of those records, in the same order

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
  void reserve(std::size_t records) override { packets_.reserve(records / 2 + 1); }

 private:
  // Decodes every packet whose bytes and timing record have arrived, and gives back the bytes and
  // page times that no later packet reads.
  void decode_ready_packets();
  void forget_pending();

  // Decoded packets by tick; channel 7 holds the raw device count and channel 8 the tick until the
  // transfer divides them, so that the rates in force at the transfer apply.
  footfall::TickSamples<9> packets_;
  std::size_t next_packet_ = 0;        // index k of the next packet to decode
  std::uint64_t next_offset_ = 0;      // its first byte, counted from the first record's byte 1
  std::uint64_t dropped_bytes_ = 0;    // bytes given back from the front of `stream`
  std::uint64_t dropped_records_ = 0;  // entries given back from the front of `page_times`
  std::int64_t last_time_ = 0;         // tick of packet next_packet_ - 1
  bool backwards_ = false;             // packet times ran backwards: everything is dropped
};

// Satellite positioning (key 6): settings only; its records are dropped and it stores no dataset.
struct qx_GNSS final : qx_Component {
  std::int32_t frequency = 0;  // Hz; 0 when the block's period is 0
  std::int32_t setting_byte = 0;
  std::int32_t number_of_samples = 0;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
};

// Magnetometer (key 7): raw unsigned 16-bit big-endian values, turned into signed values by the
// format code settings[2] and scaled by the gain tables, row range code settings[3], column format
// code. Codes outside the tables are rewritten to format 0, range 4 at the transfer.
struct qx_Mag final : qx_Component {
  std::int32_t frequency = 0;  // Hz
  std::int32_t number_of_samples = 0;
  footfall::TickSamples<3> samples;
  std::array<std::uint8_t, 4> settings{0xFF, 0xFF, 0xFF, 0xFF};

  static const std::array<std::array<double, 4>, 8> lookup_table_xy;
  static const std::array<std::array<double, 4>, 8> lookup_table_z;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
  void reserve(std::size_t records) override { samples.reserve(records); }
};

// Event markers (key 8): one channel, the event code in record byte 2. Event times stay on the
// recording's own clock, also after synchronisation.
struct qx_Event final : qx_Component {
  footfall::TickSamples<1> samples;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
  void reserve(std::size_t records) override { samples.reserve(records); }
};

// Interval components (keys 9 and 10): settings only, no dataset.
struct qx_IntP final : qx_Component {
  std::int32_t frequency = 0;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
};

// Bluetooth synchronisation points (key 12): two clock times (seconds, milliseconds) with the device
// tick of each; settings only, no dataset. qx_sync reads them.
struct qx_BLE final : qx_Component {
  std::int32_t sync1_info_a = 0;
  std::int32_t sync1_info_b = 0;
  std::int32_t sync1_seconds = 0;
  std::int32_t sync1_millis = 0;
  std::int32_t sync1_ticks = 0;
  std::int32_t sync2_info_a = 0;
  std::int32_t sync2_info_b = 0;
  std::int32_t sync2_seconds = 0;
  std::int32_t sync2_millis = 0;
  std::int32_t sync2_ticks = 0;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
};

// Bluetooth event markers (key 13): one channel, the event code in record byte 7.
struct qx_BLEEvent final : qx_Component {
  footfall::TickSamples<1> samples;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
  void reserve(std::size_t records) override { samples.reserve(records); }
};

// Measure validity (key 14): settings only, no dataset; its block never enables it.
struct qx_MeasureValidity final : qx_Component {
  std::int32_t param_a = 0;
  std::int32_t param_b = 0;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
};

// Force sensor: bound to no key and never created by the reader; settings only.
struct qx_FSR final : qx_Component {
  std::int32_t frequency = 0;

  [[nodiscard]] std::unique_ptr<qx_Component> clone() const override;
  void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                   const qx_Config* config) override;
  void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) override;
};

// The component under `key` as a T when there is one; otherwise a new default T stored under `key`.
// A component of another class under `key` (which only a host can put there) is replaced by a new T,
// and the five handles are re-mapped. Instantiated for every component class above.
template <class T>
T* qx_create_component(int key, qx_Config* config);

// Stores the pending samples as a dataset of N channels under (*datasets)[key], replacing what was
// there, with time[i] = tick_i / base_frequency (s), and empties `samples`. The dataset takes over the
// pending columns' memory rather than copying them, so its data may keep spare capacity: address
// space that the reader reserved and never touched.
// A base_frequency of 0 gives infinite time stamps (NaN for tick 0). Instantiated for N = 1, 2, 3, 9.
template <std::size_t N>
void qx_transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key,
                          footfall::TickSamples<N>& samples);
