// The recording writer holds the samples it was given, at their ticks, to the file's precision, and
// nothing else. Expectations come from the file layout and the raw steps of each signal, worked out
// here; the file is taken apart by the page walk below, not by the reader under test.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/input/input.h>

#include "input_fixtures.h"

namespace footfall::testing {
namespace {

// One data record as the file holds it.
struct FileRecord {
  std::int64_t tick = 0;
  std::array<std::uint8_t, 6> payload{};
  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

// Every record of the data pages that carries `id`: 512-byte pages after the header page, each an
// 8-byte page header (page time in bytes 4 ... 7) and 8-byte records (id, time delta, payload).
std::vector<FileRecord> records_with_id(const Bytes& file, int id) {
  std::vector<FileRecord> found;
  for (std::size_t page = 512; page < file.size(); page += 512) {
    const std::size_t end = std::min(file.size(), page + 512);
    const std::int64_t page_time = (std::int64_t{file[page + 4]} << 24) | (file[page + 5] << 16) |
                                   (file[page + 6] << 8) | file[page + 7];
    for (std::size_t r = page + 8; r + 8 <= end; r += 8) {
      if (file[r] != id) continue;
      FileRecord record;
      record.tick = page_time + file[r + 1];
      std::copy(file.begin() + static_cast<std::ptrdiff_t>(r) + 2,
                file.begin() + static_cast<std::ptrdiff_t>(r) + 8, record.payload.begin());
      found.push_back(record);
    }
  }
  return found;
}

std::array<std::uint8_t, 2> big16(std::int64_t v) {
  return {static_cast<std::uint8_t>((v >> 8) & 0xFF), static_cast<std::uint8_t>(v & 0xFF)};
}

FileRecord three_axes(std::int64_t tick, const std::array<std::int64_t, 3>& raw) {
  FileRecord r{tick, {}};
  for (int axis = 0; axis < 3; ++axis) {
    const auto b = big16(raw[axis]);
    r.payload[2 * axis] = b[0];
    r.payload[2 * axis + 1] = b[1];
  }
  return r;
}

// One accelerometer sample, two barometer samples a second apart and an event between them: the
// second barometer sample lies 256 ticks after the first page's time, so it opens a page of its own
// and the first page is padded.
TEST(RecordingWriter, PaddedPagesAsTypedOut) {
  simulator::RecordingBuilder builder(256);
  Eigen::VectorXd pressure(2), temperature(2);
  pressure << 1000.0, 977.72;
  temperature << 22.0, -1.0;
  Eigen::MatrixX3d accel(1, 3);
  accel << 0.5, -1.0, 20.0;
  builder.device(4711, 4, 3).firmware(2, 7, 1).accelerometer(accel, 1, 16);
  builder.barometer(pressure, temperature, 1).events({0.5}, {7});
  const Bytes file = builder.bytes();

  const Bytes header = header_page({
      block(1, 1, {0x00, 0x00, 0x12, 0x67, 0x04, 0x03}),  // device 4711, type 4, revision 3
      block(1, 2, {0x00, 0x02, 0x00, 0x07, 0x00, 0x01}),  // firmware 2.7.1
      block(3, 0, {0, 0, 0, 0, 0, 0, 0}),                 // start date
      block(3, 6, {0, 0, 0, 0, 0, 0, 0}),                 // stop date
      block(3, 8, {0x01, 0x00}),                          // base frequency 256
      block(3, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),        // synchronisation settings
      block(3, 2, {0x13, 0x00, 0x01, 0x01,                // accelerometer: id, 1 Hz, code of 16 g
                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     // offsets 0
                   0x00, 0x00, 0x27, 0x10, 0x00, 0x00, 0x27, 0x10, 0x00, 0x00, 0x27, 0x10,  // scales 1
                   0x00, 0x06}),                                                            // 6 bytes
      block(3, 4, {0x15, 0x00, 0x01, 0x00, 0x05}),  // barometer: id, 1 Hz, 5 bytes
      block(3, 16, {0x17, 0x00, 0x01}),             // events: id, 1 byte
  });
  ASSERT_GE(file.size(), 512U);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));

  Bytes page1 = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // page 0, time 0
      0x13, 0x00, 0x04, 0x00, 0xF8, 0x00, 0x7F, 0xFF,  // 0.5 g, -1 g, 20 g clamped to 32767 steps
      0x15, 0x00, 0x00, 0x80, 0x3E, 0x98, 0x08, 0x00,  // 4096000 / 4096 hPa, 22.00 degC, tick 0
      0x17, 0x80, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,  // event 7 at tick 128
  };
  page1.resize(512, 0xFF);  // filler: an id that no component claims
  const Bytes page2 = {
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00,  // page 1, time 256
      0x15, 0x00, 0x85, 0x1B, 0x3D, 0x9C, 0xFF, 0x00,  // round(977.72 * 4096) = 4004741, -1.00 degC
  };
  ASSERT_EQ(file.size(), 512 + page1.size() + page2.size());
  EXPECT_TRUE(std::equal(page1.begin(), page1.end(), file.begin() + 512));
  EXPECT_TRUE(std::equal(page2.begin(), page2.end(), file.begin() + 1024));

  const DatasetMap& held = builder.datasets();
  EXPECT_EQ(held.at(1), (qx_Dataset{3, 1, {0.5, -1.0, 32767.0 / 2048.0}, {0.0}}));
  EXPECT_EQ(held.at(3), (qx_Dataset{2, 2, {1000.0, 4004741.0 / 4096.0, 22.0, -1.0}, {0.0, 1.0}}));
  EXPECT_EQ(held.at(8), (qx_Dataset{1, 1, {7.0}, {0.5}}));
}

// Every kind of signal the writer writes, at rates far below the base frequency so that nearly
// every page is cut short and padded, comes back sample for sample: in the file's records, in what
// the builder holds, and in what the reader decodes.
TEST(RecordingWriter, SparseSignalsKeepExactlyTheirSamples) {
  constexpr int kBase = 1024;
  constexpr double kAhead = 0.25;  // s, the radio master's clock ahead of this one
  const std::int64_t start = 3000;
  Eigen::MatrixX3d accel(9, 3), gyro(5, 3), mag(3, 3);
  Eigen::VectorXd pressure(3), temperature(3);
  for (int i = 0; i < 9; ++i) accel.row(i) << 0.3 * i - 1.0, 1.0 + 0.01 * i, i == 4 ? 20.0 : -0.7;
  for (int i = 0; i < 5; ++i) gyro.row(i) << 123.456 * i, -45.5, i == 2 ? -2500.0 : 7.77;
  for (int i = 0; i < 3; ++i) {
    mag.row(i) << 30.1 * i, -12.0, 120.0 + i;
    pressure(i) = 977.72 - 0.013 * i;
    temperature(i) = 21.456 + i;
  }
  temperature(1) = -400.0;  // beyond the raw range: the lowest step, -327.68 degC
  temperature(2) = 400.0;   // and the largest, 327.67 degC
  const std::vector<double> event_times = {3.0, 3.7, 4.05};
  const std::vector<int> event_codes = {1, 255, 300};

  simulator::RecordingBuilder builder(kBase);
  builder.start_tick(start).accelerometer(accel, 4, 16).gyroscope(gyro, 2, 2000);
  builder.barometer(pressure, temperature, 1).magnetometer(mag, 1, 0, 4);
  builder.events(event_times, event_codes).radio_follower(5, kAhead);
  const Bytes file = builder.bytes();
  const TempFile written(file);
  std::vector<qx_IMU> read;
  ASSERT_TRUE(qx_read(read, {written.path()}));

  struct Expected {
    int key;
    int id;
    std::vector<FileRecord> records;
    qx_Dataset dataset;
  };
  std::vector<Expected> table;
  const auto add_axes = [&](int key, int id, const Eigen::MatrixX3d& values, int frequency,
                            const std::array<double, 3>& step) {
    Expected e{key, id, {}, {3, static_cast<std::size_t>(values.rows()), {}, {}}};
    e.dataset.data.resize(3 * e.dataset.count);
    for (Eigen::Index i = 0; i < values.rows(); ++i) {
      const std::int64_t tick = start + i * (kBase / frequency);
      std::array<std::int64_t, 3> raw{};
      for (int axis = 0; axis < 3; ++axis) {
        raw[axis] = std::clamp<std::int64_t>(std::llround(values(i, axis) / step[axis]), -32768, 32767);
        e.dataset.data[axis * e.dataset.count + static_cast<std::size_t>(i)] =
            static_cast<double>(raw[axis]) * step[axis];
      }
      e.records.push_back(three_axes(tick, raw));
      e.dataset.time.push_back(static_cast<double>(tick) / kBase);
    }
    table.push_back(e);
  };
  add_axes(1, 0x13, accel, 4, {16.0 / 32768, 16.0 / 32768, 16.0 / 32768});
  add_axes(2, 0x14, gyro, 2, {2000.0 / 32768, 2000.0 / 32768, 2000.0 / 32768});
  add_axes(7, 0x16, mag, 1, {0.3, 0.3, 0.484});  // gains of format 0, range 4

  Expected baro{3, 0x15, {}, {2, 3, std::vector<double>(6), {}}};
  for (int i = 0; i < 3; ++i) {
    const std::int64_t tick = start + i * kBase;
    const std::int64_t p = std::llround(pressure(i) * 4096.0);
    const std::int64_t t = std::clamp<std::int64_t>(std::llround(temperature(i) * 100.0), -32768, 32767);
    FileRecord r{tick, {}};
    r.payload = {static_cast<std::uint8_t>(p & 0xFF),        static_cast<std::uint8_t>((p >> 8) & 0xFF),
                 static_cast<std::uint8_t>(p >> 16),         static_cast<std::uint8_t>(t & 0xFF),
                 static_cast<std::uint8_t>((t >> 8) & 0xFF), 0};
    baro.records.push_back(r);
    baro.dataset.data[static_cast<std::size_t>(i)] = static_cast<double>(p) / 4096.0;
    baro.dataset.data[3 + static_cast<std::size_t>(i)] = static_cast<double>(t) / 100.0;
    baro.dataset.time.push_back(static_cast<double>(tick) / kBase);
  }
  table.push_back(baro);

  Expected events{8, 0x17, {}, {1, 3, {}, {}}};
  for (std::size_t i = 0; i < event_times.size(); ++i) {
    const std::int64_t tick = std::llround(event_times[i] * kBase);
    const int code = std::min(event_codes[i], 255);
    events.records.push_back({tick, {static_cast<std::uint8_t>(code), 0, 0, 0, 0, 0}});
    events.dataset.data.push_back(code);
    events.dataset.time.push_back(static_cast<double>(tick) / kBase);
  }
  table.push_back(events);

  // One reception a second from the first sample to the gyroscope's last (start + 2 s).
  Expected radio{4, 0x18, {}, {1, 3, {}, {}}};
  for (std::int64_t k = 0; k < 3; ++k) {
    const std::int64_t tick = start + k * kBase;
    const std::int64_t master = tick + std::llround(kAhead * kBase);
    const auto high = big16(master >> 16);
    const auto low = big16(master & 0xFFFF);
    radio.records.push_back({tick, {high[0], high[1], low[0], low[1], 0, 0}});
    radio.dataset.data.push_back(static_cast<double>(master) / kBase);
    radio.dataset.time.push_back(static_cast<double>(tick) / kBase);
  }
  table.push_back(radio);

  EXPECT_EQ(std::tuple(read[0].config.device_id, read[0].config.device_type, read[0].config.device_revision),
            std::tuple(1, 1, 0));
  EXPECT_EQ(read[0].config.radio->sample_size, 4);
  EXPECT_EQ(read[0].config.components.at(7)->sample_size, 6);
  for (const Expected& e : table) {
    SCOPED_TRACE(e.key);
    EXPECT_EQ(records_with_id(file, e.id), e.records);
    EXPECT_EQ(builder.datasets().at(e.key), e.dataset);
    EXPECT_EQ(read[0].datasets.at(e.key), e.dataset);
  }
  // Pages were cut short: the file holds more than the records and page headers need.
  std::size_t records = 0;
  for (const Expected& e : table) records += e.records.size();
  EXPECT_GT(file.size(), 512 + 8 * (records + 1) + 512);
}

// Each magnetometer format keeps its own raw steps and offset: counts are two's complement (format
// 0), offset by 32768 (format 2) or by 65536 (format 3), in gain units that depend on format and
// range; a value beyond a format's counts gets its nearest count.
TEST(RecordingWriter, MagnetometerFormatsKeepTheirSteps) {
  struct Format {
    int format, range;
    double gain_xy, gain_z;
    std::int64_t lowest, highest, offset;  // counts, and what the file adds to them
  };
  for (const Format& f :
       {Format{0, 4, 0.3, 0.484, -32768, 32767, 0}, Format{2, 0, 3.004, 4.84, -32768, 32767, 32768},
        Format{3, 7, 1.202, 1.936, -65536, -1, 65536},
        Format{3, 8, 0.3, 0.484, -32768, 32767, 0}}) {  // no range 8: format 0, range 4
    SCOPED_TRACE(f.format);
    Eigen::MatrixX3d values(3, 3);
    values << -40.0, 12.5, -7.0,  //
        -1.0e6, -3.0, 1.0e6,      //
        2.0, -100.0, -0.2;
    simulator::RecordingBuilder builder(256);
    builder.start_tick(100).magnetometer(values, 1, f.format, f.range);
    const Bytes file = builder.bytes();
    const TempFile written(file);
    std::vector<qx_IMU> read;
    ASSERT_TRUE(qx_read(read, {written.path()}));

    std::vector<FileRecord> records;
    qx_Dataset expected{3, 3, std::vector<double>(9), {}};
    for (Eigen::Index i = 0; i < 3; ++i) {
      std::array<std::int64_t, 3> raw{};
      for (int axis = 0; axis < 3; ++axis) {
        const double gain = axis < 2 ? f.gain_xy : f.gain_z;
        const std::int64_t count =
            std::clamp<std::int64_t>(std::llround(values(i, axis) / gain), f.lowest, f.highest);
        raw[axis] = count + f.offset;
        expected.data[axis * 3 + static_cast<std::size_t>(i)] = static_cast<double>(count) * gain;
      }
      records.push_back(three_axes(100 + 256 * i, raw));
      expected.time.push_back((100.0 + 256.0 * static_cast<double>(i)) / 256.0);
    }
    EXPECT_EQ(records_with_id(file, 0x16), records);
    EXPECT_EQ(builder.datasets().at(7), expected);
    EXPECT_EQ(read[0].datasets.at(7), expected);
  }
}

// A follower made before its gyroscope receives the master's clock once a second over the
// gyroscope's span all the same; radio mode 2 needs no receptions.
TEST(RecordingWriter, RadioReceptionsCoverTheRecording) {
  simulator::RecordingPair pair = simulator::radio_pair(256, 0.125);
  pair.follower.gyroscope(Eigen::MatrixX3d::Zero(2560, 3), 256);
  const qx_Dataset expected{1,
                            10,
                            {0.125, 1.125, 2.125, 3.125, 4.125, 5.125, 6.125, 7.125, 8.125, 9.125},
                            {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0}};
  EXPECT_EQ(pair.follower.datasets().at(4), expected);
  EXPECT_EQ(pair.master.datasets().at(4), (qx_Dataset{1, 0, {}, {}}));

  simulator::RecordingBuilder mode2(65535);  // the largest base frequency the header carries
  mode2.radio_mode2(1, 3, 10, 20).gyroscope(Eigen::MatrixX3d::Zero(4, 3), 65535);
  const TempFile file(mode2.bytes());
  std::vector<qx_IMU> read;
  ASSERT_TRUE(qx_read(read, {file.path()}));
  EXPECT_EQ(read[0].config.base_frequency, 65535);
  EXPECT_EQ(read[0].config.radio->mode, 2);
  EXPECT_EQ(read[0].config.sync_role, 1);
  EXPECT_EQ(read[0].config.sync_group, 3);
  EXPECT_EQ(read[0].config.sync_ticks_b - read[0].config.sync_ticks_a, 10);
  EXPECT_EQ(read[0].datasets.at(4), (qx_Dataset{1, 0, {}, {}}));
  EXPECT_EQ(mode2.datasets().at(4), read[0].datasets.at(4));
}

// An inertial component's calibration travels in its header block, and its samples are written
// through it: what the reader gives back is each value to within half a raw step.
TEST(RecordingWriter, InertialCalibrationTravelsWithTheSamples) {
  qx_Config config;
  config.base_frequency = 128;
  qx_Inertial& gyro = *config.gyro;
  gyro.record_id = 0x14;
  gyro.enabled = true;
  gyro.frequency = 128;
  gyro.range = 500;
  gyro.sample_size = 6;
  gyro.offset = {0.25, -1.5, 3.0};
  gyro.scale = {2.0, 0.5, 1.25};
  const DatasetMap written = {{2, qx_Dataset{3, 2, {100.0, -20.0, 3.0, 7.5, -250.0, 0.0}, {0.0, 1.0 / 128}}}};
  const TempFile file(simulator::encode_recording(config, written));
  std::vector<qx_IMU> read;
  ASSERT_TRUE(qx_read(read, {file.path()}));
  EXPECT_EQ(read[0].config.gyro->offset, gyro.offset);
  EXPECT_EQ(read[0].config.gyro->scale, gyro.scale);
  const qx_Dataset& got = read[0].datasets.at(2);
  ASSERT_EQ(got.count, 2U);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double half_step = 0.5 * 500.0 / 32768.0 / gyro.scale[axis];
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(got.data[axis * 2 + i], written.at(2).data[axis * 2 + i], half_step) << axis << " " << i;
    }
  }
}

}  // namespace
}  // namespace footfall::testing
