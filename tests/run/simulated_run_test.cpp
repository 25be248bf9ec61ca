// The running stages on a simulated run whose truth is known: every stride found with its time,
// its flight and its strike angle, the contacts in the right order, with either mid-swing method
// and any mounting.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/input/input.h>
#include <footfall/run/run.h>

#include "simulator/foot_pose.h"
#include "simulator/run_simulator.h"

namespace footfall::sim {
namespace {

struct Case {
  int frequency = 256;
  int midswing_method = 1;
  std::uint64_t mounting_seed = 0;  // 0: identity mountings
  double strike_angle_deg = 15.0;
};

struct Analysed {
  SimulatedRun run;
  std::vector<qx_IMU> imus;
  run_result result;
};

// The running road as a host runs it on two recordings made together, right foot first.
void analyse(const Case& c, Analysed& out) {
  RunSettings settings;
  settings.frequency = c.frequency;
  settings.strides = 24;
  settings.strike_angle_deg = c.strike_angle_deg;
  if (c.mounting_seed != 0) {
    settings.right_mounting = random_mounting(c.mounting_seed);
    settings.left_mounting = random_mounting(c.mounting_seed + 1000);
  }
  settings.noise.seed = c.mounting_seed + 5;
  out.run = simulate_run(settings);
  out.imus = {out.run.right.imu, out.run.left.imu};
  ASSERT_TRUE(run_calibrate(out.imus, run_calibrate_settings{}));
  out.result.feet.resize(2);
  out.result.feet[0].imu = &out.imus[0];
  out.result.feet[1].imu = &out.imus[1];
  run_analyze_temporal_settings temporal;
  temporal.midswing_method = c.midswing_method;
  ASSERT_TRUE(run_analyze_temporal(out.result, temporal));
  ASSERT_TRUE(run_analyze_spatial(out.result, run_analyze_spatial_settings{1, 0}));
  run_analyze_speed_settings speed;
  ASSERT_TRUE(run_analyze_speed(out.result, speed));
}

// Nose-up pitch of the foot at t, in degrees: the angle of its long axis above the horizontal.
double foot_pitch_deg(const SimulatedFoot& foot, double t) {
  const Eigen::Vector3d forward = foot.trajectory.pose(t).orientation * Eigen::Vector3d::UnitX();
  return std::asin(forward.z()) * 180.0 / 3.141592653589793;
}

struct Found {
  Side side = Side::right;
  const run_foot_cycle* cycle = nullptr;
};

class SimulatedRunStages : public ::testing::TestWithParam<Case> {};

TEST_P(SimulatedRunStages, RecoverEveryStride) {
  const Case c = GetParam();
  Analysed a;
  analyse(c, a);
  const double fs = c.frequency;
  // Contact and lift-off are the pitch rate's negative peaks, found to within a sample of the
  // instants the foot meets and leaves the ground.
  const double time_tolerance_s = std::max(1.0 / fs, 0.003);

  std::vector<Found> found;
  for (const Side side : {Side::right, Side::left}) {
    const run_foot_result& foot = side == Side::right ? a.result.feet[0] : a.result.feet[1];
    for (const run_foot_cycle& cycle : foot.cycles) found.push_back({side, &cycle});
  }
  std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) {
    return x.cycle->initial_contact_index < y.cycle->initial_contact_index;
  });
  // A stride is found from each mid-swing to the next: every contact but the one in which the
  // runner stops, which no swing follows.
  std::vector<const RunContactTruth*> expected;
  for (const RunContactTruth& contact : a.run.contacts) {
    if (!std::isnan(contact.mid_swing_s)) expected.push_back(&contact);
  }
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const run_foot_cycle& cycle = *found[i].cycle;
    const RunContactTruth& truth = *expected[i];
    EXPECT_EQ(found[i].side, truth.side) << "contact " << i;
    EXPECT_NEAR(cycle.initial_contact_index / fs, truth.initial_contact_s, time_tolerance_s);
    EXPECT_NEAR(cycle.lift_off_index / fs, truth.lift_off_s, time_tolerance_s);
    if (i + 1 < found.size()) {
      EXPECT_NEAR(cycle.flight_time, truth.flight_time_s, 2 * time_tolerance_s) << "contact " << i;
    }
    if (!std::isnan(cycle.stride_time)) {
      EXPECT_NEAR(cycle.stride_time, truth.stride_time_s, 2 * time_tolerance_s) << "contact " << i;
    }
    if (!std::isnan(cycle.strike_angle)) {
      // The pitch turns by degrees per sample at contact, so the angle is checked against the
      // foot's pitch at the sample taken as the contact. Integrating each rate sample over the
      // interval that follows it, as the strapdown does, leads that pitch by up to half the turn
      // of one sample.
      const SimulatedFoot& foot = found[i].side == Side::right ? a.run.right : a.run.left;
      const double contact_s = cycle.initial_contact_index / fs;
      const double pitch = foot_pitch_deg(foot, contact_s);
      const double half_sample_turn = 0.5 * std::abs(foot_pitch_deg(foot, contact_s + 1.0 / fs) - pitch);
      EXPECT_NEAR(cycle.strike_angle, pitch, half_sample_turn + 0.3) << "contact " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MethodsFrequenciesAndMountings, SimulatedRunStages,
                         ::testing::Values(Case{256, 1, 0, 15.0}, Case{256, 0, 0, 15.0},
                                           Case{128, 1, 21, 10.0}, Case{512, 0, 22, 20.0},
                                           Case{200, 1, 23, 8.0}, Case{256, 0, 24, 5.0}));

}  // namespace
}  // namespace footfall::sim
