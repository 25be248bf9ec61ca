// One decoded sensor recording: its configuration, its component decoders and its datasets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// One decoded signal. Sample i of channel c is data[c * count + i]; a three-channel dataset is
// therefore a count x 3 column-major matrix (footfall::tri_axial). time[i] is the tick of sample i
// divided by the recording's base_frequency, in s, ascending.
struct qx_Dataset {
  std::size_t channels = 0;
  std::size_t count = 0;
  std::vector<double> data;
  std::vector<double> time;

  friend bool operator==(const qx_Dataset&, const qx_Dataset&) = default;
};

namespace footfall {

// Datasets of one recording by component key: 1 accelerometer (x, y, z in g), 2 gyroscope (x, y, z in
// deg/s), 3 barometer (pressure, temperature), 4 radio time (s), 5 BLE2 time packets (9 channels),
// 7 magnetometer (x, y, z), 8 events (code), 13 BLE events (code). Key 11 is a signal that only a
// host supplies; synchronisation treats it like the others.
using DatasetMap = std::unordered_map<int, qx_Dataset>;

// The keys of the datasets the analysis stages read.
inline constexpr int kAccelerometerKey = 1;
inline constexpr int kGyroscopeKey = 2;
inline constexpr int kBarometerKey = 3;

}  // namespace footfall

struct qx_Config;

// Abstract base of the component decoders. A component decodes the 8-byte data records whose first
// byte equals record_id, keeps their values pending, and at the end of the file moves them into the
// dataset under its own key.
struct qx_Component {
  std::int32_t record_id = -1;   // first byte of the records decoded; -1 matches none
  std::int32_t sample_size = 0;  // 16-bit value of the configuration block (BLE2: packet stride - 1)
  bool enabled = false;          // only enabled components receive records and store a dataset

  virtual ~qx_Component() = default;

  // A new object of the same class with the same values, pending samples included.
  [[nodiscard]] virtual std::unique_ptr<qx_Component> clone() const = 0;

  // Decodes one data record. page_time is the page's tick, sample_time the record's own (page time
  // plus the record's time delta). `record` points at the record's 8 bytes.
  virtual void read_sample(std::int64_t page_time, std::int64_t sample_time, const std::uint8_t* record,
                           const qx_Config* config) = 0;

  // Moves the pending samples into (*datasets)[key], replacing what was there, with time stamps
  // tick / base_frequency in s, and leaves no pending samples. Components that decode nothing store
  // nothing. The name is frozen: hosts call it.
  virtual void transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) = 0;

  // Makes room for `records` more pending samples, so that a long file is stored without moving them.
  // The reader calls it with an upper bound taken from the file size; the default does nothing.
  virtual void reserve(std::size_t records);

  // Copies record_id, sample_size and enabled.
  void copy(const qx_Component& other);

 protected:
  qx_Component() = default;
  qx_Component(const qx_Component&) = default;
  qx_Component& operator=(const qx_Component&) = default;
};

struct qx_Inertial;
struct qx_Baro;
struct qx_Radio;
struct qx_BLE2;

namespace footfall {

// The values that a recording's header blocks set: everything of a qx_Config but its components.
struct ConfigValues {
  bool parse_error = false;              // a block's payload was too short for its reader
  std::vector<std::uint8_t> raw_blocks;  // whole blocks that no table took, in file order
  std::int32_t base_frequency = 0;       // ticks per second of the recording clock; sampling rate in Hz
  std::int32_t device_id = -1;
  std::int32_t device_type = -1;  // 4 marks the newer device generation (qx_is_qy)
  std::int32_t device_revision = -1;
  bool info_valid = false;  // a device-info or firmware block was read
  std::int32_t firmware_major = 0;
  std::int32_t firmware_minor = 0;
  std::int32_t firmware_patch = 0;
  std::int32_t sync_role = 0;  // 0 = master
  std::int32_t sync_group = 0;
  std::int32_t sync_ticks_a = 0;
  std::int32_t sync_ticks_b = 0;
  std::array<std::int32_t, 6> start_date{};  // five single bytes of the block, then its 16-bit value
  std::array<std::int32_t, 6> stop_date{};
};

}  // namespace footfall

// The configuration decoded from a recording's header: the header's values (footfall::ConfigValues)
// and one owned decoder per component of the device under its key (1, 2 qx_Inertial; 3 qx_Baro;
// 4 qx_Radio; 5 qx_BLE2; 6 qx_GNSS; 7 qx_Mag; 8 qx_Event; 9, 10 qx_IntP; 12 qx_BLE; 13 qx_BLEEvent;
// 14 qx_MeasureValidity). A host that stores a component itself must use the class bound to its key.
//
// accel, gyro, baro, radio and ble2 are non-owning handles to the components under keys 1 to 5, or
// null where that key has no entry; map_components() re-points them after a host edits `components`.
struct qx_Config : footfall::ConfigValues {
  std::unordered_map<int, std::unique_ptr<qx_Component>> components;  // never holds null
  qx_Inertial* accel = nullptr;
  qx_Inertial* gyro = nullptr;
  qx_Baro* baro = nullptr;
  qx_Radio* radio = nullptr;
  qx_BLE2* ble2 = nullptr;

  // Default members and the five standard components, disabled, under keys 1 to 5.
  qx_Config();
  // A deep copy: the copy owns clones of every component.
  qx_Config(const qx_Config& other);
  // Takes over the components; `other` is left as after clear().
  qx_Config(qx_Config&& other) noexcept;
  qx_Config& operator=(const qx_Config& other);
  // Takes over the components; `other` is left as after clear(). Moving onto itself changes nothing.
  qx_Config& operator=(qx_Config&& other) noexcept;
  ~qx_Config();

  // Deletes every component (keys 1 to 5 too), nulls the handles and resets every member.
  void clear();
  // Points the five handles at the components under keys 1 to 5, null where a key has no entry.
  void map_components();
  // Creates a default component under each of keys 1 to 5 that has none, and maps the handles. The
  // reader calls it, so that a cleared configuration can be read into.
  void ensure_standard_components();
  // True when all five standard components are present.
  [[nodiscard]] bool has_standard_components() const;

 private:
  // Takes `other`'s values after its components were taken, and leaves it as after clear().
  void take_values(qx_Config& other) noexcept;
};

// One sensor recording.
struct qx_IMU {
  qx_Config config;
  footfall::DatasetMap datasets;
};

// True exactly when the configuration's device_type is 4 (the newer device generation).
bool qx_is_qy(qx_Config* config);
