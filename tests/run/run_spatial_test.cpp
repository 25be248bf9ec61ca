// Foot sides, mid-stance, foot angles, impacts and pronation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Core>

#include <footfall/run/run.h>

#include "run/run_fixture.h"

namespace {

constexpr int kFs = 100;  // 10 ms is one sample
constexpr double kRadPerDeg = 0.017453292519943295;

run_foot_cycle stride(int contact, int lift_off) {
  run_foot_cycle cycle;
  cycle.initial_contact_index = contact;
  cycle.lift_off_index = lift_off;
  return cycle;
}

// Three strides whose mid-stances (at 50, 160 and 250) are level. The second lands turned by
// `angle_deg` about `axis`: the foot turns there over the 20 samples before its contact at 150
// and back over the 10 samples from contact to mid-stance. The two samples around that contact
// read gravity in the turned foot.
struct TurnedLanding {
  qx_IMU imu;
  std::vector<run_foot_cycle> cycles = {stride(50, 70), stride(150, 180), stride(250, 270)};
};

TurnedLanding turned_landing(int axis, double angle_deg) {
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(400, 3);
  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(400, 3);
  accel.col(1).setOnes();
  gyro.block(130, axis, 20, 1).setConstant(angle_deg * kFs / 20.0);
  gyro.block(150, axis, 10, 1).setConstant(-angle_deg * kFs / 10.0);
  const double t = angle_deg * kRadPerDeg;
  accel.block(149, 0, 2, 2).rowwise() = Eigen::RowVector2d(std::sin(t), std::cos(t));
  return {footfall::test::recording(accel, gyro, kFs)};
}

run_result one_foot(qx_IMU& imu, const std::vector<run_foot_cycle>& cycles) {
  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &imu;
  result.feet[0].cycles.assign(cycles.begin(), cycles.end());
  return result;
}

TEST(SpatialStage, StrikeAngleAndImpactsOfATurnedLanding) {
  for (const double angle : {20.0, -35.0}) {
    TurnedLanding landing = turned_landing(2, angle);
    run_result result = one_foot(landing.imu, landing.cycles);
    ASSERT_TRUE(run_analyze_spatial(result, {-1, 0}));
    const auto& cycles = result.feet[0].cycles;
    std::vector<int> mid_stances;
    for (const auto& c : cycles) mid_stances.push_back(c.mid_stance_index);
    EXPECT_EQ(mid_stances, (std::vector<int>{50, 160, 250}));
    const run_foot_cycle& landed = *std::next(cycles.begin());
    EXPECT_NEAR(landed.strike_angle, angle, 1e-9);
    EXPECT_NEAR(landed.strike_eversion, 0.0, 1e-9);
    // Gravity alone, seen from a foot turned by the strike angle, is 1 g vertical and no braking.
    EXPECT_NEAR(landed.impact_vertical, 1.0, 1e-9) << angle;
    EXPECT_NEAR(landed.impact_braking, 0.0, 1e-9) << angle;
    EXPECT_NEAR(cycles.front().lift_off_angle, 0.0, 1e-12);
    EXPECT_TRUE(std::isnan(cycles.front().strike_angle));
    EXPECT_TRUE(std::isnan(cycles.front().max_pronation));
    EXPECT_TRUE(std::isnan(cycles.back().lift_off_angle));
    EXPECT_NEAR(cycles.back().strike_angle, 0.0, 1e-12);
    EXPECT_NEAR(cycles.back().impact_vertical, 1.0, 1e-12);
    // Two strides are one pair already.
    run_result two = one_foot(landing.imu, {landing.cycles[0], landing.cycles[1]});
    ASSERT_TRUE(run_analyze_spatial(two, {-1, 0}));
    EXPECT_NEAR(two.feet[0].cycles.back().strike_angle, angle, 1e-9);
  }
}

TEST(SpatialStage, EversionAndPronationTakeTheSideSign) {
  constexpr double kRoll = 12.0;
  TurnedLanding left = turned_landing(0, kRoll);
  TurnedLanding right = turned_landing(0, kRoll);
  run_result result;
  result.feet.resize(2);
  result.feet[0].imu = &right.imu;
  result.feet[0].cycles.assign(right.cycles.begin(), right.cycles.end());
  result.feet[1].imu = &left.imu;
  result.feet[1].cycles.assign(left.cycles.begin(), left.cycles.end());
  ASSERT_TRUE(run_analyze_spatial(result, {1, 0}));
  EXPECT_EQ(result.left_foot, &result.feet[1]);
  EXPECT_EQ(result.right_foot, &result.feet[0]);
  const run_foot_cycle& right_landed = *std::next(result.feet[0].cycles.begin());
  const run_foot_cycle& left_landed = *std::next(result.feet[1].cycles.begin());
  EXPECT_NEAR(left_landed.strike_eversion, kRoll, 1e-9);
  EXPECT_NEAR(right_landed.strike_eversion, -kRoll, 1e-9);
  EXPECT_NEAR(left_landed.strike_angle, 0.0, 1e-9);
  // From the sample after contact (a roll of 0.9 of the landing's) to mid-stance and on, level,
  // until 10 ms before lift-off.
  EXPECT_NEAR(left_landed.max_pronation, -0.9 * kRoll, 1e-9);
  EXPECT_NEAR(right_landed.max_pronation, 0.0, 1e-9);
}

// A foot that turns at a steady 50 deg/s about z. Every rate has the same norm, so each mid-stance
// is its stride's initial contact, and a window from one contact (row 0) to the next (row h - 1,
// h = 101) integrates forward to 0.5 j deg at row j and backward to -0.5 (h - j) deg. Blending
// with the weight w_j = j / (h - 1) gives the pitch (1 - w_j) 0.5 j - w_j 0.5 (h - j) deg, for
// either foot: at lift-off (row 30, w = 0.3) 10.5 - 10.65 = -0.15 deg, at the next contact
// (row 100, w = 1) -0.5 deg.
TEST(SpatialStage, ForwardAndBackwardOrientationsBlendByRowWeights) {
  constexpr double kRate = 50.0;
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(400, 3);
  gyro.col(2).setConstant(kRate);
  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(400, 3);
  accel.col(1).setOnes();
  qx_IMU left = footfall::test::recording(accel, gyro, kFs);
  qx_IMU right = footfall::test::recording(accel, gyro, kFs);
  const std::vector<run_foot_cycle> strides = {stride(100, 130), stride(200, 230), stride(300, 330)};
  run_result result;
  result.feet.resize(2);
  result.feet[0].imu = &left;
  result.feet[0].cycles.assign(strides.begin(), strides.end());
  result.feet[1].imu = &right;
  result.feet[1].cycles.assign(strides.begin(), strides.end());
  ASSERT_TRUE(run_analyze_spatial(result, {0, 1}));
  constexpr double kH = 101.0;
  const double w = 30.0 * (1.0 / (kH - 1.0));
  const double lift_off = (1.0 - w) * 0.5 * 30.0 - w * 0.5 * (kH - 30.0);
  ASSERT_NEAR(lift_off, -0.15, 1e-12);
  for (const run_foot_result& foot : result.feet) {
    const auto& cycles = foot.cycles;
    SCOPED_TRACE(&foot == result.left_foot ? "left" : "right");
    EXPECT_EQ(cycles.front().mid_stance_index, 100);
    EXPECT_NEAR(cycles.front().lift_off_angle, lift_off, 1e-9);
    EXPECT_NEAR(std::next(cycles.begin())->lift_off_angle, lift_off, 1e-9);
    EXPECT_NEAR(std::next(cycles.begin())->strike_angle, -0.5, 1e-9);
    EXPECT_NEAR(cycles.back().strike_angle, -0.5, 1e-9);
    // A turn about z alone has no roll.
    EXPECT_NEAR(std::next(cycles.begin())->strike_eversion, 0.0, 1e-9);
    EXPECT_NEAR(std::next(cycles.begin())->max_pronation, 0.0, 1e-9);
  }
}

// Impacts are sought over the 2r samples from r before initial contact, r = floor(0.01 fs + 0.5):
// 2 at 150 Hz and 3 at 250 Hz (1.5 and 2.5 round up). A still foot lands at 0 deg, so the braking
// impact is the largest |a_x| there: the fore-aft readings just inside the window are 2 g and
// 3 g, those just outside 5 g and 7 g.
TEST(SpatialStage, ImpactWindowHoldsTenMillisecondsRoundedEitherSideOfContact) {
  for (const int fs : {150, 250}) {
    const int r = fs == 150 ? 2 : 3;
    constexpr int kContact = 200;
    Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(400, 3);
    accel.col(1).setOnes();
    accel(kContact - r - 1, 0) = 5.0;
    accel(kContact - r, 0) = -2.0;
    accel(kContact + r - 1, 0) = -3.0;
    accel(kContact + r, 0) = 7.0;
    qx_IMU imu = footfall::test::recording(accel, Eigen::MatrixX3d::Zero(400, 3), fs);
    run_result result = one_foot(imu, {stride(100, 120), stride(kContact, 230), stride(300, 330)});
    ASSERT_TRUE(run_analyze_spatial(result, {0, -1}));
    const run_foot_cycle& landed = *std::next(result.feet[0].cycles.begin());
    EXPECT_EQ(landed.strike_angle, 0.0) << fs;
    EXPECT_EQ(landed.impact_braking, 3.0) << fs;
  }
}

// The roll of a left foot turned about x alone, as set window by window between mid-stances
// 100 samples apart (fs 100, r = 1): the foot rolls to theta(j) deg at row j and is level at both
// mid-stances, so the forward and backward orientations agree and each side-signed roll is
// -theta(j). A stride's pronation after its mid-stance takes rows 0 .. 18 (lift-off at 20, less
// r and one), before it rows 81 .. 99 (contact at 80, plus r). Profile A rolls to 17 deg at row
// 18 and further just after; profile B rolls back from 30 deg at row 80 to 25 deg at row 81 and
// below after it.
std::vector<double> roll_profile(bool deep_after_mid_stance) {
  std::vector<double> theta(101, 0.0);
  for (int j = 2; j <= 21; ++j) theta[j] = deep_after_mid_stance ? j - 1.0 : -0.01 * (j - 1);
  const double settled = deep_after_mid_stance ? 0.2 : 30.0;
  for (int j = 22; j <= 80; ++j) theta[j] = theta[21] + (settled - theta[21]) * (j - 21) / 59.0;
  for (int j = 81; j <= 99; ++j)
    theta[j] = deep_after_mid_stance ? 0.2 - 0.01 * (j - 80) : 25.0 - 0.5 * (j - 81);
  return theta;
}

TEST(SpatialStage, PronationSpansTheStanceLessTheMarginAtEachEnd) {
  constexpr int kSamples = 600;
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(kSamples, 3);
  gyro.block(30, 0, 20, 1).setConstant(1.0);   // before the first mid-stance
  gyro.block(451, 0, 20, 1).setConstant(1.0);  // after the last
  const std::vector<bool> deep_after = {true, false, true, true};
  for (int w = 0; w < 4; ++w) {
    const std::vector<double> theta = roll_profile(deep_after[static_cast<std::size_t>(w)]);
    for (int k = 0; k < 100; ++k) gyro(50 + 100 * w + k, 0) = 100.0 * (theta[k + 1] - theta[k]);
  }
  Eigen::MatrixX3d accel = Eigen::MatrixX3d::Zero(kSamples, 3);
  accel.col(1).setOnes();
  qx_IMU imu = footfall::test::recording(accel, gyro, kFs);
  std::vector<run_foot_cycle> strides;
  for (int m = 50; m <= 450; m += 100) strides.push_back(stride(m - 20, m + 20));
  run_result result = one_foot(imu, strides);
  ASSERT_TRUE(run_analyze_spatial(result, {0, -1}));
  std::vector<int> mid_stances;
  std::vector<double> pronation;
  for (const auto& c : result.feet[0].cycles) {
    mid_stances.push_back(c.mid_stance_index);
    pronation.push_back(c.max_pronation);
  }
  EXPECT_EQ(mid_stances, (std::vector<int>{50, 150, 250, 350, 450}));
  EXPECT_TRUE(std::isnan(pronation[0]));
  EXPECT_NEAR(pronation[1], -0.19, 1e-9);  // the shallow roll before it; none after it
  EXPECT_NEAR(pronation[2], -25.0, 1e-9);  // row 81 of profile B
  EXPECT_NEAR(pronation[3], -17.0, 1e-9);  // row 18 of profile A
  EXPECT_TRUE(std::isnan(pronation[4]));
}

TEST(SpatialStage, AStanceWithoutPronationSamplesHasNoPronation) {
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(400, 3), Eigen::MatrixX3d::Zero(400, 3), kFs);
  // The second stance lasts one sample: nothing lies 10 ms inside both of its ends.
  run_result result = one_foot(imu, {stride(50, 80), stride(150, 151), stride(250, 280), stride(350, 380)});
  ASSERT_TRUE(run_analyze_spatial(result, {0, -1}));
  EXPECT_EQ(result.left_foot, &result.feet[0]);
  EXPECT_EQ(result.right_foot, nullptr);
  std::vector<double> pronation;
  for (const auto& c : result.feet[0].cycles) pronation.push_back(c.max_pronation);
  EXPECT_TRUE(std::isnan(pronation[0]));
  EXPECT_TRUE(std::isnan(pronation[1]));
  EXPECT_EQ(pronation[2], 0.0);
  EXPECT_TRUE(std::isnan(pronation[3]));
}

// A stance that runs past the recording ends at its last sample, where the rate here is least; a
// contact at or after the end has no mid-stance.
TEST(SpatialStage, StridesOutsideTheRecordingKeepNaN) {
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(400, 3);
  for (int i = 390; i < 400; ++i) gyro(i, 0) = 400.0 - i;
  qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(400, 3), gyro, kFs);
  for (const int late_contact : {400, 500}) {
    run_result result = one_foot(
        imu, {stride(50, 80), stride(150, 160), stride(390, 450), stride(late_contact, late_contact + 10)});
    ASSERT_TRUE(run_analyze_spatial(result, {0, -1}));
    const auto& cycles = result.feet[0].cycles;
    auto it = cycles.begin();
    EXPECT_EQ(it->mid_stance_index, 50);
    EXPECT_EQ((++it)->mid_stance_index, 150);
    EXPECT_EQ((++it)->mid_stance_index, 399);
    EXPECT_EQ((++it)->mid_stance_index, -1) << late_contact;
    EXPECT_TRUE(std::isnan(it->strike_angle));
    EXPECT_FALSE(std::isnan(std::prev(it)->strike_angle));
  }
  // The recording ends with the shorter of its two datasets.
  qx_IMU short_accel = footfall::test::recording(Eigen::MatrixX3d::Zero(300, 3), gyro, kFs);
  run_result result = one_foot(short_accel, {stride(50, 80), stride(150, 160), stride(350, 360)});
  ASSERT_TRUE(run_analyze_spatial(result, {0, -1}));
  EXPECT_EQ(result.feet[0].cycles.back().mid_stance_index, -1);
}

TEST(SpatialStage, FootIndicesMustNameFeet) {
  struct Case {
    int left;
    int right;
  };
  for (const Case c : std::vector<Case>{{-1, -1}, {2, 0}, {0, -2}, {-1, 7}}) {
    qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(10, 3), Eigen::MatrixX3d::Zero(10, 3), kFs);
    run_result result = one_foot(imu, {stride(2, 4)});
    result.feet.resize(2);
    result.feet[1].imu = &imu;
    SCOPED_TRACE(::testing::Message() << c.left << ", " << c.right);
    footfall::test::expect_run_error("E0006", [&] { run_analyze_spatial(result, {c.left, c.right}); });
    EXPECT_EQ(result.left_foot, nullptr);
    EXPECT_EQ(result.right_foot, nullptr);
    EXPECT_EQ(result.feet[0].cycles.front().mid_stance_index, -1);
  }
}

}  // namespace
