// Which recording is the left foot, the bilateral links, and the step parameters.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

#include "gait/spatial_track.h"

namespace {

// One cycle per heel strike (samples at 100 Hz), each with a stride of 1.2 s and 1.4 m at
// 1.1 m/s.
gait_foot_cycle cycle_striking_at(int heel_strike, double swidth = 0.05) {
  gait_foot_cycle cycle;
  cycle.heel_strike = heel_strike;
  cycle.toe_off = heel_strike - 40;
  cycle.gct = 1.2;
  cycle.slength = 1.4;
  cycle.speed = 1.1;
  cycle.swidth = swidth;
  return cycle;
}

gait_feet_cycle record(int heel_strike_a, int heel_strike_b) {
  gait_feet_cycle r;
  r.heel_strike_a = heel_strike_a;
  r.toe_off_a = heel_strike_a == -1 ? -1 : heel_strike_a + 20;
  r.heel_strike_b = heel_strike_b;
  r.toe_off_b = heel_strike_b == -1 ? -1 : heel_strike_b + 20;
  r.next_heel_strike_a = heel_strike_a == -1 ? -1 : heel_strike_a + 120;
  return r;
}

// Two feet of a walk whose first foot in `feet` is the right one: the right foot strikes at
// `right` samples, the left at `left`.
struct TwoFeet {
  std::vector<qx_IMU> imus = std::vector<qx_IMU>(2);
  gait_result result;

  TwoFeet(const std::vector<int>& right, const std::vector<int>& left) {
    for (qx_IMU& imu : imus) imu.config.base_frequency = 100;
    gait_prepare_result(result, imus);
    for (const int strike : right) result.feet[0].cycles.push_back(cycle_striking_at(strike, -0.04));
    for (const int strike : left) result.feet[1].cycles.push_back(cycle_striking_at(strike, 0.04));
    result.right_foot = &result.feet[0];
    result.left_foot = &result.feet[1];
  }

  gait_foot_cycle& right(std::size_t i) {
    return *std::next(result.feet[0].cycles.begin(), static_cast<long>(i));
  }
  gait_foot_cycle& left(std::size_t i) {
    return *std::next(result.feet[1].cycles.begin(), static_cast<long>(i));
  }

  // Links and steps with every cycle measured but those given.
  void link(const std::vector<const gait_foot_cycle*>& unmeasured = {}) {
    footfall::MeasuredCycles measured;
    for (const gait_foot_result& foot : result.feet) {
      for (const gait_foot_cycle& cycle : foot.cycles) measured.insert(&cycle);
    }
    for (const gait_foot_cycle* cycle : unmeasured) measured.erase(cycle);
    footfall::link_bilateral_steps(result, measured);
  }
};

std::string error_of(const auto& call) {
  try {
    call();
  } catch (const gait_error& error) {
    return error.what();
  }
  return "";
}

TEST(SwingWidthMedian, LeavesOutUncomputedWidths) {
  gait_foot_result foot;
  for (const double width : {-1.0, 0.02, 0.05, 0.03}) foot.cycles.push_back(cycle_striking_at(100, width));
  EXPECT_DOUBLE_EQ(ComputeSwingWidthMedian(&foot), 0.03);
  // Within one machine epsilon of -1.0, the bound included, a width counts as not computed.
  foot.cycles.push_back(cycle_striking_at(100, -1.0 + 1e-16));
  foot.cycles.push_back(cycle_striking_at(100, -1.0 + 2.220446049250313e-16));
  EXPECT_DOUBLE_EQ(ComputeSwingWidthMedian(&foot), 0.03);

  gait_foot_result none;
  EXPECT_TRUE(std::isnan(ComputeSwingWidthMedian(&none)));
  none.cycles.push_back(cycle_striking_at(100, -1.0));
  EXPECT_TRUE(std::isnan(ComputeSwingWidthMedian(&none)));
}

TEST(SideAssignment, SettingsFirstThenFixedOrderThenSwingWidth) {
  struct Case {
    const char* name;
    int left_index;
    int right_index;
    bool fixed_order;
    double first_width;
    double second_width;
    std::optional<std::size_t> left;  // element of feet, or "Error3"
  };
  const std::vector<Case> cases{
      {"indices", 1, 0, false, 0.03, -0.03, 1},
      {"indices in recording order", 0, 1, false, -0.03, 0.03, 0},
      {"fixed order whatever the widths", -1, -1, true, -0.03, 0.03, 0},
      {"first swings right", -1, -1, false, -0.03, 0.04, 1},
      {"first swings left", -1, -1, false, 0.03, -0.04, 0},
      {"an index alone is ignored", 1, -1, false, 0.03, -0.04, 0},
      {"both swing left", -1, -1, false, 0.02, 0.05, std::nullopt},
      {"a width of zero", -1, -1, false, 0.0, 0.04, std::nullopt},
      {"no width at all", -1, -1, false, -1.0, 0.04, std::nullopt},
      {"equal indices", 1, 1, false, 0.03, -0.03, std::nullopt},
      {"index beyond the feet", 2, 0, false, 0.03, -0.03, std::nullopt},
      {"negative index", -2, 1, true, 0.03, -0.03, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoFeet feet({100}, {160});
    feet.result.left_foot = nullptr;
    feet.result.right_foot = nullptr;
    feet.right(0).swidth = c.first_width;
    feet.left(0).swidth = c.second_width;
    gait_analyze_spatial_settings settings;
    settings.left_foot_index = c.left_index;
    settings.right_foot_index = c.right_index;
    settings.fixed_foot_order = c.fixed_order;
    if (!c.left) {
      EXPECT_EQ(error_of([&] { footfall::assign_sides(feet.result, settings); }), "Error3");
      EXPECT_EQ(feet.result.left_foot, nullptr);
      continue;
    }
    footfall::assign_sides(feet.result, settings);
    EXPECT_EQ(feet.result.left_foot, &feet.result.feet[*c.left]);
    EXPECT_EQ(feet.result.right_foot, &feet.result.feet[1 - *c.left]);
  }
}

TEST(BilateralLinks, PutTheRightFootInTheAMembers) {
  // The left foot (second element) struck first, so the temporal stage made it foot A.
  TwoFeet feet({160, 280}, {100, 220});
  feet.result.bilateral.cycles = {record(100, 160), record(220, 280)};
  feet.link();
  const gait_feet_cycle& first = feet.result.bilateral.cycles.front();
  EXPECT_EQ(first.heel_strike_a, 160);
  EXPECT_EQ(first.toe_off_a, 180);
  EXPECT_EQ(first.heel_strike_b, 100);
  EXPECT_EQ(first.toe_off_b, 120);
  EXPECT_EQ(first.next_heel_strike_a, 220);  // still the former foot A's
  EXPECT_EQ(first.right_cycle, &feet.right(0));
  EXPECT_EQ(first.left_cycle, &feet.left(0));
  EXPECT_EQ(feet.result.bilateral.cycles.back().right_cycle, &feet.right(1));
}

TEST(BilateralLinks, OnATieOfFirstHeelStrikesTheSecondRecordingIsFootA) {
  // The left foot is the second element; both feet first strike at sample 100.
  TwoFeet feet({100, 220}, {100, 230});
  gait_feet_cycle tied = record(100, 100);
  tied.toe_off_a = 130;  // the left foot's, as foot A
  tied.toe_off_b = 125;
  feet.result.bilateral.cycles = {tied};
  feet.link();
  EXPECT_EQ(feet.result.bilateral.cycles.front().toe_off_a, 125);
  EXPECT_EQ(feet.result.bilateral.cycles.front().toe_off_b, 130);
}

TEST(BilateralLinks, NameTheHeelStrikeThatNoCycleHas) {
  TwoFeet feet({100, 220}, {160, 281});
  feet.result.bilateral.cycles = {record(100, 160), record(999, 281)};
  EXPECT_EQ(error_of([&] { feet.link(); }), "Right foot cycle not found!");
  EXPECT_EQ(feet.result.bilateral.cycles.front().left_cycle, &feet.left(0));

  feet.result.bilateral.cycles = {record(100, 160), record(220, 999)};
  EXPECT_EQ(error_of([&] { feet.link(); }), "Left foot cycle not found!");
  EXPECT_EQ(feet.result.bilateral.cycles.back().right_cycle, &feet.right(1));
}

TEST(StepParameters, RunFromTheOtherFootsHeelStrike) {
  TwoFeet feet({100, 220}, {160, 281});
  feet.result.bilateral.cycles = {record(100, 160), record(220, 281)};
  feet.link();
  // The right foot struck first: its stride stands for its first step.
  EXPECT_DOUBLE_EQ(feet.right(0).steptime, 1.2);
  EXPECT_DOUBLE_EQ(feet.right(0).steplength, 1.4);
  EXPECT_DOUBLE_EQ(feet.left(0).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.left(0).steplength, 0.6 * 1.1);
  EXPECT_DOUBLE_EQ(feet.right(1).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.left(1).steptime, 0.61);
  EXPECT_DOUBLE_EQ(feet.left(1).steplength, 0.61 * 1.1);
}

TEST(StepParameters, LeftFootFirstTakesItsCycleTimeToo) {
  TwoFeet feet({160, 280}, {100, 220});
  feet.result.bilateral.cycles = {record(100, 160), record(220, 280)};
  feet.link();
  EXPECT_DOUBLE_EQ(feet.left(0).steptime, 1.2);
  EXPECT_DOUBLE_EQ(feet.left(0).steplength, 1.4);
  EXPECT_DOUBLE_EQ(feet.right(0).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.left(1).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.right(1).steptime, 0.6);
}

TEST(StepParameters, AfterARecordWithoutAHeelStrikeTheLeadingStepIsNotMeasured) {
  // The left heel strike of the second record is missing: the right foot's next step would run
  // from 160 to 340, a stride and a half.
  TwoFeet feet({100, 220, 340, 460}, {160, 400, 520});
  feet.result.bilateral.cycles = {record(100, 160), record(220, -1), record(340, 400), record(460, 520)};
  feet.link();
  EXPECT_EQ(feet.result.bilateral.cycles.front().right_cycle, &feet.right(0));
  EXPECT_EQ(std::next(feet.result.bilateral.cycles.begin())->right_cycle, &feet.right(1));
  EXPECT_EQ(std::next(feet.result.bilateral.cycles.begin())->left_cycle, nullptr);
  EXPECT_DOUBLE_EQ(feet.right(1).steptime, -1.0);
  EXPECT_DOUBLE_EQ(feet.right(2).steptime, -1.0);
  EXPECT_DOUBLE_EQ(feet.right(2).steplength, -1.0);
  EXPECT_DOUBLE_EQ(feet.left(1).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.right(3).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.left(2).steptime, 0.6);

  // The same with the left foot leading (and so foot A of the records).
  TwoFeet left_first({160, 400, 520}, {100, 220, 340, 460});
  left_first.result.bilateral.cycles = {record(100, 160), record(220, -1), record(340, 400),
                                        record(460, 520)};
  left_first.link();
  EXPECT_DOUBLE_EQ(left_first.left(2).steptime, -1.0);
  EXPECT_DOUBLE_EQ(left_first.right(1).steptime, 0.6);
  EXPECT_DOUBLE_EQ(left_first.left(3).steptime, 0.6);
}

TEST(StepParameters, ACycleWithoutSpatialParametersTakesNoStep) {
  // Its speed and stride length stayed -1.0: a step length would come out negative.
  TwoFeet feet({100, 220}, {160, 281});
  feet.result.bilateral.cycles = {record(100, 160), record(220, 281)};
  for (gait_foot_cycle* cycle : {&feet.right(0), &feet.left(1)}) cycle->slength = cycle->speed = -1.0;
  feet.link({&feet.right(0), &feet.left(1)});
  for (const gait_foot_cycle* cycle : {&feet.right(0), &feet.left(1)}) {
    EXPECT_EQ(cycle->steptime, -1.0);
    EXPECT_EQ(cycle->steplength, -1.0);
  }
  EXPECT_EQ(feet.result.bilateral.cycles.front().right_cycle, &feet.right(0));
  EXPECT_DOUBLE_EQ(feet.left(0).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.right(1).steptime, 0.6);
  EXPECT_DOUBLE_EQ(feet.right(1).steplength, 0.6 * 1.1);
}

}  // namespace
