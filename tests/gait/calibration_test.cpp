#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>
#include <footfall/toolkit/units.h>

#include "gait/calibration_steps.h"
#include "records_fixtures.h"

namespace {

using footfall::gait_internal::kQuietRunSamples;
using footfall::gait_internal::static_period_indices;
using footfall::testing::foot_frame_walk;
using footfall::testing::joined;
using footfall::testing::mounted;

constexpr int kFs = 128;

// Angle (deg) between the mean accelerometer sample over the standing start and +Z.
double gravity_error_deg(const qx_IMU& imu) {
  const Eigen::Vector3d mean = footfall::tri_axial(imu.datasets.at(1)).topRows(kFs).colwise().mean();
  return std::acos(std::clamp(mean.normalized().z(), -1.0, 1.0)) * footfall::kDegreesPerRadian;
}

Eigen::Matrix3d mounting(double roll, double pitch, double yaw) {
  return (Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitX()) *
          Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitY()) *
          Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitZ()))
      .toRotationMatrix();
}

TEST(CalibrationFrame, RecoversTheFootFrameFromAnyMounting) {
  // 4739 samples: long enough that a turn applied to the first few thousand only would show.
  const auto walk = foot_frame_walk(kFs, 30);
  for (const Eigen::Vector3d& angles :
       {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.3, -0.2, 2.5), Eigen::Vector3d(2.9, 0.4, -1.2),
        Eigen::Vector3d(-1.4, 1.1, 0.7), Eigen::Vector3d(3.1, 0.0, 3.1)}) {
    std::vector<qx_IMU> imus{mounted(walk, mounting(angles.x(), angles.y(), angles.z()), kFs)};
    ASSERT_TRUE(gait_calibrate(imus, gait_calibrate_settings{}));
    const auto accelerometer = footfall::tri_axial(imus[0].datasets.at(1));
    const auto gyroscope = footfall::tri_axial(imus[0].datasets.at(2));
    EXPECT_LT(gravity_error_deg(imus[0]), 0.01) << angles.transpose();
    // The pitch rate is back on +Y with its sign; what is left on X and Z is noise.
    EXPECT_LT((gyroscope.col(1) - walk.gyroscope.col(1)).cwiseAbs().maxCoeff(), 2.0) << angles.transpose();
    EXPECT_LT((accelerometer - walk.accelerometer).cwiseAbs().maxCoeff(), 0.01) << angles.transpose();
  }
}

// One gravity search from zero angles stalls when the exchanged axes read a mean of
// (0.9, -0.42, -0.11) at rest, and still reports convergence; the calibration must not stop there.
TEST(CalibrationFrame, GravitySearchThatStallsIsRunAgain) {
  const Eigen::Vector3d stalled_mean = Eigen::Vector3d(0.9, -0.42, -0.11).normalized();
  // Foot-frame rows v are read as v * m, so the foot's +Z reads as stalled_mean.
  const Eigen::Matrix3d m = Eigen::Quaterniond::FromTwoVectors(Eigen::Vector3d::UnitZ(), stalled_mean)
                                .toRotationMatrix()
                                .transpose();
  const auto walk = foot_frame_walk(kFs, 8);

  qx_IMU once = footfall::testing::recording(walk.accelerometer * m, walk.gyroscope * m, kFs);
  std::vector<int> standing;
  for (int i = 5; i < 2 * kFs; ++i) {
    standing.push_back(i);
  }
  ZeroGMaxAlign(once, standing);
  EXPECT_GT(gravity_error_deg(once), 1.0);

  std::vector<qx_IMU> calibrated{mounted(walk, m, kFs)};
  ASSERT_TRUE(gait_calibrate(calibrated, gait_calibrate_settings{}));
  EXPECT_LT(gravity_error_deg(calibrated[0]), 0.01);
}

// Without long movements the flip test casts no vote, so the sign of the pitch rate is that of
// the azimuth search's optimum nearest its start at a quarter turn. A rotation about the
// horizontal axis at 0.45 pi from the foot's X is spread most on Y after a turn of 0.95 pi or of
// -0.05 pi; from a quarter turn the search reaches 0.95 pi, where the rate reads negative on Y.
TEST(CalibrationFrame, AzimuthSearchStartsAtAQuarterTurn) {
  const double axis = 0.45 * std::numbers::pi;
  footfall::testing::FootFrameWalk still{Eigen::MatrixX3d::Zero(1000, 3), Eigen::MatrixX3d::Zero(1000, 3)};
  still.accelerometer.col(2).setOnes();
  Eigen::VectorXd rate = Eigen::VectorXd::Zero(1000);
  for (Eigen::Index i = 2 * kFs; i < rate.size(); ++i) {
    rate[i] = 100.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 20.0);
  }
  still.gyroscope.col(0) = std::cos(axis) * rate;
  still.gyroscope.col(1) = std::sin(axis) * rate;
  std::vector<qx_IMU> imus{mounted(still, Eigen::Matrix3d::Identity(), kFs)};
  ASSERT_TRUE(gait_calibrate(imus, {}));
  const auto gyroscope = footfall::tri_axial(imus[0].datasets.at(2));
  EXPECT_LT((gyroscope.col(1) + rate).cwiseAbs().maxCoeff(), 0.1);
  EXPECT_LT(gyroscope.col(0).cwiseAbs().maxCoeff(), 0.1);
  EXPECT_LT(gravity_error_deg(imus[0]), 0.01);
}

// The up/down test looks only at the sign of the mean vertical acceleration at rest, however
// weak the accelerometer reads; the window is cut to the shorter of the two datasets.
TEST(CalibrationFrame, UpsideDownByTheSignOfGravityAloneOverTheShorterDataset) {
  const auto walk = foot_frame_walk(kFs, 6);
  for (const double scale : {0.3, 0.0005}) {
    for (const double roll : {0.0, std::numbers::pi}) {
      footfall::testing::FootFrameWalk weak = walk;
      weak.accelerometer *= scale;
      weak.accelerometer.conservativeResize(weak.accelerometer.rows() - 100, 3);
      std::vector<qx_IMU> imus{mounted(weak, mounting(roll, 0.0, 0.0), kFs)};
      ASSERT_TRUE(gait_calibrate(imus, {})) << scale << " " << roll;
      EXPECT_LT(gravity_error_deg(imus[0]), 0.01) << scale << " " << roll;
    }
  }
}

TEST(CalibrationGoals, GravityCostWeighsEverySampleAtRest) {
  // The turned mean Z of the rows is -sin(a) y + cos(a) z under Rx(a); a repeated row counts twice.
  Eigen::MatrixX3d at_rest(3, 3);
  at_rest << 0.0, 0.6, 0.8, 0.0, 0.6, 0.8, 0.0, -0.3, -1.0;
  const double mean_z = (0.8 + 0.8 - 1.0) / 3.0;
  EXPECT_DOUBLE_EQ(ZeroGMaxAlignGoal(Eigen::RowVector3d::Zero(), &at_rest), 1.0 / mean_z);
  const double a = 0.4;
  const double turned = (-std::sin(a) * (0.6 + 0.6 - 0.3) + std::cos(a) * (0.8 + 0.8 - 1.0)) / 3.0;
  EXPECT_NEAR(ZeroGMaxAlignGoal(Eigen::RowVector3d(a, 0.0, 0.0), &at_rest), std::abs(1.0 / turned), 1e-12);
  Eigen::MatrixX3d level(1, 3);
  level << 1.0, 0.0, 0.0;
  EXPECT_EQ(ZeroGMaxAlignGoal(Eigen::RowVector3d::Zero(), &level), std::numeric_limits<double>::infinity());
}

TEST(CalibrationGoals, AzimuthCostIsTheSpreadOfTheTurnedYOverTheWindow) {
  // Rz(a) turns Y into -sin(a) x + cos(a) y: at a = pi/2 it reads -x, whose spread over the
  // window (x = 1, 2, 3, 4) is sqrt(5/3); the samples outside the window are far off.
  Eigen::MatrixX3d samples = Eigen::MatrixX3d::Zero(8, 3);
  samples.col(0) << 100.0, -50.0, 1.0, 2.0, 3.0, 4.0, 70.0, 9.0;
  samples.col(2).setConstant(30.0);
  GyroAzMaxAlignData data{Eigen::Map<const Eigen::MatrixX3d>(samples.data(), 8, 3), 2, 4};
  Eigen::Matrix<double, 1, 1> angle;
  angle(0) = std::numbers::pi / 2.0;
  EXPECT_NEAR(GyroAzMaxAlignGoal(angle, &data), 1.0 / std::sqrt(5.0 / 3.0), 1e-12);
  angle(0) = 0.0;
  EXPECT_EQ(GyroAzMaxAlignGoal(angle, &data), std::numeric_limits<double>::infinity());
  data.length = 7;
  EXPECT_TRUE(std::isnan(GyroAzMaxAlignGoal(angle, &data)));
  // A window that ends on the last sample is inside (x = 1, 2, 3, 4, 70, 9: variance 22145 / 30),
  // so is an empty one after it, of no spread.
  data.length = 6;
  angle(0) = std::numbers::pi / 2.0;
  EXPECT_NEAR(GyroAzMaxAlignGoal(angle, &data), 1.0 / std::sqrt(22145.0 / 30.0), 1e-12);
  data.start = 8;
  data.length = 0;
  EXPECT_EQ(GyroAzMaxAlignGoal(angle, &data), std::numeric_limits<double>::infinity());
}

TEST(CalibrationGoals, CostsEqualThoseOfTheWholeTurnedVectorToTheBit) {
  // The searches compare costs, so the last bit counts: the costs must be those of the samples
  // turned whole and reduced by the plain expressions, whatever the number of samples (across and
  // between the blocks the costs work in) and wherever the window starts.
  std::mt19937 random(104);
  std::uniform_real_distribution<double> rate(-400.0, 400.0);
  std::uniform_real_distribution<double> gravity(-1.2, 1.2);
  std::uniform_real_distribution<double> angle_of(-std::numbers::pi, std::numbers::pi);
  const auto quaternion_about = [](double angle, const Eigen::Vector3d& axis) {
    return Eigen::Quaterniond(Eigen::AngleAxisd(angle, axis));
  };
  for (const Eigen::Index rows : {1, 2, 3, 5, 2047, 2048, 2049, 4097, 6001}) {
    Eigen::MatrixX3d at_rest(rows, 3);
    for (Eigen::Index i = 0; i < at_rest.size(); ++i) at_rest(i) = gravity(random);
    Eigen::MatrixX3d samples(rows + 7, 3);
    for (Eigen::Index i = 0; i < samples.size(); ++i) samples(i) = rate(random);
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(testing::Message() << rows << " rows, trial " << trial);
      const Eigen::RowVector3d angles(angle_of(random), angle_of(random), angle_of(random));
      const Eigen::Matrix3d tilt = (quaternion_about(angles(0), Eigen::Vector3d::UnitX()) *
                                    quaternion_about(angles(1), Eigen::Vector3d::UnitY()) *
                                    quaternion_about(angles(2), Eigen::Vector3d::UnitZ()))
                                       .toRotationMatrix();
      const Eigen::VectorXd vertical = at_rest * tilt.col(2);
      EXPECT_EQ(ZeroGMaxAlignGoal(angles, &at_rest),
                std::abs(1.0 / (vertical.sum() / static_cast<double>(rows))));

      const auto start = static_cast<std::size_t>(trial);  // odd starts too
      GyroAzMaxAlignData data{Eigen::Map<const Eigen::MatrixX3d>(samples.data(), samples.rows(), 3), start,
                              static_cast<std::size_t>(rows)};
      Eigen::Matrix<double, 1, 1> angle;
      angle(0) = angles(0);
      const Eigen::Matrix3d turn = quaternion_about(angle(0), Eigen::Vector3d::UnitZ()).toRotationMatrix();
      const Eigen::VectorXd pitch_rate = samples.middleRows(trial, rows) * turn.col(1);
      EXPECT_EQ(GyroAzMaxAlignGoal(angle, &data), 1.0 / pitch_rate.std(1.0));
    }
  }

  // Rz(angle) gives Z no weight, yet an infinite Z sample in the window still makes its turned
  // value NaN, and so the cost; one outside the window changes nothing.
  Eigen::MatrixX3d samples(40, 3);
  for (Eigen::Index i = 0; i < samples.size(); ++i) samples(i) = rate(random);
  GyroAzMaxAlignData data{Eigen::Map<const Eigen::MatrixX3d>(samples.data(), 40, 3), 5, 30};
  Eigen::Matrix<double, 1, 1> angle;
  angle(0) = 0.7;
  const double cost = GyroAzMaxAlignGoal(angle, &data);
  samples(2, 2) = std::numeric_limits<double>::infinity();
  EXPECT_EQ(GyroAzMaxAlignGoal(angle, &data), cost);
  samples(20, 2) = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(GyroAzMaxAlignGoal(angle, &data)));
}

TEST(CalibrationGoals, RotationEqualsTheBlockProductToTheBit) {
  // The recording is turned in blocks of 4096 rows, each as Eigen's product of the block and the
  // rotation; every sample must come out to the bit as from that product, whatever the number of
  // rows (the last block's columns may start within a packet).
  std::mt19937 random(71);
  std::uniform_real_distribution<double> value(-300.0, 300.0);
  const Eigen::Matrix3d rotation = mounting(0.3, -1.1, 2.5);
  for (const Eigen::Index rows : {1, 2, 3, 4095, 4096, 4097, 8192, 12289, 12290}) {
    SCOPED_TRACE(rows);
    Eigen::MatrixX3d accelerometer(rows, 3);
    Eigen::MatrixX3d gyroscope(rows, 3);
    for (Eigen::Index i = 0; i < accelerometer.size(); ++i) accelerometer(i) = value(random);
    for (Eigen::Index i = 0; i < gyroscope.size(); ++i) gyroscope(i) = value(random);
    qx_IMU imu = footfall::testing::recording(accelerometer, gyroscope, kFs);
    imu_rotate(imu, rotation);
    for (auto [key, samples] : {std::pair{1, accelerometer}, std::pair{2, gyroscope}}) {
      for (Eigen::Index first = 0; first < rows; first += 4096) {
        auto block = samples.middleRows(first, std::min<Eigen::Index>(4096, rows - first));
        block = block * rotation;
      }
      EXPECT_TRUE((footfall::tri_axial(imu.datasets.at(key)).array() == samples.array()).all()) << key;
    }
  }
}

// A window of 28 samples is the shortest calibrated; one that starts at 1 s lists its static
// samples from the start of the recording.
TEST(CalibrationFrame, WindowCutToTheRecordingAndNaNSelectsAll) {
  const auto walk = foot_frame_walk(kFs, 6);
  const double duration = static_cast<double>(walk.gyroscope.rows()) / kFs;
  for (const gait_calibrate_settings& settings :
       {gait_calibrate_settings{std::nan(""), 3.0}, gait_calibrate_settings{-20.0, duration + 50.0},
        gait_calibrate_settings{0.0, 1e300}, gait_calibrate_settings{1.0, 1e300},
        gait_calibrate_settings{0.0, 28.5 / kFs}}) {
    std::vector<qx_IMU> imus{mounted(walk, mounting(0.5, -0.3, 1.0), kFs)};
    ASSERT_TRUE(gait_calibrate(imus, settings));
    EXPECT_LT(gravity_error_deg(imus[0]), 0.01) << settings.start_time << " " << settings.end_time;
  }
}

// A gyroscope norm (deg/s) whose mode is 0: zero at every other sample and loud (100 to 149,
// none of them frequent) in between, so never quiet for two samples in a row, with runs of given
// levels and lengths laid over it, each between two loud samples.
struct NormRun {
  int first;
  int length;
  double level;
};

Eigen::VectorXd gyroscope_norm(int count, const std::vector<NormRun>& runs) {
  Eigen::VectorXd norm(count);
  for (int i = 0; i < count; ++i) {
    norm[i] = i % 2 == 0 ? 100.0 + (i / 2) % 50 : 0.0;
  }
  for (const NormRun& run : runs) {
    norm.segment(run.first, run.length).setConstant(run.level);
    for (const int bound : {run.first - 1, run.first + run.length}) {
      if (bound >= 0 && bound < count) {
        norm[bound] = 100.0;
      }
    }
  }
  return norm;
}

// The samples of a run that end kQuietRunSamples quiet ones, shifted by the window start.
std::vector<int> run_ends(const NormRun& run, int window_start) {
  std::vector<int> ends;
  for (int i = run.first + kQuietRunSamples - 1; i < run.first + run.length; ++i) {
    ends.push_back(window_start + i);
  }
  return ends;
}

TEST(CalibrationStatic, MarginsGrowUntilTwentyRunEndsAreListed) {
  // A run of kQuietRunSamples (6) opening the window, one a sample shorter, 12 samples at 2.5 deg/s
  // (quiet from the first margin, 3) and 30 at exactly 3 deg/s (quiet from margin 4 only: the test
  // is strict).
  const NormRun opening{0, kQuietRunSamples, 1.0};
  const NormRun too_short{40, kQuietRunSamples - 1, 1.0};
  const NormRun low{100, 12, 2.5};
  const NormRun at_three{200, 30, 3.0};
  const Eigen::VectorXd norm = gyroscope_norm(400, {opening, too_short, low, at_three});
  // Margin 3 finds 1 + 7 run ends, too few; margin 4 adds those again and the 25 of the run at 3.
  const std::vector<int> first_margin = joined({run_ends(opening, 250), run_ends(low, 250)});
  EXPECT_EQ(static_period_indices(norm, 250), joined({first_margin, first_margin, run_ends(at_three, 250)}));
}

TEST(CalibrationStatic, LastMarginAndTheCountOfTwenty) {
  // Levels just below 52 deg/s are quiet only at the last margin; exactly 52 never is.
  const NormRun twenty{100, 25, 51.5};
  EXPECT_EQ(static_period_indices(gyroscope_norm(400, {twenty}), 0), run_ends(twenty, 0));
  const auto fails = [](const Eigen::VectorXd& norm) {
    try {
      static_period_indices(norm, 0);
    } catch (const gait_error& e) {
      return std::string(e.what()) == "No static period found with the adaptive bi-threshold method.";
    }
    return false;
  };
  EXPECT_TRUE(fails(gyroscope_norm(400, {{100, 24, 51.5}, {200, 40, 52.0}})));  // 19 run ends
  EXPECT_TRUE(fails(gyroscope_norm(400, {{100, 24, 51.5}, {200, 40, 52.5}})));
  EXPECT_TRUE(fails(gyroscope_norm(400, {})));
}

TEST(CalibrationErrors, NoStaticPeriod) {
  const auto walk = foot_frame_walk(kFs, 6);
  const auto expect_no_static = [](std::vector<qx_IMU>& imus, const gait_calibrate_settings& settings) {
    try {
      gait_calibrate(imus, settings);
      ADD_FAILURE() << "no error";
    } catch (const gait_error& e) {
      EXPECT_STREQ(e.what(), "No static period found with the adaptive bi-threshold method.");
    }
  };
  // A window after the end of the recording, one of 27 samples, and an empty recording.
  const std::vector<gait_calibrate_settings> windows = {{1e6, 1e6 + 10}, {0.0, 27.5 / kFs}};
  for (const gait_calibrate_settings& settings : windows) {
    std::vector<qx_IMU> imus{mounted(walk, Eigen::Matrix3d::Identity(), kFs)};
    expect_no_static(imus, settings);
  }
  std::vector<qx_IMU> empty{
      footfall::testing::recording(Eigen::MatrixX3d(0, 3), Eigen::MatrixX3d(0, 3), kFs)};
  expect_no_static(empty, {});

  // A gyroscope never quiet for six samples in a row: the norm alternates between 0 and 200 deg/s,
  // so its mode is 0 and no margin up to 52 deg/s keeps two neighbours quiet.
  Eigen::MatrixX3d restless = Eigen::MatrixX3d::Zero(600, 3);
  for (Eigen::Index i = 0; i < restless.rows(); i += 2) {
    restless(i, 0) = 200.0;
  }
  const Eigen::MatrixX3d tilted = Eigen::RowVector3d(0.6, 0.0, 0.8).replicate(600, 1);
  std::vector<qx_IMU> imus{mounted(walk, mounting(0.5, -0.3, 1.0), kFs),
                           footfall::testing::recording(tilted, restless, kFs)};
  expect_no_static(imus, {});
  // The recording before the failing one is calibrated; the failing one only has its axes
  // exchanged, (x, y, z) -> (-z, -x, y).
  EXPECT_LT(gravity_error_deg(imus[0]), 0.01);
  const Eigen::MatrixX3d exchanged = footfall::tri_axial(imus[1].datasets.at(1));
  EXPECT_EQ(exchanged, Eigen::RowVector3d(-0.8, -0.6, 0.0).replicate(600, 1));
}

TEST(CalibrationErrors, MissingDatasetIsOutOfRange) {
  std::vector<qx_IMU> imus(1);
  imus[0].config.base_frequency = kFs;
  EXPECT_THROW(gait_calibrate(imus, {}), std::out_of_range);
}

TEST(CalibrationFrame, NoRecordingsIsSuccess) {
  std::vector<qx_IMU> none;
  EXPECT_TRUE(gait_calibrate(none, {}));
}

// Static samples given by hand must be samples of the recording: the first and the last are.
TEST(CalibrationErrors, StaticSamplesOutsideTheRecordingAreOutOfRange) {
  const auto walk = foot_frame_walk(kFs, 2);
  qx_IMU imu = mounted(walk, Eigen::Matrix3d::Identity(), kFs);
  const int count = static_cast<int>(walk.accelerometer.rows());
  EXPECT_NO_THROW(ZeroGMaxAlign(imu, {0, 1, 2, count - 1}));
  EXPECT_THROW(ZeroGMaxAlign(imu, {0, -1}), std::out_of_range);
  EXPECT_THROW(ZeroGMaxAlign(imu, {count}), std::out_of_range);
}

TEST(CalibrationFlip, VotesAfterFlatEndsFollowedByLongMovements) {
  // Movements of constant rate (+-1000 deg/s) starting at 60 and every 100 samples after (70
  // where said) in a still signal. Smoothed twice over 10 samples (a triangle of 19), |rate| stays below 25
  // deg/s up to 9 samples before a movement (10 deg/s there, 30 one later) and from 9 samples after it, so a
  // movement of L samples leaves a gap of L + 17 in the flat list. The sample 20 after the flat end, 11 into
  // the movement, votes with its own sign.
  struct Case {
    int length;
    double rate;
    std::vector<double> votes;  // the vote sample of each movement
    bool flip;
    int spacing = 100;
  };
  const std::vector<Case> cases = {
      {44, -1000.0, {0.25, 0.25, -0.25}, true},  // gaps of 61: two votes for, one against
      {44, -1000.0, {0.25, -0.25}, false},       // a tie does not flip
      {44, 1000.0, {0.0, 0.0}, false},           // zero votes against
      {43, 1000.0, {1000.0, 1000.0}, false},     // gaps of 60 cast no vote
      // 70 apart, the movements leave a flat stretch of exactly 10 samples between them, which
      // still splits them into two votes.
      {44, -1000.0, {0.25, -0.25}, false, 70},
  };
  for (const Case& c : cases) {
    Eigen::VectorXd y = Eigen::VectorXd::Zero(400);
    for (std::size_t m = 0; m < c.votes.size(); ++m) {
      const int start = 60 + c.spacing * static_cast<int>(m);
      y.segment(start, c.length).setConstant(c.rate);
      y[start + 11] = c.votes[m];
    }
    EXPECT_EQ(FlipRequired(y), c.flip) << c.length << " " << c.votes.front();
  }
  EXPECT_FALSE(FlipRequired(Eigen::VectorXd::Zero(400)));  // no vote
  EXPECT_FALSE(FlipRequired(Eigen::VectorXd::Ones(20)));   // too short to smooth
}

}  // namespace
