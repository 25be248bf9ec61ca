#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <footfall/input/input.h>

#include "input_fixtures.h"
#include "recordings.h"

namespace footfall::testing {
namespace {

// A recording composed byte by byte: base frequency 256, accelerometer (id 0x13, 100 Hz, 16 g,
// offsets 0.05, -0.25, 0 and scales 2, 0.5, 1.25), barometer (id 0x15) and events (id 0x17); one
// full data page and a 20-byte last page.
Bytes hand_made_recording() {
  Bytes file = header_page({
      block(3, 8, {0x01, 0x00}),
      block(3, 2, {0x13, 0x00, 0x64, 0x01,                                                  //
                   0x00, 0x00, 0x01, 0xF4, 0xFF, 0xFF, 0xF6, 0x3C, 0x00, 0x00, 0x00, 0x00,  //
                   0x00, 0x00, 0x4E, 0x20, 0x00, 0x00, 0x13, 0x88, 0x00, 0x00, 0x30, 0xD4,  //
                   0x00, 0x06}),
      block(3, 4, {0x15, 0x00, 0x20, 0x00, 0x05}),
      block(3, 16, {0x17, 0x00, 0x01}),
  });
  Bytes page = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  // page time 256
      0x13, 0x02, 0x40, 0x00, 0x80, 0x00, 0xFF, 0xFF,  // accelerometer at tick 258
      0x15, 0x03, 0x00, 0x10, 0x00, 0x9C, 0xFF, 0x00,  // barometer at tick 259
      0x17, 0x04, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,  // event 255 at tick 260
      0x13, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // tick 258 again: dropped
      0x99, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,  // no component claims id 0x99
  };
  page.resize(512, 0x00);  // id 0 matches no component
  append(file, page);
  append(file, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00,  // page time 512
                0x13, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,  // accelerometer at tick 512
                0xDE, 0xAD, 0xBE, 0xEF});                        // not a whole record
  return file;
}

// What hand_made_recording() holds, worked out from its bytes: an axis value is
// ((raw * range) / 32768 - offset) / scale.
void expect_hand_made_datasets(const DatasetMap& datasets) {
  const qx_Dataset& accel = datasets.at(1);
  ASSERT_EQ(accel.count, 2U);
  EXPECT_EQ(accel.time, (std::vector<double>{258.0 / 256.0, 2.0}));
  // Channel after channel: x of both samples, then y, then z.
  EXPECT_EQ(accel.data, (std::vector<double>{(8.0 - 0.05) / 2.0, (16.0 / 32768 - 0.05) / 2.0,    //
                                             (-16.0 + 0.25) / 0.5, (32.0 / 32768 + 0.25) / 0.5,  //
                                             (-16.0 / 32768) / 1.25, (48.0 / 32768) / 1.25}));

  const qx_Dataset& baro = datasets.at(3);
  EXPECT_EQ(baro.data, (std::vector<double>{1.0, -1.0}));
  EXPECT_EQ(baro.time, (std::vector<double>{259.0 / 256.0}));

  const qx_Dataset& events = datasets.at(8);
  EXPECT_EQ(events.data, (std::vector<double>{255.0}));
  EXPECT_EQ(events.time, (std::vector<double>{260.0 / 256.0}));

  // Disabled components store nothing; the gyroscope was never enabled.
  EXPECT_EQ(datasets.count(2), 0U);
  EXPECT_EQ(datasets.size(), 3U);
}

TEST(Reader, DecodesHandMadeBytes) {
  const TempFile file(hand_made_recording());
  std::vector<qx_IMU> out;
  ASSERT_TRUE(qx_read(out, {file.path()}));
  ASSERT_EQ(out.size(), 1U);
  const qx_IMU& imu = out[0];
  EXPECT_EQ(imu.config.base_frequency, 256);
  EXPECT_EQ(imu.config.accel->range, 16);
  EXPECT_EQ(imu.config.accel->frequency, 100);
  EXPECT_EQ(imu.config.accel->offset, (std::array<double, 3>{0.05, -0.25, 0.0}));
  EXPECT_EQ(imu.config.accel->scale, (std::array<double, 3>{2.0, 0.5, 1.25}));
  EXPECT_FALSE(imu.config.parse_error);
  EXPECT_TRUE(imu.config.raw_blocks.empty());
  expect_hand_made_datasets(imu.datasets);
}

// A pipe has no size to seek to; it is read page after page to its end, with or without the
// stream's exceptions.
TEST(Reader, PipeIsReadToItsEnd) {
  const Bytes bytes = hand_made_recording();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("footfall-input-pipe-" + std::to_string(::getpid())))
          .string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must fail the test, not end it
  const auto feed = [&] {
    return std::thread([&] {
      std::ofstream pipe(path, std::ios::binary);
      pipe.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
  };
  for (const bool raises : {false, true}) {
    std::thread writer = feed();
    std::ifstream stream;
    if (raises) stream.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    stream.open(path, std::ios::in | std::ios::binary);
    qx_Config config;
    DatasetMap datasets;
    EXPECT_TRUE(_qx_read_ex(&config, &datasets, stream, qx_dispatch_config)) << raises;
    EXPECT_EQ(stream.exceptions(),
              raises ? std::ios::eofbit | std::ios::failbit | std::ios::badbit : std::ios::goodbit);
    writer.join();
    expect_hand_made_datasets(datasets);
  }
  std::thread writer = feed();
  std::vector<qx_IMU> out;
  EXPECT_TRUE(qx_read(out, {path}));
  writer.join();
  expect_hand_made_datasets(out.at(0).datasets);
  std::filesystem::remove(path);
}

TEST(Reader, WrittenRecordingReadsBackExactly) {
  const int rows = 700;  // more than ten data pages
  Eigen::MatrixX3d accel(rows, 3), gyro(rows, 3), mag(rows / 4, 3);
  Eigen::VectorXd pressure(rows / 8), temperature(rows / 8);
  for (int i = 0; i < rows; ++i) {
    accel.row(i) << std::sin(0.01 * i), 1.0 + 0.5 * std::cos(0.02 * i), -0.25;
    gyro.row(i) << 300.0 * std::sin(0.03 * i), -45.5, 1999.0;
  }
  for (int i = 0; i < rows / 4; ++i) mag.row(i) << 30.0 * i, -12.0, 120.0;
  for (int i = 0; i < rows / 8; ++i) {
    pressure(i) = 1013.25 - 0.01 * i;
    temperature(i) = 21.5;
  }
  simulator::RecordingBuilder builder(256);
  builder.device(4711, 4, 3).firmware(2, 7, 1).start_tick(1000);
  builder.accelerometer(accel, 256, 8).gyroscope(gyro, 256, 250).barometer(pressure, temperature, 32);
  builder.magnetometer(mag, 64, 1, 2).events({4.0, 5.5}, {3, 200}).radio_follower(7, 0.25);
  const TempFile file(builder.bytes());

  std::vector<qx_IMU> out;
  ASSERT_TRUE(qx_read(out, {file.path()}));
  const qx_Config& config = out[0].config;
  EXPECT_EQ(config.device_id, 4711);
  EXPECT_TRUE(qx_is_qy(&out[0].config));
  EXPECT_EQ(config.gyro->range, 250);
  EXPECT_EQ(config.accel->range, 8);
  EXPECT_EQ(std::tie(config.firmware_major, config.firmware_minor, config.firmware_patch),
            std::tuple(2, 7, 1));
  EXPECT_EQ(config.radio->mode, 1);
  EXPECT_EQ(config.radio->group, 7);
  EXPECT_FALSE(config.parse_error);

  EXPECT_EQ(out[0].datasets, builder.datasets());
  // Values on the raw grid come back as they went in.
  EXPECT_EQ(out[0].datasets.at(1).data[rows + 0], 1.5);
  EXPECT_EQ(out[0].datasets.at(1).time[0], 1000.0 / 256.0);
  EXPECT_EQ(out[0].datasets.at(4).data[0] - out[0].datasets.at(4).time[0], 0.25);
}

// Pages that a large time delta ends early are padded to their boundary; the padding must reach no
// component, not even one whose record id is 0xFF.
TEST(Reader, WriterPaddingReachesNoComponent) {
  qx_Config config;
  config.base_frequency = 256;
  config.accel->record_id = 0xFF;
  config.accel->enabled = true;
  config.accel->frequency = 1;
  config.accel->range = 16;
  config.accel->scale = {1.0, 1.0, 1.0};
  // One sample per second: 256 ticks apart, so every page holds one record.
  const DatasetMap written = {
      {1, qx_Dataset{3, 3, {0.5, 1.0, -2.0, 0.0, 0.25, 8.0, -16.0, 1.5, 0.125}, {0.0, 1.0, 2.0}}}};
  const TempFile file(simulator::encode_recording(config, written));
  std::vector<qx_IMU> out;
  ASSERT_TRUE(qx_read(out, {file.path()}));
  EXPECT_EQ(out[0].datasets, written);
}

// Settings that the file cannot carry would read back as something else.
TEST(Reader, WriterRefusesWhatTheFileCannotHold) {
  qx_Config newer;
  newer.device_type = 4;  // range code 0 reads back as 250 deg/s on this device
  newer.gyro->enabled = true;
  newer.gyro->range = 245;
  EXPECT_THROW(simulator::encode_recording(newer, {}), std::invalid_argument);

  qx_Config fast;
  fast.base_frequency = 70000;
  EXPECT_THROW(simulator::encode_recording(fast, {}), std::invalid_argument);

  qx_Config late;
  late.base_frequency = 1;
  late.accel->enabled = true;
  late.accel->range = 16;
  EXPECT_THROW(simulator::encode_recording(late, {{1, qx_Dataset{3, 1, {0, 0, 0}, {4294967296.0}}}}),
               std::invalid_argument);
}

TEST(Reader, BlockWalkBoundaries) {
  const Bytes base_frequency = block(3, 8, {0x00, 0x64});
  Bytes only_at_508(512, 0xFF);
  only_at_508[508] = 0x51;
  only_at_508[509] = 0x58;
  Bytes only_at_507 = only_at_508;
  only_at_507[507] = 0x51;
  only_at_507[508] = 0x58;
  // After a block at byte 490, one at 499 claims 20 payload bytes and would end past the page.
  Bytes past_end = header_page({base_frequency, Bytes{0x51, 0x58, 3, 0, 20}}, 490);
  struct Case {
    const char* name;
    Bytes page;
    bool found;
    bool parse_error;
  };
  const std::vector<Case> cases = {
      {"marker at an odd position", header_page({base_frequency}, 1), true, false},
      {"walk ends at a lone Q", header_page({base_frequency, Bytes{0x51}}), true, false},
      {"marker only at 508", only_at_508, false, false},
      {"marker at 507, its block past the page", only_at_507, true, true},
      {"a block's head past the page",
       header_page({base_frequency, Bytes{0x51, 0x58}}, 510 - base_frequency.size()), true, true},
      {"block running past the page", past_end, true, true},
      {"block ending with the page", header_page({base_frequency}, 512 - base_frequency.size()), true, false},
  };
  for (const Case& c : cases) {
    qx_Config config;
    EXPECT_EQ(qx_read_config_buf(&config, c.page.data(), qx_dispatch_config), c.found) << c.name;
    EXPECT_EQ(config.parse_error, c.parse_error) << c.name;
    EXPECT_EQ(config.base_frequency, c.found && c.page != only_at_507 ? 100 : 0) << c.name;
    EXPECT_TRUE(config.raw_blocks.empty()) << c.name;
  }
}

TEST(Reader, UnknownBlocksAreKeptWholeInOrder) {
  const Bytes first = block(7, 1, {1, 2, 3});
  const Bytes second = block(3, 10, {0x16, 0, 50, 0xFF, 0xFF, 0x02, 0x04, 0, 6});  // further table only
  const Bytes page = header_page({first, block(3, 8, {0, 100}), second});
  qx_Config config;
  ASSERT_TRUE(qx_read_config_buf(&config, page.data(), qxl_dispatch_config));
  Bytes expected = first;
  append(expected, second);
  EXPECT_EQ(config.raw_blocks, expected);
  EXPECT_EQ(config.components.count(7), 0U);

  qx_Config full;
  ASSERT_TRUE(qx_read_config_buf(&full, page.data(), qx_dispatch_config));
  EXPECT_EQ(full.raw_blocks, first);
  EXPECT_EQ(full.components.count(7), 1U);
}

// A last page of 511 bytes holds its page header and 62 whole records, the last of them read.
TEST(Reader, LastPageOneByteShort) {
  Bytes file = header_page({block(3, 8, {0, 100}), block(3, 16, {0x17, 0, 1})});
  Bytes page = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int j = 1; j < 64; ++j) {
    const auto b = static_cast<std::uint8_t>(j);
    append(page, {0x17, b, b, 0, 0, 0, 0, 0});
  }
  page.resize(511);
  page[8 * 62 + 2] = 99;  // the code of the last whole record
  append(file, page);
  const TempFile path(file);
  std::vector<qx_IMU> out;
  ASSERT_TRUE(qx_read(out, {path.path()}));
  EXPECT_EQ(out[0].datasets.at(8).count, 62U);
  EXPECT_EQ(out[0].datasets.at(8).data.back(), 99.0);
}

TEST(Reader, PageTimeDoesNotWrapAt32Bits) {
  Bytes file = header_page({block(3, 8, {0x01, 0x00}), block(3, 16, {0x17, 0, 1})});
  append(file, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF0, 0x17, 32, 9, 0, 0, 0, 0, 0});
  const TempFile path(file);
  std::vector<qx_IMU> out;
  ASSERT_TRUE(qx_read(out, {path.path()}));
  EXPECT_EQ(out[0].datasets.at(8).time[0], (4294967296.0 + 16.0) / 256.0);
}

TEST(Reader, FilesAndFailures) {
  const TempFile good(
      header_page({block(3, 8, {0, 100}),
                   block(3, 2, {0x13, 0, 100, 1,    0,    0, 0, 0,    0,    0, 0, 0,    0,    0, 0,
                                0,    0, 0,   0x27, 0x10, 0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10, 0, 6})}));
  const TempFile no_marker(Bytes(512, 0xFF));
  const TempFile short_file(Bytes(100, 0x51));

  std::vector<qx_IMU> out(2);
  out[0].config.device_id = 99;
  EXPECT_TRUE(qx_read(out, {good.path()}));
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].config.device_id, 99);      // read into, not cleared
  EXPECT_EQ(out[0].datasets.at(1).count, 0U);  // enabled, no record

  EXPECT_TRUE(qx_read(out, {}));
  EXPECT_TRUE(out.empty());

  EXPECT_FALSE(qx_read(out, {no_marker.path(), good.path()}));
  std::ifstream unmarked(no_marker.path(), std::ios::binary);
  qx_Config unmarked_config;
  DatasetMap unmarked_datasets;
  EXPECT_FALSE(_qx_read_ex(&unmarked_config, &unmarked_datasets, unmarked, qx_dispatch_config));
  EXPECT_FALSE(unmarked.is_open());
  EXPECT_TRUE(out[1].datasets.empty());

  EXPECT_THROW(qx_read(out, {good.path(), "/nonexistent/footfall.bin"}), std::ios_base::failure);
  EXPECT_EQ(out[0].datasets.count(1), 1U);
  EXPECT_THROW(qx_read(out, {short_file.path()}), std::ios_base::failure);

  // The stream's exceptions are as the caller set them, after the reader looked for its size.
  std::ifstream raising;
  raising.exceptions(std::ios::failbit | std::ios::badbit);
  raising.open(good.path(), std::ios::binary);
  qx_Config read_config;
  DatasetMap read_datasets;
  EXPECT_TRUE(_qx_read_ex(&read_config, &read_datasets, raising, qx_dispatch_config));
  EXPECT_EQ(raising.exceptions(), std::ios::failbit | std::ios::badbit);
  EXPECT_FALSE(raising.is_open());

  // A stream that raises nothing reports a short header by false, with nothing touched.
  std::ifstream quiet(short_file.path(), std::ios::binary);
  qx_Config config;
  DatasetMap datasets;
  EXPECT_FALSE(_qx_read_ex(&config, &datasets, quiet, qx_dispatch_config));
  EXPECT_EQ(config.base_frequency, 0);
}

// A seekable file that claims `claimed` bytes of which only its first bytes.size() can be read, as
// a file cut short while it is read.
class CutShortFile : public std::streambuf {
 public:
  CutShortFile(Bytes bytes, std::size_t claimed) : bytes_(std::move(bytes)), claimed_(claimed) { seek(0); }

 protected:
  pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode /*which*/) override {
    const auto here =
        static_cast<off_type>(beyond_ != 0 ? beyond_ : static_cast<std::size_t>(gptr() - eback()));
    const off_type base = from == std::ios::beg   ? 0
                          : from == std::ios::end ? static_cast<off_type>(claimed_)
                                                  : here;
    return seek(static_cast<std::size_t>(base + offset));
  }
  pos_type seekpos(pos_type position, std::ios::openmode which) override {
    return seekoff(off_type(position), std::ios::beg, which);
  }

 private:
  pos_type seek(std::size_t position) {
    char* const begin = reinterpret_cast<char*>(bytes_.data());
    const std::size_t readable = std::min(position, bytes_.size());
    setg(begin, begin + readable, begin + bytes_.size());
    beyond_ = position > bytes_.size() ? position : 0;
    return static_cast<off_type>(position);
  }

  Bytes bytes_;
  std::size_t claimed_;
  std::size_t beyond_ = 0;
};

// A page that cannot be read raises through the caller's exception mask, and what the pages before
// it left pending is dropped rather than reaching the next transfer of the same configuration.
TEST(Reader, FileCutShortWhileReadLeavesNothingPending) {
  const Bytes file = hand_made_recording();
  CutShortFile cut(file, file.size() + 512);
  std::ifstream stream;
  static_cast<std::ios&>(stream).rdbuf(&cut);
  stream.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
  qx_Config config;
  DatasetMap datasets;
  EXPECT_THROW(_qx_read_ex(&config, &datasets, stream, qx_dispatch_config), std::ios_base::failure);
  EXPECT_TRUE(datasets.empty());

  // The same configuration then reads a file without data pages: no sample of the cut file appears.
  const TempFile header_only(Bytes(file.begin(), file.begin() + 512));
  std::ifstream next(header_only.path(), std::ios::binary);
  ASSERT_TRUE(_qx_read_ex(&config, &datasets, next, qx_dispatch_config));
  for (const int key : {1, 3, 8}) EXPECT_EQ(datasets.at(key).count, 0U) << "key " << key;
}

// Record id 0 is an id like any other; an id that no record byte can hold (only a host sets one)
// claims nothing.
TEST(Reader, RecordIdsAreTheBytesOfTheRecords) {
  Bytes file = header_page({block(3, 8, {0, 100}), block(3, 16, {0x00, 0, 1})});
  append(file, {0, 0, 0, 0, 0, 0, 0, 100, 0x00, 5, 42, 0, 0, 0, 0, 0});
  const TempFile path(file);
  std::vector<qx_IMU> out(1);
  out[0].config.accel->enabled = true;
  out[0].config.accel->record_id = 256;
  out[0].config.gyro->enabled = true;
  out[0].config.gyro->record_id = -1;
  ASSERT_TRUE(qx_read(out, {path.path()}));
  EXPECT_EQ(out[0].datasets.at(8), (qx_Dataset{1, 1, {42}, {1.05}}));
  EXPECT_EQ(out[0].datasets.at(1).count, 0U);
  EXPECT_EQ(out[0].datasets.at(2).count, 0U);
}

TEST(Reader, ReadsIntoClearedConfiguration) {
  const TempFile good(header_page({block(3, 8, {0, 100}), block(3, 4, {0x15, 0, 25, 0, 5})}));
  std::vector<qx_IMU> out(1);
  out[0].config.clear();
  ASSERT_TRUE(qx_read(out, {good.path()}));
  ASSERT_TRUE(out[0].config.has_standard_components());
  EXPECT_EQ(out[0].config.baro->frequency, 25);

  // Also when the header holds no block that the tables take.
  const TempFile unknown_only(header_page({block(7, 1, {1, 2, 3})}));
  out[0].config.clear();
  ASSERT_TRUE(qx_read(out, {unknown_only.path()}));
  EXPECT_TRUE(out[0].config.has_standard_components());
  EXPECT_EQ(out[0].config.raw_blocks.size(), 10U);

  // A configuration that lacks one of them gets it back, and keeps the others.
  out[0].config.components.erase(3);
  out[0].config.map_components();
  qx_Inertial* const accel = out[0].config.accel;
  ASSERT_TRUE(qx_read(out, {good.path()}));
  ASSERT_NE(out[0].config.baro, nullptr);
  EXPECT_EQ(out[0].config.baro->frequency, 25);
  EXPECT_EQ(out[0].config.accel, accel);
}

TEST(Reader, OutOfOrderPagesAreSorted) {
  Bytes file = header_page({block(3, 8, {0, 100}), block(3, 16, {0x17, 0, 1})});
  for (const int page_time : {300, 200, 100}) {
    Bytes page = {
        0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(page_time >> 8), static_cast<std::uint8_t>(page_time)};
    append(page, {0x17, 0, static_cast<std::uint8_t>(page_time / 100), 0, 0, 0, 0, 0});
    append(page, {0x17, 1, static_cast<std::uint8_t>(page_time / 100 + 10), 0, 0, 0, 0, 0});
    page.resize(512, 0);
    append(file, page);
  }
  // A later page repeating tick 200 loses to the first.
  append(file, {0, 0, 0, 0, 0, 0, 0, 200, 0x17, 0, 77, 0, 0, 0, 0, 0});
  const TempFile path(file);
  std::vector<qx_IMU> out;
  ASSERT_TRUE(qx_read(out, {path.path()}));
  const qx_Dataset& events = out[0].datasets.at(8);
  EXPECT_EQ(events.time, (std::vector<double>{1.0, 1.01, 2.0, 2.01, 3.0, 3.01}));
  EXPECT_EQ(events.data, (std::vector<double>{1, 11, 2, 12, 3, 13}));
}

// A real recording whose data pages are stored out of place reads as the file in order: one page
// moved forward, back, to the front, and across the 512-sample blocks of the pending columns.
TEST(Reader, RealRecordingWithMovedPagesReadsAsInOrder) {
  const auto found = footfall::testing::recordings_folder();
  if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS names no folder of recordings";
  const std::filesystem::path& folder = *found;
  struct Move {
    std::size_t from, to;  // data page numbers, from 0
  };
  constexpr Move kMoves[] = {{39, 4}, {4, 39}, {80, 0}, {0, 80}, {63, 64}, {99, 1}, {1, 99}, {127, 129}};
  for (const char* name : {"circle-walk.bin", "circle-jog.bin"}) {
    const std::string path = footfall::testing::recording_file(folder, name).string();
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<qx_IMU> in_order;
    ASSERT_TRUE(qx_read(in_order, {path}));
    const std::size_t whole_pages = bytes.size() / 512 - 1;
    for (const Move& move : kMoves) {
      SCOPED_TRACE(std::string(name) + ": page " + std::to_string(move.from) + " stored as page " +
                   std::to_string(move.to));
      ASSERT_LT(std::max(move.from, move.to), whole_pages);
      std::vector<Bytes> pages;
      for (std::size_t k = 0; k < whole_pages; ++k) {
        const auto page = bytes.begin() + static_cast<std::ptrdiff_t>(512 * (k + 1));
        pages.emplace_back(page, page + 512);
      }
      const Bytes page = pages[move.from];
      pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(move.from));
      pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(move.to), page);
      Bytes moved(bytes.begin(), bytes.begin() + 512);
      for (const Bytes& each : pages) append(moved, each);
      moved.insert(moved.end(), bytes.begin() + static_cast<std::ptrdiff_t>(moved.size()), bytes.end());
      ASSERT_EQ(moved.size(), bytes.size());
      ASSERT_NE(moved, bytes);

      const TempFile copy(moved);
      std::vector<qx_IMU> read;
      ASSERT_TRUE(qx_read(read, {copy.path()}));
      EXPECT_EQ(read[0].datasets, in_order[0].datasets);
    }
  }
}

}  // namespace
}  // namespace footfall::testing
