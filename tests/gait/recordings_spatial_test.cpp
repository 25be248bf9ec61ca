// The walking road on real recordings with an optical reference: cycle counts, stride length
// against the motion capture, sides, and every spatial column against an independent
// calculation of the same definitions.
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

#include "csv_table.h"
#include "records_fixtures.h"

namespace {

using footfall::testing::read_csv;
using footfall::testing::recordings_folder;
using Table = footfall::testing::CsvTable;

// The feet in result hold pointers to the elements of imus, and left_foot and right_foot point
// into result.feet. Filling or resizing imus after gait_prepare_result would leave those pointers
// dangling, and a copied Walk would still refer to the original's recordings.
struct Walk {
  std::vector<qx_IMU> imus;
  gait_result result;
};

// The host's walking road over the whole recordings, with a foot length of 28 cm and automatic
// sides.
void analyse(Walk& walk, const std::filesystem::path& folder, const std::vector<std::string>& names) {
  // The order of names matters: callers use the position of a name as the index of both its
  // recording and its foot.
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back((folder / (name + ".bin")).string());
  ASSERT_TRUE(qx_read(walk.imus, files));
  // A lone recording has no other to be aligned with, so synchronisation runs for pairs only.
  if (walk.imus.size() > 1) {
    ASSERT_TRUE(qx_sync(walk.imus));
  }
  ASSERT_TRUE(gait_calibrate(walk.imus, {}));
  gait_prepare_result(walk.result, walk.imus);
  ASSERT_TRUE(gait_analyze_temporal(walk.result, {}));
  gait_analyze_spatial_settings settings;
  settings.foot_length = 28.0F;
  ASSERT_TRUE(gait_analyze_spatial(walk.result, settings));
}

// Horizontal position of the reference at time t (s), linear between its samples.
std::array<double, 2> reference_position(const Table& track, double t) {
  const auto& rows = track.rows;
  // Starting at 1 keeps rows[i - 1] valid, and stopping at the last row keeps rows[i] valid, so
  // the track needs at least two rows. With samples at 0.0, 0.1 and 0.2 s, t = 0.15 ends at i = 2
  // with w = 0.5. A time outside the track is extrapolated from the nearest segment: t = 0.25
  // gives w = 1.5.
  std::size_t i = 1;
  while (i + 1 < rows.size() && rows[i][0] < t) ++i;
  const double w = (t - rows[i - 1][0]) / (rows[i][0] - rows[i - 1][0]);
  return {rows[i - 1][1] + w * (rows[i][1] - rows[i - 1][1]),
          rows[i - 1][2] + w * (rows[i][2] - rows[i - 1][2])};
}

double mean_stride_error(const gait_foot_result& foot, const qx_IMU& imu, const Table& track) {
  // Cycle boundaries are sample indices, so the gyroscope's time column turns them into the
  // seconds that the reference track is looked up by.
  const std::vector<double>& time = imu.datasets.at(2).time;
  double total = 0.0;
  for (const gait_foot_cycle& cycle : foot.cycles) {
    const auto from = reference_position(track, time[static_cast<std::size_t>(cycle.start)]);
    const auto to = reference_position(track, time[static_cast<std::size_t>(cycle.end)]);
    // Taking the absolute value per cycle stops long and short strides from cancelling: errors of
    // +0.02 m and -0.02 m average to 0.02, not 0.
    total += std::abs(cycle.slength - std::hypot(to[0] - from[0], to[1] - from[1]));
  }
  // Without cycles this is 0.0 / 0.0, a NaN, which fails the callers' EXPECT_LE, so an empty
  // result cannot pass as a perfect one.
  return total / static_cast<double>(foot.cycles.size());
}

// The cross-check prints six significant digits.
void expect_cross_check(const gait_foot_result& foot, const Table& check) {
  // The fatal check comes first because the loop below indexes check.rows by cycle number.
  ASSERT_EQ(foot.cycles.size(), check.rows.size());
  struct Column {
    const char* name;
    double gait_foot_cycle::*member;
  };
  // Each name is also the column heading looked up in the table, so the order of columns in the
  // file does not matter.
  const std::array<Column, 16> columns{{
      {"slength", &gait_foot_cycle::slength},
      {"swidth", &gait_foot_cycle::swidth},
      {"pathlength", &gait_foot_cycle::pathlength},
      {"speed", &gait_foot_cycle::speed},
      {"ta", &gait_foot_cycle::ta},
      {"peakswing", &gait_foot_cycle::peakswing},
      {"top", &gait_foot_cycle::top},
      {"hsp", &gait_foot_cycle::hsp},
      {"pronation", &gait_foot_cycle::pronation},
      {"maxhc", &gait_foot_cycle::maxhc},
      {"mintc", &gait_foot_cycle::mintc},
      {"maxtc1", &gait_foot_cycle::maxtc1},
      {"maxtc2", &gait_foot_cycle::maxtc2},
      {"mtcs", &gait_foot_cycle::mtcs},
      {"impact_vert", &gait_foot_cycle::impact_vert},
      {"impact_break", &gait_foot_cycle::impact_break},
  }};
  std::size_t row = 0;
  for (const gait_foot_cycle& cycle : foot.cycles) {
    for (const Column& column : columns) {
      const double expected = check.rows[row][check.column(column.name)];
      // The relative term covers the rounding of the printed value, and the absolute term keeps a
      // margin near zero. An expected 123.456 may be rounded by 0.0005 and is allowed about
      // 0.00124.
      EXPECT_NEAR(cycle.*column.member, expected, 1e-5 + 1e-5 * std::abs(expected))
          << column.name << " of cycle " << row;
    }
    ++row;
  }
}

class RecordedWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found = recordings_folder();
    // A skip in SetUp also keeps the test body from running, so folder_ is set whenever a body
    // reads it.
    if (!found) GTEST_SKIP() << "FOOTFALL_RECORDINGS is not set";
    folder_ = *found;
  }

  std::filesystem::path folder_;
};

TEST_F(RecordedWalk, OneFootWalksMatchCountsReferenceAndCrossCheck) {
  struct Case {
    const char* name;
    std::size_t cycles;
    double max_stride_error;  // m
  };
  for (const Case& c : {Case{"circle-walk", 22, 0.03}, Case{"slow-walk", 21, 0.03}}) {
    SCOPED_TRACE(c.name);
    Walk walk;
    analyse(walk, folder_, {c.name});
    const gait_foot_result& foot = walk.result.feet[0];
    EXPECT_EQ(foot.cycles.size(), c.cycles);
    EXPECT_LE(
        mean_stride_error(foot, walk.imus[0], read_csv(folder_ / (std::string(c.name) + ".position.csv"))),
        c.max_stride_error);
    expect_cross_check(foot, read_csv(folder_ / (std::string(c.name) + ".cycles.csv")));
    // A single recording must not be given a side, even though sides are left to be found
    // automatically.
    EXPECT_EQ(walk.result.left_foot, nullptr);
  }
}

TEST_F(RecordedWalk, LabWalkFindsTheSidesInEitherFileOrder) {
  const std::array<std::string, 2> sides{"lab-walk-left", "lab-walk-right"};
  const std::array<std::size_t, 2> cycles{32, 31};
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "right file first" : "left file first");
    // This is the index of the left foot's file, hence 1 when the right file comes first; the
    // other foot is 1 - left.
    const std::size_t left = swapped ? 1 : 0;
    Walk walk;
    analyse(walk, folder_, swapped ? std::vector{sides[1], sides[0]} : std::vector{sides[0], sides[1]});
    // Comparing addresses proves that the side pointers refer to the elements of feet themselves,
    // not to copies with equal contents.
    ASSERT_EQ(walk.result.left_foot, &walk.result.feet[left]);
    ASSERT_EQ(walk.result.right_foot, &walk.result.feet[1 - left]);
    for (std::size_t side = 0; side < 2; ++side) {
      SCOPED_TRACE(sides[side]);
      const std::size_t foot = side == 0 ? left : 1 - left;
      EXPECT_EQ(walk.result.feet[foot].cycles.size(), cycles[side]);
      const Table track = read_csv(folder_ / (sides[side] + ".position.csv"));
      EXPECT_LE(mean_stride_error(walk.result.feet[foot], walk.imus[foot], track), 0.05);
      expect_cross_check(walk.result.feet[foot], read_csv(folder_ / (sides[side] + ".cycles.csv")));
    }

    // Every bilateral record links a right cycle struck at its A heel strike; steps alternate.
    for (const gait_feet_cycle& record : walk.result.bilateral.cycles) {
      ASSERT_NE(record.right_cycle, nullptr);
      EXPECT_EQ(record.right_cycle->heel_strike, record.heel_strike_a);
      // A record may lack its left cycle, in which case there is no step to check.
      if (record.left_cycle == nullptr) continue;
      EXPECT_EQ(record.left_cycle->heel_strike, record.heel_strike_b);
      EXPECT_GT(record.left_cycle->steptime, 0.3);
      EXPECT_LT(record.left_cycle->steptime, 0.8);
    }
  }
}

}  // namespace
