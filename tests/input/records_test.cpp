#include <map>

#include <gtest/gtest.h>

#include <footfall/input/input.h>

#include "input_fixtures.h"

namespace footfall::testing {
namespace {

using Record = std::array<std::uint8_t, 8>;

TEST(Config, DefaultHoldsTheFiveStandardComponents) {
  qx_Config config;
  EXPECT_EQ(config.components.size(), 5U);
  EXPECT_EQ(config.accel, config.components.at(1).get());
  EXPECT_EQ(config.ble2, config.components.at(5).get());
  EXPECT_EQ(config.radio->mode, 2);
  EXPECT_EQ(config.device_type, -1);
  EXPECT_FALSE(qx_is_qy(&config));
  EXPECT_EQ(qx_create_component<qx_Radio>(4, &config), config.radio);
}

TEST(Config, CopiesOwnTheirComponentsAndMovesEmptyTheSource) {
  qx_Config source;
  source.base_frequency = 256;
  source.raw_blocks = {1, 2, 3};
  auto& mag = *qx_create_component<qx_Mag>(7, &source);
  mag.settings = {1, 2, 3, 4};
  mag.samples.insert(5, {1.0, 2.0, 3.0});

  qx_Config copy(source);
  copy.accel->enabled = true;
  copy.accel->samples.insert(1, {1, 1, 1});
  EXPECT_FALSE(source.accel->enabled);
  EXPECT_TRUE(source.accel->samples.empty());
  const auto& copied_mag = dynamic_cast<const qx_Mag&>(*copy.components.at(7));
  EXPECT_NE(&copied_mag, &mag);
  EXPECT_EQ(copied_mag.settings, mag.settings);
  EXPECT_EQ(copied_mag.samples, mag.samples);

  qx_Config without_mag;
  without_mag = source;
  EXPECT_EQ(without_mag.components.count(7), 1U);
  without_mag = qx_Config{};
  EXPECT_EQ(without_mag.components.count(7), 0U);

  qx_Config moved(std::move(copy));
  EXPECT_EQ(moved.base_frequency, 256);
  EXPECT_EQ(moved.raw_blocks, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(moved.accel->enabled);
  EXPECT_TRUE(copy.components.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_EQ(copy.accel, nullptr);
  EXPECT_EQ(copy.base_frequency, 0);
  EXPECT_TRUE(copy.raw_blocks.empty());

  qx_Config& alias = moved;
  moved = std::move(alias);
  EXPECT_EQ(moved.components.size(), 6U);
  EXPECT_EQ(moved.base_frequency, 256);

  moved.clear();
  EXPECT_TRUE(moved.components.empty());
  EXPECT_EQ(moved.gyro, nullptr);
  EXPECT_EQ(moved.device_type, -1);
}

TEST(Transfer, StoresSamplesInTickOrderAndReplacesTheDataset) {
  qx_Inertial gyro;
  gyro.enabled = true;
  for (const std::int64_t tick : {30, 10, 20, 10})
    gyro.samples.insert(tick, {double(tick), 0.0, -double(tick)});
  DatasetMap datasets;
  datasets[2] = qx_Dataset{3, 5, std::vector<double>(15, 9.0), std::vector<double>(5, 9.0)};
  gyro.transfert_measure(&datasets, 10, 2);
  EXPECT_EQ(datasets.at(2), (qx_Dataset{3, 3, {10, 20, 30, 0, 0, 0, -10, -20, -30}, {1, 2, 3}}));
  EXPECT_TRUE(gyro.samples.empty());
  gyro.transfert_measure(&datasets, 10, 2);
  EXPECT_EQ(datasets.at(2), (qx_Dataset{3, 0, {}, {}}));
}

// Thousands of ticks that mostly ascend but now and then jump back onto ticks already stored, against
// an ordered map in which the first value of a tick wins. One container has room for a few samples
// only, the other none, and the order is restored once midway, so that the ticks stored after a
// sort must still lose to the ones before it.
TEST(TickSamples, BehaveAsAnOrderedMapInWhichTheFirstValueWins) {
  std::map<std::int64_t, TickSamples<3>::Values> expected;
  TickSamples<3> reserved;
  TickSamples<3> grown;
  reserved.reserve(100);
  std::int64_t tick = 1000;
  std::uint32_t state = 12345;
  for (int arrival = 0; arrival < 3000; ++arrival) {
    state = state * 1664525U + 1013904223U;
    tick += (state >> 24) < 20 ? -static_cast<std::int64_t>(state >> 27) * 7 : 1 + (state >> 30);
    const TickSamples<3>::Values values{double(arrival), -double(arrival), double(tick)};
    expected.try_emplace(tick, values);
    reserved.insert(tick, values);
    grown.insert(tick, values);
    if (arrival == 1500) {
      EXPECT_EQ(reserved.size(), expected.size());
    }
  }
  ASSERT_LT(expected.size(), 3000U);
  EXPECT_EQ(reserved.size(), expected.size());
  EXPECT_EQ(grown.size(), expected.size());
  EXPECT_EQ(reserved, grown);

  qx_Inertial gyro;
  gyro.samples = grown;
  DatasetMap datasets;
  gyro.transfert_measure(&datasets, 4, 2);
  const qx_Dataset& dataset = datasets.at(2);
  ASSERT_EQ(dataset.count, expected.size());
  ASSERT_EQ(dataset.data.size(), 3 * expected.size());
  std::size_t i = 0;
  for (const auto& [expected_tick, values] : expected) {
    EXPECT_EQ(dataset.time[i], double(expected_tick) / 4.0);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(dataset.data[c * dataset.count + i], values[c]);
    ++i;
  }
  EXPECT_TRUE(gyro.samples.empty());

  const auto taken = reserved.take();
  EXPECT_TRUE(reserved.empty());
  EXPECT_EQ(taken.ticks.size(), expected.size());
  EXPECT_GE(taken.values[0].capacity(), 3 * expected.size());
}

TEST(TriAxial, ViewsAThreeChannelDataset) {
  qx_Dataset d{3, 2, {1, 2, 3, 4, 5, 6}, {0, 1}};
  auto m = tri_axial(d);
  EXPECT_EQ(m(1, 2), 6.0);
  m(0, 1) = 30.0;
  EXPECT_EQ(d.data[2], 30.0);
  const qx_Dataset& cd = d;
  EXPECT_EQ(tri_axial(cd).rows(), 2);
  EXPECT_THROW(tri_axial(qx_Dataset{3, 3, {1, 2, 3}, {}}), std::out_of_range);
  EXPECT_THROW(tri_axial(qx_Dataset{2, 1, {1, 2, 3}, {}}), std::out_of_range);
}

// Decoded record values, one record per row: the component, its settings and the expected values.
TEST(Components, DecodeRecords) {
  qx_Config config;
  config.base_frequency = 1024;
  const auto decode = [&](qx_Component& component, Record record) {
    component.enabled = true;
    component.read_sample(0, 0, record.data(), &config);
    DatasetMap datasets;
    component.transfert_measure(&datasets, config.base_frequency, 1);
    return datasets.count(1) != 0U ? datasets.at(1).data : std::vector<double>{};
  };
  qx_Inertial accel;
  accel.range = 16;
  accel.scale = {1, 1, 1};
  EXPECT_EQ(decode(accel, {0, 0, 0x40, 0x00, 0x80, 0x00, 0x00, 0x01}),
            (std::vector<double>{8, -16, 16.0 / 32768}));
  qx_Baro baro;
  EXPECT_EQ(decode(baro, {0, 0, 0x00, 0x10, 0x00, 0x9C, 0xFF}), (std::vector<double>{1.0, -1.0}));
  qx_Radio radio;
  EXPECT_EQ(decode(radio, {0, 0, 0, 0, 0x08, 0x00}), (std::vector<double>{2.0}));
  qx_Event event;
  EXPECT_EQ(decode(event, {0, 0, 0xFF, 0, 0, 0, 0, 7}), (std::vector<double>{255}));
  qx_BLEEvent ble_event;
  EXPECT_EQ(decode(ble_event, {0, 0, 0xFF, 0, 0, 0, 0, 7}), (std::vector<double>{7}));
  qx_GNSS gnss;
  EXPECT_TRUE(decode(gnss, {0, 0, 1, 2, 3}).empty());

  struct MagCase {
    std::uint8_t format, range;
    Record record;
    std::vector<double> expected;
  };
  const std::vector<MagCase> mags = {
      {0, 0, {0, 0, 0xFF, 0xFF, 0, 1, 0x80, 0x00}, {-0.751, 0.751, -32768 * 1.21}},
      {1, 0, {0, 0, 0xFF, 0xFF, 0, 1, 0x80, 0x00}, {-1.502, 1.502, -32768 * 2.42}},
      {2, 7, {0, 0, 0x00, 0x00, 0x80, 0x00, 0, 0}, {-32768 * 0.601, 0.0, -32768 * 0.968}},
      {3, 1, {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}, {-4.84, -65536 * 4.84, -7.744}},
      {0xFF, 0, {0, 0, 0, 1, 0, 1, 0, 1}, {0.3, 0.3, 0.484}},  // out of the tables: format 0, range 4
      {0, 8, {0, 0, 0, 1, 0, 1, 0, 1}, {0.3, 0.3, 0.484}},
  };
  for (const MagCase& c : mags) {
    qx_Mag mag;
    mag.settings[2] = c.format;
    mag.settings[3] = c.range;
    EXPECT_EQ(decode(mag, c.record), c.expected) << int(c.format) << " " << int(c.range);
    if (c.format > 3 || c.range > 7) {
      EXPECT_EQ(mag.settings[2] * 10 + mag.settings[3], 4);
    }
  }
}

// BLE2: a packet of two records; packet k is timed by record 2k's page time plus its first byte.
TEST(Components, Ble2Packets) {
  qx_Config config;
  config.base_frequency = 100;
  const auto feed = [&](qx_BLE2& ble2, std::int64_t page_time, Record record) {
    ble2.read_sample(page_time, 0, record.data(), &config);
  };
  qx_BLE2 ble2;
  ble2.enabled = true;
  ble2.sample_size = 13;
  ble2.frequency = 10;
  feed(ble2, 1000, {5, 3, 0x01, 0x02, 30, 12, 1, 2});      // A: delta 3, 258 ms, 30 s, 12 min
  feed(ble2, 1000, {5, 4, 0xFF, 0xFE, 0, 0, 0x01, 0x00});  // B: -2, 256 / 10 s
  feed(ble2, 2000, {5, 1, 0, 0, 0, 0, 0, 0});
  feed(ble2, 2000, {5, 0, 0, 0, 0, 0, 0, 0});
  DatasetMap datasets;
  ble2.transfert_measure(&datasets, 100, 5);
  const qx_Dataset& packets = datasets.at(5);
  ASSERT_EQ(packets.count, 2U);
  EXPECT_EQ(packets.time, (std::vector<double>{10.03, 20.01}));
  const auto channel = [&](std::size_t c) { return packets.data[c * 2]; };
  EXPECT_EQ((std::vector<double>{channel(0), channel(1), channel(2), channel(3), channel(4), channel(5),
                                 channel(6), channel(7), channel(8)}),
            (std::vector<double>{258, 30, 12, 1, 2, 4, -2, 25.6, 10.03}));
  EXPECT_TRUE(ble2.stream.empty());

  qx_BLE2 backwards = ble2;
  for (const std::int64_t page_time : {2000, 2000, 1000, 1000}) feed(backwards, page_time, {5, 0});
  datasets.erase(5);
  backwards.transfert_measure(&datasets, 100, 5);
  EXPECT_EQ(datasets.count(5), 0U);
  EXPECT_TRUE(backwards.page_times.empty());

  // Packet times are compared in 64 bits, also beyond 2^31 ticks.
  qx_BLE2 late = ble2;
  for (const std::int64_t page_time : {0x80000064LL, 0x80000064LL, 0x80000032LL, 0x80000032LL}) {
    feed(late, page_time, {5, 0});
  }
  late.transfert_measure(&datasets, 100, 5);
  EXPECT_EQ(datasets.count(5), 0U);

  qx_BLE2 single = ble2;
  feed(single, 0, {5, 0});
  single.transfert_measure(&datasets, 100, 5);
  EXPECT_EQ(datasets.at(5).count, 0U);
}

// Packet k starts at byte k * (sample_size + 1) and is timed by the page time of record 2k plus its
// first byte. With a stride of 7 (sample_size 6) and four records of page times 100, 200, 300, 400 and
// first bytes 1 ... 4: packet 0 at byte 0, time 100 + 1; packet 1 at byte 7 (record 1), time
// 300 + 2; packet 2 would need record 4, which does not exist.
TEST(Components, Ble2StrideOtherThanFourteen) {
  qx_Config config;
  config.base_frequency = 100;
  qx_BLE2 ble2;
  ble2.enabled = true;
  ble2.sample_size = 6;
  ble2.frequency = 2;
  const std::array<Record, 4> records = {Record{5, 1, 0, 10, 11, 12, 13, 14},
                                         Record{5, 2, 0, 20, 21, 22, 23, 24},
                                         Record{5, 3, 0, 30, 31, 32, 0, 0}, Record{5, 4, 0, 40, 0, 0, 0, 6}};
  for (std::size_t r = 0; r < records.size(); ++r) {
    ble2.read_sample(100 * static_cast<std::int64_t>(r + 1), 0, records[r].data(), &config);
  }
  DatasetMap datasets;
  ble2.transfert_measure(&datasets, 100, 5);
  const qx_Dataset& packets = datasets.at(5);
  ASSERT_EQ(packets.count, 2U);
  EXPECT_EQ(packets.time, (std::vector<double>{1.01, 3.02}));
  const auto channel = [&](std::size_t c) {
    return std::vector<double>{packets.data[2 * c], packets.data[2 * c + 1]};
  };
  EXPECT_EQ(channel(0), (std::vector<double>{10, 20}));  // bytes 1 ... 2 of the packet
  EXPECT_EQ(channel(5), (std::vector<double>{2, 3}));    // packet byte 7: the next record's delta
  EXPECT_EQ(channel(6), (std::vector<double>{20, 30}));  // bytes 8 ... 9: 00 14 and 00 1E
  // Bytes 10 ... 13, divided by the frequency 2: 15 16 17 18 and 1F 20 00 00.
  EXPECT_EQ(channel(7), (std::vector<double>{0x15161718 / 2.0, 0x1F200000 / 2.0}));
  EXPECT_EQ(channel(8), packets.time);
}

// Records wait only until their packet is complete: ten thousand records of one repeated packet keep
// at most one record pending and make one sample. Records that a host put into the stream itself are
// decoded at the transfer.
TEST(Components, Ble2KeepsNoDecodedRecord) {
  qx_Config config;
  qx_BLE2 ble2;
  ble2.enabled = true;
  ble2.sample_size = 13;
  ble2.frequency = 1;
  const Record record{0, 0, 0, 0, 0, 0, 0, 0};
  for (int r = 0; r < 10000; ++r) {
    ble2.read_sample(0, 0, record.data(), &config);
    ASSERT_LE(ble2.stream.size(), 7U);
    ASSERT_LE(ble2.page_times.size(), 1U);
  }
  DatasetMap datasets;
  ble2.transfert_measure(&datasets, 10, 5);
  EXPECT_EQ(datasets.at(5).count, 1U);

  qx_BLE2 filled;
  filled.enabled = true;
  filled.sample_size = 13;
  filled.frequency = 4;
  filled.stream = {9, 0, 5, 6, 7, 0, 0, 1, 0, 0, 0, 0, 0, 8};
  filled.page_times = {20, 20};
  filled.transfert_measure(&datasets, 10, 5);
  ASSERT_EQ(datasets.at(5).count, 1U);
  EXPECT_EQ(datasets.at(5).time, (std::vector<double>{2.9}));
  EXPECT_EQ(datasets.at(5).data[0], 5.0);
  EXPECT_EQ(datasets.at(5).data[7], 2.0);
  EXPECT_TRUE(filled.stream.empty());
}

// Two ticks that alternate arrive out of order again and again; the repeats must not pile up.
TEST(TickSamples, RepeatedTicksOutOfOrderDoNotAccumulate) {
  TickSamples<1> samples;
  for (int arrival = 0; arrival < 100000; ++arrival) samples.insert(2 - arrival % 2, {double(arrival)});
  const auto taken = samples.take();
  EXPECT_EQ(taken.ticks, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(taken.values[0], (std::vector<double>{1.0, 0.0}));
  EXPECT_LT(taken.ticks.capacity(), 4096U);
}

// One block per row: the bytes of its payload and what the configuration shows afterwards.
TEST(Blocks, TableRows) {
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    std::function<void(const qx_Config&)> check;
  };
  const Bytes accel_body = {0x13, 0, 100, 3,    0,    0, 0x01, 0xF4, 0,    0, 0, 0,    0,    0, 0,
                            0,    0, 0,   0x27, 0x10, 0, 0,    0x27, 0x10, 0, 0, 0x27, 0x10, 0, 6};
  const auto with_code = [&](int kind, std::uint8_t code) {
    Bytes payload = accel_body;
    payload[3] = code;
    return block(3, kind, payload);
  };
  const Bytes device_qy = block(1, 1, {0, 0, 0, 9, 4, 1});
  const std::vector<Case> cases = {
      {"firmware 123",
       {block(1, 2, {0, 0, 0, 123})},
       [](const qx_Config& c) {
         EXPECT_EQ(c.firmware_major * 100 + c.firmware_minor * 10 + c.firmware_patch, 123);
       }},
      {"firmware 1000",
       {block(1, 2, {0, 0, 0x03, 0xE8})},
       [](const qx_Config& c) {
         EXPECT_TRUE(c.info_valid && c.firmware_major == 0 && c.firmware_patch == 0);
       }},
      {"firmware -5",
       {block(1, 2, {0xFF, 0xFF, 0xFF, 0xFB})},
       [](const qx_Config& c) { EXPECT_EQ(c.firmware_patch, -5); }},
      {"firmware of length 5",
       {block(1, 2, {0, 0, 0, 1, 0})},
       [](const qx_Config& c) { EXPECT_TRUE(c.parse_error && !c.info_valid); }},
      {"accelerometer code 3",
       {with_code(2, 3)},
       [](const qx_Config& c) {
         EXPECT_EQ(c.accel->range, 8);
         EXPECT_EQ(c.accel->offset[0], 0.05);
         EXPECT_EQ(c.accel->record_id, 0x13);
         EXPECT_EQ(c.accel->sample_size, 6);
       }},
      {"accelerometer code -1",
       {with_code(2, 0xFF)},
       [](const qx_Config& c) { EXPECT_EQ(c.accel->range, 4); }},
      {"gyroscope code 0 after device type 4",
       {device_qy, with_code(3, 0)},
       [](const qx_Config& c) { EXPECT_EQ(c.gyro->range, 250); }},
      {"gyroscope code 0 before device type 4",
       {with_code(3, 0), device_qy},
       [](const qx_Config& c) { EXPECT_EQ(c.gyro->range, 245); }},
      {"gyroscope code 7", {with_code(3, 7)}, [](const qx_Config& c) { EXPECT_EQ(c.gyro->range, 1000); }},
      {"second accelerometer block wins",
       {with_code(2, 3), with_code(2, 0)},
       [](const qx_Config& c) { EXPECT_EQ(c.accel->range, 2); }},
      {"sync ticks of length 9",
       {block(3, 9, {1, 0, 0, 0, 5, 0, 0, 0, 9})},
       [](const qx_Config& c) {
         EXPECT_TRUE(c.sync_role == 1 && c.sync_ticks_a == 5 && c.sync_ticks_b == 9 && c.sync_group == 0);
       }},
      {"sync ticks of length 10",
       {block(3, 9, {1, 0, 0, 0, 5, 0, 0, 0, 9, 4})},
       [](const qx_Config& c) { EXPECT_EQ(c.sync_group, 4); }},
      {"sync ticks of length 8",
       {block(3, 9, {1, 0, 0, 0, 5, 0, 0, 0})},
       [](const qx_Config& c) { EXPECT_TRUE(c.parse_error && c.sync_role == 0); }},
      {"satellite period 20 ms",
       {block(3, 7, {0x30, 0, 0, 0, 20, 7, 0, 9})},
       [](const qx_Config& c) {
         EXPECT_EQ(dynamic_cast<const qx_GNSS&>(*c.components.at(6)).frequency, 50);
       }},
      {"satellite period 0",
       {block(3, 7, {0x30, 0, 0, 0, 0, 7, 0, 9})},
       [](const qx_Config& c) { EXPECT_EQ(dynamic_cast<const qx_GNSS&>(*c.components.at(6)).frequency, 0); }},
      {"satellite of length 6",
       {block(3, 7, {0x30, 0, 0, 0, 20, 7})},
       [](const qx_Config& c) { EXPECT_TRUE(c.parse_error && !c.components.at(6)->enabled); }},
      {"measure validity",
       {block(3, 1, {0x12, 0x34, 5, 6})},
       [](const qx_Config& c) {
         const auto& v = dynamic_cast<const qx_MeasureValidity&>(*c.components.at(14));
         EXPECT_TRUE(v.record_id == 0x1234 && v.param_a == 5 && !v.enabled);
       }},
      {"magnetometer samples before the magnetometer",
       {block(3, 15, {0, 0, 0, 9}), block(2, 4, {0x16, 50, 1, 2})},
       [](const qx_Config& c) {
         EXPECT_EQ(dynamic_cast<const qx_Mag&>(*c.components.at(7)).number_of_samples, 0);
       }},
      {"Bluetooth points",
       {block(3, 18, {0x20, 0, 1, 7, 8, 30, 0x01, 0x02, 0, 0, 1, 0, 9, 10, 40, 0x03, 0x04, 0, 0, 2, 0})},
       [](const qx_Config& c) {
         const qx_Config copy(c);                                                 // the points survive a copy
         const auto& ble = dynamic_cast<const qx_BLE&>(*copy.components.at(12));  // survives a copy
         EXPECT_TRUE(ble.sync1_seconds == 30 && ble.sync1_millis == 258 && ble.sync1_ticks == 256);
         EXPECT_TRUE(ble.sync2_info_b == 10 && ble.sync2_millis == 772 && ble.sync2_ticks == 512);
       }},
      {"radio configuration word",
       {block(3, 21, {0xAB, 0xCD})},
       [](const qx_Config& c) { EXPECT_TRUE(c.radio->config_word == 0xABCD && !c.radio->enabled); }},
  };
  for (const Case& c : cases) {
    qx_Config config;
    const Bytes page = header_page(c.blocks);
    ASSERT_TRUE(qx_read_config_buf(&config, page.data(), qx_dispatch_config)) << c.name;
    SCOPED_TRACE(c.name);
    c.check(config);
  }
}

}  // namespace
}  // namespace footfall::testing
