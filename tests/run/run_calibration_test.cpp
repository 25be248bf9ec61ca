// Running calibration: the foot frame recovered from a sensor mounted at any angle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <footfall/run/run.h>

#include "run/run_fixture.h"

namespace {

constexpr int kFs = 100;
constexpr double kPi = 3.141592653589793;

struct FootSamples {
  Eigen::MatrixX3d accel;  // g, foot frame
  Eigen::MatrixX3d gyro;   // deg/s, foot frame
};

// 4 s standing, then strides of 0.7 s: a 3 g impact at the start of each, after which the foot
// turns backwards about z (negative rate) for half a stride and forwards for the other half.
FootSamples running_foot() {
  constexpr int kStill = 4 * kFs;
  constexpr int kStride = 70;
  constexpr int kStrides = 9;
  FootSamples foot{Eigen::MatrixX3d::Zero(kStill + kStride * kStrides, 3),
                   Eigen::MatrixX3d::Zero(kStill + kStride * kStrides, 3)};
  foot.accel.col(1).setOnes();
  for (int i = kStill; i < foot.gyro.rows(); ++i) {
    const int phase = (i - kStill) % kStride;
    foot.gyro(i, 2) = -300.0 * std::sin(2.0 * kPi * phase / kStride);
    foot.gyro(i, 0) = 20.0 * std::cos(2.0 * kPi * phase / kStride);
    if (phase == 0) foot.accel(i, 1) = 3.0;
  }
  return foot;
}

// The recording of a sensor whose axes are turned by `mounting` from the foot's.
qx_IMU mounted(const FootSamples& foot, const Eigen::Matrix3d& mounting) {
  return footfall::test::recording(foot.accel * mounting, foot.gyro * mounting, kFs);
}

TEST(RotationA2B, TurnsTheFirstDirectionOntoTheSecond) {
  const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> cases = {
      {{0.3, -2.0, 0.5}, {0.0, 1.0, 0.0}},   {{1.0, 0.0, 0.0}, {0.0, 0.0, 3.0}},
      {{0.0, -1.0, 0.0}, {0.0, 1.0, 0.0}},    // opposite: a half turn
      {{-2.0, 1e-14, 0.0}, {1.0, 0.0, 0.0}},  // nearly opposite
      {{0.0, 2.0, 0.0}, {0.0, 1.0, 0.0}},     // parallel: the identity
  };
  for (const auto& [a, b] : cases) {
    const Eigen::Matrix3d r = getRotationA2B(a, b);
    EXPECT_LT((r * a.normalized() - b.normalized()).norm(), 1e-12) << a.transpose();
    EXPECT_LT((r.transpose() * r - Eigen::Matrix3d::Identity()).norm(), 1e-12) << a.transpose();
    EXPECT_NEAR(r.determinant(), 1.0, 1e-12) << a.transpose();
  }
  EXPECT_EQ(getRotationA2B({0, 2, 0}, {0, 1, 0}), Eigen::Matrix3d::Identity());
  EXPECT_EQ(getRotationA2B({0, 0, 0}, {0, 1, 0}), Eigen::Matrix3d::Identity());
}

TEST(Calibration, RecoversTheFootFrameFromAnyMounting) {
  const FootSamples foot = running_foot();
  const std::vector<Eigen::Matrix3d> mountings = {
      Eigen::Matrix3d::Identity(),
      Eigen::AngleAxisd(2.0, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
      Eigen::AngleAxisd(kPi, Eigen::Vector3d::UnitX()).toRotationMatrix(),  // upside down
      Eigen::AngleAxisd(-0.7, Eigen::Vector3d(0, 1, 0)).toRotationMatrix(),
  };
  for (const bool relaxed : {false, true}) {
    for (const auto& mounting : mountings) {
      std::vector<qx_IMU> imus = {mounted(foot, mounting)};
      run_calibrate_settings settings;
      settings.relaxed_static_detection = relaxed;
      ASSERT_TRUE(run_calibrate(imus, settings));
      const auto accel = footfall::tri_axial(imus[0].datasets.at(1));
      const auto gyro = footfall::tri_axial(imus[0].datasets.at(2));
      EXPECT_LT((accel - foot.accel).cwiseAbs().maxCoeff(), 1e-9) << mounting << "\nrelaxed " << relaxed;
      EXPECT_LT((gyro - foot.gyro).cwiseAbs().maxCoeff(), 1e-9) << mounting << "\nrelaxed " << relaxed;
    }
  }
}

TEST(Calibration, RotatesSamplesOutsideTheWindowToo) {
  const FootSamples foot = running_foot();
  const Eigen::Matrix3d mounting = Eigen::AngleAxisd(1.0, Eigen::Vector3d(0, 0, 1)).toRotationMatrix();
  std::vector<qx_IMU> imus = {mounted(foot, mounting)};
  run_calibrate_settings settings;
  settings.start_time = 0.5;
  // The window ends on a stride boundary, so that its mean rate leaves the heading unchanged.
  settings.end_time = static_cast<double>(foot.gyro.rows() - 70) / kFs - 0.005;
  ASSERT_TRUE(run_calibrate(imus, settings));
  EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(2)) - foot.gyro).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(Calibration, RejectsBadSettingsBeforeChangingTheRecording) {
  const FootSamples foot = running_foot();
  const double duration = static_cast<double>(foot.gyro.rows()) / kFs;
  struct Case {
    double start_time;
    double end_time;
    bool lowpass;
    double cutoff;
  };
  const std::vector<Case> cases = {
      {-0.5, 3.0, false, 0.0},            // starts before the recording
      {2.0, duration + 1.0, false, 0.0},  // ends after it
      {3.0, 2.0, false, 0.0},             // ends before it starts
      {kFs * 1e300, kFs * 2e300, false, 0.0},
      {std::nan(""), 1.0, true, 0.5 * kFs},  // cut-off at half the sampling frequency
      {std::nan(""), 1.0, true, 0.0},
      {std::nan(""), 1.0, true, std::nan("")},
  };
  for (const Case& c : cases) {
    std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
    const qx_IMU before = imus[0];
    run_calibrate_settings settings;
    settings.start_time = c.start_time;
    settings.end_time = c.end_time;
    settings.apply_lowpass = c.lowpass;
    settings.lowpass_cutoff = c.cutoff;
    footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, settings); });
    EXPECT_EQ(imus[0].datasets, before.datasets) << c.start_time << " " << c.end_time << " " << c.cutoff;
  }
  std::vector<qx_IMU> no_frequency = {mounted(foot, Eigen::Matrix3d::Identity())};
  no_frequency[0].config.base_frequency = 0;
  footfall::test::expect_run_error("E0001", [&] { run_calibrate(no_frequency, {}); });
}

TEST(Calibration, NeedsAStillPeriodAndStrides) {
  FootSamples moving = running_foot();
  moving.gyro.topRows(4 * kFs).col(2).setConstant(50.0);
  std::vector<qx_IMU> imus = {mounted(moving, Eigen::Matrix3d::Identity())};
  footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, {}); });

  FootSamples standing = running_foot();
  standing.accel.col(1).setOnes();
  standing.gyro.setZero();
  imus = {mounted(standing, Eigen::Matrix3d::Identity())};
  footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, {}); });
}

// An infinite acceleration gives an infinite threshold, and a huge finite one a threshold from
// which steps of 1 never reach the strides: neither may keep the search going.
TEST(Calibration, UnboundedPeaksEndTheThresholdSearch) {
  const FootSamples foot = running_foot();
  constexpr Eigen::Index kSpike = 4 * kFs + 35;
  std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
  footfall::tri_axial(imus[0].datasets.at(1))(kSpike, 0) = std::numeric_limits<double>::infinity();
  footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, {}); });

  for (const double spike : {1e12, 1e150}) {
    imus = {mounted(foot, Eigen::Matrix3d::Identity())};
    footfall::tri_axial(imus[0].datasets.at(1))(kSpike, 0) = spike;
    ASSERT_TRUE(run_calibrate(imus, {})) << spike;
    EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(2)) - foot.gyro).cwiseAbs().maxCoeff(), 1e-9) << spike;
  }
}

// The stride peaks come from the first of the thresholds T, T - 1, T - 2, ... that yields four.
// Each stride has an impact of its own height; after a "reversed" one the foot turns the other
// way, so the median rate after the peaks in use, and with it the direction of z, shows which
// peaks were used.
TEST(Calibration, StridePeaksComeFromTheFirstThresholdThatYieldsFour) {
  struct Case {
    std::vector<double> impacts_g;  // per stride; strides beyond the list impact at 3 g
    std::vector<int> reversed;      // strides after whose impact the foot turns forwards
    bool flipped;                   // the result is the foot frame turned half about +y
  };
  // |a| - |w| / 100 at an impact is its height - 0.2, so T = 0.75 * 11.8 = 8.85. Four peaks
  // reach T - 2 = 6.85 and only three T - 1; at the lowest threshold, 0.85, all nine would.
  const std::vector<Case> cases = {
      {{12.0, 10.0, 9.0, 7.5}, {4, 5, 6, 7, 8}, false},
      {{12.0, 10.0, 9.0, 7.5, 7.5}, {2, 3, 4}, true},
  };
  for (const Case& c : cases) {
    FootSamples foot = running_foot();
    for (Eigen::Index stride = 0; stride < 9; ++stride) {
      const Eigen::Index impact = 4 * kFs + 70 * stride;
      const std::size_t k = static_cast<std::size_t>(stride);
      if (k < c.impacts_g.size()) foot.accel(impact, 1) = c.impacts_g[k];
      if (std::find(c.reversed.begin(), c.reversed.end(), stride) != c.reversed.end()) {
        foot.gyro.middleRows(impact, 70).col(2) *= -1.0;
      }
    }
    std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
    ASSERT_TRUE(run_calibrate(imus, {}));
    const Eigen::Matrix3d expected =
        c.flipped ? Eigen::Vector3d(-1, 1, -1).asDiagonal().toDenseMatrix() : Eigen::Matrix3d::Identity();
    EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(2)) - foot.gyro * expected).cwiseAbs().maxCoeff(),
              1e-9)
        << "flipped " << c.flipped;
  }
  // Three peaks at every positive threshold.
  FootSamples foot = running_foot();
  for (Eigen::Index stride = 0; stride < 9; ++stride)
    foot.accel(4 * kFs + 70 * stride, 1) = stride < 3 ? 12.0 : 1.0;
  std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
  footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, {}); });
}

// The direction of z is read 0.15 s (15 samples) after each impact, where the foot turns
// backwards. Here it turns forwards over the rest of the half stride after the impact, 14 and 16
// samples after it included, so only the rate at 15 samples keeps the frame unflipped. The foot
// turns about z alone, which keeps z the principal axis.
TEST(Calibration, DirectionIsReadFifteenHundredthsOfASecondAfterTheImpacts) {
  FootSamples foot = running_foot();
  foot.gyro.col(0).setZero();
  for (Eigen::Index impact = 4 * kFs; impact < foot.gyro.rows(); impact += 70) {
    for (Eigen::Index phase = 1; phase < 35; ++phase) {
      if (phase != 15) foot.gyro(impact + phase, 2) = std::abs(foot.gyro(impact + phase, 2));
    }
  }
  ASSERT_LT(foot.gyro(4 * kFs + 15, 2), 0.0);
  std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
  ASSERT_TRUE(run_calibrate(imus, {}));
  EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(2)) - foot.gyro).cwiseAbs().maxCoeff(), 1e-9);
}

// A foot that turns only about the vertical has no horizontal rate: every axis is principal, and
// the singular value decomposition takes the first, x, which the heading turns onto z. No rate
// follows the impacts, so the frame is not flipped: (x, y, z) becomes (-z, y, x).
TEST(Calibration, WithoutHorizontalRateTheHeadingTakesTheFirstAxis) {
  FootSamples foot = running_foot();
  foot.gyro.setZero();
  foot.gyro.bottomRows(foot.gyro.rows() - 4 * kFs).col(1).setConstant(100.0);
  for (Eigen::Index impact = 4 * kFs; impact < foot.accel.rows(); impact += 70) {
    foot.accel.row(impact) = Eigen::RowVector3d(0.5, 3.0, 0.2);
  }
  std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
  ASSERT_TRUE(run_calibrate(imus, {}));
  Eigen::Matrix3d turn;
  turn << 0, 0, -1, 0, 1, 0, 1, 0, 0;
  EXPECT_LT(
      (footfall::tri_axial(imus[0].datasets.at(1)) - foot.accel * turn.transpose()).cwiseAbs().maxCoeff(),
      1e-12);
  EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(2)) - foot.gyro).cwiseAbs().maxCoeff(), 1e-12);
}

// A sample that is not finite where the frame is taken from leaves no frame: the recording is
// left as recorded instead of being turned by NaN.
TEST(Calibration, NonFiniteSamplesInTheFrameEndWithE0001) {
  struct Case {
    int dataset;
    Eigen::Index sample;  // a still sample at 200, a stride sample at 520
    int axis;
    double value;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {2, 520, 0, nan},  {2, 520, 2, inf},
      {2, 520, 1, -inf}, {1, 200, 1, nan},  // bridged by the still blocks' gap merge
      {1, 200, 0, inf},
  };
  for (const Case& c : cases) {
    std::vector<qx_IMU> imus = {mounted(running_foot(), Eigen::Matrix3d::Identity())};
    footfall::tri_axial(imus[0].datasets.at(c.dataset))(c.sample, c.axis) = c.value;
    const qx_IMU before = imus[0];
    SCOPED_TRACE(::testing::Message() << "dataset " << c.dataset << " sample " << c.sample << " " << c.value);
    footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, {}); });
    // Compared as bytes, since NaN is not equal to itself.
    EXPECT_EQ(
        std::memcmp(imus[0].datasets.at(c.dataset).data.data(), before.datasets.at(c.dataset).data.data(),
                    before.datasets.at(c.dataset).data.size() * sizeof(double)),
        0);
  }
}

// The standing rows of running_foot() turned about the vertical at 50 deg/s (not still), except
// the given runs [first, last] of rows, which stand still.
FootSamples standing_runs(const std::vector<std::pair<int, int>>& still_runs) {
  FootSamples foot = running_foot();
  foot.gyro.topRows(4 * kFs).col(1).setConstant(50.0);
  for (const auto& [first, last] : still_runs) foot.gyro.middleRows(first, last - first + 1).setZero();
  return foot;
}

// A still sample reads at most 1.4 g (strict) or 1.5 g (relaxed) and turns at most 7 deg/s, both
// limits included. The norms are summed as sqrt((x^2 + y^2) + z^2): the tilted reading below is
// 1.4 g exactly in that order and 1.4000000000000001 g in the order x^2 + (y^2 + z^2).
TEST(Calibration, StillLimitsIncludeTheirValues) {
  const Eigen::RowVector3d tilted(0.3808588062936192, -0.6975827472512427, 1.1525297741950133);
  ASSERT_EQ(std::sqrt((tilted.x() * tilted.x() + tilted.y() * tilted.y()) + tilted.z() * tilted.z()), 1.4);
  const double above_1_4 = std::nextafter(1.4, 2.0);
  const double above_1_5 = std::nextafter(1.5, 2.0);
  const double above_7 = std::nextafter(7.0, 8.0);
  struct Case {
    Eigen::RowVector3d accel;  // g, every still row
    Eigen::RowVector3d gyro;   // deg/s, every still row
    bool relaxed;
    bool still;
  };
  const std::vector<Case> cases = {
      {tilted, {0, 0, 0}, false, true},           {{0, 1.4, 0}, {0, 0, 7.0}, false, true},
      {{0, 1.4, 0}, {0, 0, 7.0}, true, true},     {{0, above_1_4, 0}, {0, 0, 0}, false, false},
      {{0, 1.45, 0}, {0, 0, 0}, false, false},    {{0, 1.45, 0}, {0, 0, 0}, true, true},
      {{0, 1.5, 0}, {0, 0, 0}, true, true},       {{0, above_1_5, 0}, {0, 0, 0}, true, false},
      {{0, 1, 0}, {0, 0, above_7}, false, false}, {{0, 1, 0}, {above_7, 0, 0}, true, false},
  };
  for (const Case& c : cases) {
    FootSamples foot = running_foot();
    foot.accel.topRows(4 * kFs).rowwise() = c.accel;
    foot.gyro.topRows(4 * kFs).rowwise() = c.gyro;
    std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
    run_calibrate_settings settings;
    settings.relaxed_static_detection = c.relaxed;
    SCOPED_TRACE(::testing::Message()
                 << "accel " << c.accel << ", gyro " << c.gyro << ", relaxed " << c.relaxed);
    if (!c.still) {
      footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, settings); });
      continue;
    }
    ASSERT_TRUE(run_calibrate(imus, settings));
    // The still samples now read their norm on +y.
    const Eigen::RowVector3d still = footfall::tri_axial(imus[0].datasets.at(1)).row(0);
    EXPECT_LT((still - Eigen::RowVector3d(0, c.accel.norm(), 0)).cwiseAbs().maxCoeff(), 1e-12);
  }
}

// Still runs shorter than 3 s (strict) or 2 s (relaxed) are no still period; strict runs fewer
// than round(0.1 fs) = 10 samples apart (9 rows between them) are joined first, relaxed ones never.
TEST(Calibration, StillRunsJoinedAndDroppedByTheirMode) {
  struct Case {
    std::vector<std::pair<int, int>> still_runs;
    bool relaxed;
    bool calibrated;
  };
  const std::vector<Case> cases = {
      {{{100, 399}}, false, true},              // 300 rows
      {{{101, 399}}, false, false},             // 299 rows
      {{{200, 399}}, true, true},               // 200 rows
      {{{201, 399}}, true, false},              // 199 rows
      {{{10, 159}, {168, 317}}, false, true},   // 150 + 8 + 150 rows joined
      {{{10, 159}, {169, 318}}, false, false},  // 9 rows apart: 150 and 150, both too short
      {{{10, 159}, {161, 310}}, true, false},   // relaxed: 150 and 150 even 1 row apart
      {{{10, 209}, {211, 310}}, true, true},    // relaxed: the 200 rows stand alone
  };
  for (const Case& c : cases) {
    const FootSamples foot = standing_runs(c.still_runs);
    std::vector<qx_IMU> imus = {mounted(foot, Eigen::Matrix3d::Identity())};
    run_calibrate_settings settings;
    settings.relaxed_static_detection = c.relaxed;
    SCOPED_TRACE(::testing::Message() << "first run " << c.still_runs.front().first << " to "
                                      << c.still_runs.front().second << ", relaxed " << c.relaxed);
    if (!c.calibrated) {
      footfall::test::expect_run_error("E0001", [&] { run_calibrate(imus, settings); });
      continue;
    }
    ASSERT_TRUE(run_calibrate(imus, settings));
    EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(2)) - foot.gyro).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(1)) - foot.accel).cwiseAbs().maxCoeff(), 1e-9);
  }
}

// The low-pass is a first-order Butterworth design (bilinear, pre-warped) run forward and
// backward: a sinusoid of frequency f comes out in phase, scaled by |H(f)|^2 =
// 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^2): 1/2 at the cut-off fc, and 1/6 at 2 fc for
// fc = fs / 10 (tan 36 deg / tan 18 deg = sqrt 5). A recording whose accelerometer holds one
// sample is not calibrated, so what it holds afterwards is the filter's work alone.
TEST(Calibration, LowPassScalesEachFrequencyByTheSquaredButterworthGain) {
  constexpr int kSamples = 400;
  constexpr double kCutoffHz = 10.0;
  Eigen::MatrixX3d gyro(kSamples, 3);
  for (int i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(i) / kFs;
    gyro.row(i) << std::sin(2.0 * kPi * kCutoffHz * t), std::sin(2.0 * kPi * 2.0 * kCutoffHz * t), 5.0;
  }
  const Eigen::MatrixX3d accel = Eigen::MatrixX3d::Constant(1, 3, 0.5);
  std::vector<qx_IMU> imus = {footfall::test::recording(accel, gyro, kFs)};
  run_calibrate_settings settings;
  settings.apply_lowpass = true;
  settings.lowpass_cutoff = kCutoffHz;
  ASSERT_TRUE(run_calibrate(imus, settings));
  const auto filtered = footfall::tri_axial(imus[0].datasets.at(2));
  for (int i = 100; i < 300; ++i) {
    EXPECT_NEAR(filtered(i, 0), 0.5 * gyro(i, 0), 1e-9) << i;
    EXPECT_NEAR(filtered(i, 1), gyro(i, 1) / 6.0, 1e-9) << i;
    EXPECT_NEAR(filtered(i, 2), 5.0, 1e-9) << i;
  }
  EXPECT_EQ(imus[0].datasets.at(1).data, std::vector<double>(3, 0.5));
}

TEST(Calibration, SkipsRecordingsOfFewerThanTwoSamples) {
  std::vector<qx_IMU> imus = {footfall::test::recording(Eigen::MatrixX3d::Constant(1, 3, 0.5),
                                                        Eigen::MatrixX3d::Constant(1, 3, 9.0), kFs)};
  const qx_IMU before = imus[0];
  EXPECT_TRUE(run_calibrate(imus, {}));
  EXPECT_EQ(imus[0].datasets, before.datasets);
  std::vector<qx_IMU> none;
  EXPECT_TRUE(run_calibrate(none, {}));
  // Two samples are analysed, and two samples hold no still period.
  std::vector<qx_IMU> two = {
      footfall::test::recording(Eigen::MatrixX3d::Constant(2, 3, 0.5), Eigen::MatrixX3d::Zero(2, 3), kFs)};
  footfall::test::expect_run_error("E0001", [&] { run_calibrate(two, {}); });
}

// A window with either bound NaN is the whole recording, and so is one from the first sample to
// the last.
TEST(Calibration, WindowsOfTheWholeRecording) {
  const FootSamples foot = running_foot();
  const Eigen::Matrix3d mounting = Eigen::AngleAxisd(1.0, Eigen::Vector3d(0, 0, 1)).toRotationMatrix();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double last = static_cast<double>(foot.gyro.rows() - 1) / kFs + 0.005;
  for (const auto& [start, end] :
       std::vector<std::pair<double, double>>{{nan, 3.0}, {5.0, nan}, {0.0, last}}) {
    std::vector<qx_IMU> imus = {mounted(foot, mounting)};
    run_calibrate_settings settings;
    settings.start_time = start;
    settings.end_time = end;
    ASSERT_TRUE(run_calibrate(imus, settings)) << start << " " << end;
    EXPECT_LT((footfall::tri_axial(imus[0].datasets.at(2)) - foot.gyro).cwiseAbs().maxCoeff(), 1e-9);
  }
}

}  // namespace
