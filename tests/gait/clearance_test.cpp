// Foot clearance: the toe-height baseline, and the sensor placement solved from the ground
// contacts at heel strike and toe-off.
#include <cmath>
#include <list>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>

#include "gait/spatial_track.h"

namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;

gait_foot_cycle cycle_from(int start, int end) {
  gait_foot_cycle cycle;
  cycle.start = start;
  cycle.end = end;
  return cycle;
}

Eigen::VectorXd bumpy(Eigen::Index samples) {
  Eigen::VectorXd heights(samples);
  for (Eigen::Index k = 0; k < samples; ++k)
    heights(k) = 0.05 * std::sin(0.3 * static_cast<double>(k)) + 0.01;
  return heights;
}

TEST(ToeBaseline, PassesThroughTheFirstTenLastTwelveAndTheMiddle) {
  const Eigen::VectorXd heights = bumpy(30);
  Eigen::VectorXd toe = Eigen::VectorXd::Constant(50, 7.0);
  const gait_foot_cycle cycle = cycle_from(5, 34);
  BIMCor(&toe, heights, &cycle);
  for (Eigen::Index k = 0; k < 30; ++k) {
    const bool anchor = k < 10 || k >= 18;
    if (anchor) {
      EXPECT_EQ(toe(5 + k), 0.0) << k;
    } else if (k != 14) {
      EXPECT_NE(toe(5 + k), 0.0) << k;
    }
  }
  EXPECT_DOUBLE_EQ(toe(5 + 14), heights(14) + 0.02);
  EXPECT_EQ(toe.head(5), Eigen::VectorXd::Constant(5, 7.0));
  EXPECT_EQ(toe.tail(15), Eigen::VectorXd::Constant(15, 7.0));
}

TEST(ToeBaseline, ShortCyclesAreAnchoredThroughoutOrLeftAlone) {
  struct Case {
    Eigen::Index samples;
    int non_anchors;
  };
  for (const Case& c : {Case{22, 0}, Case{23, 1}}) {
    Eigen::VectorXd toe = Eigen::VectorXd::Constant(40, 7.0);
    const gait_foot_cycle cycle = cycle_from(0, static_cast<int>(c.samples) - 1);
    BIMCor(&toe, bumpy(c.samples), &cycle);
    EXPECT_EQ((toe.head(c.samples).array() != 0.0).count(), c.non_anchors) << c.samples;
  }
  for (const auto& [samples, start] : {std::pair<Eigen::Index, int>{21, 0}, {30, 15}, {30, -1}}) {
    Eigen::VectorXd toe = Eigen::VectorXd::Constant(40, 7.0);
    const gait_foot_cycle cycle = cycle_from(start, start + static_cast<int>(samples) - 1);
    BIMCor(&toe, bumpy(samples), &cycle);
    EXPECT_EQ(toe, Eigen::VectorXd::Constant(40, 7.0)) << samples << " from " << start;
  }
}

// A foot 28 cm long with its sensor 8 cm ahead of the heel and 3 cm above the sole, pitched
// about Y at toe-off, mid-swing and heel strike. The sensor heights at the two contacts are
// those that put the toe and then the heel on the ground, which lies 3 cm below the sensor's
// rest height.
TEST(FootClearance, SolvesThePlacementFromTheContacts) {
  constexpr double kHeel = 0.08;
  constexpr double kHeight = 0.03;
  constexpr double kLength = 0.28;
  constexpr Eigen::Index kSamples = 130;
  constexpr int kToeOff = 30;
  constexpr int kMidSwing = 60;
  constexpr int kHeelStrike = 90;
  const auto pitched = [](double degrees) {
    return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * kDegree, Eigen::Vector3d::UnitY()));
  };
  // A point (a, 0, c) of the sensor frame lies R20·a + R22·c above the sensor.
  const auto height_above_sensor = [](const Eigen::Quaterniond& q, double a, double c) {
    const Eigen::Matrix3d r = q.toRotationMatrix();
    return r(2, 0) * a + r(2, 2) * c;
  };

  footfall::FootTrack track;
  track.orientation = Eigen::MatrixX4d::Zero(kSamples, 4);
  track.orientation.col(3).setOnes();
  track.position = Eigen::MatrixX3d::Zero(kSamples, 3);
  track.velocity = Eigen::MatrixX3d::Zero(kSamples, 3);
  const Eigen::Quaterniond lift = pitched(40.0);
  const Eigen::Quaterniond swing = pitched(-10.0);
  const Eigen::Quaterniond strike = pitched(-20.0);
  track.orientation.row(kToeOff) = lift.coeffs().transpose();
  track.orientation.row(kMidSwing) = swing.coeffs().transpose();
  track.orientation.row(kHeelStrike) = strike.coeffs().transpose();
  track.position(kToeOff, 2) = -kHeight - height_above_sensor(lift, kLength - kHeel, -kHeight);
  track.position(kHeelStrike, 2) = -kHeight - height_above_sensor(strike, -kHeel, -kHeight);
  const double swing_height = 0.25;  // the heel is highest here, above its 18 cm at toe-off
  track.position(kMidSwing, 2) = swing_height;

  std::list<gait_foot_cycle> cycles;
  for (int c = 0; c < 3; ++c) {
    gait_foot_cycle cycle = cycle_from(0, static_cast<int>(kSamples) - 1);
    cycle.toe_off = kToeOff;
    cycle.heel_strike = kHeelStrike;
    cycles.push_back(cycle);
  }
  footfall::foot_clearance(cycles, track, 100.0 * kLength);
  const double heel_at_mid_swing = kHeight + swing_height + height_above_sensor(swing, -kHeel, -kHeight);
  for (const gait_foot_cycle& cycle : cycles) EXPECT_NEAR(cycle.maxhc, heel_at_mid_swing, 1e-12);

  // Without a foot length no placement counts: heights stay 0 and nothing is written.
  for (gait_foot_cycle& cycle : cycles) cycle.maxhc = cycle.maxtc2 = -1.0;
  footfall::foot_clearance(cycles, track, std::nan(""));
  for (const gait_foot_cycle& cycle : cycles) {
    EXPECT_EQ(cycle.maxhc, -1.0);
    EXPECT_EQ(cycle.maxtc2, -1.0);
  }
}

}  // namespace
