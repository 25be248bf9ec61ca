// The walking stages on a simulated walk whose truth is known: every stride found, with its time,
// toe-off, stance, length and turn, and each foot on its own side, whatever the frequency and the mountings.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

#include "simulator/foot_pose.h"
#include "simulator/walk_simulator.h"

namespace footfall::sim {
namespace {

struct Case {
  int frequency = 256;
  std::uint64_t mounting_seed = 0;  // 0: identity mountings
  bool left_first = false;          // order of the recordings handed to the stages
};

struct Analysed {
  SimulatedWalk walk;
  std::vector<qx_IMU> imus;
  gait_result result;
};

// Runs the walking road on the simulated walk, as a host would after reading the two files.
void analyse(const WalkSettings& settings, bool left_first, Analysed& out) {
  out.walk = simulate_walk(settings);
  out.imus.clear();
  out.imus.push_back(left_first ? out.walk.left.imu : out.walk.right.imu);
  out.imus.push_back(left_first ? out.walk.right.imu : out.walk.left.imu);
  ASSERT_TRUE(gait_calibrate(out.imus, gait_calibrate_settings{}));
  gait_prepare_result(out.result, out.imus);
  ASSERT_TRUE(gait_analyze_temporal(out.result, gait_analyze_temporal_settings{}));
  ASSERT_TRUE(gait_analyze_spatial(out.result, gait_analyze_spatial_settings{}));
}

WalkSettings walk_with_turns(const Case& c) {
  WalkSettings settings;
  settings.frequency = c.frequency;
  settings.strides = 14;
  settings.turns = {{4, 2, 90.0}, {9, 3, -60.0}};
  if (c.mounting_seed != 0) {
    settings.right_mounting = random_mounting(c.mounting_seed);
    settings.left_mounting = random_mounting(c.mounting_seed + 1000);
  }
  settings.noise.seed = c.mounting_seed + 3;
  return settings;
}

// The truth stride whose heel strike lies nearest to the cycle's, within a tenth of a second.
const WalkStrideTruth* matching_stride(const SimulatedFoot& foot, int heel_strike, double fs) {
  const WalkStrideTruth* best = nullptr;
  for (const WalkStrideTruth& s : foot.strides) {
    if (std::abs(s.heel_strike_s - heel_strike / fs) < 0.1) best = &s;
  }
  return best;
}

class SimulatedWalkStages : public ::testing::TestWithParam<Case> {};

TEST_P(SimulatedWalkStages, RecoverEveryStride) {
  const Case c = GetParam();
  Analysed a;
  analyse(walk_with_turns(c), c.left_first, a);
  const double fs = c.frequency;
  // The pitch rate is flat at its peak at heel strike: sensor noise moves the peak by a few ms at
  // any frequency, and by up to a sample and a half at the lower ones. The toe-off is the largest
  // acceleration, which peaks as the toe leaves the ground: within two samples of it.
  const double time_tolerance_s = std::max(1.5 / fs, 0.006);
  const double toe_off_tolerance_s = std::max(2.0 / fs, 0.006);
  // A stride time is the difference of two heel strikes.
  const double stride_time_tolerance_s = std::max(2.5 / fs, 0.006);
  ASSERT_NE(a.result.left_foot, nullptr);
  ASSERT_NE(a.result.right_foot, nullptr);
  EXPECT_EQ(a.result.left_foot->imu, &a.imus[c.left_first ? 0 : 1]);
  EXPECT_EQ(a.result.right_foot->imu, &a.imus[c.left_first ? 1 : 0]);

  for (const SimulatedFoot* foot : {&a.walk.right, &a.walk.left}) {
    const gait_foot_result& found = foot->side == Side::left ? *a.result.left_foot : *a.result.right_foot;
    ASSERT_EQ(found.cycles.size(), foot->strides.size());
    bool first = true;
    for (const gait_foot_cycle& cycle : found.cycles) {
      const WalkStrideTruth* truth = matching_stride(*foot, cycle.heel_strike, fs);
      ASSERT_NE(truth, nullptr) << "heel strike at " << cycle.heel_strike / fs << " s";
      EXPECT_NEAR(cycle.heel_strike / fs, truth->heel_strike_s, time_tolerance_s);
      if (!first) {
        EXPECT_NEAR(cycle.gct, truth->stride_time_s, stride_time_tolerance_s);
        EXPECT_NEAR(cycle.toe_off / fs, truth->toe_off_s, toe_off_tolerance_s)
            << "stride ending " << truth->heel_strike_s;
        EXPECT_NEAR(cycle.stance, truth->stance_percent, 1.5) << "stride ending " << truth->heel_strike_s;
      }
      EXPECT_NEAR(cycle.slength, truth->stride_length_m, 0.02) << "stride ending " << truth->heel_strike_s;
      EXPECT_NEAR(cycle.ta, truth->turning_angle_deg, 0.5) << "stride ending " << truth->heel_strike_s;
      first = false;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FrequenciesAndMountings, SimulatedWalkStages,
                         ::testing::Values(Case{128, 0, false}, Case{256, 0, true}, Case{512, 0, false},
                                           Case{128, 11, true}, Case{256, 12, false}, Case{512, 13, true},
                                           Case{256, 14, true}, Case{256, 15, false}));

}  // namespace
}  // namespace footfall::sim
