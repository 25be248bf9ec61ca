// The temporal stage on real walks: cycle counts, and every temporal column against an
// independent calculation of the same definitions.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

#include "records_fixtures.h"

namespace {

using footfall::testing::recordings_folder;

// Rows of a cross-check table, by column name.
struct CrossCheck {
  // Header names, in file order. The position of a name here is also the index of its value within
  // each row.
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;

  // Looks a cell up by header name, so the column order in the file doesn't matter. An unknown
  // name records a test failure and yields 0.0 instead of indexing past the row. The row itself
  // isn't checked here; expect_cross_check compares the row count with the cycle count first.
  [[nodiscard]] double at(std::size_t row, const std::string& column) const {
    const auto c = std::find(columns.begin(), columns.end(), column);
    EXPECT_NE(c, columns.end()) << column;
    return c == columns.end() ? 0.0 : rows[row][static_cast<std::size_t>(c - columns.begin())];
  }
};

// The first line supplies the column names and each later line one row. A file that can't be
// opened gives an empty table, which then shows up as a row count mismatch in expect_cross_check.
CrossCheck read_cross_check(const std::filesystem::path& path) {
  CrossCheck table;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::stringstream header(line);
  for (std::string name; std::getline(header, name, ',');) {
    table.columns.push_back(name);
  }
  while (std::getline(in, line)) {
    std::stringstream cells(line);
    auto& row = table.rows.emplace_back();
    for (std::string cell; std::getline(cells, cell, ',');) {
      // Every cell below the header has to be numeric, as std::stod throws on text it can't
      // convert.
      row.push_back(std::stod(cell));
    }
  }
  return table;
}

// Runs the stages in the order they build on each other, filling the caller's imus along the way.
// The checks are EXPECT because ASSERT needs a void function, so later stages still run after a
// failed one.
gait_result temporal(std::vector<qx_IMU>& imus, const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> paths;
  for (const auto& file : files) {
    paths.push_back(file.string());
  }
  gait_result result;
  EXPECT_TRUE(qx_read(imus, paths));
  // Synchronization applies only between recordings, so a one-foot walk skips it.
  if (imus.size() > 1) {
    EXPECT_TRUE(qx_sync(imus));
  }
  EXPECT_TRUE(gait_calibrate(imus, {}));
  gait_prepare_result(result, imus);
  EXPECT_TRUE(gait_analyze_temporal(result, {}));
  return result;
}

// Both name lists are paired by position with the vectors built in expect_cross_check, so a change
// of order here needs the same change there.
const std::vector<std::string> kIndexColumns = {"start",       "heel_off",  "toe_off", "mid_swing",
                                                "heel_strike", "foot_flat", "end"};
const std::vector<std::string> kValueColumns = {"gct",     "swing", "stance", "stance_ms",
                                                "cadence", "ldr",   "ffr",    "pur"};

void expect_cross_check(const gait_foot_result& foot, const std::filesystem::path& table_path) {
  const CrossCheck table = read_cross_check(table_path);
  // A mismatch leaves this function only, before any row is indexed; the calling test carries on.
  ASSERT_EQ(foot.cycles.size(), table.rows.size()) << table_path;
  std::size_t row = 0;
  for (const gait_foot_cycle& cycle : foot.cycles) {
    const std::vector<int> indices = {cycle.start,       cycle.heel_off,  cycle.toe_off, cycle.mid_swing,
                                      cycle.heel_strike, cycle.foot_flat, cycle.end};
    const std::vector<double> values = {cycle.gct,     cycle.swing, cycle.stance, cycle.stance_ms,
                                        cycle.cadence, cycle.ldr,   cycle.ffr,    cycle.pur};
    for (std::size_t c = 0; c < indices.size(); ++c) {
      // Sample indices must match exactly, with no tolerance.
      EXPECT_EQ(indices[c], table.at(row, kIndexColumns[c]))
          << table_path.stem() << " cycle " << row << " " << kIndexColumns[c];
    }
    for (std::size_t c = 0; c < values.size(); ++c) {
      // The table holds six significant digits.
      const double expected = table.at(row, kValueColumns[c]);
      // The tolerance is relative above 1 and absolute below it: 1234.56 allows about 0.0123,
      // while 0.5 allows 0.00001.
      EXPECT_NEAR(values[c], expected, 1e-5 * std::max(1.0, std::abs(expected)))
          << table_path.stem() << " cycle " << row << " " << kValueColumns[c];
    }
    ++row;
  }
}

TEST(TemporalRecordings, OneFootWalksMatchTheCountsAndTheCrossCheck) {
  const auto folder = recordings_folder();
  if (!folder) {
    GTEST_SKIP() << "FOOTFALL_RECORDINGS is not set";
  }
  for (const auto& [name, cycles] :
       std::vector<std::pair<std::string, std::size_t>>{{"circle-walk", 22}, {"slow-walk", 21}}) {
    std::vector<qx_IMU> imus;
    const gait_result result = temporal(imus, {*folder / (name + ".bin")});
    ASSERT_EQ(result.feet.size(), 1U);
    // The literal count pins the result separately from the table, so regenerating the table can't
    // hide a change.
    EXPECT_EQ(result.feet[0].cycles.size(), cycles) << name;
    expect_cross_check(result.feet[0], *folder / (name + ".cycles.csv"));
  }
}

TEST(TemporalRecordings, LabWalkInEitherFileOrder) {
  const auto folder = recordings_folder();
  if (!folder) {
    GTEST_SKIP() << "FOOTFALL_RECORDINGS is not set";
  }
  const std::vector<std::string> sides = {"lab-walk-left", "lab-walk-right"};
  const std::vector<std::size_t> cycles = {32, 31};
  for (const bool reversed : {false, true}) {
    // Reversed, the right foot's file is passed first and the left one second.
    const std::size_t first = reversed ? 1 : 0;
    std::vector<qx_IMU> imus;
    const gait_result result =
        temporal(imus, {*folder / (sides[first] + ".bin"), *folder / (sides[1 - first] + ".bin")});
    ASSERT_EQ(result.feet.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
      // Feet are expected in file order, so when reversed, feet[0] is compared with side 1, the
      // right foot and its 31 cycles.
      const std::size_t side = reversed ? 1 - i : i;
      EXPECT_EQ(result.feet[i].cycles.size(), cycles[side]) << sides[side];
      expect_cross_check(result.feet[i], *folder / (sides[side] + ".cycles.csv"));
    }
    // One bilateral record per cycle of the leading foot but its last, less duplicates.
    EXPECT_GE(result.bilateral.cycles.size(), 29U);
    for (const gait_feet_cycle& record : result.bilateral.cycles) {
      // A ds of exactly -1.0 is exempt from the range check, which it would otherwise fail at the
      // lower bound.
      if (record.ds != -1.0) {
        EXPECT_GT(record.ds, 5.0);
        EXPECT_LT(record.ds, 60.0);
      }
    }
  }
}

}  // namespace
