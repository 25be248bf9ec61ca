/*
 * Checks the bookkeeping around the gait records, without running any analysis. Preparing a result
 * has to give one foot per recording, in the same order, with each foot pointing at the caller's
 * element. The remaining tests fix what copying a foot duplicates or shares, and which values mark
 * a field as not yet computed.
 */
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

namespace {

TEST(RecordsPrepareResult, SizesTheFeetAndPointsThemAtTheRecordings) {
  std::vector<qx_IMU> two(2);
  gait_result result;
  gait_prepare_result(result, two);
  ASSERT_EQ(result.feet.size(), 2U);
  EXPECT_EQ(result.feet[0].imu, &two[0]);
  EXPECT_EQ(result.feet[1].imu, &two[1]);

  // These marks show that preparing again with fewer recordings keeps what the remaining foot
  // already holds and replaces only its recording pointer.
  result.feet[0].motionless = {4, 9};
  result.feet[0].cycles.emplace_back().start = 4;
  std::vector<qx_IMU> one(1);
  gait_prepare_result(result, one);
  ASSERT_EQ(result.feet.size(), 1U);
  EXPECT_EQ(result.feet[0].imu, &one[0]);
  EXPECT_EQ(result.feet[0].motionless, (std::list<int>{4, 9}));
  EXPECT_EQ(result.feet[0].cycles.front().start, 4);

  std::vector<qx_IMU> none;
  gait_prepare_result(result, none);
  EXPECT_TRUE(result.feet.empty());
  EXPECT_EQ(result.left_foot, nullptr);
  EXPECT_EQ(result.warnings, 0U);
}

// Changing the original after the copy exposes any shared list: the copy must still read {1, 2}
// and 7, while its imu remains the same address.
TEST(RecordsPrepareResult, ACopiedFootOwnsItsListsAndSharesItsRecording) {
  qx_IMU imu;
  gait_foot_result foot;
  foot.imu = &imu;
  foot.motionless = {1, 2};
  foot.cycle_candidates.emplace_back().mid_swing = 7;
  gait_foot_result copy = foot;
  foot.motionless.push_back(3);
  foot.cycle_candidates.front().mid_swing = 8;
  EXPECT_EQ(copy.imu, &imu);
  EXPECT_EQ(copy.motionless, (std::list<int>{1, 2}));
  EXPECT_EQ(copy.cycle_candidates.front().mid_swing, 7);
}

// Zero is a valid sample index and a possible measurement, so -1 is what tells an unset field
// apart.
TEST(RecordsDefaults, ADeclaredCycleHoldsOnlySentinels) {
  const gait_foot_cycle cycle;
  for (const int index : {cycle.start, cycle.heel_off, cycle.toe_off, cycle.mid_swing, cycle.heel_strike,
                          cycle.foot_flat, cycle.end, cycle.cycle_number}) {
    EXPECT_EQ(index, -1);
  }
  // The list is written out by hand, so a field added to the cycle is checked only once it is
  // named here.
  const std::vector<double> values = {cycle.hs_time,   cycle.gct,         cycle.swing,       cycle.stance,
                                      cycle.stance_ms, cycle.cadence,     cycle.ldr,         cycle.ffr,
                                      cycle.pur,       cycle.slength,     cycle.swidth,      cycle.pathlength,
                                      cycle.speed,     cycle.ta,          cycle.peakswing,   cycle.top,
                                      cycle.hsp,       cycle.steptime,    cycle.steplength,  cycle.pronation,
                                      cycle.maxhc,     cycle.mintc,       cycle.maxtc1,      cycle.maxtc2,
                                      cycle.mtcs,      cycle.impact_vert, cycle.impact_break};
  for (const double value : values) {
    EXPECT_EQ(value, -1.0);
  }
  const gait_feet_cycle bilateral;
  EXPECT_EQ(bilateral.ds, -1.0);
  EXPECT_EQ(bilateral.right_cycle, nullptr);
  const gait_statistics_parameter parameter;
  EXPECT_EQ(parameter.mean, -1.0);
  EXPECT_EQ(parameter.ratio, -1.0);
  // The flag starts false alongside the -1 values, so a parameter that was never filled in does
  // not pass for a computed one.
  EXPECT_FALSE(parameter.valid);
}

}  // namespace
