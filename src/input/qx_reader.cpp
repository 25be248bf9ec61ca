// The configuration record, the core components, and the reader of recording files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <footfall/input/components.h>
#include <footfall/input/reader.h>
#include <footfall/input/recording.h>

#include "input/bytes.h"
#include "input/reader_internal.h"

namespace {

// 2^-15: a full-scale inertial reading spans the signed 16-bit range.
constexpr double kInertialRawToRange = 1.0 / 32768.0;
// 2^-12: barometer pressure counts per unit.
constexpr double kPressureRawToUnit = 1.0 / 4096.0;
constexpr double kTemperatureRawToUnit = 100.0;

template <class T>
T* standard_component(qx_Config& config, int key) {
  const auto found = config.components.find(key);
  return found == config.components.end() ? nullptr : dynamic_cast<T*>(found->second.get());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Configuration

qx_Config::qx_Config() {
  components.emplace(1, std::make_unique<qx_Inertial>());
  components.emplace(2, std::make_unique<qx_Inertial>());
  components.emplace(3, std::make_unique<qx_Baro>());
  components.emplace(4, std::make_unique<qx_Radio>());
  components.emplace(5, std::make_unique<qx_BLE2>());
  map_components();
}

qx_Config::qx_Config(const qx_Config& other) : footfall::ConfigValues(other) {
  for (const auto& [key, component] : other.components) components.emplace(key, component->clone());
  map_components();
}

qx_Config::qx_Config(qx_Config&& other) noexcept : components(std::move(other.components)) {
  take_values(other);
}

qx_Config& qx_Config::operator=(const qx_Config& other) {
  if (this != &other) {
    qx_Config copy(other);
    *this = std::move(copy);
  }
  return *this;
}

qx_Config& qx_Config::operator=(qx_Config&& other) noexcept {
  if (this != &other) {
    components = std::move(other.components);
    take_values(other);
  }
  return *this;
}

qx_Config::~qx_Config() = default;

void qx_Config::take_values(qx_Config& other) noexcept {
  static_cast<footfall::ConfigValues&>(*this) =
      std::exchange(static_cast<footfall::ConfigValues&>(other), footfall::ConfigValues{});
  map_components();
  other.clear();
}

void qx_Config::clear() {
  components.clear();
  static_cast<footfall::ConfigValues&>(*this) = footfall::ConfigValues{};
  map_components();
}

void qx_Config::map_components() {
  accel = standard_component<qx_Inertial>(*this, 1);
  gyro = standard_component<qx_Inertial>(*this, 2);
  baro = standard_component<qx_Baro>(*this, 3);
  radio = standard_component<qx_Radio>(*this, 4);
  ble2 = standard_component<qx_BLE2>(*this, 5);
}

void qx_Config::ensure_standard_components() {
  if (has_standard_components()) return;
  qx_create_component<qx_Inertial>(1, this);
  qx_create_component<qx_Inertial>(2, this);
  qx_create_component<qx_Baro>(3, this);
  qx_create_component<qx_Radio>(4, this);
  qx_create_component<qx_BLE2>(5, this);
  map_components();
}

bool qx_Config::has_standard_components() const {
  return accel != nullptr && gyro != nullptr && baro != nullptr && radio != nullptr && ble2 != nullptr;
}

bool qx_is_qy(qx_Config* config) {
  return config != nullptr && config->device_type == 4;
}

void qx_Component::reserve(std::size_t /*records*/) {}

void qx_Component::copy(const qx_Component& other) {
  record_id = other.record_id;
  sample_size = other.sample_size;
  enabled = other.enabled;
}

template <class T>
T* qx_create_component(int key, qx_Config* config) {
  const auto found = config->components.find(key);
  const bool replaced = found != config->components.end();
  if (replaced) {
    if (auto* existing = dynamic_cast<T*>(found->second.get())) return existing;
  }
  // Made before it is stored, so that a failed allocation leaves no empty entry in the map.
  auto component = std::make_unique<T>();
  T* created = component.get();
  config->components.insert_or_assign(key, std::move(component));
  if (replaced) config->map_components();
  return created;
}

template qx_Inertial* qx_create_component<qx_Inertial>(int, qx_Config*);
template qx_Baro* qx_create_component<qx_Baro>(int, qx_Config*);
template qx_Radio* qx_create_component<qx_Radio>(int, qx_Config*);
template qx_BLE2* qx_create_component<qx_BLE2>(int, qx_Config*);
template qx_GNSS* qx_create_component<qx_GNSS>(int, qx_Config*);
template qx_Mag* qx_create_component<qx_Mag>(int, qx_Config*);
template qx_Event* qx_create_component<qx_Event>(int, qx_Config*);
template qx_IntP* qx_create_component<qx_IntP>(int, qx_Config*);
template qx_BLE* qx_create_component<qx_BLE>(int, qx_Config*);
template qx_BLEEvent* qx_create_component<qx_BLEEvent>(int, qx_Config*);
template qx_MeasureValidity* qx_create_component<qx_MeasureValidity>(int, qx_Config*);
template qx_FSR* qx_create_component<qx_FSR>(int, qx_Config*);

template <std::size_t N>
void qx_transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key,
                          footfall::TickSamples<N>& samples) {
  // Everything that may fail to allocate comes before the samples are taken, so that a failure
  // loses none of them: the dataset's slot, the order, and the time stamps of a single channel (every
  // other class has a spare channel column to carry them).
  qx_Dataset& slot = (*datasets)[key];
  std::vector<double> single_channel_time;
  if constexpr (N == 1) single_channel_time.resize(samples.size());
  auto [ticks, values] = samples.take();

  qx_Dataset dataset;
  dataset.channels = N;
  dataset.count = ticks.size();
  // Channel 0 becomes the dataset's data and the other channels follow it in the room that take()
  // left behind it, each given back once copied.
  dataset.data = std::move(values[0]);
  for (std::size_t c = 1; c < N; ++c) {
    dataset.data.insert(dataset.data.end(), values[c].begin(), values[c].end());
    if (c + 1 < N) std::vector<double>().swap(values[c]);
  }
  if constexpr (N == 1) {
    dataset.time = std::move(single_channel_time);
  } else {
    dataset.time = std::move(values[N - 1]);
  }
  const double ticks_per_second = static_cast<double>(base_frequency);
  std::ranges::transform(ticks, dataset.time.begin(), [ticks_per_second](std::int64_t tick) {
    return static_cast<double>(tick) / ticks_per_second;
  });
  slot = std::move(dataset);
}

template void qx_transfert_measure<1>(footfall::DatasetMap*, int, int, footfall::TickSamples<1>&);
template void qx_transfert_measure<2>(footfall::DatasetMap*, int, int, footfall::TickSamples<2>&);
template void qx_transfert_measure<3>(footfall::DatasetMap*, int, int, footfall::TickSamples<3>&);
template void qx_transfert_measure<9>(footfall::DatasetMap*, int, int, footfall::TickSamples<9>&);

// ---------------------------------------------------------------------------------------------
// Core components

std::unique_ptr<qx_Component> qx_Inertial::clone() const {
  return std::make_unique<qx_Inertial>(*this);
}

void qx_Inertial::read_sample(std::int64_t /*page_time*/, std::int64_t sample_time,
                              const std::uint8_t* record, const qx_Config* /*config*/) {
  using footfall::bytes::s16;
  footfall::TickSamples<3>::Values values{};
  for (int axis = 0; axis < 3; ++axis) {
    const double raw = s16(record, 2 + 2 * axis);
    values[axis] = ((raw * range) * kInertialRawToRange - offset[axis]) / scale[axis];
  }
  samples.insert(sample_time, values);
}

void qx_Inertial::transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) {
  qx_transfert_measure(datasets, base_frequency, key, samples);
}

std::unique_ptr<qx_Component> qx_Baro::clone() const {
  return std::make_unique<qx_Baro>(*this);
}

void qx_Baro::read_sample(std::int64_t /*page_time*/, std::int64_t sample_time, const std::uint8_t* record,
                          const qx_Config* /*config*/) {
  using footfall::bytes::s16_le;
  using footfall::bytes::u24_le;
  samples.insert(sample_time,
                 {u24_le(record, 2) * kPressureRawToUnit, s16_le(record, 5) / kTemperatureRawToUnit});
}

void qx_Baro::transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) {
  qx_transfert_measure(datasets, base_frequency, key, samples);
}

std::unique_ptr<qx_Component> qx_Radio::clone() const {
  return std::make_unique<qx_Radio>(*this);
}

void qx_Radio::read_sample(std::int64_t /*page_time*/, std::int64_t sample_time, const std::uint8_t* record,
                           const qx_Config* config) {
  const double ticks = footfall::bytes::s32(record, 2);
  samples.insert(sample_time, {ticks / static_cast<double>(config->base_frequency)});
}

void qx_Radio::transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) {
  qx_transfert_measure(datasets, base_frequency, key, samples);
}

std::unique_ptr<qx_Component> qx_BLE2::clone() const {
  return std::make_unique<qx_BLE2>(*this);
}

void qx_BLE2::read_sample(std::int64_t page_time, std::int64_t /*sample_time*/, const std::uint8_t* record,
                          const qx_Config* /*config*/) {
  if (backwards_) return;
  stream.insert(stream.end(), record + 1, record + footfall::kRecordBytes);
  page_times.push_back(page_time);
  decode_ready_packets();
}

namespace {

// One BLE2 packet of two records, A then B, without their id bytes; packet k is timed by record
// 2k.
constexpr std::size_t kBle2PacketBytes = 14;
constexpr std::size_t kBle2PacketRecords = 2;
constexpr std::size_t kBle2DeviceCount = 7;
constexpr std::size_t kBle2PacketTime = 8;

// Channel 7 is the raw device count and channel 8 the packet tick; the transfer divides them.
footfall::TickSamples<9>::Values decode_ble2_packet(const std::uint8_t* packet, std::int64_t packet_time) {
  using namespace footfall::bytes;
  return {static_cast<double>(u16(packet, 1)), static_cast<double>(u8(packet, 3)),
          static_cast<double>(u8(packet, 4)),  static_cast<double>(u8(packet, 5)),
          static_cast<double>(u8(packet, 6)),  static_cast<double>(u8(packet, 7)),
          static_cast<double>(s16(packet, 8)), static_cast<double>(s32(packet, 10)),
          static_cast<double>(packet_time)};
}

}  // namespace

void qx_BLE2::decode_ready_packets() {
  // Positions count from the first record's byte 1, over every record received.
  const std::uint64_t bytes = dropped_bytes_ + stream.size();
  const std::uint64_t records = dropped_records_ + page_times.size();
  const bool strided = sample_size >= 0;
  const std::uint64_t stride = strided ? static_cast<std::uint64_t>(sample_size) + 1 : 0;
  const auto timing_record = [](std::size_t packet) { return kBle2PacketRecords * packet; };
  // Packet 0 needs its 14 bytes and its timing record; every later one, which only a stride
  // reaches, also the stride's worth of bytes from its start.
  const auto next_packet_arrived = [&] {
    if (next_packet_ == 0) return bytes >= kBle2PacketBytes && records != 0;
    return strided && next_offset_ + kBle2PacketBytes <= bytes && next_offset_ + stride - 1 <= bytes &&
           timing_record(next_packet_) < records;
  };
  while (next_packet_arrived()) {
    const std::uint8_t* packet = stream.data() + (next_offset_ - dropped_bytes_);
    const std::int64_t time = page_times[timing_record(next_packet_) - dropped_records_] + packet[0];
    if (next_packet_ != 0 && time < last_time_) {
      forget_pending();
      backwards_ = true;
      return;
    }
    packets_.insert(time, decode_ble2_packet(packet, time));
    last_time_ = time;
    ++next_packet_;
    next_offset_ += stride;
    if (!strided) break;
  }
  // What lies before the next packet's first byte and timing record is read by no later packet;
  // without a stride nothing is read after the first packet.
  const bool finished = !strided && next_packet_ != 0;
  const std::uint64_t unread_byte = finished ? bytes : std::min(next_offset_, bytes);
  const std::uint64_t unread_record =
      finished ? records : std::min<std::uint64_t>(timing_record(next_packet_), records);
  // Erasing moves what stays, so the front of each buffer is given back a packet's worth at a time
  // (a few moves per record), or whole once none of it is read any more (nothing to move).
  const auto give_back = [](auto& buffer, std::uint64_t& dropped, std::uint64_t unread_from,
                            std::uint64_t received, std::uint64_t packet_worth) {
    if (unread_from - dropped < packet_worth && unread_from != received) return;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(unread_from - dropped));
    dropped = unread_from;
  };
  give_back(stream, dropped_bytes_, unread_byte, bytes, kBle2PacketBytes);
  give_back(page_times, dropped_records_, unread_record, records, kBle2PacketRecords);
}

void qx_BLE2::forget_pending() {
  std::vector<std::uint8_t>().swap(stream);
  std::vector<std::int64_t>().swap(page_times);
  packets_.clear();
  next_packet_ = 0;
  next_offset_ = 0;
  dropped_bytes_ = 0;
  dropped_records_ = 0;
  last_time_ = 0;
}

void qx_BLE2::transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) {
  // Records that a host put into stream and page_times itself are decoded here.
  if (!backwards_) decode_ready_packets();
  if (backwards_) {
    backwards_ = false;
    forget_pending();
    return;
  }
  const double device_counts_per_second = static_cast<double>(frequency);
  const double ticks_per_second = static_cast<double>(base_frequency);
  packets_.transform([&](footfall::TickSamples<9>::Values& values) {
    values[kBle2DeviceCount] /= device_counts_per_second;
    values[kBle2PacketTime] /= ticks_per_second;
  });
  qx_transfert_measure(datasets, base_frequency, key, packets_);
  forget_pending();
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace footfall {

bool read_config_blocks(qx_Config& config, const std::uint8_t* page, ConfigDispatch dispatch) {
  constexpr std::uint8_t kMarkerQ = 0x51;
  constexpr std::uint8_t kMarkerX = 0x58;
  constexpr std::size_t kBlockHeadBytes = 5;  // "QX", group, kind, payload length
  constexpr std::size_t kBlockTailBytes = 2;  // not interpreted
  const auto marker_at = [page](std::size_t at) {
    return at + 1 < kPageBytes && page[at] == kMarkerQ && page[at + 1] == kMarkerX;
  };

  // The first block must start early enough for its head to fit in the page.
  constexpr std::size_t kLastFirstBlock = kPageBytes - kBlockHeadBytes;
  std::size_t at = 0;
  while (at <= kLastFirstBlock && !marker_at(at)) ++at;
  if (at > kLastFirstBlock) return false;

  config.ensure_standard_components();
  while (marker_at(at)) {
    if (at + kBlockHeadBytes > kPageBytes) {
      config.parse_error = true;
      break;
    }
    const std::size_t length = page[at + 4];
    const std::size_t block_bytes = kBlockHeadBytes + length + kBlockTailBytes;
    if (at + block_bytes > kPageBytes) {
      config.parse_error = true;
      break;
    }
    bool handled = true;
    dispatch(&config, &handled, page[at + 2], page + at + kBlockHeadBytes, page[at + 3],
             static_cast<int>(length));
    if (!handled) config.raw_blocks.insert(config.raw_blocks.end(), page + at, page + at + block_bytes);
    at += block_bytes;
  }
  return true;
}

}  // namespace footfall

bool qx_read_config_buf(qx_Config* config, const std::uint8_t* buffer, footfall::ConfigDispatch dispatch) {
  return footfall::read_config_blocks(*config, buffer, dispatch);
}

namespace {

// The enabled components that claim each record id, so that a record costs one table look-up.
class RecordRouter {
 public:
  explicit RecordRouter(const qx_Config& config) {
    for (const auto& [key, component] : config.components) {
      if (component->enabled && component->record_id >= 0 && component->record_id < kIds) {
        claimants_[static_cast<std::size_t>(component->record_id)].push_back(component.get());
      }
    }
  }

  void route(const std::uint8_t* page, std::size_t records, const qx_Config& config) const {
    const std::int64_t page_time = footfall::bytes::u32(page, 4);
    for (std::size_t j = 1; j < records; ++j) {
      const std::uint8_t* record = page + j * footfall::kRecordBytes;
      const auto& claimants = claimants_[record[0]];
      if (claimants.empty()) continue;
      const std::int64_t sample_time = page_time + record[1];
      for (qx_Component* component : claimants)
        component->read_sample(page_time, sample_time, record, &config);
    }
  }

 private:
  static constexpr int kIds = 256;
  std::array<std::vector<qx_Component*>, kIds> claimants_;
};

// Untouched capacity costs address space only, so every enabled component may reserve room for
// every record of the file. Reserving is advice: where the address space is refused, the pending
// samples grow as they arrive.
void reserve_pending(const qx_Config& config, std::size_t records) {
  try {
    for (const auto& [key, component] : config.components) {
      if (component->enabled) component->reserve(records);
    }
  } catch (const std::bad_alloc&) {
    return;
  }
}

void transfer_all(qx_Config& config, footfall::DatasetMap& datasets) {
  for (const auto& [key, component] : config.components) {
    if (component->enabled) component->transfert_measure(&datasets, config.base_frequency, key);
  }
}

// The stream's size in bytes, with the stream put back at byte 512; nothing when it cannot seek (a
// pipe), and the stream then goes on from where the header read left it. The stream's exception mask
// is lifted for the look, so that a stream that cannot seek raises nothing.
std::optional<std::uint64_t> seekable_size(std::ifstream& stream) {
  const std::ios::iostate raised = stream.exceptions();
  stream.exceptions(std::ios::goodbit);
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.tellg();
  stream.seekg(static_cast<std::streamoff>(footfall::kPageBytes), std::ios::beg);
  const bool seekable = end >= static_cast<std::streamoff>(footfall::kPageBytes) && !stream.fail();
  stream.clear();
  stream.exceptions(raised);
  if (!seekable) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

// Reads up to one page from a stream that cannot tell its size, and tells how many bytes came. The end
// of the stream ends the read quietly; a failure of the stream itself raises where its exception
// mask asks for it, and otherwise leaves the stream bad.
std::size_t read_next_page(std::ifstream& stream, std::uint8_t* page) {
  const std::ios::iostate raised = stream.exceptions();
  stream.exceptions(std::ios::goodbit);
  stream.read(reinterpret_cast<char*>(page), static_cast<std::streamsize>(footfall::kPageBytes));
  const auto bytes = static_cast<std::size_t>(stream.gcount());
  const bool bad = stream.bad();
  stream.clear(bad ? std::ios::badbit : std::ios::goodbit);
  stream.exceptions(raised);  // raises here when the mask holds badbit
  return bytes;
}

}  // namespace

bool _qx_read_ex(qx_Config* config, footfall::DatasetMap* datasets, std::ifstream& stream,
                 footfall::ConfigDispatch dispatch) {
  using footfall::kPageBytes;
  using footfall::kRecordBytes;
  std::array<std::uint8_t, kPageBytes> page{};
  stream.read(reinterpret_cast<char*>(page.data()), kPageBytes);
  if (!stream) return false;

  const std::optional<std::uint64_t> file_bytes = seekable_size(stream);

  if (!footfall::read_config_blocks(*config, page.data(), dispatch)) {
    stream.close();
    return false;
  }

  bool complete = true;
  try {
    const RecordRouter router(*config);
    const auto route = [&](std::size_t bytes) {
      const std::size_t records = bytes / kRecordBytes;
      if (records >= 2) router.route(page.data(), records, *config);
    };
    if (file_bytes) {
      const std::uint64_t pages = (*file_bytes + kPageBytes - 1) / kPageBytes;
      const std::uint64_t record_bound = pages * (kPageBytes / kRecordBytes - 1);
      reserve_pending(*config, static_cast<std::size_t>(record_bound));
      for (std::uint64_t k = 1; k < pages; ++k) {
        const auto bytes =
            static_cast<std::streamsize>(std::min<std::uint64_t>(kPageBytes, *file_bytes - kPageBytes * k));
        stream.read(reinterpret_cast<char*>(page.data()), bytes);
        if (!stream) {
          complete = false;
          break;
        }
        route(static_cast<std::size_t>(bytes));
      }
    } else {
      // Page after page to the end of the stream; only the last may be shorter.
      for (;;) {
        const std::size_t bytes = read_next_page(stream, page.data());
        if (stream.bad()) {
          complete = false;
          break;
        }
        route(bytes);
        if (bytes < kPageBytes) break;
      }
    }
  } catch (...) {
    // What this file left pending must not reach a later transfer.
    footfall::DatasetMap discarded;
    transfer_all(*config, discarded);
    throw;
  }

  transfer_all(*config, *datasets);
  stream.close();
  return complete;
}

bool qx_read_ex(std::vector<qx_IMU>& out, const std::vector<std::string>& files,
                footfall::ConfigDispatch dispatch) {
  out.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream stream;
    stream.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    stream.open(files[i], std::ios::in | std::ios::binary);
    if (!_qx_read_ex(&out[i].config, &out[i].datasets, stream, dispatch)) return false;
  }
  return true;
}

void qx_read_number_of_samples(qx_Config* config, const std::uint8_t* payload, int length,
                               void (*store)(qx_Config*, int)) {
  if (length > 3) {
    store(config, footfall::bytes::s32(payload, 0));
  } else {
    config->parse_error = true;
  }
}
