#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include <footfall/input/input.h>

#include "input/sync_window.h"
#include "simulator/recording_writer.h"

namespace footfall::testing {
namespace {

// count samples of one channel at `rate` Hz from `start` s; values are the sample numbers.
qx_Dataset signal(std::size_t count, double rate, double start = 0.0, std::size_t channels = 3) {
  qx_Dataset d{channels, count, std::vector<double>(channels * count), std::vector<double>(count)};
  for (std::size_t i = 0; i < count; ++i) {
    d.time[i] = start + static_cast<double>(i) / rate;
    for (std::size_t c = 0; c < channels; ++c) d.data[c * count + i] = static_cast<double>(i);
  }
  return d;
}

// A radio-synchronised recording (mode 1): role 0 is the master; a follower's radio says the master
// clock runs `ahead` s ahead of its own.
qx_IMU radio_recording(int role, double ahead, int rate = 100) {
  qx_IMU imu;
  imu.config.base_frequency = rate;
  imu.config.accel->frequency = rate;
  imu.config.gyro->frequency = rate;
  imu.config.radio->mode = role;
  imu.config.radio->group = 7;
  if (role != 0) imu.datasets[4] = qx_Dataset{1, 1, {1.0 + ahead}, {1.0}};
  return imu;
}

TEST(Sync, CutsToTheCommonWindow) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 0.5)};
  imus[0].datasets[1] = signal(1000, 100);
  imus[1].datasets[1] = signal(1000, 100);
  imus[0].datasets[3] = signal(10, 100, 0.0, 2);  // only one recording has a barometer
  // Key 0 names no signal, so it is dropped although both recordings hold it.
  for (qx_IMU& imu : imus) imu.datasets[0] = signal(1000, 100);
  // The window is [0.5, 10.0] s, both ends included, and events keep their own clock: the
  // follower's events would fall elsewhere if they moved with its 0.5 s shift.
  imus[0].datasets[8] = qx_Dataset{1, 4, {1, 2, 3, 4}, {0.2, 0.5, 10.0, 10.01}};
  imus[1].datasets[8] = qx_Dataset{1, 4, {5, 6, 7, 8}, {0.3, 0.6, 9.7, 10.2}};
  ASSERT_TRUE(qx_sync(imus));
  for (const qx_IMU& imu : imus) {
    const qx_Dataset& accel = imu.datasets.at(1);
    ASSERT_EQ(accel.count, 950U);
    EXPECT_NEAR(accel.time.front(), 0.5, 1e-12);
    EXPECT_EQ(accel.data.size(), 3 * 950U);
    EXPECT_EQ(imu.datasets.count(3), 0U);
    EXPECT_EQ(imu.datasets.count(4), 0U);
    EXPECT_EQ(imu.datasets.count(0), 0U);
  }
  EXPECT_EQ(imus[0].datasets.at(1).data[0], 50.0);
  EXPECT_EQ(imus[0].datasets.at(1).data[950], 50.0);  // channel y starts at the same sample
  EXPECT_EQ(imus[1].datasets.at(1).data[0], 0.0);
  EXPECT_EQ(imus[0].datasets.at(8), (qx_Dataset{1, 2, {2, 3}, {0.5, 10.0}}));
  EXPECT_EQ(imus[1].datasets.at(8), (qx_Dataset{1, 2, {6, 7}, {0.6, 9.7}}));
}

// The recording overload cuts each signal where it lies: copies would double the memory that long
// recordings take.
TEST(Sync, CutsWithinTheRecordingsOwnStorage) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 0.5)};
  for (qx_IMU& imu : imus) imu.datasets[1] = signal(1000, 100);
  const double* data = imus[0].datasets.at(1).data.data();
  const double* time = imus[0].datasets.at(1).time.data();
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).data.data(), data);
  EXPECT_EQ(imus[0].datasets.at(1).time.data(), time);
}

// Signals that start at different moments: the event window runs from the earliest common start for
// the duration D. Recording 1's accelerometer and barometer start at 1.0 s and its gyroscope at 0.5 s,
// so the starts are 1.0, 0.5 and 1.0 s; recording 0's accelerometer keeps 900 samples from 1.0 s,
// D = 9 s, and events count from 0.5 s to 9.5 s, both ends included. Recording 2 has a single event
// inside, recording 1 none.
TEST(Sync, EventsAreKeptFromTheEarliestSignalStart) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 0.0), radio_recording(1, 0.0)};
  for (qx_IMU& imu : imus) imu.config.baro->frequency = 100;
  for (const std::size_t i : {0, 2}) {
    for (const int key : {1, 2, 3}) imus[i].datasets[key] = signal(1000, 100, 0.0, key == 3 ? 2 : 3);
  }
  imus[1].datasets[1] = signal(1000, 100, 1.0);
  imus[1].datasets[2] = signal(1000, 100, 0.5);
  imus[1].datasets[3] = signal(1000, 100, 1.0, 2);
  imus[0].datasets[8] = qx_Dataset{1, 6, {1, 2, 3, 4, 5, 6}, {0.45, 0.5, 0.7, 9.5, 9.55, 10.0}};
  imus[1].datasets[8] = qx_Dataset{1, 2, {7, 8}, {0.2, 9.9}};
  imus[2].datasets[8] = qx_Dataset{1, 3, {9, 10, 11}, {0.2, 5.0, 10.0}};
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).count, 900U);
  EXPECT_EQ(imus[0].datasets.at(2).time.front(), 0.5);
  EXPECT_EQ(imus[0].datasets.at(8), (qx_Dataset{1, 3, {2, 3, 4}, {0.5, 0.7, 9.5}}));
  EXPECT_EQ(imus[1].datasets.count(8), 0U);
  EXPECT_EQ(imus[2].datasets.at(8), (qx_Dataset{1, 1, {10}, {5.0}}));
}

// One master, two followers, each moved by its own radio offset: all start at the latest start.
TEST(Sync, ThreeRecordingsOneMaster) {
  std::vector<qx_IMU> imus = {radio_recording(1, 0.25), radio_recording(0, 0.0), radio_recording(1, 0.5)};
  for (qx_IMU& imu : imus) imu.datasets[1] = signal(1000, 100);
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).data.front(), 25.0);
  EXPECT_EQ(imus[1].datasets.at(1).data.front(), 50.0);
  EXPECT_EQ(imus[2].datasets.at(1).data.front(), 0.0);
  for (const qx_IMU& imu : imus) EXPECT_EQ(imu.datasets.at(1).count, 950U);
}

// The common start is never before 0 s, even when every recording starts earlier.
TEST(Sync, WindowStartsNoEarlierThanZero) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, -0.5)};
  imus[0].datasets[1] = signal(1000, 100, -1.0);
  imus[1].datasets[1] = signal(1000, 100);
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).data.front(), 100.0);
  EXPECT_EQ(imus[1].datasets.at(1).data.front(), 50.0);
  EXPECT_EQ(imus[0].datasets.at(1).count, 900U);
}

TEST(Sync, DifferentRatesKeepTheSameDuration) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 0.0)};
  for (qx_IMU& imu : imus) {
    imu.config.baro->frequency = 25;
    imu.datasets[1] = signal(200, 100);
    imu.datasets[3] = signal(60, 25, 0.0, 2);
  }
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).count, 200U);
  EXPECT_EQ(imus[0].datasets.at(3).count, 50U);
}

// Each signal's rate: accelerometer, gyroscope and barometer frequencies, the magnetometer's own or,
// without a magnetometer component, the gyroscope's, and the gyroscope's for key 11. Every signal
// lasts 4 s at its rate, so a wrong rate would shorten the window for all.
TEST(Sync, EachSignalCountsAtItsOwnRate) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 0.0)};
  for (qx_IMU& imu : imus) {
    imu.config.gyro->frequency = 50;
    imu.config.baro->frequency = 25;
    imu.datasets[1] = signal(400, 100);
    imu.datasets[2] = signal(200, 50);
    imu.datasets[3] = signal(100, 25, 0.0, 2);
    imu.datasets[11] = signal(200, 50, 0.0, 1);
  }
  qx_create_component<qx_Mag>(7, &imus[0].config)->frequency = 20;
  imus[0].datasets[7] = signal(80, 20);
  imus[1].datasets[7] = signal(200, 50);
  ASSERT_TRUE(qx_sync(imus));
  const std::map<int, std::size_t> counts = {{1, 400}, {2, 200}, {3, 100}, {11, 200}};
  for (const qx_IMU& imu : imus) {
    for (const auto& [key, count] : counts) EXPECT_EQ(imu.datasets.at(key).count, count) << key;
  }
  EXPECT_EQ(imus[0].datasets.at(7).count, 80U);
  EXPECT_EQ(imus[1].datasets.at(7).count, 200U);
}

TEST(Sync, NearestSampleTakesTheLowerIndexOnATie) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0, 1), radio_recording(1, 0.0, 1)};
  imus[0].datasets[1] = qx_Dataset{1, 3, {10, 11, 12}, {0.5, 1.5, 2.5}};
  imus[1].datasets[1] = qx_Dataset{1, 3, {20, 21, 22}, {1.0, 2.0, 3.0}};
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).data.front(), 10.0);
}

// Radio mode 2 moved each signal by a count of samples (rate * ticks / base frequency); the shift
// is ticks / base frequency seconds for all of a recording's signals.
TEST(Sync, RadioMode2ShiftsEverySignalByTheSameSeconds) {
  std::vector<qx_IMU> imus(2);
  for (int i = 0; i < 2; ++i) {
    qx_Config& c = imus[i].config;
    c.base_frequency = 200;
    c.accel->frequency = 100;
    c.gyro->frequency = 50;
    c.sync_role = i;
    c.sync_group = 3;
    imus[i].datasets[1] = signal(1000, 100);
    imus[i].datasets[2] = signal(500, 50);
  }
  // b - a wraps in 32 bits to 96 ticks.
  imus[1].config.sync_ticks_a = 2147483600;
  imus[1].config.sync_ticks_b = -2147483600;
  ASSERT_TRUE(qx_sync(imus));
  // Follower shifted by 96 / 200 = 0.48 s in single precision: both signals start there.
  const double shift = 96.0F / 200.0F;
  EXPECT_EQ(imus[1].datasets.at(1).time.front(), shift);
  EXPECT_EQ(imus[1].datasets.at(2).time.front(), shift);
  EXPECT_EQ(imus[0].datasets.at(1).data.front(), 48.0);
  EXPECT_EQ(imus[0].datasets.at(2).data.front(), 24.0);
  EXPECT_EQ(imus[1].datasets.at(1).data.front(), 0.0);
}

// A dead sensor (enabled, no samples) used to cut every signal to zero samples and report success.
TEST(Sync, EmptySignalIsNotCommon) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 0.0)};
  for (qx_IMU& imu : imus) imu.datasets[1] = signal(300, 100);
  imus[0].datasets[3] = signal(30, 10, 0.0, 2);
  imus[1].datasets[3] = qx_Dataset{2, 0, {}, {}};
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).count, 300U);
  EXPECT_EQ(imus[0].datasets.count(3), 0U);
  EXPECT_EQ(imus[1].datasets.count(3), 0U);
}

// Recordings without overlap were cut to one sample each and reported as synchronised.
TEST(Sync, RecordingsThatDoNotOverlapFail) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 20.0)};
  for (qx_IMU& imu : imus) imu.datasets[1] = signal(1000, 100);
  const auto before = imus[0].datasets;
  EXPECT_FALSE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets, before);
}

TEST(Sync, RecordingsThatMeetAtOneInstantShareThatSample) {
  std::vector<qx_IMU> touching = {radio_recording(0, 0.0, 1), radio_recording(1, 9.0, 1)};
  for (qx_IMU& imu : touching) imu.datasets[1] = signal(10, 1);
  ASSERT_TRUE(qx_sync(touching));
  EXPECT_EQ(touching[0].datasets.at(1), (qx_Dataset{3, 1, {9, 9, 9}, {9.0}}));
  EXPECT_EQ(touching[1].datasets.at(1), (qx_Dataset{3, 1, {0, 0, 0}, {9.0}}));
}

// Above 2^24 the single-precision product exceeds the samples left.
TEST(Sync, WindowNeverExceedsTheSamplesLeft) {
  const std::size_t available = (std::size_t{1} << 24) + 3;
  const float duration = static_cast<float>(available);  // rounds up to 2^24 + 4
  EXPECT_EQ(samples_in_window(1.0F, duration, available), available);
  EXPECT_EQ(samples_in_window(100.0F, 2.0F, 1000), 200U);
  EXPECT_EQ(samples_in_window(0.0F, 2.0F, 1000), 0U);
}

// Equal value for value, bit for bit, so that a NaN equals itself.
bool same_bits(const DatasetMap& a, const DatasetMap& b) {
  const auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
  };
  return a.size() == b.size() && std::ranges::all_of(a, [&](const auto& entry) {
           const auto other = b.find(entry.first);
           return other != b.end() && other->second.channels == entry.second.channels &&
                  other->second.count == entry.second.count && same(other->second.data, entry.second.data) &&
                  same(other->second.time, entry.second.time);
         });
}

TEST(Sync, FailuresLeaveRecordingsUntouched) {
  const auto make = [](int role0, int role1, int group1) {
    std::vector<qx_IMU> imus = {radio_recording(role0, 0.0), radio_recording(role1, 0.0)};
    imus[1].config.radio->group = group1;
    for (qx_IMU& imu : imus) imu.datasets[1] = signal(100, 100);
    return imus;
  };
  struct Case {
    const char* name;
    std::vector<qx_IMU> imus;
  };
  std::vector<Case> cases;
  cases.push_back({"two masters", make(0, 0, 7)});
  cases.push_back({"no master", make(1, 1, 7)});
  cases.push_back({"foreign group", make(0, 1, 6)});
  cases.push_back({"one recording", [&] {
                     auto imus = make(0, 1, 7);
                     imus.pop_back();
                     return imus;
                   }()});
  cases.push_back({"follower without radio samples", [&] {
                     auto imus = make(0, 1, 7);
                     imus[1].datasets[4] = qx_Dataset{1, 0, {}, {}};
                     return imus;
                   }()});
  cases.push_back({"no common signal", [&] {
                     auto imus = make(0, 1, 7);
                     imus[1].datasets.erase(1);
                     return imus;
                   }()});
  cases.push_back({"lacks a standard component", [&] {
                     auto imus = make(0, 1, 7);
                     imus[1].config.components.erase(3);
                     imus[1].config.map_components();
                     return imus;
                   }()});
  cases.push_back({"common signal with fewer time stamps than samples", [&] {
                     auto imus = make(0, 1, 7);
                     imus[1].datasets[1].time.pop_back();
                     return imus;
                   }()});
  cases.push_back({"BLE2 packets without a device time channel", [&] {
                     auto imus = make(0, 1, 7);
                     for (qx_IMU& imu : imus) {
                       imu.config.ble2->enabled = true;
                       imu.datasets[5] = qx_Dataset{7, 1, std::vector<double>(7, 1.0), {0.0}};
                     }
                     return imus;
                   }()});
  cases.push_back({"BLE points disabled in recording 1", [&] {
                     auto imus = make(0, 1, 7);
                     qx_create_component<qx_BLE>(12, &imus[0].config)->enabled = true;
                     qx_create_component<qx_BLE>(12, &imus[1].config)->enabled = false;
                     return imus;
                   }()});
  cases.push_back({"shift not finite", [&] {
                     auto imus = make(0, 1, 7);
                     imus[1].datasets[4].data[0] = HUGE_VAL;
                     return imus;
                   }()});
  // A base frequency of 0 makes the time stamp of tick 0 NaN, which a maximum would pass over.
  cases.push_back({"first time stamp not finite", [&] {
                     auto imus = make(0, 1, 7);
                     imus[0].datasets[1].time[0] = std::nan("");
                     return imus;
                   }()});
  cases.push_back({"duration not finite", [&] {
                     auto imus = make(0, 1, 7);
                     for (qx_IMU& imu : imus) imu.config.accel->frequency = 0;
                     return imus;
                   }()});
  for (Case& c : cases) {
    const std::vector<footfall::DatasetMap> before = [&] {
      std::vector<footfall::DatasetMap> maps;
      for (const qx_IMU& imu : c.imus) maps.push_back(imu.datasets);
      return maps;
    }();
    EXPECT_FALSE(qx_sync(c.imus)) << c.name;
    for (std::size_t i = 0; i < c.imus.size(); ++i)
      EXPECT_TRUE(same_bits(c.imus[i].datasets, before[i])) << c.name;
  }

  auto any_group = make(0, 1, -1);
  EXPECT_TRUE(qx_sync(any_group));
}

// With recording 0's radio in mode 2, every recording's role and group come from its configuration,
// whatever its own radio says; group -1 joins any group, and a recording 0 in group -1 takes only
// others in group -1.
TEST(Sync, RadioMode2RolesAndGroupsComeFromTheConfiguration) {
  struct Case {
    const char* name;
    std::array<int, 2> roles, groups;
    bool synchronised;
  };
  const std::vector<Case> cases = {
      {"master and follower", {0, 1}, {5, 5}, true},
      {"follower in any group", {0, 1}, {5, -1}, true},
      {"follower in another group", {0, 1}, {5, 6}, false},
      {"recording 0 in any group", {0, 1}, {-1, 5}, false},
      {"both in any group", {1, 0}, {-1, -1}, true},
      {"two masters", {0, 0}, {5, 5}, false},
      {"no master", {1, 1}, {5, 5}, false},
  };
  for (const Case& c : cases) {
    std::vector<qx_IMU> imus(2);
    for (std::size_t i = 0; i < 2; ++i) {
      qx_Config& config = imus[i].config;
      config.base_frequency = 100;
      config.accel->frequency = 100;
      config.sync_role = c.roles[i];
      config.sync_group = c.groups[i];
      // The radio's own settings would make both masters of group 9.
      config.radio->group = 9;
      imus[i].datasets[1] = signal(100, 100);
    }
    imus[1].config.radio->mode = 0;
    EXPECT_EQ(qx_sync(imus), c.synchronised) << c.name;
  }
}

// The worker overload refuses lists it cannot use and creates nothing then; otherwise it hands back
// one new map per recording and writes to none of its inputs.
TEST(Sync, WorkerOverloadOnLists) {
  std::vector<qx_IMU> imus = {radio_recording(0, 0.0), radio_recording(1, 0.5)};
  for (qx_IMU& imu : imus) imu.datasets[1] = signal(1000, 100);
  imus[1].datasets[8] = qx_Dataset{1, 3, {1, 2, 3}, {0.2, 5.0, 10.5}};
  // Each of recording 0's values is its place in the data, so that a channel taken from the wrong
  // place shows.
  std::vector<double>& places = imus[0].datasets[1].data;
  for (std::size_t j = 0; j < places.size(); ++j) places[j] = static_cast<double>(j);
  const std::vector<const qx_Config*> configs = {&imus[0].config, &imus[1].config};
  const std::vector<const DatasetMap*> maps = {&imus[0].datasets, &imus[1].datasets};
  qx_Config cleared;
  cleared.clear();
  struct Case {
    const char* name;
    std::vector<const qx_Config*> configs;
    std::vector<const DatasetMap*> maps;
  };
  const std::vector<Case> refused = {
      {"one recording", {configs[0]}, {maps[0]}},
      {"lists of different lengths", configs, {maps[0]}},
      {"no configuration for recording 0", {nullptr, configs[1]}, maps},
      {"no datasets for recording 1", configs, {maps[0], nullptr}},
      {"recording 0 without its standard components", {&cleared, configs[1]}, maps},
  };
  for (const Case& c : refused) {
    std::vector<std::unique_ptr<DatasetMap>> result;
    EXPECT_FALSE(qx_sync(result, c.configs, c.maps)) << c.name;
    EXPECT_TRUE(result.empty()) << c.name;
  }

  const std::vector<DatasetMap> before = {imus[0].datasets, imus[1].datasets};
  std::vector<std::unique_ptr<DatasetMap>> result;
  ASSERT_TRUE(qx_sync(result, configs, maps));
  ASSERT_EQ(result.size(), 2U);
  // Recording 0 keeps its samples 50 to 999 of each channel; recording 1, moved by 0.5 s, its first
  // 950, which a signal made to start at 0.5 s holds too, and its one event in [0.5, 10.0] s.
  const qx_Dataset& master = result[0]->at(1);
  ASSERT_EQ(master.count, 950U);
  EXPECT_EQ(master.channels, 3U);
  EXPECT_EQ(master.data.size(), 3 * 950U);
  for (const std::size_t c : {0, 1, 2}) {
    EXPECT_EQ(master.data[c * 950], static_cast<double>(c * 1000 + 50)) << c;
    EXPECT_EQ(master.data[c * 950 + 949], static_cast<double>(c * 1000 + 999)) << c;
  }
  EXPECT_EQ(master.time.front(), 0.5);
  EXPECT_EQ(*result[1], (DatasetMap{{1, signal(950, 100, 0.5)}, {8, qx_Dataset{1, 1, {2}, {5.0}}}}));
  EXPECT_EQ(imus[0].datasets, before[0]);
  EXPECT_EQ(imus[1].datasets, before[1]);
}

// Lists it can use but recordings it cannot synchronise (two masters): one new map per recording
// all the same, each empty.
TEST(Sync, WorkerOverloadFailingHandsBackEmptyMaps) {
  std::vector<qx_IMU> masters = {radio_recording(0, 0.0), radio_recording(0, 0.0)};
  for (qx_IMU& imu : masters) imu.datasets[1] = signal(100, 100);
  std::vector<std::unique_ptr<DatasetMap>> result;
  EXPECT_FALSE(qx_sync(result, {&masters[0].config, &masters[1].config},
                       {&masters[0].datasets, &masters[1].datasets}));
  ASSERT_EQ(result.size(), 2U);
  EXPECT_TRUE(result[0]->empty() && result[1]->empty());
}

// BLE2 packets carry a clock time (ms, s, min) and the device time (s) of the same moment. Only the
// first packet counts; the second, a second later on both clocks, is there to be passed over.
qx_Dataset ble2_packet(double ms, double s, double min, double device_s) {
  qx_Dataset d{9, 2, std::vector<double>(18, 0.0), {0.0, 1.0}};
  d.data[0] = ms;
  d.data[1] = 9.0;
  d.data[2] = s;
  d.data[3] = s + 1;
  d.data[4] = min;
  d.data[5] = min + 1;
  d.data[14] = device_s;
  d.data[15] = device_s + 10;
  return d;
}

// Offset = (minutes * 60 * 1000 + seconds * 1000 + ms) - device s * 1000. Recording 0: 17 min 59 s
// 250 ms at device time 12.5 s, 1,066,750 ms; recording 1: 18 min 4 s 500 ms at 20 s, 1,064,500 ms.
// Recording 1 is the reference and recording 0 moves by 2.25 s. Channels 3 to 6 and 8 take no part.
TEST(Sync, Ble2OffsetsShiftFromTheEarliest) {
  std::vector<qx_IMU> imus(2);
  for (qx_IMU& imu : imus) {
    imu.config.ble2->enabled = true;
    imu.config.accel->frequency = 100;
    imu.datasets[1] = signal(1000, 100);
  }
  imus[0].datasets[5] = ble2_packet(250.0, 59.0, 17.0, 12.5);
  imus[1].datasets[5] = ble2_packet(500.0, 4.0, 18.0, 20.0);
  for (std::size_t c : {3, 4, 5, 6, 8}) imus[1].datasets[5].data[2 * c] = 40.0 + static_cast<double>(c);
  ASSERT_TRUE(qx_sync(imus));
  // Both start at 2.25 s: recording 0 with its sample 0, recording 1 with its sample 225; 7.75 s remain.
  EXPECT_EQ(imus[0].datasets.at(1).time.front(), 2.25);
  EXPECT_EQ(imus[0].datasets.at(1).data.front(), 0.0);
  EXPECT_EQ(imus[1].datasets.at(1).time.front(), 2.25);
  EXPECT_EQ(imus[1].datasets.at(1).data.front(), 225.0);
  EXPECT_EQ(imus[0].datasets.at(1).count, 775U);
  EXPECT_EQ(imus[1].datasets.at(1).count, 775U);
  EXPECT_EQ(imus[0].datasets.count(5), 0U);

  // A recording whose BLE2 dataset is empty has offset 0: here it is the reference, and recording 0
  // (3 s 250 ms at device time 1 s: 2,250 ms) moves by 2.25 s.
  imus[0].datasets[1] = signal(1000, 100);
  imus[1].datasets[1] = signal(1000, 100);
  imus[0].datasets[5] = ble2_packet(250.0, 3.0, 0.0, 1.0);
  imus[1].datasets[5] = qx_Dataset{9, 0, {}, {}};
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(1).time.front(), 2.25);
  EXPECT_EQ(imus[1].datasets.at(1).data.front(), 225.0);
}

// A recording without the BLE2 dataset cannot be placed: the lookup's error escapes, and nothing has
// changed.
TEST(Sync, Ble2RecordingWithoutPacketsThrows) {
  std::vector<qx_IMU> missing(2);
  missing[0].config.ble2->enabled = true;
  for (qx_IMU& imu : missing) imu.datasets[1] = signal(10, 100);
  missing[0].datasets[5] = ble2_packet(0, 0, 0, 0);
  EXPECT_THROW(qx_sync(missing), std::out_of_range);
  EXPECT_EQ(missing[0].datasets.count(5), 1U);
}

// Two recordings with two BLE synchronisation points each, at 128 ticks per second, and 10 s of
// accelerometer at 8 Hz.
std::vector<qx_IMU> ble_pair() {
  std::vector<qx_IMU> imus(2);
  struct Points {
    int s1, ms1, ticks1, s2, ms2, ticks2;
  };
  const std::array<Points, 2> points = {Points{30, 250, 1280, 40, 750, 2560},
                                        Points{31, 500, 1536, 41, 250, 2688}};
  for (int i = 0; i < 2; ++i) {
    qx_Config& c = imus[i].config;
    c.base_frequency = 128;
    c.accel->frequency = 8;
    auto& ble = *qx_create_component<qx_BLE>(12, &c);
    ble.enabled = true;
    ble.sync1_seconds = points[i].s1;
    ble.sync1_millis = points[i].ms1;
    ble.sync1_ticks = points[i].ticks1;
    ble.sync2_seconds = points[i].s2;
    ble.sync2_millis = points[i].ms2;
    ble.sync2_ticks = points[i].ticks2;
    imus[i].datasets[1] = signal(80, 8);
  }
  return imus;
}

// Offset = mean over the two points of (s * 1000 + ms) / 1000 - ticks / base frequency. Recording 0:
// 30.25 - 10 = 20.25 and 40.75 - 20 = 20.75, mean 20.5; recording 1: 31.5 - 12 = 19.5 and
// 41.25 - 21 = 20.25, mean 19.875. Recording 0 moves by 0.625 s (either point alone would give 0.75
// or 0.5).
TEST(Sync, BleSynchronisationPoints) {
  std::vector<qx_IMU> imus = ble_pair();
  ASSERT_TRUE(qx_sync(imus));
  // From 0.625 s on, 9.375 s remain in recording 1: 75 samples of 8 Hz.
  EXPECT_EQ(imus[0].datasets.at(1).time.front(), 0.625);
  EXPECT_EQ(imus[0].datasets.at(1).data.front(), 0.0);
  EXPECT_EQ(imus[1].datasets.at(1).data.front(), 5.0);
  EXPECT_EQ(imus[1].datasets.at(1).count, 75U);
}

// Recording 0 alone chooses the method: without its points, the radio settings (mode 2, recording 1
// a follower with no tick difference) apply although recording 1 has points, and nothing moves.
TEST(Sync, RecordingZeroAloneChoosesTheMethod) {
  std::vector<qx_IMU> imus = ble_pair();
  qx_create_component<qx_BLE>(12, &imus[0].config)->enabled = false;
  imus[1].config.sync_role = 1;
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[1].datasets.at(1).data.front(), 0.0);
  EXPECT_EQ(imus[0].datasets.at(1).count, 80U);
}

TEST(Sync, WrittenRadioPairLinesUp) {
  auto pair = simulator::radio_pair(256, 0.125);
  const Eigen::MatrixX3d accel = Eigen::MatrixX3d::Ones(2560, 3);
  pair.master.accelerometer(accel, 256).gyroscope(accel, 256);
  pair.follower.accelerometer(accel, 256).gyroscope(accel, 256);
  std::vector<qx_IMU> imus = {{pair.master.config(), pair.master.datasets()},
                              {pair.follower.config(), pair.follower.datasets()}};
  ASSERT_TRUE(qx_sync(imus));
  EXPECT_EQ(imus[0].datasets.at(2).count, 2560U - 32U);
  EXPECT_EQ(imus[1].datasets.at(2).time.front(), 0.125);
}

TEST(Sync, LabWalkRecordings) {
  const char* folder = std::getenv("FOOTFALL_RECORDINGS");
  if (folder == nullptr) GTEST_SKIP() << "FOOTFALL_RECORDINGS is not set";
  const std::filesystem::path root(folder);
  std::vector<qx_IMU> imus;
  ASSERT_TRUE(qx_read(imus, {(root / "lab-walk-left.bin").string(), (root / "lab-walk-right.bin").string()}));
  ASSERT_TRUE(qx_sync(imus));
  for (const qx_IMU& imu : imus) {
    for (const int key : {1, 2}) {
      EXPECT_EQ(imu.datasets.at(key).count, 9877U);
      EXPECT_NEAR(imu.datasets.at(key).time.front(), 0.125, 1e-9);
    }
  }
}

}  // namespace
}  // namespace footfall::testing
