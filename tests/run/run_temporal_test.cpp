// Mid-swing detection, stride events and temporal parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/Core>
#include <unsupported/Eigen/FFT>

#include <footfall/run/run.h>

#include "run/run_fixture.h"

namespace {

using footfall::run_index_list;

constexpr double kPi = 3.141592653589793;

// One stride of z rate (deg/s) from a mid-swing (j = 0, 400) to just before the next: zero
// crossings at 10 and 59, the deepest dips at 15 (initial contact) and 50 (lift-off), and a
// stance of -10 deg/s from 20 to 39 whose first sample is the least rotation near 35 % of the way.
double stride_rate(int j) {
  if (j < 10) return 400.0 - 40.0 * j;
  if (j <= 15) return -40.0 * (j - 9);
  if (j <= 20) return -240.0 + 46.0 * (j - 15);
  if (j < 40) return -10.0;
  if (j <= 50) return -10.0 - 25.0 * (j - 40);
  if (j <= 60) return -260.0 + 30.0 * (j - 50);
  return 40.0 + 18.0 * (j - 60);
}

constexpr int kStride = 80;
constexpr int kFs = 100;

qx_IMU striding(int samples, int shift = 0) {
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(samples, 3);
  for (int i = 0; i < samples; ++i) gyro(i, 2) = stride_rate(((i - shift) % kStride + kStride) % kStride);
  return footfall::test::recording(Eigen::MatrixX3d::Zero(samples, 3), gyro, kFs);
}

TEST(Hann, IsSymmetricWithZeroEnds) {
  EXPECT_EQ(hann_symmetric(0).size(), 0);
  EXPECT_EQ(hann_symmetric(1), Eigen::VectorXd::Ones(1));
  EXPECT_LT((hann_symmetric(3) - Eigen::Vector3d(0, 1, 0)).norm(), 1e-15);
  Eigen::VectorXd five(5);
  five << 0, 0.5, 1, 0.5, 0;
  EXPECT_LT((hann_symmetric(5) - five).norm(), 1e-15);
}

TEST(Midswing, FindsOnePeakPerPeriodAboveTheRateThreshold) {
  for (const int period : {100, 80}) {
    Eigen::VectorXd rate(500);
    for (int i = 0; i < 500; ++i) rate[i] = 400.0 * std::sin(2.0 * kPi * i / period);
    run_index_list midswings;
    run_detect_midswing(midswings, rate, 100.0);
    run_index_list expected;
    for (int peak = period / 4; peak < 499; peak += period) expected.push_back(peak);
    EXPECT_EQ(midswings, expected) << "period " << period;
    run_detect_midswing(midswings, rate * 0.45, 100.0);
    EXPECT_TRUE(midswings.empty());
  }
  // Peaks closer than 0.6 of the period to a higher one are dropped.
  Eigen::VectorXd rate(500);
  for (int i = 0; i < 500; ++i) rate[i] = 400.0 * std::sin(2.0 * kPi * i / 100) + (i == 75 ? 1400.0 : 0.0);
  run_index_list midswings;
  run_detect_midswing(midswings, rate, 100.0);
  EXPECT_EQ(midswings, (run_index_list{75, 225, 325, 425}));
}

// A steady 300 deg/s has a weighted autocorrelation that only falls, so its period is the last
// lag, n - 1 = 10 samples of 11, and mid-swings lie at least round(0.6 * 10) = 6 samples apart:
// two ripples of 1 deg/s 6 samples apart are both mid-swings, two 5 apart only the earlier one.
TEST(Midswing, AFallingAutocorrelationTakesTheLastLag) {
  for (const auto& [second, expected] :
       std::vector<std::pair<int, run_index_list>>{{8, run_index_list{2, 8}}, {7, run_index_list{2}}}) {
    Eigen::VectorXd rate = Eigen::VectorXd::Constant(11, 300.0);
    rate[2] = 301.0;
    rate[second] = 301.0;
    run_index_list midswings;
    run_detect_midswing(midswings, rate, 100.0);
    EXPECT_EQ(midswings, expected) << "second ripple at " << second;
  }
}

// The stride period as it is defined: the full spectrum of the zero-padded, Hann-weighted
// segment, its power, the inverse transform, and the walk down the initial decrease by a fresh
// search over the later lags for every lag.
std::int64_t period_by_definition(const Eigen::VectorXd& signal) {
  const Eigen::Index n = signal.size();
  std::uint32_t nfft = 1;
  while (nfft < 2 * n) nfft *= 2;
  std::vector<double> padded(nfft, 0.0);
  const Eigen::VectorXd weights = hann_symmetric(static_cast<int>(n));
  for (Eigen::Index i = 0; i < n; ++i) padded[static_cast<std::size_t>(i)] = weights[i] * signal[i];
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> spectrum;
  fft.fwd(spectrum, padded);
  for (auto& bin : spectrum) bin = bin.real() * bin.real() + bin.imag() * bin.imag();
  std::vector<double> r;
  fft.inv(r, spectrum);
  const auto first_argmax = [&](Eigen::Index from, Eigen::Index to) {
    Eigen::Index best = from;
    for (Eigen::Index k = from + 1; k <= to; ++k)
      best = r[static_cast<std::size_t>(k)] > r[static_cast<std::size_t>(best)] ? k : best;
    return best;
  };
  if (n >= 3 && first_argmax(0, n - 2) != 0) return first_argmax(0, n - 2);
  if (n < 2) return 0;
  for (Eigen::Index s = 1; s <= n - 1; ++s) {
    if (n - 2 - s + 1 >= 2 && first_argmax(s, n - 2) != s) return first_argmax(s, n - 2);
  }
  return n - 1;
}

TEST(Midswing, PeriodEqualsItsDefinitionOnNoisyStrides) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int trial = 0; trial < 60; ++trial) {
    const Eigen::Index n = 1 + (trial * 37) % 420;
    const double period = 8.0 + 80.0 * uniform(random);
    const double noise = 400.0 * uniform(random);
    Eigen::VectorXd rate(n);
    for (Eigen::Index i = 0; i < n; ++i) {
      rate[i] = 150.0 + 300.0 * std::sin(2.0 * kPi * static_cast<double>(i) / period) +
                noise * (uniform(random) - 0.5);
    }
    const double fs = 50.0 + trial;
    const double t = static_cast<double>(period_by_definition(rate));
    run_index_list expected;
    run_find_peaks(expected, rate, 200.0, static_cast<std::int64_t>(std::round(0.6 * fs / (fs / t))));
    run_index_list midswings;
    run_detect_midswing(midswings, rate, fs);
    EXPECT_EQ(midswings, expected) << "trial " << trial << ", " << n << " samples";
    // The frequency cancels out, also where it cannot be divided by.
    run_find_peaks(expected, rate, 200.0, static_cast<std::int64_t>(std::round(0.6 * t)));
    for (const double no_frequency : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
      run_detect_midswing(midswings, rate, no_frequency);
      EXPECT_EQ(midswings, expected) << "trial " << trial << ", fs " << no_frequency;
    }
  }
}

TEST(StrideEvents, FollowTheZeroCrossingsAndDips) {
  const qx_IMU imu = striding(6 * kStride);
  run_foot_result foot;
  run_detect_temporal_parameters(foot, {80, 160, 240, 320}, imu);
  ASSERT_EQ(foot.cycles.size(), 3U);
  int a = 80;
  for (const run_foot_cycle& cycle : foot.cycles) {
    EXPECT_EQ(cycle.midswing_index, a + kStride);
    EXPECT_EQ(cycle.initial_contact_index, a + 15);
    EXPECT_EQ(cycle.lift_off_index, a + 50);
    EXPECT_EQ(cycle.min_rotation_index, a + 20);
    EXPECT_EQ(cycle.mid_stance_index, -1);
    EXPECT_DOUBLE_EQ(cycle.initial_contact_time, (a + 15) / 100.0);
    EXPECT_DOUBLE_EQ(cycle.peak_swing, 400.0);
    EXPECT_DOUBLE_EQ(cycle.contact_time, 0.35);
    EXPECT_TRUE(std::isnan(cycle.flight_time));
    EXPECT_TRUE(std::isnan(cycle.strike_angle));
    a += kStride;
  }
  const run_foot_cycle& first = foot.cycles.front();
  EXPECT_DOUBLE_EQ(first.stride_time, 0.8);
  EXPECT_DOUBLE_EQ(first.swing_percent, 56.25);
  EXPECT_DOUBLE_EQ(first.cadence, 150.0);
  EXPECT_TRUE(std::isnan(foot.cycles.back().stride_time));
  EXPECT_TRUE(std::isnan(foot.cycles.back().cadence));
}

// A stride of 100 samples whose events sit on the edges of their searches (fs 100: stance-centre
// half-width N = round(7.5) = 8, peak-swing half-width P = 4). The z rate crosses zero between
// +1 and -3 at 10/11, where the earlier sample is nearer zero, and between -1 and +1 at 71/72,
// equally near, where the later one counts: zf = 10 and zl = 72. The centre guess is
// v = 10 + round(0.35 * 62) = 32 (one sample less at zl, 31) and the centre search spans 24 .. 40. The total
// rate falls over that span to its least at 40, and lower still at 41, just outside. z falls steadily to its
// deepest at 41, so initial contact (the least z up to the centre) is the centre itself and lift-off is 41.
// Around each mid-swing z peaks at 520 four samples after it, and reaches 600 five samples either side.
constexpr int kEdgeStride = 100;

Eigen::RowVector3d edge_stride_rate(int j) {
  static const std::vector<double> swing = {500, 480, 490, 500, 520, 600, 400, 300, 200, 100, 1};
  double z = 0.0;
  if (j <= 10) {
    z = swing[static_cast<std::size_t>(j)];
  } else if (j <= 41) {
    z = -3.0 - 298.0 * (j - 11) / 30.0;
  } else if (j <= 71) {
    z = -1.0 - 10.0 * (71 - j);
  } else if (j <= 94) {
    z = 1.0 + 20.0 * (j - 72);
  } else {
    z = std::vector<double>{600, 400, 450, 470, 490}[static_cast<std::size_t>(j - 95)];
  }
  // The squared total rate over the stance: 1e6 - 1000 j up to 40, 500 less than that at 41.
  double total_squared = 0.0;
  if (j >= 11 && j <= 40) total_squared = 1e6 - 1000.0 * j;
  if (j == 41) total_squared = 1e6 - 1000.0 * 40 - 500.0;
  const double x = total_squared > 0.0 ? std::sqrt(total_squared - z * z) : 0.0;
  return {x, 0.0, z};
}

TEST(StrideEvents, CentreContactLiftOffAndPeakSwingAtTheEdgesOfTheirSearches) {
  constexpr int kSamples = 6 * kEdgeStride;
  Eigen::MatrixX3d gyro(kSamples, 3);
  for (int i = 0; i < kSamples; ++i) gyro.row(i) = edge_stride_rate(i % kEdgeStride);
  const qx_IMU imu = footfall::test::recording(Eigen::MatrixX3d::Zero(kSamples, 3), gyro, kFs);
  run_foot_result foot;
  run_detect_temporal_parameters(foot, {100, 200, 300, 400}, imu);
  ASSERT_EQ(foot.cycles.size(), 3U);
  int a = 100;
  for (const run_foot_cycle& cycle : foot.cycles) {
    EXPECT_EQ(cycle.initial_contact_index, a + 40) << a;
    EXPECT_EQ(cycle.lift_off_index, a + 41) << a;
    EXPECT_EQ(cycle.min_rotation_index, a + 41) << a;
    EXPECT_EQ(cycle.peak_swing, 520.0) << a;
    EXPECT_DOUBLE_EQ(cycle.contact_time, 0.01) << a;
    a += kEdgeStride;
  }
  // An opening mid-swing of exactly 0 deg/s is itself the first crossing: zf = 0, the centre guess
  // round(0.35 * 72) = 25, its search 17 .. 33, and the centre, the contact, at 33.
  Eigen::MatrixX3d from_rest = gyro;
  from_rest(100, 2) = 0.0;
  run_foot_result rest;
  run_detect_temporal_parameters(
      rest, {100, 200}, footfall::test::recording(Eigen::MatrixX3d::Zero(kSamples, 3), from_rest, kFs));
  ASSERT_EQ(rest.cycles.size(), 1U);
  EXPECT_EQ(rest.cycles.front().initial_contact_index, 133);
  EXPECT_EQ(rest.cycles.front().lift_off_index, 141);
}

// The stance-centre search is cut to the recording. A stride from sample 0, where the foot is at
// rest, dips to -100 deg/s at 10 and is back at 0 at 20: zf = 0, zl = 20, the centre guess 7 and
// its search -1 .. 15, cut to 0 .. 15, whose least rotation is the rest at 0. Contact is then 0
// and lift-off the dip.
TEST(StrideEvents, StanceCentreSearchStopsAtTheFirstSample) {
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(41, 3);
  for (int j = 1; j <= 40; ++j) gyro(j, 2) = j <= 10 ? -10.0 * j : -100.0 + 10.0 * (j - 10);
  run_foot_result foot;
  run_detect_temporal_parameters(foot, {0, 40},
                                 footfall::test::recording(Eigen::MatrixX3d::Zero(41, 3), gyro, kFs));
  ASSERT_EQ(foot.cycles.size(), 1U);
  EXPECT_EQ(foot.cycles.front().initial_contact_index, 0);
  EXPECT_EQ(foot.cycles.front().lift_off_index, 10);
}

// The least-rotation sample compares squared rates summed as (x^2 + y^2) + z^2. Two stance samples
// of the hand-made stride then tie at 1.96 exactly, and the earlier one counts; summed as
// x^2 + (y^2 + z^2) the earlier one is 1.9600000000000002 and the later one would count.
TEST(StrideEvents, LeastRotationTiesKeepTheEarlierSample) {
  const Eigen::RowVector3d earlier(0.3808588062936192, -0.6975827472512427, -1.1525297741950133);
  const Eigen::RowVector3d later(1.186, 0.0, -0.7439112850333701);
  for (const auto& v : {earlier, later}) ASSERT_EQ((v.x() * v.x() + v.y() * v.y()) + v.z() * v.z(), 1.96);
  qx_IMU imu = striding(6 * kStride);
  auto gyro = footfall::tri_axial(imu.datasets.at(2));
  for (const int a : {80, 160, 240}) {
    gyro.row(a + 25) = earlier;
    gyro.row(a + 26) = later;
  }
  run_foot_result foot;
  run_detect_temporal_parameters(foot, {80, 160, 240, 320}, imu);
  ASSERT_EQ(foot.cycles.size(), 3U);
  int a = 80;
  for (const run_foot_cycle& cycle : foot.cycles) {
    EXPECT_EQ(cycle.initial_contact_index, a + 15);
    EXPECT_EQ(cycle.lift_off_index, a + 50);
    EXPECT_EQ(cycle.min_rotation_index, a + 25);
    a += kStride;
  }
}

TEST(StrideEvents, SkipsPairsWithoutTwoCrossingsOrOutsideTheRecording) {
  qx_IMU imu = striding(6 * kStride);
  // The second stride never crosses zero.
  for (int i = 161; i < 240; ++i) footfall::tri_axial(imu.datasets.at(2))(i, 2) = 300.0;
  run_foot_result foot;
  run_detect_temporal_parameters(foot, {80, 160, 240, 320, 900, 1000}, imu);
  ASSERT_EQ(foot.cycles.size(), 2U);
  EXPECT_EQ(foot.cycles.front().midswing_index, 160);
  EXPECT_DOUBLE_EQ(foot.cycles.front().stride_time, 1.6);  // spans the skipped stride
}

TEST(TemporalStage, FindsTheStridesWithEitherMethodAndTheFlightTimes) {
  // With three feet the third, 20 samples behind the first, takes no part in the flight times.
  for (const auto& [method, feet] :
       std::vector<std::pair<int, std::size_t>>{{0, 2}, {1, 2}, {0, 3}, {1, 3}}) {
    std::vector<qx_IMU> imus = {striding(12 * kStride), striding(12 * kStride, 40),
                                striding(12 * kStride, 20)};
    run_result result;
    result.feet.resize(feet);
    for (std::size_t f = 0; f < feet; ++f) result.feet[f].imu = &imus[f];
    run_analyze_temporal_settings settings;
    settings.midswing_method = method;
    ASSERT_TRUE(run_analyze_temporal(result, settings));
    ASSERT_GE(result.feet[0].cycles.size(), 9U) << "method " << method;
    ASSERT_GE(result.feet[1].cycles.size(), 9U) << "method " << method;
    const auto& last = result.feet[1].cycles.back().initial_contact_index >
                               result.feet[0].cycles.back().initial_contact_index
                           ? result.feet[1].cycles.back()
                           : result.feet[0].cycles.back();
    for (std::size_t f = 0; f < 2; ++f) {
      const auto& cycles = result.feet[f].cycles;
      for (auto it = cycles.begin(); it != cycles.end(); ++it) {
        if (std::next(it) != cycles.end()) {
          EXPECT_DOUBLE_EQ(it->stride_time, 0.8) << "method " << method;
        }
        // The other foot's contact follows this lift-off by 40 - 35 samples; the latest contact
        // has no next one.
        if (&*it != &last) {
          EXPECT_NEAR(it->flight_time, 0.05, 1e-12) << "method " << method << " foot " << f;
        }
      }
    }
    EXPECT_TRUE(std::isnan(last.flight_time));
    if (feet == 3) {
      ASSERT_FALSE(result.feet[2].cycles.empty());
      for (const auto& cycle : result.feet[2].cycles) EXPECT_TRUE(std::isnan(cycle.flight_time));
    }
  }
  // Nor does a third foot whose rate never crosses zero, and so has mid-swings but no stride.
  Eigen::MatrixX3d never_crossing = Eigen::MatrixX3d::Zero(12 * kStride, 3);
  for (int i = 0; i < never_crossing.rows(); ++i)
    never_crossing(i, 2) = 250.0 + 100.0 * std::sin(2.0 * kPi * i / kStride);
  std::vector<qx_IMU> imus = {
      striding(12 * kStride), striding(12 * kStride, 40),
      footfall::test::recording(Eigen::MatrixX3d::Zero(12 * kStride, 3), never_crossing, kFs)};
  run_result result;
  result.feet.resize(3);
  for (std::size_t f = 0; f < 3; ++f) result.feet[f].imu = &imus[f];
  ASSERT_TRUE(run_analyze_temporal(result, {1, std::nan(""), std::nan("")}));
  EXPECT_TRUE(result.feet[2].cycles.empty());
  EXPECT_NEAR(result.feet[0].cycles.front().flight_time, 0.05, 1e-12);
}

// One foot has no flight times. A NaN in either bound of the window selects the whole recording.
TEST(TemporalStage, OneFootHasNoFlightTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [start, end] :
       std::vector<std::pair<double, double>>{{nan, nan}, {nan, 2.0}, {3.0, nan}}) {
    std::vector<qx_IMU> imus = {striding(12 * kStride)};
    run_result result;
    result.feet.resize(1);
    result.feet[0].imu = &imus[0];
    ASSERT_TRUE(run_analyze_temporal(result, {0, start, end}));
    std::vector<int> contacts;
    for (const auto& cycle : result.feet[0].cycles) {
      EXPECT_TRUE(std::isnan(cycle.flight_time));
      contacts.push_back(cycle.initial_contact_index);
    }
    std::vector<int> expected;
    // The rise at the end of the recording is a last block of its own, as in the window above.
    for (int a = 0; a < 12 * kStride; a += kStride) expected.push_back(a + 15);
    EXPECT_EQ(contacts, expected) << start << " " << end;
  }
}

// A window from 1.234 s to 9.0 s is samples 123 to 900 of the recording: the mid-swings at 160,
// 240, ..., 880 lie inside it, and the strides' indices are those of the recording.
TEST(TemporalStage, WindowIndicesAreThoseOfTheRecording) {
  for (const int method : {0, 1}) {
    std::vector<qx_IMU> imus = {striding(12 * kStride)};
    run_result result;
    result.feet.resize(1);
    result.feet[0].imu = &imus[0];
    run_analyze_temporal_settings settings{method, 1.234, 9.0};
    ASSERT_TRUE(run_analyze_temporal(result, settings));
    std::vector<int> contacts;
    std::vector<int> lift_offs;
    for (const auto& cycle : result.feet[0].cycles) {
      contacts.push_back(cycle.initial_contact_index);
      lift_offs.push_back(cycle.lift_off_index);
    }
    std::vector<int> expected_contacts;
    std::vector<int> expected_lift_offs;
    for (int a = 160; a < 880; a += kStride) {
      expected_contacts.push_back(a + 15);
      expected_lift_offs.push_back(a + 50);
    }
    EXPECT_EQ(contacts, expected_contacts) << "method " << method;
    EXPECT_EQ(lift_offs, expected_lift_offs) << "method " << method;
  }
  // Ending at 8.695 s, sample 869, the window's last sample is the first of the rise past
  // 200 deg/s (202 deg/s on a straight rise, which the zero-phase filter keeps): a block of its
  // own, and with it one more stride, from 800 to 869.
  std::vector<qx_IMU> imus = {striding(12 * kStride)};
  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &imus[0];
  ASSERT_TRUE(run_analyze_temporal(result, {0, 1.234, 8.695}));
  ASSERT_EQ(result.feet[0].cycles.size(), 9U);
  EXPECT_EQ(result.feet[0].cycles.back().midswing_index, 869);
  EXPECT_EQ(result.feet[0].cycles.back().initial_contact_index, 815);
}

// Method 0 joins stretches of filtered rate above 200 deg/s that lie fewer than round(0.4 fs) = 40
// samples apart. Each 100-sample stride has a high swing (12 samples at 600 deg/s), 35 samples
// lower, a low one (9 samples at 300 deg/s) and 44 samples lower: the two swings of a stride are
// one stretch, whose mid-swing is on the high one, and the strides stay apart.
TEST(TemporalStage, BlockMethodJoinsSwingsCloserThanItsGap) {
  constexpr int kStrides = 12;
  Eigen::MatrixX3d gyro = Eigen::MatrixX3d::Zero(kStrides * 100, 3);
  for (int i = 0; i < gyro.rows(); ++i) {
    const int j = i % 100;
    gyro(i, 2) = j < 12 ? 600.0 : (j >= 47 && j < 56 ? 300.0 : -100.0);
  }
  std::vector<qx_IMU> imus = {footfall::test::recording(Eigen::MatrixX3d::Zero(gyro.rows(), 3), gyro, kFs)};
  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &imus[0];
  ASSERT_TRUE(run_analyze_temporal(result, {0, std::nan(""), std::nan("")}));
  const auto& cycles = result.feet[0].cycles;
  ASSERT_EQ(cycles.size(), static_cast<std::size_t>(kStrides - 1));
  int stride = 1;
  for (const auto& cycle : cycles) {
    EXPECT_GE(cycle.midswing_index, 100 * stride) << stride;
    EXPECT_LT(cycle.midswing_index, 100 * stride + 12) << stride;
    ++stride;
  }
}

// The block method looks for its stretches and peaks in the rate low-passed at 5 Hz: a one-sample
// spike of 600 deg/s in a stance, 25 samples after a swing's stretch above 200 deg/s, joins that
// stretch and would be its highest sample unfiltered, but filtered it stays far below the swing's
// 400 deg/s, so every mid-swing stays at a swing peak (sample 0 of each 80-sample stride).
TEST(TemporalStage, BlockMethodFindsItsPeaksInTheLowPassedRate) {
  std::vector<qx_IMU> imus = {striding(8 * kStride)};
  qx_Dataset& gyro = imus[0].datasets.at(2);
  for (const int spike : {2 * kStride + 30, 5 * kStride + 30}) gyro.data[2 * gyro.count + spike] = 600.0;
  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &imus[0];
  ASSERT_TRUE(run_analyze_temporal(result, {0, std::nan(""), std::nan("")}));
  ASSERT_GE(result.feet[0].cycles.size(), 5U);
  for (const auto& cycle : result.feet[0].cycles) {
    const int from_peak = (cycle.midswing_index + kStride / 2) % kStride - kStride / 2;
    EXPECT_LE(std::abs(from_peak), 3) << cycle.midswing_index;
  }
}

// Four mid-swings are enough for three strides: with method 1 the peaks near 78, 158, 238 and 318
// of 325 samples; with method 0 the stretches above the threshold at the start, near 78 and 158,
// and the rise at the end of 240 samples.
TEST(TemporalStage, FourMidswingsAreEnough) {
  for (const auto& [method, samples] : std::vector<std::pair<int, int>>{{1, 325}, {0, 240}}) {
    std::vector<qx_IMU> imus = {striding(samples)};
    run_result result;
    result.feet.resize(1);
    result.feet[0].imu = &imus[0];
    ASSERT_TRUE(run_analyze_temporal(result, {method, std::nan(""), std::nan("")})) << method;
    EXPECT_EQ(result.feet[0].cycles.size(), 3U) << method;
  }
}

TEST(TemporalStage, RejectsBadInputWithE0004) {
  struct Case {
    int samples;
    int method;
    double start_time;
    double end_time;
    int fs;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {960, 2, nan, nan, kFs},                                 // unknown method
      {960, -1, nan, nan, kFs},    {960, 1, -0.01, 5.0, kFs},  // starts before the first sample
      {960, 1, 2.0, 2.001, kFs},                               // both ends on one sample
      {960, 1, 2.0, 9.6, kFs},                                 // ends on sample 960 of 960
      {960, 1, 1e300, 2e300, kFs}, {960, 1, nan, nan, 0},      // no sampling frequency
      {6, 0, nan, nan, kFs},                                   // too short for the second-order filter
      {3, 1, nan, nan, kFs},                                   // too short for the first-order filter
      {250, 1, nan, nan, kFs},                                 // three mid-swings only
      {200, 0, nan, nan, kFs},
  };
  for (const Case& c : cases) {
    std::vector<qx_IMU> imus = {striding(960), striding(c.samples)};
    imus[1].config.base_frequency = c.fs;
    run_result result;
    result.feet.resize(2);
    result.feet[0].imu = &imus[0];
    result.feet[1].imu = &imus[1];
    run_analyze_temporal_settings settings{c.method, c.start_time, c.end_time};
    if (c.method < 0 || c.method > 1 || !std::isnan(c.start_time)) {
      result.feet.erase(result.feet.begin());
      result.feet[0].imu = &imus[0];
    }
    SCOPED_TRACE(::testing::Message() << c.samples << " samples, method " << c.method << ", window "
                                      << c.start_time << " to " << c.end_time << ", fs " << c.fs);
    footfall::test::expect_run_error("E0004", [&] { run_analyze_temporal(result, settings); });
    EXPECT_TRUE(result.feet.back().cycles.empty()) << c.samples << " " << c.method << " " << c.start_time;
    for (const auto& foot : result.feet) {
      for (const auto& cycle : foot.cycles) EXPECT_TRUE(std::isnan(cycle.flight_time));
    }
  }
  // A flat rate has no block above the threshold.
  std::vector<qx_IMU> flat = {
      footfall::test::recording(Eigen::MatrixX3d::Zero(500, 3), Eigen::MatrixX3d::Zero(500, 3), kFs)};
  run_result result;
  result.feet.resize(1);
  result.feet[0].imu = &flat[0];
  footfall::test::expect_run_error("E0004", [&] {
    run_analyze_temporal(result, {0, std::nan(""), std::nan("")});
  });
}

}  // namespace
