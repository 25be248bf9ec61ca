/*
 * Feeds hand-typed records and header blocks to the configuration, component and sample classes
 * and compares what they hold afterwards with values worked out by hand. Header blocks go through
 * `qx_read_config_buf` into a `qx_Config`, whose components sit in a map by key. Sample records go
 * through `read_sample` into a component, which gathers them until `transfert_measure` turns ticks
 * into seconds, writes the dataset under a key and empties the component for the next file.
 * Datasets hold their channels one after another, so value i of channel c is at `data[c * count +
 * i]`. Floating-point results are mostly compared exactly, so the arithmetic of a decoder matters
 * down to the last bit.
 */
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/input/input.h>

#include "input_fixtures.h"

namespace footfall::testing {
namespace {

using Record = std::array<std::uint8_t, 8>;

// A fresh configuration already owns the components under keys 1 to 5, and the named handles such
// as `accel` are plain pointers to the objects the map owns. Code that swaps a map entry therefore
// has to move the handle as well.
TEST(Config, DefaultHoldsTheFiveStandardComponents) {
  qx_Config config;
  EXPECT_EQ(config.components.size(), 5U);
  EXPECT_EQ(config.accel, config.components.at(1).get());
  EXPECT_EQ(config.ble2, config.components.at(5).get());
  for (const auto& [key, component] : config.components) {
    // An id of -1 lies outside what a record's one-byte id can be, so it marks a component that no
    // header block has described yet.
    EXPECT_TRUE(component->record_id == -1 && component->sample_size == 0 && !component->enabled) << key;
  }
  // The radio starts in mode 2 rather than with an unset marker, so a mode of 2 alone does not
  // show that a radio block was read; `record_id` and `enabled` do.
  EXPECT_TRUE(config.radio->mode == 2 && config.radio->group == 0 && config.radio->config_word == -1);
  EXPECT_TRUE(config.device_id == -1 && config.device_type == -1 && config.device_revision == -1);
  EXPECT_TRUE(config.base_frequency == 0 && !config.info_valid && !config.parse_error);
  EXPECT_EQ(qx_Mag{}.settings, (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(qx_is_qy(&config));
}

// Creating a component returns the one of that class already under the key, replaces one of another
// class (its handle follows) and adds one under a new key.
TEST(Config, CreatingAComponentKeepsReplacesOrAdds) {
  qx_Config config;
  EXPECT_EQ(qx_create_component<qx_Radio>(4, &config), config.radio);

  // Assigning to the map entry destroys the radio it owned, so `config.radio` points to nothing
  // usable until `qx_create_component` sets it again. It must not be read between these two calls.
  config.components[4] = std::make_unique<qx_GNSS>();
  qx_Radio* radio = qx_create_component<qx_Radio>(4, &config);
  EXPECT_EQ(config.radio, radio);
  EXPECT_EQ(config.components.at(4).get(), radio);
  const qx_GNSS* gnss = qx_create_component<qx_GNSS>(6, &config);
  EXPECT_EQ(gnss, config.components.at(6).get());
  // Key 4 was replaced in place and only key 6 is new, so five components have become six.
  EXPECT_EQ(config.components.size(), 6U);
}

TEST(Components, CopyTakesTheBaseFieldsOnly) {
  qx_GNSS source;
  source.record_id = 0x30;
  source.sample_size = 9;
  source.enabled = true;
  source.frequency = 5;
  qx_GNSS target;
  target.copy(source);
  EXPECT_TRUE(target.record_id == 0x30 && target.sample_size == 9 && target.enabled);
  // `frequency` belongs to the derived class, and `copy` leaves it at its default of 0 even when
  // both sides are of the same class. A caller who wants the whole component needs the class's own
  // copy assignment instead.
  EXPECT_EQ(target.frequency, 0);  // the base fields only
}

// Follows one configuration through copy, copy assignment, move, self-move and `clear`. The added
// magnetometer under key 7 shows that components beyond the five standard ones take the same path,
// with their own fields and their pending samples.
TEST(Config, CopiesOwnTheirComponentsAndMovesEmptyTheSource) {
  qx_Config source;
  source.base_frequency = 256;
  source.raw_blocks = {1, 2, 3};
  auto& mag = *qx_create_component<qx_Mag>(7, &source);
  mag.settings = {1, 2, 3, 4};
  mag.samples.insert(5, {1.0, 2.0, 3.0});

  qx_Config copy(source);
  // Changes go through the handle of the copy. If a copy took over the handles as they are, these
  // two lines would alter the source and the next two checks would fail.
  copy.accel->enabled = true;
  copy.accel->samples.insert(1, {1, 1, 1});
  EXPECT_FALSE(source.accel->enabled);
  EXPECT_TRUE(source.accel->samples.empty());
  // The cast to a reference throws when the copied object is no longer a `qx_Mag`, so it also
  // catches a copy that kept only the base class part.
  const auto& copied_mag = dynamic_cast<const qx_Mag&>(*copy.components.at(7));
  EXPECT_NE(&copied_mag, &mag);
  EXPECT_EQ(copied_mag.settings, mag.settings);
  EXPECT_EQ(copied_mag.samples, mag.samples);

  qx_Config without_mag;
  // The target starts without key 7, so assignment has to create components, not just fill those
  // both sides have. The assignment from a default configuration below checks the reverse: keys
  // that the source lacks must go.
  without_mag = source;
  EXPECT_EQ(without_mag.components.count(7), 1U);
  without_mag = qx_Config{};
  EXPECT_EQ(without_mag.components.count(7), 0U);

  qx_Config moved(std::move(copy));
  EXPECT_EQ(moved.base_frequency, 256);
  EXPECT_EQ(moved.raw_blocks, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(moved.accel->enabled);
  // The source of a move ends with no components at all, not with the five defaults, and its
  // handles are null. It needs an assignment before its handles can be used again.
  EXPECT_TRUE(copy.components.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_EQ(copy.accel, nullptr);
  EXPECT_EQ(copy.base_frequency, 0);
  EXPECT_TRUE(copy.raw_blocks.empty());

  qx_Config& alias = moved;
  // Moving an object onto itself has to leave it whole. An assignment that emptied its source
  // without checking for this case would lose the six components, the five standard ones and the
  // magnetometer.
  moved = std::move(alias);
  EXPECT_EQ(moved.components.size(), 6U);
  EXPECT_EQ(moved.base_frequency, 256);

  moved.clear();
  // `clear` goes further than default construction: no component remains and the handles are null,
  // while scalar fields such as `device_type` return to their unset values.
  EXPECT_TRUE(moved.components.empty());
  EXPECT_EQ(moved.gyro, nullptr);
  EXPECT_EQ(moved.device_type, -1);
}

TEST(Transfer, StoresSamplesInTickOrderAndReplacesTheDataset) {
  qx_Inertial gyro;
  gyro.enabled = true;
  // Tick 10 comes twice with equal values, so three samples remain of four arrivals. Which of two
  // differing values wins is left to the `TickSamples` tests below.
  for (const std::int64_t tick : {30, 10, 20, 10})
    gyro.samples.insert(tick, {double(tick), 0.0, -double(tick)});
  DatasetMap datasets;
  // An older dataset with more samples than the new one, filled with nines: any value that
  // survived the transfer would show up in the comparison.
  datasets[2] = qx_Dataset{3, 5, std::vector<double>(15, 9.0), std::vector<double>(5, 9.0)};
  gyro.transfert_measure(&datasets, 10, 2);
  // With 10 ticks a second, ticks 10, 20 and 30 become 1, 2 and 3 s. The data lists all x values,
  // then all y, then all z.
  EXPECT_EQ(datasets.at(2), (qx_Dataset{3, 3, {10, 20, 30, 0, 0, 0, -10, -20, -30}, {1, 2, 3}}));
  EXPECT_TRUE(gyro.samples.empty());
  // A second transfer finds nothing gathered. It still replaces the dataset, with three channels
  // and no samples, so results of an earlier file cannot linger under the key.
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
  // A fixed start value and unsigned arithmetic, which wraps by definition, give the same sequence
  // of ticks on every platform and in every run.
  std::uint32_t state = 12345;
  for (int arrival = 0; arrival < 3000; ++arrival) {
    state = state * 1664525U + 1013904223U;
    // The top byte decides the direction: below 20 of 256, about one arrival in thirteen, the tick
    // steps back. As the same bits give the distance, it can only be 0, 7 or 14 ticks; a top byte
    // of 17 gives 17 >> 3 = 2, thus 14 back. Otherwise the tick advances by 1 to 4.
    tick += (state >> 24) < 20 ? -static_cast<std::int64_t>(state >> 27) * 7 : 1 + (state >> 30);
    const TickSamples<3>::Values values{double(arrival), -double(arrival), double(tick)};
    // `try_emplace` leaves an existing entry alone, which is the rule the containers must follow;
    // `operator[]` with an assignment would let the last value win.
    expected.try_emplace(tick, values);
    reserved.insert(tick, values);
    grown.insert(tick, values);
    if (arrival == 1500) {
      // Only `reserved` is asked for its size here. The size has to count distinct ticks, so
      // repeats gathered so far must be resolved by now, while `grown` carries them on to the end
      // of the loop.
      EXPECT_EQ(reserved.size(), expected.size());
    }
  }
  // Proves that the sequence did repeat ticks. Without repeats, the comparisons below would pass
  // even if duplicates were handled wrongly.
  ASSERT_LT(expected.size(), 3000U);
  EXPECT_EQ(reserved.size(), expected.size());
  EXPECT_EQ(grown.size(), expected.size());
  EXPECT_EQ(reserved, grown);

  qx_Inertial gyro;
  // The component gets a copy, so `grown` keeps its samples and the transfer below empties only
  // the component's own container.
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
  // `take` hands the storage over and leaves the container empty, ready for further samples.
  EXPECT_TRUE(reserved.empty());
  EXPECT_EQ(taken.ticks.size(), expected.size());
  // The first channel's vector has room for the values of all three channels, so the other two can
  // be appended to it without another allocation.
  EXPECT_GE(taken.values[0].capacity(), 3 * expected.size());
}

// The view lays rows as samples and columns as axes over the dataset's own storage, so it copies
// nothing and must not outlive the dataset or a resize of its data.
TEST(TriAxial, ViewsAThreeChannelDataset) {
  qx_Dataset d{3, 2, {1, 2, 3, 4, 5, 6}, {0, 1}};
  auto m = tri_axial(d);
  // Sample 1 of axis 2 lies at 2 * 2 + 1 = 5, the last of the six values.
  EXPECT_EQ(m(1, 2), 6.0);
  m(0, 1) = 30.0;
  // The write through the view reaches the dataset itself: sample 0 of axis 1 is at 1 * 2 + 0 = 2.
  EXPECT_EQ(d.data[2], 30.0);
  const qx_Dataset& cd = d;
  EXPECT_EQ(tri_axial(cd).rows(), 2);
  // Three channels of three samples need nine values and only three are there, so a view would
  // reach past the end. The next line has enough values for its count but only two channels.
  EXPECT_THROW(tri_axial(qx_Dataset{3, 3, {1, 2, 3}, {}}), std::out_of_range);
  EXPECT_THROW(tri_axial(qx_Dataset{2, 1, {1, 2, 3}, {}}), std::out_of_range);
}

// Decoded record values, one record per row: the component, its settings and the expected values.
TEST(Components, DecodeRecords) {
  qx_Config config;
  config.base_frequency = 1024;
  // Runs one record through a component and returns the decoded data, or nothing when the transfer
  // made no dataset. The key 1 is arbitrary, since a component does not know the key it is
  // transferred to.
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
  // Big-endian 16-bit values start at byte 2: 0x4000 is 16384, and 16384 * 16 / 32768 = 8 g;
  // 0x8000 is -32768 and gives -16 g; 1 gives a single step.
  EXPECT_EQ(decode(accel, {0, 0, 0x40, 0x00, 0x80, 0x00, 0x00, 0x01}),
            (std::vector<double>{8, -16, 16.0 / 32768}));
  qx_Baro baro;
  // The barometer record is little-endian, unlike the others here: bytes 2 to 4 are 0x001000 =
  // 4096, divided by 4096 gives 1 hPa, and bytes 5 and 6 are 0xFF9C = -100, divided by 100 gives
  // -1 degC.
  EXPECT_EQ(decode(baro, {0, 0, 0x00, 0x10, 0x00, 0x9C, 0xFF}), (std::vector<double>{1.0, -1.0}));
  qx_Radio radio;
  // The payload is the master's tick count in 32 bits, 0x00000800 = 2048. Dividing by the base
  // frequency of 1024 gives 2 s, which is why this decoder needs the configuration.
  EXPECT_EQ(decode(radio, {0, 0, 0, 0, 0x08, 0x00}), (std::vector<double>{2.0}));
  qx_Event event;
  // An event's code is the first payload byte, byte 2, and is unsigned: 0xFF reads 255. The
  // Bluetooth event below gets the same record and takes the last byte instead, so the two classes
  // are not interchangeable.
  EXPECT_EQ(decode(event, {0, 0, 0xFF, 0, 0, 0, 0, 7}), (std::vector<double>{255}));
  qx_BLEEvent ble_event;
  EXPECT_EQ(decode(ble_event, {0, 0, 0xFF, 0, 0, 0, 0, 7}), (std::vector<double>{7}));
  qx_GNSS gnss;
  // Satellite records leave no dataset behind, not even an empty one, although the component is
  // enabled.
  EXPECT_TRUE(decode(gnss, {0, 0, 1, 2, 3}).empty());

  struct MagCase {
    std::uint8_t format, range;
    Record record;
    std::vector<double> expected;
  };
  // Each row uses different raw values per axis. In format 2 the file adds 32768, so raw 0 means
  // count -32768 and raw 0x8000 means 0. In format 3 it adds 65536, so 0xFFFF means -1 and raw 0
  // means -65536. The z axis has its own, larger gain.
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
    // `settings[2]` holds the format and `settings[3]` the range. They select the column and row
    // of the gain tables, so both have to be set before the first record is read.
    mag.settings[2] = c.format;
    mag.settings[3] = c.range;
    EXPECT_EQ(decode(mag, c.record), c.expected) << int(c.format) << " " << int(c.range);
    // Codes outside the tables are replaced in the component itself, not just for one lookup. As
    // both settings are unsigned, a sum of 4 is possible only with format 0 and range 4.
    if (c.format > 3 || c.range > 7) {
      EXPECT_EQ(mag.settings[2] * 10 + mag.settings[3], 4);
    }
  }
}

// Every gain of the two tables, typed out by range code (rows) and format code (columns), through
// a raw value whose signed count is 1 (formats 0 to 2) or -1 (format 3).
TEST(Components, MagnetometerGainsFollowTheTables) {
  const double xy[8][4] = {{0.751, 1.502, 3.004, 6.009}, {0.601, 1.202, 2.403, 4.84},
                           {0.451, 0.901, 1.803, 3.605}, {0.376, 0.751, 1.502, 3.004},
                           {0.3, 0.601, 1.202, 2.403},   {0.25, 0.501, 1.001, 2.003},
                           {0.2, 0.401, 0.801, 1.602},   {0.15, 0.3, 0.601, 1.202}};
  const double z[8][4] = {{1.21, 2.42, 4.84, 9.68},     {0.968, 1.936, 3.872, 7.744},
                          {0.726, 1.452, 2.904, 5.808}, {0.605, 1.21, 2.42, 4.84},
                          {0.484, 0.968, 1.936, 3.872}, {0.403, 0.807, 1.613, 3.227},
                          {0.323, 0.645, 1.291, 2.581}, {0.242, 0.484, 0.968, 1.936}};
  // One record per format, with the same count on each axis so that the result is the gain itself.
  // Format 3 has no count above -1, as its largest raw value is 65535 and 65536 is subtracted, so
  // its record uses 0xFFFF and the expected sign is reversed.
  const std::array<Record, 4> unit_count = {
      Record{7, 0, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}, Record{7, 0, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01},
      Record{7, 0, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01}, Record{7, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  for (int range = 0; range < 8; ++range) {
    for (int format = 0; format < 4; ++format) {
      qx_Mag mag;
      mag.enabled = true;
      mag.settings[2] = static_cast<std::uint8_t>(format);
      mag.settings[3] = static_cast<std::uint8_t>(range);
      // Magnetometer decoding depends on the component's settings alone, so it has to work without
      // a configuration.
      mag.read_sample(0, 0, unit_count[format].data(), nullptr);
      DatasetMap datasets;
      mag.transfert_measure(&datasets, 1, 7);
      const double sign = format == 3 ? -1.0 : 1.0;
      // The comparison is exact: a table entry that differs in its last digit, or a gain found by
      // scaling another one, would fail here. Two equal values come first because x and y share a
      // gain.
      EXPECT_EQ(datasets.at(7).data, (std::vector<double>{sign * xy[range][format], sign * xy[range][format],
                                                          sign * z[range][format]}))
          << "range " << range << " format " << format;
    }
  }
}

// BLE2: a packet of two records; packet k is timed by record 2k's page time plus its first byte.
TEST(Components, Ble2Packets) {
  qx_Config config;
  config.base_frequency = 100;
  // The second argument stays 0 because this component takes the time delta from the record
  // itself: byte 1 enters the stream as the first of seven payload bytes. Byte 0 is the record id
  // and is dropped.
  const auto feed = [&](qx_BLE2& ble2, std::int64_t page_time, Record record) {
    ble2.read_sample(page_time, 0, record.data(), &config);
  };
  qx_BLE2 ble2;
  ble2.enabled = true;
  // The sample size does not count the delta byte, so packets start 13 + 1 = 14 bytes apart, which
  // is exactly two records of seven bytes.
  ble2.sample_size = 13;
  ble2.frequency = 10;
  feed(ble2, 1000, {5, 3, 0x01, 0x02, 30, 12, 1, 2});      // A: delta 3, 258 ms, 30 s, 12 min
  feed(ble2, 1000, {5, 4, 0xFF, 0xFE, 0, 0, 0x01, 0x00});  // B: -2, 256 / 10 s
  // The second packet is zero but for its delta of 1, so its time is 2000 + 1 = 2001 ticks, or
  // 20.01 s.
  feed(ble2, 2000, {5, 1, 0, 0, 0, 0, 0, 0});
  feed(ble2, 2000, {5, 0, 0, 0, 0, 0, 0, 0});
  DatasetMap datasets;
  ble2.transfert_measure(&datasets, 100, 5);
  const qx_Dataset& packets = datasets.at(5);
  ASSERT_EQ(packets.count, 2U);
  // The first packet lies at 1000 + 3 = 1003 ticks. Dividing 1003 by 100 gives the double nearest
  // to 10.03, the same as the literal, so the exact comparison holds; multiplying by 0.01 could
  // miss it by a bit.
  EXPECT_EQ(packets.time, (std::vector<double>{10.03, 20.01}));
  // Picks the first packet's value of a channel; the factor 2 is the number of packets.
  const auto channel = [&](std::size_t c) { return packets.data[c * 2]; };
  // Channel 5 is the second record's delta, kept as data though it does not affect the time.
  // Channel 6 is signed, 0xFFFE = -2. Channel 7 is the 32-bit value 256 divided by the component's
  // frequency of 10, and channel 8 repeats the packet's time in seconds.
  EXPECT_EQ((std::vector<double>{channel(0), channel(1), channel(2), channel(3), channel(4), channel(5),
                                 channel(6), channel(7), channel(8)}),
            (std::vector<double>{258, 30, 12, 1, 2, 4, -2, 25.6, 10.03}));
  EXPECT_TRUE(ble2.stream.empty());

  // Once the times run backwards, later records are not kept; the next file starts afresh.
  qx_BLE2 backwards = ble2;
  // Packets at 2000, then 1000, then 3000 ticks. The second one runs backwards, and from then on
  // records are ignored, even the pair at 3000 whose time would be later than the first.
  for (const std::int64_t page_time : {2000, 2000, 1000, 1000, 3000, 3000})
    feed(backwards, page_time, {5, 0});
  EXPECT_TRUE(backwards.stream.empty());
  // The map still holds the dataset of the previous transfer, so it has to go before the absence
  // of a new one can be checked.
  datasets.erase(5);
  backwards.transfert_measure(&datasets, 100, 5);
  // Backward times cost the component its whole dataset, the good packet at 2000 included. A
  // caller has to expect the key to be missing, not just empty.
  EXPECT_EQ(datasets.count(5), 0U);
  EXPECT_TRUE(backwards.page_times.empty());
  // The transfer also forgets the last packet time and the failure. Otherwise 500, which is before
  // 2000, would be refused as well.
  for (const std::int64_t page_time : {500, 500}) feed(backwards, page_time, {5, 0, 0x01, 0x02});
  backwards.transfert_measure(&datasets, 100, 5);
  EXPECT_EQ(datasets.at(5).time, (std::vector<double>{5.0}));
  EXPECT_EQ(datasets.at(5).data[0], 0x0102);

  // A record left without its pair is gone after the transfer; the next file pairs its own.
  qx_BLE2 odd = ble2;
  // Three records make one packet at 100 + 1 and leave a third record of page time 200 waiting for
  // its partner.
  for (const std::int64_t page_time : {100, 100, 200}) feed(odd, page_time, {5, 1, 0, 7});
  odd.transfert_measure(&datasets, 100, 5);
  EXPECT_TRUE(odd.stream.empty() && odd.page_times.empty());
  for (const std::int64_t page_time : {300, 300}) feed(odd, page_time, {5, 2, 0, 9});
  odd.transfert_measure(&datasets, 100, 5);
  // 300 + 2 = 302 ticks. Had the waiting record survived, it would have paired with the first new
  // one and given a packet at 200 + 1 instead.
  EXPECT_EQ(datasets.at(5).time, (std::vector<double>{3.02}));
  EXPECT_EQ(datasets.at(5).data[0], 9.0);

  // Packet times are compared in 64 bits, also beyond 2^31 ticks.
  qx_BLE2 late = ble2;
  // The two packets lie 100 and 50 ticks past 2^31, so the second is 50 ticks earlier and the
  // dataset has to be withheld as in the backwards case.
  for (const std::int64_t page_time : {0x80000064LL, 0x80000064LL, 0x80000032LL, 0x80000032LL}) {
    feed(late, page_time, {5, 0});
  }
  datasets.erase(5);
  late.transfert_measure(&datasets, 100, 5);
  EXPECT_EQ(datasets.count(5), 0U);

  qx_BLE2 single = ble2;
  feed(single, 0, {5, 0});
  single.transfert_measure(&datasets, 100, 5);
  // Half a packet is not an error: the key exists with no samples. This differs from backward
  // times, where the key is missing.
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
  // At a stride of 7 the 14-byte packets overlap. Record 1 is the second half of packet 0 and the
  // first half of packet 1, so after decoding a packet only the bytes up to the next packet's
  // start may be dropped.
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
  // Returns one channel over both packets, which lie side by side in the dataset.
  const auto channel = [&](std::size_t c) {
    return std::vector<double>{packets.data[2 * c], packets.data[2 * c + 1]};
  };
  // The first packet reads bytes 1 and 2 of record 0's part, 00 0A = 10; the second starts one
  // record later and reads 00 14 = 20.
  EXPECT_EQ(channel(0), (std::vector<double>{10, 20}));  // bytes 1 ... 2 of the packet
  EXPECT_EQ(channel(5), (std::vector<double>{2, 3}));    // packet byte 7: the next record's delta
  EXPECT_EQ(channel(6), (std::vector<double>{20, 30}));  // bytes 8 ... 9: 00 14 and 00 1E
  // Bytes 10 ... 13, divided by the frequency 2: 15 16 17 18 and 1F 20 00 00.
  EXPECT_EQ(channel(7), (std::vector<double>{0x15161718 / 2.0, 0x1F200000 / 2.0}));
  EXPECT_EQ(channel(8), packets.time);
}

// How many packets a stride and a number of records give, and their times. Record r (page time
// 100 (r + 1)) carries bytes r + 1, 10 (r + 1) + 1, ..., 10 (r + 1) + 6; packet k starts at byte
// k * (s + 1) of them, needs its 14 bytes, s bytes from its start and record 2k, and is timed by the
// page time of record 2k plus its first byte.
TEST(Components, Ble2PacketsThatTheRecordsHold) {
  struct Case {
    int sample_size;
    int records;
    std::vector<double> ticks;
  };
  // A packet needs three things at once: its own 14 bytes, all of the sample size and the record
  // that times it. For each stride the rows put the number of records at or just below the limit
  // that applies.
  const std::vector<Case> cases = {
      {13, 3, {101}},       // packet 1 would end at byte 28 of 21
      {13, 4, {101, 303}},  // packet 1 at byte 14: record 2's first byte, 3
      {17, 4, {101}},       // packet 1 at byte 18 needs bytes up to 35 of 28
      {17, 5, {101, 334}},  // packet 1 at byte 18: record 2's byte 4, 34; 18 + 17 = 35 of 35
      {0, 4, {101, 311}},   // packet 2 would be timed by record 4, which does not exist
      {21, 6, {101}},       // packet 1 at byte 22 needs bytes up to 43 of 42
      {-1, 6, {101}},       // no stride: the first packet alone
  };
  for (const Case& c : cases) {
    qx_BLE2 ble2;
    ble2.enabled = true;
    ble2.sample_size = c.sample_size;
    ble2.frequency = 1;
    for (int r = 0; r < c.records; ++r) {
      Record record{5, static_cast<std::uint8_t>(r + 1)};
      for (std::size_t j = 2; j < record.size(); ++j)
        record[j] = static_cast<std::uint8_t>(10 * (r + 1) + j - 1);
      // Timing and decoding of packets use only the component's own fields, so no configuration is
      // passed.
      ble2.read_sample(100 * (r + 1), 0, record.data(), nullptr);
    }
    DatasetMap datasets;
    ble2.transfert_measure(&datasets, 100, 5);
    std::vector<double> ticks;
    // Times are stored in seconds, and a tick divided by 100 is generally not exact in binary.
    // Multiplying back could give a value just beside the whole tick, hence the rounding.
    for (const double t : datasets.at(5).time) ticks.push_back(std::round(t * 100));
    EXPECT_EQ(ticks, c.ticks) << c.sample_size << " " << c.records;
  }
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
  // The record is all zero, so each pair of records gives a packet at tick 0. Equal times do not
  // count as running backwards.
  const Record record{0, 0, 0, 0, 0, 0, 0, 0};
  for (int r = 0; r < 10000; ++r) {
    ble2.read_sample(0, 0, record.data(), &config);
    // Seven bytes are one record without its id. A complete packet has to be decoded as soon as
    // its second record arrives, or the stream would grow to 70000 bytes. The assertion stops at
    // the first excess instead of reporting thousands.
    ASSERT_LE(ble2.stream.size(), 7U);
    ASSERT_LE(ble2.page_times.size(), 1U);
  }
  DatasetMap datasets;
  ble2.transfert_measure(&datasets, 10, 5);
  // Five thousand packets share tick 0 and the first one wins, so a single sample remains.
  EXPECT_EQ(datasets.at(5).count, 1U);

  qx_BLE2 filled;
  filled.enabled = true;
  filled.sample_size = 13;
  filled.frequency = 4;
  // Packet 0 needs one page time, packet 1 the third.
  filled.stream = {9, 0, 5, 6, 7, 0, 0, 1, 0, 0, 0, 0, 0, 8, 3, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
  // One page time belongs to each seven bytes of the stream. Packet 1 starts at byte 14 and uses
  // the entry at index 2, so the missing entry for the last record does no harm.
  filled.page_times = {20, 20, 30};
  filled.transfert_measure(&datasets, 10, 5);
  ASSERT_EQ(datasets.at(5).count, 2U);
  // 20 + 9 = 29 and 30 + 3 = 33 ticks, at 10 ticks a second. Index 1 of the page times would give
  // 2.3 s for the second packet.
  EXPECT_EQ(datasets.at(5).time, (std::vector<double>{2.9, 3.3}));
  EXPECT_EQ(datasets.at(5).data[0], 5.0);
  EXPECT_EQ(datasets.at(5).data[1], 6.0);
  // Channel 7 starts at 7 * 2 = 14 in the dataset. The packets end in 8 and 4, and dividing by the
  // frequency of 4 gives 2 and 1.
  EXPECT_EQ(datasets.at(5).data[14], 2.0);
  EXPECT_EQ(datasets.at(5).data[15], 1.0);
  EXPECT_TRUE(filled.stream.empty());
  // The same component is filled by hand again after a transfer: the new packet counts as packet 0
  // with its own page time, and the earlier time of 3.3 s does not make it run backwards.
  filled.stream = {9, 0, 5, 6, 7, 0, 0, 1, 0, 0, 0, 0, 0, 8};
  filled.page_times = {20};
  filled.transfert_measure(&datasets, 10, 5);
  EXPECT_EQ(datasets.at(5).time, (std::vector<double>{2.9}));
}

// Two ticks that alternate arrive out of order again and again; the repeats must not pile up.
TEST(TickSamples, RepeatedTicksOutOfOrderDoNotAccumulate) {
  TickSamples<1> samples;
  // Even arrivals give tick 2 and odd ones tick 1, so every second insertion goes backwards and
  // all but the first two are repeats.
  for (int arrival = 0; arrival < 100000; ++arrival) samples.insert(2 - arrival % 2, {double(arrival)});
  const auto taken = samples.take();
  EXPECT_EQ(taken.ticks, (std::vector<std::int64_t>{1, 2}));
  // In tick order: tick 1 first arrived as number 1 and tick 2 as number 0, and later values of
  // either are discarded.
  EXPECT_EQ(taken.values[0], (std::vector<double>{1.0, 0.0}));
  // Storing every arrival until the end would need room for 100000 ticks, so this bound holds only
  // if repeats are removed while samples come in.
  EXPECT_LT(taken.ticks.capacity(), 4096U);
}

// One block per row: the bytes of its payload and what the configuration shows afterwards.
TEST(Blocks, TableRows) {
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    std::function<void(const qx_Config&)> check;
  };
  // The full inertial payload of 30 bytes: record id, 16-bit frequency 100, range code, three
  // 32-bit offsets, three 32-bit scales and a 16-bit sample size. Offsets and scales are in units
  // of 1/10000, so 0x01F4 = 500 is 0.05 and 0x2710 is 1.
  const Bytes accel_body = {0x13, 0, 100, 3,    0,    0, 0x01, 0xF4, 0,    0, 0, 0,    0,    0, 0,
                            0,    0, 0,   0x27, 0x10, 0, 0,    0x27, 0x10, 0, 0, 0x27, 0x10, 0, 6};
  // Accelerometer (kind 2) and gyroscope (kind 3) blocks share this layout, so one body serves
  // both with only the range code at byte 3 replaced.
  const auto with_code = [&](int kind, std::uint8_t code) {
    Bytes payload = accel_body;
    payload[3] = code;
    return block(3, kind, payload);
  };
  // Device type 4 changes how a later gyroscope block reads range code 0. Blocks take effect in
  // page order, so the rows below place this one before and after the gyroscope.
  const Bytes device_qy = block(1, 1, {0, 0, 0, 9, 4, 1});
  const std::vector<Case> cases = {
      {"firmware 123",
       {block(1, 2, {0, 0, 0, 123})},
       [](const qx_Config& c) {
         // A firmware payload of four bytes is one number whose decimal digits are the version:
         // 123 / 100 = 1, then 2, then 3. The six-byte form holds three 16-bit numbers instead.
         EXPECT_EQ(std::tie(c.firmware_major, c.firmware_minor, c.firmware_patch), std::tuple(1, 2, 3));
         EXPECT_TRUE(c.info_valid);
       }},
      {"firmware 999",
       {block(1, 2, {0, 0, 0x03, 0xE7})},
       [](const qx_Config& c) {
         EXPECT_EQ(std::tie(c.firmware_major, c.firmware_minor, c.firmware_patch), std::tuple(9, 9, 9));
       }},
      {"firmware -123",
       {block(1, 2, {0xFF, 0xFF, 0xFF, 0x85})},
       [](const qx_Config& c) {
         // The number is signed, 0xFFFFFF85 = -123. Integer division truncates toward zero and the
         // remainder takes the sign of the dividend, so each digit comes out negative.
         EXPECT_EQ(std::tie(c.firmware_major, c.firmware_minor, c.firmware_patch), std::tuple(-1, -2, -3));
       }},
      {"firmware 1000",
       {block(1, 2, {0, 0, 0x03, 0xE8})},
       [](const qx_Config& c) {
         // 1000 has more than three digits and leaves the version at zero, yet the block counts as
         // read: `info_valid` is set, so it does not vouch for the version numbers.
         EXPECT_TRUE(c.info_valid);
         EXPECT_EQ(std::tie(c.firmware_major, c.firmware_minor, c.firmware_patch), std::tuple(0, 0, 0));
       }},
      {"firmware -5",
       {block(1, 2, {0xFF, 0xFF, 0xFF, 0xFB})},
       [](const qx_Config& c) {
         // Only the upper end is cut off by the digit rule here; -5 has zero hundreds and tens,
         // and the last part keeps the sign.
         EXPECT_EQ(std::tie(c.firmware_major, c.firmware_minor, c.firmware_patch), std::tuple(0, 0, -5));
       }},
      {"firmware of length 5",
       {block(1, 2, {0, 0, 0, 1, 0})},
       [](const qx_Config& c) { EXPECT_TRUE(c.parse_error && !c.info_valid); }},
      {"accelerometer code 3",
       {with_code(2, 3)},
       [](const qx_Config& c) {
         EXPECT_EQ(c.accel->range, 8);
         // The first offset is 500 / 10000. The range code 3 means 8 g, while for the gyroscope
         // the same code means 2000 deg/s.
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
         // Nine bytes hold the role and two 32-bit tick values. The group is an optional tenth
         // byte, and without it the group stays 0.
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
         // The eight-byte form carries a period in milliseconds, which is turned into a rate: 1000
         // / 20 = 50 Hz. A period of 0, in the next row, has to give 0 rather than a division by
         // zero.
         EXPECT_EQ(dynamic_cast<const qx_GNSS&>(*c.components.at(6)).frequency, 50);
       }},
      {"satellite period 0",
       {block(3, 7, {0x30, 0, 0, 0, 0, 7, 0, 9})},
       [](const qx_Config& c) { EXPECT_EQ(dynamic_cast<const qx_GNSS&>(*c.components.at(6)).frequency, 0); }},
      {"satellite of length 5",
       {block(3, 7, {0x30, 0x01, 0x02, 0x03, 0x04})},
       [](const qx_Config& c) {
         // The payload length selects the layout: five bytes hold the id, a 16-bit frequency and a
         // 16-bit sample size, with no period to convert.
         const auto& gnss = dynamic_cast<const qx_GNSS&>(*c.components.at(6));
         EXPECT_TRUE(gnss.enabled && gnss.record_id == 0x30 && !c.parse_error);
         EXPECT_EQ(std::tie(gnss.frequency, gnss.sample_size), std::tuple(0x0102, 0x0304));
       }},
      {"satellite period 3 ms",
       {block(3, 7, {0x30, 0, 0, 0, 3, 7, 0, 9})},
       [](const qx_Config& c) {
         const auto& gnss = dynamic_cast<const qx_GNSS&>(*c.components.at(6));
         // 1000 / 3 is cut down to 333. The byte after the 32-bit period is kept as it is, and the
         // last two bytes are the sample size.
         EXPECT_EQ(std::tie(gnss.frequency, gnss.setting_byte, gnss.sample_size), std::tuple(333, 7, 9));
         EXPECT_TRUE(gnss.enabled && gnss.record_id == 0x30 && !c.parse_error);
       }},
      {"satellite of length 6",
       {block(3, 7, {0x30, 0, 0, 0, 20, 7})},
       [](const qx_Config& c) { EXPECT_TRUE(c.parse_error && !c.components.at(6)->enabled); }},
      {"measure validity",
       {block(3, 1, {0x12, 0x34, 5, 6})},
       [](const qx_Config& c) {
         // This block's record id has 16 bits, unlike the single id byte of the sample blocks, and
         // reading it does not enable the component.
         const auto& v = dynamic_cast<const qx_MeasureValidity&>(*c.components.at(14));
         EXPECT_TRUE(v.record_id == 0x1234 && v.param_a == 5 && !v.enabled);
       }},
      {"magnetometer samples before the magnetometer",
       {block(3, 15, {0, 0, 0, 9}), block(2, 4, {0x16, 50, 1, 2})},
       [](const qx_Config& c) {
         // The count comes before the block that creates the magnetometer and is lost; it is not
         // kept back for later. A count only takes effect when its component already exists.
         EXPECT_EQ(dynamic_cast<const qx_Mag&>(*c.components.at(7)).number_of_samples, 0);
       }},
      {"Bluetooth points",
       {block(3, 18, {0x20, 0, 1, 7, 8, 30, 0x01, 0x02, 0, 0, 1, 0, 9, 10, 40, 0x03, 0x04, 0, 0, 2, 0})},
       [](const qx_Config& c) {
         const qx_Config copy(c);                                                 // the points survive a copy
         const auto& ble = dynamic_cast<const qx_BLE&>(*copy.components.at(12));  // survives a copy
         // After the id and the 16-bit size come two points of nine bytes each: two information
         // bytes, seconds, 16-bit milliseconds and 32-bit ticks. Here 0x0102 = 258 ms and
         // 0x00000100 = 256 ticks.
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
    // Reading succeeds for the rows with a malformed block as well. A bad payload is reported
    // through `parse_error`, so a caller has to look at both.
    ASSERT_TRUE(qx_read_config_buf(&config, page.data(), qx_dispatch_config)) << c.name;
    SCOPED_TRACE(c.name);
    c.check(config);
  }
}

}  // namespace
}  // namespace footfall::testing

namespace footfall::testing {
namespace {

// Payload byte i holds i + 1, so that a field shows the bytes it came from: byte i reads i + 1, a
// 16-bit value at i reads 0x(i+1)(i+2), a 32-bit value 0x(i+1)(i+2)(i+3)(i+4).
Bytes counting_payload(int length) {
  Bytes payload(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
  return payload;
}

using Fields = std::vector<double>;

// Returns null both when the key is missing and when another class sits under it, so the helpers
// below can report either case as an empty list instead of failing.
template <class T>
const T* component(const qx_Config& config, int key) {
  const auto found = config.components.find(key);
  return found == config.components.end() ? nullptr : dynamic_cast<const T*>(found->second.get());
}

// All fields go into one list of doubles so that rows with different types can share one
// comparison. The values here are at most 32 bits wide, which a double holds exactly.
Fields inertial_fields(const qx_Inertial& i) {
  return {double(i.enabled), double(i.record_id), double(i.frequency),   double(i.range),
          i.offset[0],       i.offset[1],         i.offset[2],           i.scale[0],
          i.scale[1],        i.scale[2],          double(i.sample_size), double(i.number_of_samples)};
}

// The base class has no frequency, so the caller reads it from the derived class and passes it in.
Fields rate_fields(const qx_Component* c, std::int32_t frequency) {
  if (c == nullptr) return {};
  return {double(c->enabled), double(c->record_id), double(frequency), double(c->sample_size)};
}

template <class T>
Fields rate_fields_at(const qx_Config& config, int key) {
  // `T` has to be a class with its own `frequency`. The null check comes first because reading
  // that field needs an existing component.
  const T* c = component<T>(config, key);
  return c == nullptr ? Fields{} : rate_fields(c, c->frequency);
}

Fields event_fields(const qx_Component* c) {
  if (c == nullptr) return {};
  return {double(c->enabled), double(c->record_id), double(c->sample_size)};
}

Fields mag_fields(const qx_Mag* m) {
  if (m == nullptr) return {};
  return {double(m->enabled),     double(m->record_id),   double(m->frequency),   double(m->settings[0]),
          double(m->settings[1]), double(m->settings[2]), double(m->settings[3]), double(m->sample_size)};
}

// Range codes (payload byte 3) of the inertial blocks, full scale in g and deg/s; gyroscope code 0
// is 250 deg/s once a device-info block of type 4 came first.
TEST(Blocks, RangeCodes) {
  // Builds a page with one inertial block and returns the full scale it gives. With `newer` set, a
  // device-info block of type 4 goes in front, as it would have no effect on a block already read.
  const auto range_after = [](int kind, std::uint8_t code, bool newer) {
    Bytes payload = counting_payload(30);
    payload[3] = code;
    std::vector<Bytes> blocks;
    if (newer) blocks.push_back(block(1, 1, {0, 0, 0, 1, 4, 0}));
    blocks.push_back(block(3, kind, payload));
    qx_Config config;
    const Bytes page = header_page(blocks);
    EXPECT_TRUE(qx_read_config_buf(&config, page.data(), qx_dispatch_config));
    return kind == 2 ? config.accel->range : config.gyro->range;
  };
  struct Case {
    std::uint8_t code;
    int accel_g, gyro_dps, newer_gyro_dps;
  };
  // Codes above those listed, including the ones that are negative as a signed byte, fall back to
  // 4 g and 1000 deg/s. The accelerometer has no code 4 of its own, so 4 falls back too, whereas
  // the gyroscope reads it as 125 deg/s.
  const std::vector<Case> cases = {{0, 2, 245, 250},      {1, 16, 500, 500},     {2, 4, 1000, 1000},
                                   {3, 8, 2000, 2000},    {4, 4, 125, 125},      {5, 4, 1000, 1000},
                                   {0x7F, 4, 1000, 1000}, {0x80, 4, 1000, 1000}, {0xFF, 4, 1000, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(range_after(2, c.code, false), c.accel_g) << int(c.code);
    // The device type must not influence the accelerometer, so both calls expect the same column.
    EXPECT_EQ(range_after(2, c.code, true), c.accel_g) << int(c.code);
    EXPECT_EQ(range_after(3, c.code, false), c.gyro_dps) << int(c.code);
    EXPECT_EQ(range_after(3, c.code, true), c.newer_gyro_dps) << int(c.code);
  }
}

// Every row of both block tables, each with the shortest payload it accepts: the fields it sets, worked
// out from the counting payload. One byte less is too short: parse_error, and the fields as before.
// The base table leaves the further table's blocks whole in raw_blocks.
TEST(Blocks, EveryRowReadsItsBytesAndRefusesAShorterPayload) {
  // One block type with its shortest payload and the fields it sets. `further` marks blocks that
  // only the fuller of the two dispatch functions reads, and `fields` has to work on a
  // configuration that lacks the component.
  struct Row {
    int group;
    int kind;
    int length;  // the shortest accepted
    bool further;
    std::function<Fields(const qx_Config&)> fields;
    Fields expected;
    std::vector<Bytes> before{};  // blocks that the row needs first
  };
  // Sample counts for these two components are dropped unless the component exists, so the rows
  // for the counts put one of these blocks first.
  const Bytes gnss = block(3, 7, {0x30, 0, 1, 0, 2});
  const Bytes mag = block(2, 4, {0x16, 50, 1, 2});
  const std::vector<Row> rows{
      {.group = 1,
       .kind = 1,
       .length = 6,
       .further = false,
       .fields =
           [](const qx_Config& c) {
             return Fields{double(c.info_valid), double(c.device_id), double(c.device_type),
                           double(c.device_revision)};
           },
       .expected = {1, 0x01020304, 5, 6}},
      {.group = 1,
       .kind = 2,
       .length = 6,
       .further = false,
       .fields =
           [](const qx_Config& c) {
             return Fields{double(c.info_valid), double(c.firmware_major), double(c.firmware_minor),
                           double(c.firmware_patch)};
           },
       .expected = {1, 0x0102, 0x0304, 0x0506}},
      {.group = 3,
       .kind = 0,
       .length = 7,
       .further = false,
       .fields = [](const qx_Config& c) { return Fields(c.start_date.begin(), c.start_date.end()); },
       .expected = {1, 2, 3, 4, 5, 0x0607}},
      {.group = 3,
       .kind = 6,
       .length = 7,
       .further = false,
       .fields = [](const qx_Config& c) { return Fields(c.stop_date.begin(), c.stop_date.end()); },
       .expected = {1, 2, 3, 4, 5, 0x0607}},
      // Range code 4: 4 g for the accelerometer, 125 deg/s for the gyroscope.
      {.group = 3,
       .kind = 2,
       .length = 30,
       .further = false,
       .fields = [](const qx_Config& c) { return inertial_fields(*c.accel); },
       .expected = {1, 1, 0x0203, 4, 0x05060708 / 1e4, 0x090A0B0C / 1e4, 0x0D0E0F10 / 1e4, 0x11121314 / 1e4,
                    0x15161718 / 1e4, 0x191A1B1C / 1e4, 0x1D1E, 0}},
      {.group = 3,
       .kind = 3,
       .length = 30,
       .further = false,
       .fields = [](const qx_Config& c) { return inertial_fields(*c.gyro); },
       .expected = {1, 1, 0x0203, 125, 0x05060708 / 1e4, 0x090A0B0C / 1e4, 0x0D0E0F10 / 1e4, 0x11121314 / 1e4,
                    0x15161718 / 1e4, 0x191A1B1C / 1e4, 0x1D1E, 0}},
      {.group = 3,
       .kind = 4,
       .length = 5,
       .further = false,
       .fields = [](const qx_Config& c) { return rate_fields(c.baro, c.baro->frequency); },
       .expected = {1, 1, 0x0203, 0x0405}},
      {.group = 3,
       .kind = 8,
       .length = 2,
       .further = false,
       .fields = [](const qx_Config& c) { return Fields{double(c.base_frequency)}; },
       .expected = {0x0102}},
      {.group = 3,
       .kind = 11,
       .length = 4,
       .further = false,
       .fields =
           [](const qx_Config& c) {
             // A sample count only fills its own field. The component stays disabled until its
             // configuration block has been read.
             return Fields{double(c.accel->number_of_samples), double(c.accel->enabled)};
           },
       .expected = {0x01020304, 0}},
      {.group = 3,
       .kind = 12,
       .length = 4,
       .further = false,
       .fields =
           [](const qx_Config& c) {
             return Fields{double(c.gyro->number_of_samples), double(c.gyro->enabled)};
           },
       .expected = {0x01020304, 0}},
      {.group = 3,
       .kind = 13,
       .length = 4,
       .further = false,
       .fields =
           [](const qx_Config& c) {
             return Fields{double(c.baro->number_of_samples), double(c.baro->enabled)};
           },
       .expected = {0x01020304, 0}},
      {.group = 3,
       .kind = 17,
       .length = 5,
       .further = false,
       .fields =
           [](const qx_Config& c) {
             // For the radio, mode and group follow the sample size as single bytes, where other
             // sensor blocks of five bytes have a 16-bit frequency or size.
             const qx_Radio& r = *c.radio;
             return Fields{double(r.enabled), double(r.record_id), double(r.sample_size), double(r.mode),
                           double(r.group)};
           },
       .expected = {1, 1, 0x0203, 4, 5}},
      {.group = 3,
       .kind = 24,
       .length = 5,
       .further = false,
       .fields = [](const qx_Config& c) { return rate_fields(c.ble2, c.ble2->frequency); },
       .expected = {1, 1, 0x0203, 0x0405}},
      // Blocks that only the further table reads.
      {.group = 1,
       .kind = 5,
       .length = 2,
       .further = true,
       .fields =
           [](const qx_Config& c) {
             return Fields{double(c.sync_role), double(c.sync_group)};
           },
       .expected = {1, 2}},
      {.group = 2,
       .kind = 0,
       .length = 27,
       .further = true,
       .fields = [](const qx_Config& c) { return inertial_fields(*c.accel); },
       .expected = {1, 1, 2, 3, 0x04050607, 0x08090A0B, 0x0C0D0E0F, 0x10111213, 0x14151617, 0x18191A1B, 0,
                    0}},
      {.group = 2,
       .kind = 1,
       .length = 27,
       .further = true,
       .fields = [](const qx_Config& c) { return inertial_fields(*c.gyro); },
       .expected = {1, 1, 2, 3, 0x04050607, 0x08090A0B, 0x0C0D0E0F, 0x10111213, 0x14151617, 0x18191A1B, 0,
                    0}},
      {.group = 2,
       .kind = 2,
       .length = 2,
       .further = true,
       .fields = [](const qx_Config& c) { return rate_fields(c.baro, c.baro->frequency); },
       .expected = {1, 1, 2, 0}},
      {.group = 2,
       .kind = 4,
       .length = 4,
       .further = true,
       .fields = [](const qx_Config& c) { return mag_fields(component<qx_Mag>(c, 7)); },
       .expected = {1, 1, 2, 0xFF, 0xFF, 3, 4, 0}},
      {.group = 3,
       .kind = 1,
       .length = 4,
       .further = true,
       .fields =
           [](const qx_Config& c) {
             const auto* v = component<qx_MeasureValidity>(c, 14);
             if (v == nullptr) return Fields{};
             // The first two bytes form one 16-bit id, and `enabled` stays 0 even after a complete
             // block.
             return Fields{double(v->enabled), double(v->record_id), double(v->param_a), double(v->param_b)};
           },
       .expected = {0, 0x0102, 3, 4}},
      {.group = 3,
       .kind = 9,
       .length = 9,
       .further = true,
       .fields =
           [](const qx_Config& c) {
             // The shortest form has no group byte, so the last expected value is the default 0,
             // not a value from the counting payload.
             return Fields{double(c.sync_role), double(c.sync_ticks_a), double(c.sync_ticks_b),
                           double(c.sync_group)};
           },
       .expected = {1, 0x02030405, 0x06070809, 0}},
      {.group = 3,
       .kind = 10,
       .length = 9,
       .further = true,
       .fields = [](const qx_Config& c) { return mag_fields(component<qx_Mag>(c, 7)); },
       .expected = {1, 1, 0x0203, 4, 5, 6, 7, 0x0809}},
      {.group = 3,
       .kind = 14,
       .length = 4,
       .further = true,
       .fields =
           [](const qx_Config& c) {
             const auto* g = component<qx_GNSS>(c, 6);
             // Reads the count only, because the satellite block placed before it sets the other
             // fields.
             return g == nullptr ? Fields{} : Fields{double(g->number_of_samples)};
           },
       .expected = {0x01020304},
       .before = {gnss}},
      {.group = 3,
       .kind = 15,
       .length = 4,
       .further = true,
       .fields =
           [](const qx_Config& c) {
             const auto* m = component<qx_Mag>(c, 7);
             return m == nullptr ? Fields{} : Fields{double(m->number_of_samples)};
           },
       .expected = {0x01020304},
       .before = {mag}},
      {.group = 3,
       .kind = 16,
       .length = 3,
       .further = true,
       .fields = [](const qx_Config& c) { return event_fields(component<qx_Event>(c, 8)); },
       .expected = {1, 1, 0x0203}},
      {.group = 3,
       .kind = 18,
       .length = 21,
       .further = true,
       .fields =
           [](const qx_Config& c) {
             const auto* b = component<qx_BLE>(c, 12);
             if (b == nullptr) return Fields{};
             // The second point starts at payload byte 12, nine bytes after the first, so its
             // first byte reads 13.
             return Fields{double(b->enabled),      double(b->record_id),     double(b->sample_size),
                           double(b->sync1_info_a), double(b->sync1_info_b),  double(b->sync1_seconds),
                           double(b->sync1_millis), double(b->sync1_ticks),   double(b->sync2_info_a),
                           double(b->sync2_info_b), double(b->sync2_seconds), double(b->sync2_millis),
                           double(b->sync2_ticks)};
           },
       .expected = {1, 1, 0x0203, 4, 5, 6, 0x0708, 0x090A0B0C, 13, 14, 15, 0x1011, 0x12131415}},
      {.group = 3,
       .kind = 19,
       .length = 5,
       .further = true,
       .fields = [](const qx_Config& c) { return rate_fields_at<qx_IntP>(c, 9); },
       .expected = {1, 1, 0x0203, 0x0405}},
      {.group = 3,
       .kind = 20,
       .length = 5,
       .further = true,
       .fields = [](const qx_Config& c) { return rate_fields_at<qx_IntP>(c, 10); },
       .expected = {1, 1, 0x0203, 0x0405}},
      {.group = 3,
       .kind = 21,
       .length = 2,
       .further = true,
       .fields =
           [](const qx_Config& c) {
             // The configuration word says nothing about recording, so the radio stays disabled.
             return Fields{double(c.radio->config_word), double(c.radio->enabled)};
           },
       .expected = {0x0102, 0}},
      {.group = 3,
       .kind = 22,
       .length = 3,
       .further = true,
       .fields = [](const qx_Config& c) { return event_fields(component<qx_BLEEvent>(c, 13)); },
       .expected = {1, 1, 0x0203}},
  };
  // The block readers of the rows that have one.
  using BlockReader = void (*)(qx_Config*, const std::uint8_t*, int);
  // These functions can also be called directly, without a page or a dispatch function. Rows that
  // are not in this map are checked through the page alone.
  const std::map<std::pair<int, int>, BlockReader> readers = {
      {{1, 1}, qx_read_device_info},         {{1, 2}, qx_read_firmware_info},
      {{3, 0}, qx_read_start_date_info},     {{3, 6}, qx_read_stop_date_info},
      {{3, 2}, qx_read_accel_config},        {{3, 3}, qx_read_gyro_config},
      {{3, 4}, qx_read_baro_config},         {{3, 8}, qx_read_base_frequency},
      {{3, 17}, qx_read_radio_sync_info},    {{3, 24}, qx_read_ble2_sync_info},
      {{2, 0}, qx_read_accel_config_legacy}, {{2, 1}, qx_read_gyro_config_legacy},
  };
  // Reads the prerequisite blocks and then the block under test into a fresh configuration. An
  // empty `last` adds no bytes to the page, which gives the state with the prerequisites alone.
  const auto read = [](const std::vector<Bytes>& before, const Bytes& last,
                       footfall::ConfigDispatch dispatch) {
    std::vector<Bytes> blocks = before;
    blocks.push_back(last);
    qx_Config config;
    const Bytes page = header_page(blocks);
    EXPECT_TRUE(qx_read_config_buf(&config, page.data(), dispatch));
    return config;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "group " << row.group << " kind " << row.kind);
    const Bytes accepted = block(row.group, row.kind, counting_payload(row.length));
    const qx_Config full = read(row.before, accepted, qx_dispatch_config);
    EXPECT_FALSE(full.parse_error);
    // The fuller dispatch function recognises the block, so nothing is set aside as raw bytes.
    EXPECT_TRUE(full.raw_blocks.empty());
    EXPECT_EQ(row.fields(full), row.expected);

    // The state a refused block must leave behind: that of the prerequisites where there are some,
    // otherwise the defaults.
    const qx_Config unread = row.before.empty() ? qx_Config{} : read(row.before, Bytes{}, qx_dispatch_config);
    const qx_Config short_block =
        read(row.before, block(row.group, row.kind, counting_payload(row.length - 1)), qx_dispatch_config);
    EXPECT_TRUE(short_block.parse_error);
    // A block that is known but too short is not kept as raw bytes either; only `parse_error`
    // tells of it.
    EXPECT_TRUE(short_block.raw_blocks.empty());
    // The length has to be checked before the first field is written. A reader that stored fields
    // until the bytes ran out would leave the component half filled and fail here.
    EXPECT_EQ(row.fields(short_block), row.fields(unread));

    if (const auto reader = readers.find({row.group, row.kind}); reader != readers.end()) {
      const Bytes payload = counting_payload(row.length);
      qx_Config direct;
      reader->second(&direct, payload.data(), row.length);
      EXPECT_FALSE(direct.parse_error);
      EXPECT_EQ(row.fields(direct), row.expected);
      qx_Config refused;
      // The buffer still holds every byte, only the length passed is one less. The reader has to
      // go by that length, not by what it can reach.
      reader->second(&refused, payload.data(), row.length - 1);
      EXPECT_TRUE(refused.parse_error);
      EXPECT_EQ(row.fields(refused), row.fields(qx_Config{}));
    }

    const qx_Config base = read(row.before, accepted, qxl_dispatch_config);
    if (row.further) {
      Bytes raw;
      for (const Bytes& b : row.before) append(raw, b);
      append(raw, accepted);
      // Blocks the smaller table does not know are kept with their block headers, in page order
      // and with the prerequisites, so that they can be read again later.
      EXPECT_EQ(base.raw_blocks, raw);
      // Keeping a block raw must not touch any field, so the result equals a default configuration
      // even for rows whose prerequisites would have created a component.
      EXPECT_EQ(row.fields(base), row.fields(qx_Config{}));
    } else {
      EXPECT_EQ(row.fields(base), row.expected);
    }
  }
}

}  // namespace
}  // namespace footfall::testing
