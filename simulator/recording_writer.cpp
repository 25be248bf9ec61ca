/*
 * Turns a sensor configuration and its sampled signals into the bytes of a recording: a 512-byte
 * page of configuration blocks, then pages of 8-byte records merged from the datasets in tick
 * order. Each sample passes through encode_sample, which scales it to the raw integers its
 * component uses, and payload_values undoes that scaling. The builder sets up a component, stores
 * its dataset and then calls refresh, which runs both functions so that the kept dataset equals
 * what the file can carry. That order matters, because the encoding reads the record id, range and
 * settings from the configuration. Writing to disk is a separate last step that leaves either the
 * whole file or an error.
 */
#include "simulator/recording_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

namespace footfall::simulator {
namespace {

constexpr std::size_t kPageBytes = 512;
constexpr std::size_t kRecordBytes = 8;
// The first 8 bytes of a data page hold its number and time, so 512 / 8 - 1 = 63 records fit.
constexpr std::size_t kRecordsPerPage = kPageBytes / kRecordBytes - 1;
// A record stores its distance from the page time in a single byte.
constexpr std::int64_t kMaxTimeDelta = 255;
constexpr std::int64_t kMaxPageTime = 0xFFFFFFFF;  // ticks: the page time is unsigned 32-bit
// Offsets and scales are stored as integers in steps of 0.0001: a scale of 1.0 is written as
// 10000.
constexpr double kInertialCalibrationUnit = 10000.0;
// Full scale is 32768 steps on either side of zero, so at a range of 16 g one g is 2048 steps.
constexpr double kInertialSteps = 32768.0;
constexpr double kPressureSteps = 4096.0;
constexpr double kTemperatureSteps = 100.0;

// Rounds, then limits to low ... high, which must lie within T or the cast would be undefined.
// Halves follow the current rounding mode, by default to the even neighbour: 2.5 gives 2.
template <class T>
T clamp_round(double value, double low, double high) {
  // NaN passes through std::clamp unchanged and has no integer value, so it has to be caught
  // before the cast.
  if (std::isnan(value)) return T{0};
  return static_cast<T>(std::clamp(std::nearbyint(value), low, high));
}

// Most significant byte first, keeping the low 16 bits: 0x1234 becomes 12 34, and -2 becomes FF FE
// in two's complement. Larger values lose their upper bits silently, so callers check or clamp
// where that matters.
void put16(std::uint8_t* p, std::int64_t v) {
  p[0] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  p[1] = static_cast<std::uint8_t>(v & 0xFF);
}
void put32(std::uint8_t* p, std::int64_t v) {
  put16(p, (v >> 16) & 0xFFFF);
  put16(p + 2, v & 0xFFFF);
}

// The configuration page, filled front to back. A block is two marker bytes, group, kind, payload
// length, the payload and two zero bytes, hence 7 bytes beyond the payload.
class Header {
 public:
  // Bytes behind the last block keep 0xFF, which differs from the marker that opens a block.
  Header() { page_.fill(0xFF); }

  // Reserves the next block and returns its zeroed payload for the caller to fill. The pointer
  // leads into this object's page, so it is valid only as long as the Header, and exactly `length`
  // bytes may be written through it.
  std::uint8_t* block(int group, int kind, std::size_t length) {
    // With every component that write_header knows enabled, the blocks take 204 of the 512 bytes;
    // this check stops later additions from running past the page.
    if (at_ + length + 7 > kPageBytes) throw std::length_error("configuration blocks exceed the header page");
    std::uint8_t* b = page_.data() + at_;
    b[0] = 0x51;
    b[1] = 0x58;
    b[2] = static_cast<std::uint8_t>(group);
    b[3] = static_cast<std::uint8_t>(kind);
    b[4] = static_cast<std::uint8_t>(length);
    std::fill(b + 5, b + 7 + length, 0);
    at_ += length + 7;
    return b + 5;
  }
  const std::array<std::uint8_t, kPageBytes>& page() const { return page_; }

 private:
  std::array<std::uint8_t, kPageBytes> page_{};
  std::size_t at_ = 0;
};

// The codes do not rise with the range: 16 g is code 1, between 2 g and 4 g.
int accel_code(int range_g) {
  switch (range_g) {
    case 2:
      return 0;
    case 16:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    default:
      throw std::invalid_argument("no accelerometer range code for this range");
  }
}

// Code 0 stands for 245 deg/s on the older devices and for 250 deg/s on the newer ones.
int gyro_code(int range_dps, bool newer_device) {
  switch (range_dps) {
    case 245:
      // The range that belongs to the other device generation leaves the switch and ends in the
      // exception below, since code 0 would be read as a different full scale.
      if (!newer_device) return 0;
      break;
    case 250:
      if (newer_device) return 0;
      break;
    case 500:
      return 1;
    case 1000:
      return 2;
    case 2000:
      return 3;
    case 125:
      return 4;
    default:
      break;
  }
  throw std::invalid_argument("no gyroscope range code for this range");
}

// Payload: record id at 0, frequency at 1, range code at 3, three 32-bit offsets from 4, three
// 32-bit scales from 16 and the sample size at 28, which makes 30 bytes.
void write_inertial_block(Header& header, int kind, const qx_Inertial& inertial, int code) {
  std::uint8_t* p = header.block(3, kind, 30);
  p[0] = static_cast<std::uint8_t>(inertial.record_id);
  put16(p + 1, inertial.frequency);
  p[3] = static_cast<std::uint8_t>(code);
  for (int axis = 0; axis < 3; ++axis) {
    put32(p + 4 + 4 * axis, std::llround(inertial.offset[axis] * kInertialCalibrationUnit));
    put32(p + 16 + 4 * axis, std::llround(inertial.scale[axis] * kInertialCalibrationUnit));
  }
  put16(p + 28, inertial.sample_size);
}

// Returns null both when the key is absent and when the component under it is of another type. The
// configuration keeps ownership.
template <class T>
const T* find_component(const qx_Config& config, int key) {
  const auto found = config.components.find(key);
  return found == config.components.end() ? nullptr : dynamic_cast<const T*>(found->second.get());
}

// One encoded sample. The full tick is kept for sorting; bytes[0] is the record id, bytes[2]
// onwards the payload, and bytes[1] stays 0 until encode_recording knows the page the record falls
// on.
struct Record {
  std::int64_t tick = 0;
  std::array<std::uint8_t, kRecordBytes> bytes{};
};

// Value of one raw count on an axis. If either code is outside its table, both fall back, to
// format 0 and range 4: format 1 with range 9 uses entry [4][0], not [4][1].
double mag_gain(const qx_Mag& mag, int axis) {
  const int format = mag.settings[2] > 3 || mag.settings[3] > 7 ? 0 : mag.settings[2];
  const int range = mag.settings[2] > 3 || mag.settings[3] > 7 ? 4 : mag.settings[3];
  return axis < 2 ? qx_Mag::lookup_table_xy[range][format] : qx_Mag::lookup_table_z[range][format];
}

// Rounds to whole counts before shifting them into the format's 16-bit form. Format 2 stores count
// + 32768, so a count of 0 is 32768. Format 3 stores count + 65536, so -1 is 65535 and higher
// counts are clamped to that. The others are two's complement. payload_values has to undo the same
// shifts.
std::uint16_t mag_raw(double value, const qx_Mag& mag, int axis) {
  const int format = mag.settings[2] > 3 || mag.settings[3] > 7 ? 0 : mag.settings[2];
  const double count = std::nearbyint(value / mag_gain(mag, axis));
  switch (format) {
    case 2:
      return clamp_round<std::uint16_t>(count + 32768.0, 0.0, 65535.0);
    case 3:
      return clamp_round<std::uint16_t>(count + 65536.0, 0.0, 65535.0);
    default:
      return static_cast<std::uint16_t>(clamp_round<std::int16_t>(count, -32768.0, 32767.0));
  }
}

// The record of sample i of a dataset, encoded as `component` decodes it, at its tick; false for a
// component whose records this writer does not write.
bool encode_sample(Record& record, const qx_Config& config, const qx_Component& component,
                   const qx_Dataset& dataset, std::size_t i) {
  // Data is stored channel after channel: with count 100, sample 5 of channel 2 is at index 205. A
  // channel or sample that is not there reads as 0 instead of running past the vector.
  const auto value = [&](std::size_t channel) {
    return channel < dataset.channels && channel * dataset.count + i < dataset.data.size()
               ? dataset.data[channel * dataset.count + i]
               : 0.0;
  };
  record.tick = std::llround(dataset.time[i] * config.base_frequency);
  std::uint8_t* b = record.bytes.data();
  b[0] = static_cast<std::uint8_t>(component.record_id);
  if (const auto* inertial = dynamic_cast<const qx_Inertial*>(&component)) {
    for (int axis = 0; axis < 3; ++axis) {
      // Inverse of the reader's calibration. With offset 0, scale 1 and range 16, a value of 1
      // gives 2048, while 16 gives 32768 and is clamped to 32767.
      const double raw =
          (value(axis) * inertial->scale[axis] + inertial->offset[axis]) * kInertialSteps / inertial->range;
      put16(b + 2 + 2 * axis, clamp_round<std::int16_t>(raw, -32768.0, 32767.0));
    }
  } else if (dynamic_cast<const qx_Baro*>(&component) != nullptr) {
    // Three bytes, least significant first, unlike the put16 fields. 1013.25 becomes 4150272; the
    // upper bound is the largest 24-bit number.
    const auto pressure = clamp_round<std::int32_t>(value(0) * kPressureSteps, 0.0, 16777215.0);
    // Hundredths of a degree, so 21.5 is stored as 2150.
    const auto temperature = clamp_round<std::int16_t>(value(1) * kTemperatureSteps, -32768.0, 32767.0);
    b[2] = static_cast<std::uint8_t>(pressure & 0xFF);
    b[3] = static_cast<std::uint8_t>((pressure >> 8) & 0xFF);
    b[4] = static_cast<std::uint8_t>((pressure >> 16) & 0xFF);
    b[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(temperature) & 0xFF);
    b[6] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(temperature) >> 8);
  } else if (dynamic_cast<const qx_Radio*>(&component) != nullptr) {
    // The reading is given in seconds but stored in ticks: at a base frequency of 1000, 2.5 s
    // becomes 2500.
    put32(b + 2, clamp_round<std::int32_t>(value(0) * config.base_frequency, -2147483648.0, 2147483647.0));
  } else if (const auto* mag = dynamic_cast<const qx_Mag*>(&component)) {
    for (int axis = 0; axis < 3; ++axis) put16(b + 2 + 2 * axis, mag_raw(value(axis), *mag, axis));
  } else if (dynamic_cast<const qx_Event*>(&component) != nullptr) {
    b[2] = clamp_round<std::uint8_t>(value(0), 0.0, 255.0);
  } else {
    // The id and tick are already set here, so the caller must drop the record.
    return false;
  }
  return true;
}

// Going through the 16-bit types restores the sign: FF FE is 65534 unsigned and -2 here.
std::int64_t signed16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((p[0] << 8) | p[1]));
}
std::int64_t unsigned16(const std::uint8_t* p) {
  return (p[0] << 8) | p[1];
}

// The values that the payload of a record written by encode_sample stands for, in the units and
// by the scaling of the file format: what a reader of the file finds in it.
std::array<double, 3> payload_values(const qx_Config& config, const qx_Component& component,
                                     const std::uint8_t* b) {
  std::array<double, 3> v{};
  if (const auto* inertial = dynamic_cast<const qx_Inertial*>(&component)) {
    for (int axis = 0; axis < 3; ++axis) {
      const auto raw = static_cast<double>(signed16(b + 2 + 2 * axis));
      v[axis] = (raw * inertial->range / kInertialSteps - inertial->offset[axis]) / inertial->scale[axis];
    }
  } else if (dynamic_cast<const qx_Baro*>(&component) != nullptr) {
    v[0] = static_cast<double>(b[2] | (b[3] << 8) | (b[4] << 16)) / kPressureSteps;
    v[1] = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(b[5] | (b[6] << 8)))) /
           kTemperatureSteps;
  } else if (dynamic_cast<const qx_Radio*>(&component) != nullptr) {
    // The two halves are joined as unsigned numbers, so that setting the top bit does not shift
    // into a sign bit; the last cast makes the result signed.
    const auto raw = static_cast<std::int32_t>((static_cast<std::uint32_t>(unsigned16(b + 2)) << 16) |
                                               static_cast<std::uint32_t>(unsigned16(b + 4)));
    v[0] = static_cast<double>(raw) / static_cast<double>(config.base_frequency);
  } else if (const auto* mag = dynamic_cast<const qx_Mag*>(&component)) {
    const int format = mag->settings[2] > 3 || mag->settings[3] > 7 ? 0 : mag->settings[2];
    for (int axis = 0; axis < 3; ++axis) {
      const std::int64_t raw = unsigned16(b + 2 + 2 * axis);
      const std::int64_t count = format == 2   ? raw - 32768
                                 : format == 3 ? raw - 65536
                                               : signed16(b + 2 + 2 * axis);
      v[axis] = static_cast<double>(count) * mag_gain(*mag, axis);
    }
  } else {
    // Only an event gets here, because refresh calls this just for records that encode_sample
    // accepted.
    v[0] = b[2];
  }
  return v;
}

// The data records of one dataset, encoded as the component under `key` decodes them.
void encode_dataset(std::vector<Record>& records, const qx_Config& config, int key,
                    const qx_Dataset& dataset) {
  const auto component = config.components.find(key);
  if (component == config.components.end() || !component->second->enabled) return;
  // A dataset whose count and time stamps disagree is cut to the shorter, as each sample needs a
  // time stamp.
  const std::size_t n = std::min(dataset.count, dataset.time.size());
  for (std::size_t i = 0; i < n; ++i) {
    Record record;
    // The answer depends on the component's type alone, so a refusal comes with the first sample
    // and nothing has been added.
    if (!encode_sample(record, config, *component->second, dataset, i)) return;
    records.push_back(record);
  }
}

// Padding records must reach no component, so they carry an id that no enabled one claims.
std::uint8_t unclaimed_record_id(const qx_Config& config) {
  std::array<bool, 256> claimed{};
  for (const auto& [key, component] : config.components) {
    if (component->enabled && component->record_id >= 0 && component->record_id < 256) {
      claimed[static_cast<std::size_t>(component->record_id)] = true;
    }
  }
  // The search runs down from 255: if 255 and 254 are taken, the result is 253.
  std::size_t id = claimed.size() - 1;
  while (claimed[id]) --id;  // at most 14 components, so some id is free
  return static_cast<std::uint8_t>(id);
}

// Writes the fixed blocks first, then one block for each enabled component. Disabled ones get
// none, which matches encode_dataset dropping their samples.
void write_header(Header& header, const qx_Config& config) {
  // put16 would keep only the low 16 bits, turning 65536 into 0.
  if (config.base_frequency < 0 || config.base_frequency > 0xFFFF) {
    throw std::invalid_argument("the base frequency does not fit its 16-bit block field");
  }
  std::uint8_t* p = header.block(1, 1, 6);
  put32(p, config.device_id);
  p[4] = static_cast<std::uint8_t>(config.device_type);
  p[5] = static_cast<std::uint8_t>(config.device_revision);

  p = header.block(1, 2, 6);
  put16(p, config.firmware_major);
  put16(p + 2, config.firmware_minor);
  put16(p + 4, config.firmware_patch);

  // The two dates differ only in block kind. The first five fields take a byte each, the sixth
  // takes two.
  for (const auto& [kind, date] : {std::pair{0, &config.start_date}, std::pair{6, &config.stop_date}}) {
    p = header.block(3, kind, 7);
    for (int i = 0; i < 5; ++i) p[i] = static_cast<std::uint8_t>((*date)[i]);
    put16(p + 5, (*date)[5]);
  }

  p = header.block(3, 8, 2);
  put16(p, config.base_frequency);

  p = header.block(3, 9, 10);
  p[0] = static_cast<std::uint8_t>(config.sync_role);
  put32(p + 1, config.sync_ticks_a);
  put32(p + 5, config.sync_ticks_b);
  p[9] = static_cast<std::uint8_t>(config.sync_group);

  if (config.accel != nullptr && config.accel->enabled) {
    write_inertial_block(header, 2, *config.accel, accel_code(config.accel->range));
  }
  if (config.gyro != nullptr && config.gyro->enabled) {
    // The device type decides whether code 0 is accepted for 245 or for 250.
    write_inertial_block(header, 3, *config.gyro, gyro_code(config.gyro->range, config.device_type == 4));
  }
  if (config.baro != nullptr && config.baro->enabled) {
    p = header.block(3, 4, 5);
    p[0] = static_cast<std::uint8_t>(config.baro->record_id);
    put16(p + 1, config.baro->frequency);
    put16(p + 3, config.baro->sample_size);
  }
  if (config.radio != nullptr && config.radio->enabled) {
    p = header.block(3, 17, 5);
    p[0] = static_cast<std::uint8_t>(config.radio->record_id);
    put16(p + 1, config.radio->sample_size);
    p[3] = static_cast<std::uint8_t>(config.radio->mode);
    p[4] = static_cast<std::uint8_t>(config.radio->group);
  }
  if (const auto* mag = find_component<qx_Mag>(config, 7); mag != nullptr && mag->enabled) {
    p = header.block(3, 10, 9);
    p[0] = static_cast<std::uint8_t>(mag->record_id);
    put16(p + 1, mag->frequency);
    // The settings must be four bytes long, since the sample size follows at offset 7.
    std::copy(mag->settings.begin(), mag->settings.end(), p + 3);
    put16(p + 7, mag->sample_size);
  }
  if (const auto* events = find_component<qx_Event>(config, 8); events != nullptr && events->enabled) {
    p = header.block(3, 16, 3);
    p[0] = static_cast<std::uint8_t>(events->record_id);
    put16(p + 1, events->sample_size);
  }
}

}  // namespace

std::vector<std::uint8_t> encode_recording(const qx_Config& config, const DatasetMap& datasets) {
  Header header;
  write_header(header, config);
  std::vector<std::uint8_t> file(header.page().begin(), header.page().end());

  std::vector<Record> records;
  // The key order also decides ties: samples of equal tick are written in this order.
  for (const int key : {1, 2, 3, 4, 7, 8}) {
    if (const auto found = datasets.find(key); found != datasets.end()) {
      encode_dataset(records, config, key, found->second);
    }
  }
  // The sort must be stable, since a reader keeps the first record of a tick and a component's
  // equal ticks therefore have to stay in dataset order.
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.tick < b.tick; });
  // After sorting, the first and last record hold the extremes, so testing these two covers the
  // rest.
  if (!records.empty() && (records.front().tick < 0 || records.back().tick > kMaxPageTime)) {
    throw std::invalid_argument("a time stamp lies outside the recording clock's range");
  }
  const std::uint8_t filler = unclaimed_record_id(config);

  std::uint32_t page_number = 0;
  for (std::size_t next = 0; next < records.size();) {
    // A page takes the tick of its first record as its time. That record has distance 0 and always
    // fits, so each pass consumes at least one. With ticks 1000, 1100 and 1300, the third is 300
    // away and opens a second page.
    const std::int64_t page_time = records[next].tick;
    std::array<std::uint8_t, kRecordBytes> page_header{};
    put32(page_header.data(), page_number++);
    put32(page_header.data() + 4, page_time);
    file.insert(file.end(), page_header.begin(), page_header.end());
    for (std::size_t j = 0;
         j < kRecordsPerPage && next < records.size() && records[next].tick - page_time <= kMaxTimeDelta;
         ++j, ++next) {
      // Sorting and the loop condition keep this difference within 0 ... 255.
      records[next].bytes[1] = static_cast<std::uint8_t>(records[next].tick - page_time);
      file.insert(file.end(), records[next].bytes.begin(), records[next].bytes.end());
    }
    // A full page is padded so that the next page starts on its boundary.
    if (next < records.size()) file.resize((file.size() + kPageBytes - 1) / kPageBytes * kPageBytes, filler);
  }
  return file;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Cleared so that an error left by an earlier call is not reported as the reason for this one.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Noted before closing, after which is_open would be false in every case.
  const bool opened = out.is_open();
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing writes what is still buffered: only then is the whole file known to be written.
  out.close();
  if (out) return;
  // Saved at once, because removing the file may change errno.
  const int reason = errno;
  // If opening failed, nothing was written, so whatever exists at the path is left alone.
  if (opened) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // no partial file is left behind
  }
  throw std::ios_base::failure("cannot write " + path, reason != 0
                                                           ? std::error_code(reason, std::generic_category())
                                                           : std::make_error_code(std::io_errc::stream));
}

void write_recording(const std::string& path, const qx_Config& config, const DatasetMap& datasets) {
  write_bytes(path, encode_recording(config, datasets));
}

// ---------------------------------------------------------------------------------------------

namespace {

// The ids must differ from one another, as the first byte of a record is what ties it to its
// component.
constexpr int kAccelRecordId = 0x13;
constexpr int kGyroRecordId = 0x14;
constexpr int kBaroRecordId = 0x15;
constexpr int kMagRecordId = 0x16;
constexpr int kEventRecordId = 0x17;
constexpr int kRadioRecordId = 0x18;

}  // namespace

// Device type 1 makes the gyroscope accept 245 but not 250 deg/s until device() sets type 4.
RecordingBuilder::RecordingBuilder(int base_frequency) {
  config_.base_frequency = base_frequency;
  config_.device_id = 1;
  config_.device_type = 1;
  config_.device_revision = 0;
}

RecordingBuilder& RecordingBuilder::start_tick(std::int64_t tick) {
  start_tick_ = tick;
  return *this;
}

// Times are computed from whole ticks, so no error builds up along a signal. At base frequency
// 1000, 100 Hz and start tick 500, the step is 10 and sample 3 lies at tick 530, or 0.53 s.
std::vector<double> RecordingBuilder::ticks_to_time(std::size_t count, int frequency) const {
  if (frequency <= 0 || config_.base_frequency % frequency != 0) {
    throw std::invalid_argument("a signal's frequency must divide the base frequency");
  }
  const std::int64_t step = config_.base_frequency / frequency;
  std::vector<double> time(count);
  for (std::size_t i = 0; i < count; ++i) {
    time[i] = static_cast<double>(start_tick_ + static_cast<std::int64_t>(i) * step) /
              static_cast<double>(config_.base_frequency);
  }
  return time;
}

// Replaces a dataset by what its file carries: every sample at its tick, in tick order, with the
// values its record stands for; of samples that share a tick the first is kept, as a reader keeps
// the first record of a tick. A component whose records this writer does not write keeps no sample.
void RecordingBuilder::refresh(int key) {
  qx_Dataset& dataset = datasets_.at(key);
  const qx_Component& component = *config_.components.at(key);
  const std::size_t channels = dataset.channels;
  // The map both sorts by tick and, through try_emplace, keeps the first sample of each. Three
  // values per sample is also the limit on channels: at() below throws for a fourth.
  std::map<std::int64_t, std::array<double, 3>> carried;
  for (std::size_t i = 0; i < std::min(dataset.count, dataset.time.size()); ++i) {
    Record record;
    // A component without records of this writer carries no sample, as the reader finds it.
    if (!encode_sample(record, config_, component, dataset, i)) {
      carried.clear();
      break;
    }
    carried.try_emplace(record.tick, payload_values(config_, component, record.bytes.data()));
  }
  qx_Dataset stepped{channels, carried.size(), std::vector<double>(channels * carried.size()), {}};
  std::size_t i = 0;
  for (const auto& [tick, values] : carried) {
    stepped.time.push_back(static_cast<double>(tick) / static_cast<double>(config_.base_frequency));
    for (std::size_t c = 0; c < channels; ++c) stepped.data[c * carried.size() + i] = values.at(c);
    ++i;
  }
  dataset = std::move(stepped);
}

// Record id and range must be set before this call, since refresh encodes with them. Offset 0 and
// scale 1 leave the range alone to decide the raw step.
void RecordingBuilder::finish_inertial(qx_Inertial& inertial, int key, const Eigen::MatrixX3d& values,
                                       int frequency) {
  inertial.enabled = true;
  inertial.frequency = frequency;
  inertial.offset = {0.0, 0.0, 0.0};
  inertial.scale = {1.0, 1.0, 1.0};
  inertial.sample_size = 6;
  qx_Dataset dataset;
  dataset.channels = 3;
  dataset.count = static_cast<std::size_t>(values.rows());
  // Eigen stores this matrix column by column, which is already the channel-after-channel layout
  // of a dataset.
  dataset.data.assign(values.data(), values.data() + values.size());
  dataset.time = ticks_to_time(dataset.count, frequency);
  datasets_[key] = std::move(dataset);
  refresh(key);
}

RecordingBuilder& RecordingBuilder::accelerometer(const Eigen::MatrixX3d& g, int frequency, int range_g) {
  // Called only for its exception, so that an unsupported range is refused before the
  // configuration changes.
  accel_code(range_g);
  config_.accel->record_id = kAccelRecordId;
  config_.accel->range = range_g;
  finish_inertial(*config_.accel, 1, g, frequency);
  return *this;
}

RecordingBuilder& RecordingBuilder::gyroscope(const Eigen::MatrixX3d& deg_per_s, int frequency,
                                              int range_deg_per_s) {
  gyro_code(range_deg_per_s, config_.device_type == 4);
  config_.gyro->record_id = kGyroRecordId;
  config_.gyro->range = range_deg_per_s;
  finish_inertial(*config_.gyro, 2, deg_per_s, frequency);
  // The follower's receptions span the gyroscope signal, so they are rebuilt when it is replaced.
  // This lets the two calls come in either order.
  if (radio_follower_) radio_follower(config_.radio->group, radio_master_ahead_s_);
  return *this;
}

RecordingBuilder& RecordingBuilder::barometer(const Eigen::VectorXd& pressure,
                                              const Eigen::VectorXd& temperature_c, int frequency) {
  if (pressure.size() != temperature_c.size())
    throw std::invalid_argument("pressure and temperature differ in length");
  config_.baro->record_id = kBaroRecordId;
  config_.baro->enabled = true;
  config_.baro->frequency = frequency;
  config_.baro->sample_size = 5;
  qx_Dataset dataset;
  dataset.channels = 2;
  dataset.count = static_cast<std::size_t>(pressure.size());
  dataset.data.assign(pressure.data(), pressure.data() + pressure.size());
  // Temperature goes behind the whole pressure channel, not interleaved with it.
  dataset.data.insert(dataset.data.end(), temperature_c.data(), temperature_c.data() + temperature_c.size());
  dataset.time = ticks_to_time(dataset.count, frequency);
  datasets_[3] = std::move(dataset);
  refresh(3);
  return *this;
}

RecordingBuilder& RecordingBuilder::magnetometer(const Eigen::MatrixX3d& values, int frequency, int format,
                                                 int range) {
  auto& mag = *qx_create_component<qx_Mag>(7, &config_);
  mag.record_id = kMagRecordId;
  mag.enabled = true;
  mag.frequency = frequency;
  mag.sample_size = 6;
  // The codes are not checked here; ones outside the tables make mag_gain use its fallback pair.
  mag.settings = {0, 0, static_cast<std::uint8_t>(format), static_cast<std::uint8_t>(range)};
  qx_Dataset dataset;
  dataset.channels = 3;
  dataset.count = static_cast<std::size_t>(values.rows());
  dataset.data.assign(values.data(), values.data() + values.size());
  dataset.time = ticks_to_time(dataset.count, frequency);
  datasets_[7] = std::move(dataset);
  refresh(7);
  return *this;
}

RecordingBuilder& RecordingBuilder::events(const std::vector<double>& times_s,
                                           const std::vector<int>& codes) {
  if (times_s.size() != codes.size()) throw std::invalid_argument("event times and codes differ in length");
  auto& events = *qx_create_component<qx_Event>(8, &config_);
  events.record_id = kEventRecordId;
  events.enabled = true;
  events.sample_size = 1;
  qx_Dataset dataset;
  dataset.channels = 1;
  dataset.count = codes.size();
  dataset.data.assign(codes.begin(), codes.end());
  // Event times are taken as given and not shifted by start_tick. At base frequency 100, events at
  // 0.501 s and 0.504 s both round to tick 50 and only the first remains.
  dataset.time = times_s;
  datasets_[8] = std::move(dataset);
  refresh(8);
  return *this;
}

// Also the common reset for the other two radio modes, which call it first and then set their own
// mode. It empties the receptions and clears the follower flag, so a later gyroscope() does not
// refill them.
RecordingBuilder& RecordingBuilder::radio_master(int group) {
  config_.radio->record_id = kRadioRecordId;
  config_.radio->enabled = true;
  config_.radio->sample_size = 4;
  config_.radio->mode = 0;
  config_.radio->group = group;
  radio_follower_ = false;
  datasets_[4] = qx_Dataset{1, 0, {}, {}};
  return *this;
}

RecordingBuilder& RecordingBuilder::radio_follower(int group, double master_ahead_s) {
  radio_master(group);
  config_.radio->mode = 1;
  radio_follower_ = true;
  radio_master_ahead_s_ = master_ahead_s;
  // One reception per second over the gyroscope's span, or at the first tick without one.
  const auto gyro = datasets_.find(2);
  const double first = static_cast<double>(start_tick_) / config_.base_frequency;
  // A gyroscope from 0 to 9.99 s gives ten receptions, at 0 to 9 s. One that ended before the
  // current start tick gives none.
  const double last = gyro != datasets_.end() && gyro->second.count > 0 ? gyro->second.time.back() : first;
  qx_Dataset& radio = datasets_[4];
  radio = qx_Dataset{1, 0, {}, {}};
  for (double t = first; t <= last; t += 1.0) {
    radio.time.push_back(t);
    radio.data.push_back(t + master_ahead_s);
  }
  radio.count = radio.time.size();
  refresh(4);
  return *this;
}

RecordingBuilder& RecordingBuilder::radio_mode2(int role, int group, std::int32_t ticks_a,
                                                std::int32_t ticks_b) {
  radio_master(group);
  // Has to follow radio_master, which sets mode 0.
  config_.radio->mode = 2;
  config_.sync_role = role;
  config_.sync_group = group;
  config_.sync_ticks_a = ticks_a;
  config_.sync_ticks_b = ticks_b;
  return *this;
}

RecordingBuilder& RecordingBuilder::device(std::int32_t id, std::int32_t type, std::int32_t revision) {
  config_.device_id = id;
  config_.device_type = type;
  config_.device_revision = revision;
  return *this;
}

RecordingBuilder& RecordingBuilder::firmware(int major, int minor, int patch) {
  config_.firmware_major = major;
  config_.firmware_minor = minor;
  config_.firmware_patch = patch;
  return *this;
}

// The follower's time 0 is delay_s on the master's clock, so with a delay of 2 s its first
// reception reads 2. It holds that single reception until a gyroscope is added to it.
RecordingPair radio_pair(int base_frequency, double delay_s, int group) {
  RecordingPair pair{RecordingBuilder(base_frequency), RecordingBuilder(base_frequency)};
  pair.master.radio_master(group);
  pair.follower.radio_follower(group, delay_s);
  return pair;
}

}  // namespace footfall::simulator
