// Orientation reconstruction: tilt from gravity at rest, heading kept across resets, integration
// between rests, and the heading change between two orientations.
#include <cmath>
#include <list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/toolkit/toolkit.h>

#include "records_fixtures.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;
// The heading searches stop within 1e-4 degrees.
constexpr double kHeadingTolerance = 2e-4 * kDegree;

Eigen::Quaterniond about(const Eigen::Vector3d& axis, double degrees) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * kDegree, axis.normalized()));
}

Eigen::Quaterniond row_quaternion(const Eigen::MatrixX4d& series, Eigen::Index row) {
  return {series(row, 3), series(row, 0), series(row, 1), series(row, 2)};
}

Eigen::Matrix<double, 1, 4> as_row(const Eigen::Quaterniond& q) {
  return q.coeffs().transpose();
}

Eigen::MatrixX4d identity_series(Eigen::Index rows) {
  Eigen::MatrixX4d series = Eigen::MatrixX4d::Zero(rows, 4);
  series.col(3).setOnes();
  return series;
}

qx_IMU still_recording(Eigen::Index samples, int fs, const Eigen::Vector3d& rate = Eigen::Vector3d::Zero()) {
  Eigen::MatrixX3d accelerometer = Eigen::MatrixX3d::Zero(samples, 3);
  accelerometer.col(2).setOnes();
  Eigen::MatrixX3d gyroscope = rate.transpose().replicate(samples, 1);
  return footfall::testing::recording(accelerometer, gyroscope, fs);
}

TEST(InclinationGoal, IsTheReciprocalProjectionOfGravityOnTheTurnedZAxis) {
  Eigen::Vector3d up(0.0, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(InclinationGoal(Eigen::RowVector3d(0.0, 0.0, 0.0), &up), 1.0);
  EXPECT_DOUBLE_EQ(InclinationGoal(Eigen::RowVector3d(0.0, 0.0, 5.0), &up), 1.0);
  // (sin a1, -sin a0 cos a1, cos a0 cos a1) against m = (1, 1, 1).
  Eigen::Vector3d m(1.0, 1.0, 1.0);
  const double a0 = 0.3;
  const double a1 = -0.2;
  EXPECT_NEAR(InclinationGoal(Eigen::RowVector3d(a0, a1, 0.7), &m),
              1.0 / (std::sin(a1) - std::sin(a0) * std::cos(a1) + std::cos(a0) * std::cos(a1)), 1e-15);
}

TEST(InclinationGoal, ItsMinimumTurnsTheMeasuredGravityUp) {
  // A sensor tilted 25 degrees about an oblique axis measures gravity off its Z axis.
  const Eigen::Quaterniond mounting = about({1.0, 0.4, 0.0}, 25.0);
  Eigen::Vector3d gravity = mounting.conjugate() * Eigen::Vector3d::UnitZ();
  Eigen::RowVector3d angles = Eigen::RowVector3d::Zero();
  Eigen::NM(&InclinationGoal, &angles, &gravity, 1e-4, 1e-4, 250);
  const Eigen::Quaterniond tilt = about(Eigen::Vector3d::UnitX(), angles(0) / kDegree) *
                                  about(Eigen::Vector3d::UnitY(), angles(1) / kDegree) *
                                  about(Eigen::Vector3d::UnitZ(), angles(2) / kDegree);
  EXPECT_LT((tilt.conjugate() * gravity - Eigen::Vector3d::UnitZ()).norm(), 0.02);
}

TEST(AzimuthTrackGoal, IsTheResidualAngleInDegrees) {
  const Eigen::Quaterniond identity = Eigen::Quaterniond::Identity();
  AzimuthTrackData data{&identity, &identity};
  for (const auto& [theta, expected] : {std::pair{30.0, 30.0},
                                        {-100.0, 100.0},
                                        {180.0, 180.0},
                                        {200.0, 160.0},
                                        {-350.0, 10.0},
                                        {360.0, 0.0}}) {
    EXPECT_NEAR(AzimuthTrackGoal(Eigen::Matrix<double, 1, 1>(theta), &data), expected, 1e-9) << theta;
  }
}

TEST(HeadingChange, IsTheTurnAboutTheWalkingVerticalWithin180) {
  const Eigen::Quaterniond from = about({0.3, -1.0, 0.2}, 35.0);
  // 190 and -200 are found as -170 and 160 by the search itself. It first steps towards positive
  // angles, so a turn a hair beyond 180 ends there, above 180, and is moved back by 360.
  for (const auto& [turn, expected] : {std::pair{30.0, 30.0},
                                       {-75.0, -75.0},
                                       {190.0, -170.0},
                                       {-200.0, 160.0},
                                       {179.9, 179.9},
                                       {180.0001, -179.9999}}) {
    const Eigen::Quaterniond to = about(Eigen::Vector3d::UnitZ(), turn) * from;
    const double heading = MatAzError(as_row(from), as_row(to), nullptr);
    EXPECT_NEAR(heading, expected, 1e-3) << turn;
    EXPECT_LE(std::abs(heading), 180.0) << turn;
  }
  const Eigen::Quaterniond to = about(Eigen::Vector3d::UnitZ(), 30.0) * from;
  EXPECT_NEAR(MatAzError(as_row(to), as_row(from), nullptr), -30.0, 1e-3);
}

TEST(AzimuthTrack, KeepsTheTiltAndTakesTheNearestHeading) {
  const Eigen::Quaterniond tilt = about({1.0, 0.0, 0.0}, 20.0);
  const Eigen::Quaterniond target = about(Eigen::Vector3d::UnitZ(), 40.0) * tilt.conjugate();
  Eigen::Quaterniond matched;
  AzimuthTrack(&matched, tilt, target.conjugate(), nullptr);
  EXPECT_LT(matched.angularDistance(target), kHeadingTolerance);
}

TEST(Orientation3D, StandingStillResetsToTheInclinationAndCopiesHeadAndTail) {
  // A sensor tilted on the foot: every reset is the inverse tilt, which is not the identity that
  // the rows arrive with, so the rows before the first rest must be copied to show it.
  const Eigen::Matrix3d tilt = about({1.0, 0.5, 0.0}, 20.0).toRotationMatrix();
  const Eigen::Quaterniond level(Eigen::Matrix3d(tilt.transpose()));
  qx_IMU imu = still_recording(120, 100);
  Eigen::MatrixX4d series = identity_series(120);
  Orientation3D(&series, &imu, tilt, {10, 50, 90});
  for (Eigen::Index i = 0; i < 120; ++i) {
    EXPECT_LT(row_quaternion(series, i).angularDistance(level), kHeadingTolerance) << i;
  }
  for (Eigen::Index i = 0; i < 10; ++i) EXPECT_TRUE(series.row(i) == series.row(10)) << i;
  for (Eigen::Index i = 91; i < 120; ++i) EXPECT_TRUE(series.row(i) == series.row(90)) << i;
}

TEST(Orientation3D, TurnsEachSampleByItsOwnRateInTheSensorFrame) {
  // Two single-sample rate pulses at 100 Hz on a tilted sensor: 900 deg/s about a at sample 30
  // and 1500 deg/s about b at sample 40, that is turns of -9 and -15 degrees about those sensor
  // axes, composed on the right of the reset at the rest sample 10.
  const Eigen::Matrix3d tilt = about({0.0, 1.0, 0.0}, 15.0).toRotationMatrix();
  const Eigen::Quaterniond level(Eigen::Matrix3d(tilt.transpose()));
  const Eigen::Vector3d a = Eigen::Vector3d(1.0, 2.0, 2.0) / 3.0;
  const Eigen::Vector3d b = Eigen::Vector3d(0.0, 0.6, -0.8);
  qx_IMU imu = still_recording(80, 100);
  std::vector<double>& gyroscope = imu.datasets.at(2).data;
  for (int c = 0; c < 3; ++c) {
    gyroscope[static_cast<std::size_t>(c * 80 + 30)] = 900.0 * a(c);
    gyroscope[static_cast<std::size_t>(c * 80 + 40)] = 1500.0 * b(c);
  }
  Eigen::MatrixX4d series = identity_series(80);
  Orientation3D(&series, &imu, tilt, {10, 70});
  const Eigen::Quaterniond after_a = level * about(a, -9.0);
  const Eigen::Quaterniond after_b = after_a * about(b, -15.0);
  EXPECT_LT(row_quaternion(series, 29).angularDistance(level), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 30).angularDistance(after_a), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 39).angularDistance(after_a), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 40).angularDistance(after_b), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 79).angularDistance(after_b), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 0).angularDistance(level), kHeadingTolerance);
}

TEST(Orientation3D, EachSampleTurnsByTheRateOverTheFrequencyAboutTheReversedRateAxis) {
  // 90 deg/s about Z for the 40 samples of the first pair at 100 Hz: a turn of -36 degrees.
  qx_IMU imu = still_recording(120, 100, {0.0, 0.0, 90.0});
  Eigen::MatrixX4d series = identity_series(120);
  Orientation3D(&series, &imu, Eigen::Matrix3d::Identity(), {10, 50});
  const Eigen::Vector3d z = Eigen::Vector3d::UnitZ();
  EXPECT_LT(row_quaternion(series, 30).angularDistance(about(z, -18.0)), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 49).angularDistance(about(z, -35.1)), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 50).angularDistance(about(z, -36.0)), kHeadingTolerance);
  for (Eigen::Index i = 51; i < 120; ++i) EXPECT_TRUE(series.row(i) == series.row(50)) << i;

  // Tilted: the same rate about the walking vertical, seen in the sensor frame. The reset at the
  // next rest keeps the heading reached there and takes the tilt again.
  const Eigen::Matrix3d tilt = about(Eigen::Vector3d::UnitY(), 15.0).toRotationMatrix();
  qx_IMU tilted = still_recording(120, 100, tilt * Eigen::Vector3d(0.0, 0.0, 90.0));
  series = identity_series(120);
  Orientation3D(&series, &tilted, tilt, {10, 50, 90});
  const Eigen::Quaterniond level(tilt.transpose());
  EXPECT_LT(row_quaternion(series, 10).angularDistance(level), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 50).angularDistance(about(z, -36.0) * level), kHeadingTolerance);
  EXPECT_LT(row_quaternion(series, 90).angularDistance(about(z, -72.0) * level), 2 * kHeadingTolerance);
  EXPECT_NEAR(MatAzError(series.row(10), series.row(90), nullptr), -72.0, 1e-3);
}

TEST(Orientation3D, UsesOnlyRestSamplesInsideTheSeries) {
  qx_IMU imu = still_recording(60, 100, {0.0, 0.0, 90.0});
  Eigen::MatrixX4d series = identity_series(60);
  // One usable rest sample: nothing is integrated, and every row takes that row as it arrived.
  for (Eigen::Index i = 0; i < 60; ++i)
    series.row(i) = as_row(about({1.0, -1.0, 0.5}, static_cast<double>(i)));
  const Eigen::RowVector4d at_rest = series.row(20);
  Orientation3D(&series, &imu, Eigen::Matrix3d::Identity(), {-5, 20, 20, 80});
  for (Eigen::Index i = 0; i < 60; ++i) EXPECT_TRUE(series.row(i) == at_rest) << i;

  // A rest sample beyond the rows of a series shorter than the gyroscope is not used either.
  qx_IMU longer = still_recording(80, 100, {0.0, 0.0, 90.0});
  Orientation3D(&series, &longer, Eigen::Matrix3d::Identity(), {20, 70});
  for (Eigen::Index i = 0; i < 60; ++i) EXPECT_TRUE(series.row(i) == at_rest) << i;

  series = identity_series(60);

  Orientation3D(&series, &imu, Eigen::Matrix3d::Identity(), {});
  EXPECT_TRUE(series == identity_series(60));

  imu.datasets.erase(2);
  EXPECT_THROW(Orientation3D(&series, &imu, Eigen::Matrix3d::Identity(), {10, 20}), std::out_of_range);
}

}  // namespace
