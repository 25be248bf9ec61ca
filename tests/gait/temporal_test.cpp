#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

#include "records_fixtures.h"

namespace {

using footfall::testing::foot_frame_walk;

constexpr int kFs = 128;
// The strides of the fixture walk, in samples at kFs.
constexpr int kStrideSamples = 57 + 32 + 44 + 6;

gait_foot_cycle_tmp candidate(int toe_off, int mid_swing, int heel_strike, int flat1_before, int flat1_after,
                              int flat2_before, int flat2_after) {
  return {toe_off, mid_swing, heel_strike, flat1_before, flat1_after, flat2_before, flat2_after};
}

TEST(TemporalRests, OneRestSamplePerStance) {
  struct Case {
    std::list<gait_foot_cycle_tmp> candidates;
    std::list<int> rests;
  };
  const int length = 1000;
  const std::vector<Case> cases = {
      {{candidate(50, 80, 110, 40, 130, -1, -1)}, {1, 170}},
      {{candidate(50, 80, 110, 41, 990, -1, -1)}, {1, 999}},  // the last rest is cut to the signal
      {{candidate(50, 80, 110, 41, 960, -1, -1)}, {1, 999}},  // 40 after it is just past the end
      {{candidate(50, 80, 110, 41, 959, -1, -1)}, {1, 999}},  // and here on the last sample
      {{candidate(50, 80, 110, 42, -1, -1, 900)}, {2, 999}},  // only a loose flat after: the last sample
      {{candidate(50, 80, 110, -1, -1, 45, -1)}, {5}},        // the loose flat before stands in
      {{candidate(50, 80, 110, -1, -1, -1, -1)}, {}},
      // Between neighbours: 40 % of the way from one flat end to the next flat start, floored;
      // the strict flats first, the loose ones when a strict bound is missing, nothing otherwise.
      {{candidate(50, 80, 110, 42, 120, 43, 121), candidate(250, 280, 310, 231, 330, 235, 325),
        candidate(450, 480, 510, -1, 520, 400, 515), candidate(650, 680, 710, -1, -1, -1, -1),
        candidate(850, 880, 910, 800, 920, 805, -1)},  // a loose bound with none before it
       {2, 164, 355, 960}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindMotionLess(c.candidates, length), c.rests);
  }
}

TEST(TemporalCandidates, EventsWithinHalfAStrideOfTheMidSwing) {
  bool fallback_used = true;
  // stride 100: reach 50. The negative peak at 50 lies exactly 50 before the mid-swing at 100 and
  // is rejected, so is the zero crossing before it; the heel strike is the peak at 149.
  const std::vector<int> mid_swings = {100};
  auto candidates =
      TemporalParameters(mid_swings, {50, 149}, {48, 60}, {30, 160}, {20, 170}, {}, 100, fallback_used);
  ASSERT_EQ(candidates.size(), 1U);
  const gait_foot_cycle_tmp& c = candidates.front();
  EXPECT_EQ(c.toe_off, 60);  // the last zero before the peak, 40 away
  EXPECT_EQ(c.heel_strike, 149);
  EXPECT_EQ(c.flat1_before, 30);
  EXPECT_EQ(c.flat1_after, 160);
  EXPECT_EQ(c.flat2_before, 20);
  EXPECT_EQ(c.flat2_after, 170);
  EXPECT_FALSE(fallback_used);

  // The nearest negative peak is too far and no earlier one is tried; no zero either: no toe-off.
  candidates = TemporalParameters(mid_swings, {40, 45}, {}, {}, {}, {}, 100, fallback_used);
  EXPECT_EQ(candidates.front().toe_off, -1);
  EXPECT_EQ(candidates.front().flat1_before, -1);
}

TEST(TemporalCandidates, FallbackFlatsFillMissingLooseBoundsAndRaiseTheFlagAfterFivePeaks) {
  bool fallback_used = false;
  std::vector<int> mid_swings;
  std::vector<int> negative_peaks;
  std::vector<int> fallback_flats;
  for (int k = 0; k < 6; ++k) {
    mid_swings.push_back(200 * k + 100);
    negative_peaks.insert(negative_peaks.end(), {200 * k + 70, 200 * k + 130});
    fallback_flats.insert(fallback_flats.end(), {200 * k + 50, 200 * k + 150});
  }
  auto candidates =
      TemporalParameters(mid_swings, negative_peaks, {}, {}, {}, fallback_flats, 100, fallback_used);
  EXPECT_EQ(candidates.front().flat2_before, 50);
  EXPECT_EQ(candidates.front().flat2_after, 150);
  EXPECT_EQ(candidates.front().flat1_before, -1);
  EXPECT_TRUE(fallback_used);  // six peaks needed it

  // A loose flat before each toe-off but none after the heel strike: the fallback fills only the
  // missing bound, and each such peak still counts.
  std::vector<int> loose_flats_before;
  for (int k = 0; k < 6; ++k) {
    loose_flats_before.push_back(200 * k + 55);
  }
  candidates = TemporalParameters(mid_swings, negative_peaks, {}, {}, loose_flats_before, fallback_flats, 100,
                                  fallback_used);
  EXPECT_EQ(candidates.front().flat2_before, 55);
  EXPECT_EQ(candidates.front().flat2_after, 150);
  EXPECT_TRUE(fallback_used);
  // The count grows whether or not the fallback list fills anything.
  candidates = TemporalParameters(mid_swings, negative_peaks, {}, {}, {}, {}, 100, fallback_used);
  EXPECT_EQ(candidates.back().flat2_after, -1);
  EXPECT_TRUE(fallback_used);

  mid_swings.pop_back();
  candidates = TemporalParameters(mid_swings, negative_peaks, {}, {}, {}, fallback_flats, 100, fallback_used);
  EXPECT_FALSE(fallback_used);  // five did
}

gait_foot_result foot_with(const std::vector<std::array<int, 2>>& toe_offs_and_strikes) {
  gait_foot_result foot;
  for (const auto& [toe_off, heel_strike] : toe_offs_and_strikes) {
    gait_foot_cycle& cycle = foot.cycles.emplace_back();
    cycle.toe_off = toe_off;
    cycle.heel_strike = heel_strike;
  }
  return foot;
}

TEST(TemporalBilateral, DoubleSupportOfEachCycleOfTheLeadingFoot) {
  // Foot A strikes at 100, 300, 500; foot B leaves the ground at 120 and 320 and strikes at 200, 400.
  const gait_foot_result a = foot_with({{50, 100}, {240, 300}, {440, 500}});
  const gait_foot_result b = foot_with({{120, 200}, {320, 400}});
  const auto records = BiTemporal(100.0, a, b);
  ASSERT_EQ(records.size(), 2U);
  const gait_feet_cycle& first = records.front();
  EXPECT_EQ(first.heel_strike_a, 100);
  EXPECT_EQ(first.toe_off_a, 240);
  EXPECT_EQ(first.toe_off_b, 120);
  EXPECT_EQ(first.heel_strike_b, 200);
  EXPECT_EQ(first.next_heel_strike_a, 300);
  EXPECT_DOUBLE_EQ(first.gct, 2.0);
  EXPECT_DOUBLE_EQ(first.initial_ds, 10.0);   // (120 - 100) / 200
  EXPECT_DOUBLE_EQ(first.terminal_ds, 20.0);  // (240 - 200) / 200
  EXPECT_DOUBLE_EQ(first.ds, 30.0);
  EXPECT_EQ(records.back().toe_off_a, 440);
  EXPECT_EQ(records.back().toe_off_b, 320);

  EXPECT_TRUE(BiTemporal(100.0, foot_with({{50, 100}}), b).empty());
}

TEST(TemporalBilateral, LateOtherFootAndSharedToeOffs) {
  // B leaves the ground after A in the first cycle: no B events there, no double support, a gct.
  auto records = BiTemporal(100.0, foot_with({{50, 100}, {150, 300}, {440, 500}}), foot_with({{160, 200}}));
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records.front().toe_off_b, -1);
  EXPECT_EQ(records.front().heel_strike_b, -1);
  EXPECT_EQ(records.front().ds, -1.0);
  EXPECT_DOUBLE_EQ(records.front().gct, 2.0);

  // A's toe-offs after the strikes at 100 and 200 both come after the next strike: neither record
  // has one, and of the two neighbours without a toe-off only the later stays.
  records =
      BiTemporal(100.0, foot_with({{50, 100}, {90, 200}, {95, 300}, {350, 400}, {600, 700}}), foot_with({}));
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records.front().heel_strike_a, 200);
  EXPECT_EQ(records.front().toe_off_a, -1);
  EXPECT_EQ(records.front().ds, -1.0);
  EXPECT_DOUBLE_EQ(records.front().gct, 1.0);
  EXPECT_EQ(std::next(records.begin())->toe_off_a, 350);
  EXPECT_EQ(records.back().toe_off_a, 600);
}

TEST(TemporalBilateral, EventsOnTheBoundsOfTheirRules) {
  struct Record {
    int heel_strike_a, toe_off_a, heel_strike_b, toe_off_b, next_heel_strike_a;
    double gct, initial_ds, terminal_ds, ds;
  };
  struct Case {
    std::vector<std::array<int, 2>> a;  // (toe-off, heel strike) of each cycle
    std::vector<std::array<int, 2>> b;
    std::vector<Record> records;
  };
  const std::vector<Case> cases = {
      // B leaves the ground on A's strike and strikes on A's toe-off: both kept, double supports
      // of 0; then B strikes after A's toe-off: no terminal double support.
      {{{50, 100}, {200, 300}, {380, 500}},
       {{100, 200}, {350, 420}},
       {{100, 200, 200, 100, 300, 2.0, 0.0, 0.0, 0.0}, {300, 380, -1, 350, 500, 2.0, 25.0, -1.0, -1.0}}},
      // A's next toe-off on its strike, B's toe-off on A's toe-off (kept) with its strike on it
      // (dropped), and a last record whose A toe-off falls on the next strike: emptied, removed.
      {{{60, 100}, {100, 300}, {350, 500}, {700, 700}},
       {{150, 250}, {350, 350}, {520, 600}},
       {{100, -1, -1, -1, 300, 2.0, -1.0, -1.0, -1.0}, {300, 350, -1, 350, 500, 2.0, 25.0, -1.0, -1.0}}},
      // Two cycles of A make one record.
      {{{50, 100}, {250, 300}}, {{120, 200}}, {{100, 250, 200, 120, 300, 2.0, 10.0, 25.0, 35.0}}},
      // Two strikes on one sample: no next strike and no parameters; B without cycles.
      {{{50, 100}, {60, 100}, {250, 300}},
       {},
       {{100, -1, -1, -1, -1, -1.0, -1.0, -1.0, -1.0}, {100, 250, -1, -1, 300, 2.0, -1.0, -1.0, -1.0}}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto records = BiTemporal(100.0, foot_with(cases[k].a), foot_with(cases[k].b));
    ASSERT_EQ(records.size(), cases[k].records.size()) << k;
    auto expected = cases[k].records.begin();
    for (const gait_feet_cycle& r : records) {
      EXPECT_EQ(r.heel_strike_a, expected->heel_strike_a) << k;
      EXPECT_EQ(r.toe_off_a, expected->toe_off_a) << k;
      EXPECT_EQ(r.heel_strike_b, expected->heel_strike_b) << k;
      EXPECT_EQ(r.toe_off_b, expected->toe_off_b) << k;
      EXPECT_EQ(r.next_heel_strike_a, expected->next_heel_strike_a) << k;
      EXPECT_DOUBLE_EQ(r.gct, expected->gct) << k;
      EXPECT_DOUBLE_EQ(r.initial_ds, expected->initial_ds) << k;
      EXPECT_DOUBLE_EQ(r.terminal_ds, expected->terminal_ds) << k;
      EXPECT_DOUBLE_EQ(r.ds, expected->ds) << k;
      ++expected;
    }
  }
}

TEST(TemporalSpectrum, PowerOfASineSitsAtItsFrequency) {
  const int length = 1024;
  Eigen::VectorXd sine(length);
  for (int i = 0; i < length; ++i) {
    sine[i] = 3.0 * std::sin(2.0 * std::numbers::pi * i / kFs);
  }
  const auto spectrum = SpectValue(kFs, sine);
  ASSERT_EQ(spectrum.rows(), 1025);  // 2048-point transform: a power of two above the length
  EXPECT_DOUBLE_EQ(spectrum(16, 0), 1.0);
  EXPECT_NEAR(spectrum(16, 1), 4.5, 1e-9);  // amplitude^2 / 2
  Eigen::Index peak = 0;
  spectrum.col(1).maxCoeff(&peak);
  EXPECT_EQ(peak, 16);
  EXPECT_EQ(SpectralCadence(kFs, sine), std::vector<double>{1.0});
}

TEST(TemporalSpectrum, ShortSignalsAndTheUnmirroredBins) {
  EXPECT_EQ(SpectValue(kFs, Eigen::VectorXd::Ones(8)).rows(), 9);
  // One sample: a 2-point transform whose two bins (0 Hz and the half rate) are both unmirrored.
  const auto single = SpectValue(kFs, Eigen::VectorXd::Constant(1, 3.0));
  ASSERT_EQ(single.rows(), 2);
  EXPECT_DOUBLE_EQ(single(1, 0), 64.0);
  EXPECT_DOUBLE_EQ(single(0, 1), 9.0);
  EXPECT_DOUBLE_EQ(single(1, 1), 9.0);
  // No sample: a 1-point transform, one bin at 0 Hz whose power, of no samples, is not a number.
  const auto none = SpectValue(kFs, Eigen::VectorXd());
  ASSERT_EQ(none.rows(), 1);
  EXPECT_EQ(none(0, 0), 0.0);
  EXPECT_TRUE(std::isnan(none(0, 1)));
  EXPECT_TRUE(SpectralCadence(kFs, Eigen::VectorXd()).empty());
}

std::vector<qx_IMU> walks(int count, int fs, double delay_s = 0.0) {
  std::vector<qx_IMU> imus;
  for (int i = 0; i < count; ++i) {
    auto walk = foot_frame_walk(fs, 8, 11U + static_cast<unsigned>(i));
    const auto delay = static_cast<Eigen::Index>(i * delay_s * fs);
    walk.accelerometer.conservativeResize(walk.accelerometer.rows() + delay, 3);
    walk.gyroscope.conservativeResize(walk.gyroscope.rows() + delay, 3);
    walk.accelerometer.bottomRows(walk.accelerometer.rows() - delay) =
        Eigen::MatrixX3d(walk.accelerometer.topRows(walk.accelerometer.rows() - delay));
    walk.gyroscope.bottomRows(walk.gyroscope.rows() - delay) =
        Eigen::MatrixX3d(walk.gyroscope.topRows(walk.gyroscope.rows() - delay));
    walk.accelerometer.topRows(delay).setZero();
    walk.accelerometer.topRows(delay).col(2).setOnes();
    walk.gyroscope.topRows(delay).setZero();
    imus.push_back(footfall::testing::recording(walk.accelerometer, walk.gyroscope, fs));
  }
  return imus;
}

TEST(TemporalStage, CyclesAndTemporalParametersOfAWalk) {
  std::vector<qx_IMU> imus = walks(1, kFs);
  gait_result result;
  gait_prepare_result(result, imus);
  ASSERT_TRUE(gait_analyze_temporal(result, {}));
  const gait_foot_result& foot = result.feet[0];
  ASSERT_EQ(foot.cycles.size(), 8U);
  EXPECT_EQ(foot.motionless.size(), 9U);
  EXPECT_EQ(foot.cycle_candidates.size(), 8U);
  int number = 0;
  for (const gait_foot_cycle& cycle : foot.cycles) {
    EXPECT_EQ(cycle.cycle_number, number);
    EXPECT_LE(cycle.start, cycle.heel_off);
    EXPECT_LT(cycle.heel_off, cycle.toe_off);
    EXPECT_LT(cycle.toe_off, cycle.mid_swing);
    EXPECT_LT(cycle.mid_swing, cycle.heel_strike);
    EXPECT_LT(cycle.heel_strike, cycle.foot_flat);
    EXPECT_LE(cycle.foot_flat, cycle.end);
    EXPECT_DOUBLE_EQ(cycle.hs_time, cycle.heel_strike / static_cast<double>(kFs));
    if (number++ == 0) {
      EXPECT_EQ(cycle.swing, -1.0);
      EXPECT_DOUBLE_EQ(cycle.gct, (cycle.heel_strike - cycle.start) / static_cast<double>(kFs));
      continue;
    }
    EXPECT_NEAR(cycle.gct, kStrideSamples / static_cast<double>(kFs), 1.5 / kFs);
    EXPECT_DOUBLE_EQ(cycle.cadence, 120.0 / cycle.gct);
    EXPECT_NEAR(cycle.swing + cycle.stance, 100.0, 1e-9);
    EXPECT_NEAR(cycle.ldr + cycle.ffr + cycle.pur, 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(cycle.stance_ms, cycle.stance * cycle.gct * 10.0);
  }
  EXPECT_TRUE(result.bilateral.cycles.empty());
}

// The events of the fixture walk where its design puts them. Stride s pushes off from sample
// 313 + 139 s for 32 samples (deepest halfway), swings for 44 (peak halfway) and strikes for 6
// (deepest halfway); the foot is still otherwise, its acceleration norm growing through early swing.
constexpr double push_off(int stride) {
  return 313.0 + 139.0 * stride;
}

// The cycles of strides first_stride, first_stride + 1, ... found in a window from window_start.
void expect_designed_events(const gait_result& result, int window_start, int first_stride,
                            std::size_t strides) {
  const gait_foot_result& foot = result.feet[0];
  ASSERT_EQ(foot.cycles.size(), strides);
  ASSERT_EQ(foot.cycle_candidates.size(), strides);
  ASSERT_EQ(foot.motionless.size(), strides + 1);
  auto candidate = foot.cycle_candidates.begin();
  auto rest = foot.motionless.begin();
  int s = first_stride;
  for (const gait_foot_cycle& cycle : foot.cycles) {
    SCOPED_TRACE(s);
    EXPECT_EQ(cycle.cycle_number, s - first_stride);
    EXPECT_NEAR(candidate->toe_off, push_off(s) + 15.5, 1.0);
    EXPECT_NEAR(cycle.mid_swing, push_off(s) + 32.0 + 21.5, 1.0);
    EXPECT_NEAR(cycle.heel_strike, push_off(s) + 76.0 + 2.5, 1.0);
    EXPECT_EQ(cycle.mid_swing, candidate->mid_swing);
    EXPECT_EQ(cycle.heel_strike, candidate->heel_strike);
    EXPECT_DOUBLE_EQ(cycle.hs_time, (cycle.heel_strike - window_start) / static_cast<double>(kFs));
    // Smoothed over 3 samples the pitch rate first falls below -1 rad/s two samples into the
    // push-off, and is back above it 10 samples after the strike.
    EXPECT_EQ(cycle.heel_off, push_off(s) + 1.0);
    EXPECT_EQ(cycle.foot_flat, cycle.heel_strike + 10);
    // The first toe-off stays; the others move to the largest acceleration norm within 20 samples.
    EXPECT_EQ(cycle.toe_off, candidate->toe_off + (s == first_stride ? 0 : 20));
    // Rest samples: 40 before the last quiet sample before the first push-off, then 40 % of the
    // way from the first quiet sample after one strike (3.5 on) to the last before the next push.
    const double quiet_after_strike = push_off(s - 1) + 78.5 + 3.5;
    const double last_quiet = push_off(s) + 1.0;
    EXPECT_NEAR(
        cycle.start,
        s == first_stride ? last_quiet - 40.0 : quiet_after_strike + 0.4 * (last_quiet - quiet_after_strike),
        2.0);
    EXPECT_EQ(cycle.start, *rest);
    EXPECT_EQ(cycle.end, *std::next(rest));
    ++candidate;
    ++rest;
    ++s;
  }
  EXPECT_FALSE(result.flat_fallback_used);
}

// The whole walk, and a window from 1 s, inside the first standing: indices count from the first
// sample of the recording, heel-strike times from the start of the window. The last rest sample
// lies 40 after the first quiet sample after the last strike.
TEST(TemporalStage, EventsWhereTheWalkPutsThem) {
  for (const double window_start : {std::nan(""), 1.0}) {
    std::vector<qx_IMU> imus = walks(1, kFs);
    gait_result result;
    gait_prepare_result(result, imus);
    ASSERT_TRUE(gait_analyze_temporal(result, {window_start, 1e9}));
    expect_designed_events(result, std::isnan(window_start) ? 0 : kFs, 0, 8);
    EXPECT_NEAR(result.feet[0].cycles.back().end, push_off(7) + 78.5 + 3.5 + 40.0, 2.0);
  }
}

// A window of a walk of 16 strides from sample 680, 7 samples into the stance before stride 3, to
// sample 2089, 26 into the stance after stride 12, holds those ten strides alone (enough for the
// stride period to come from the stride frequency). Their events are found on the recording's
// axis; the last rest sample, which 40 samples after the last quiet one would lie past the window,
// is the window's last sample.
TEST(TemporalStage, AWindowInsideTheWalkFindsItsStridesOnTheRecordingsAxis) {
  const auto walk = foot_frame_walk(kFs, 16, 11U);
  std::vector<qx_IMU> imus{footfall::testing::recording(walk.accelerometer, walk.gyroscope, kFs)};
  gait_result result;
  gait_prepare_result(result, imus);
  ASSERT_TRUE(gait_analyze_temporal(result, {680.0 / kFs, 2090.0 / kFs}));
  expect_designed_events(result, 680, 3, 10);
  EXPECT_EQ(result.feet[0].cycles.back().end, 2089);
}

// A window that starts with the first push-off (sample 313) holds no strict flat before it: the
// missing bound stays -1 through the shift to the recording, and the first rest sample, for a
// loose flat bound within 40 samples of the window start, is the window's sample 1.
TEST(TemporalStage, AWindowStartingAtAPushOffKeepsMissingBoundsMissing) {
  std::vector<qx_IMU> imus = walks(1, kFs);
  gait_result result;
  gait_prepare_result(result, imus);
  ASSERT_TRUE(gait_analyze_temporal(result, {313.0 / kFs, 1e9}));
  const gait_foot_result& foot = result.feet[0];
  ASSERT_EQ(foot.cycles.size(), 8U);
  EXPECT_EQ(foot.cycle_candidates.front().flat1_before, -1);
  EXPECT_EQ(foot.cycle_candidates.front().mid_swing, foot.cycles.front().mid_swing);
  EXPECT_EQ(foot.motionless.front(), 314);
  EXPECT_EQ(foot.cycles.front().start, 314);
}

// A foot that turns steadily about its long axis (100 deg/s on X throughout) never reads a quiet
// gyroscope norm, so it has no strict and no loose flat: the stance bounds of every stride come
// from the fallback flats of the pitch rate, and the result says so. The last rest sample, for a
// loose bound alone after the last strike, is the last sample.
TEST(TemporalStage, WithoutQuietSamplesTheFallbackFlatsBoundTheStances) {
  std::vector<qx_IMU> imus = walks(1, kFs);
  qx_Dataset& gyroscope = imus[0].datasets.at(2);
  std::fill_n(gyroscope.data.begin(), gyroscope.count, 100.0);
  gait_result result;
  gait_prepare_result(result, imus);
  ASSERT_TRUE(gait_analyze_temporal(result, {}));
  const gait_foot_result& foot = result.feet[0];
  ASSERT_EQ(foot.cycles.size(), 8U);
  int s = 0;
  for (const gait_foot_cycle& cycle : foot.cycles) {
    EXPECT_NEAR(cycle.mid_swing, push_off(s) + 32.0 + 21.5, 1.0) << s;
    EXPECT_NEAR(cycle.heel_strike, push_off(s) + 76.0 + 2.5, 1.0) << s;
    ++s;
  }
  for (const gait_foot_cycle_tmp& candidate : foot.cycle_candidates) {
    EXPECT_EQ(candidate.flat1_before, -1);
    EXPECT_EQ(candidate.flat1_after, -1);
    EXPECT_NE(candidate.flat2_before, -1);
    EXPECT_NE(candidate.flat2_after, -1);
  }
  EXPECT_EQ(foot.motionless.back(), static_cast<int>(gyroscope.count) - 1);
  EXPECT_TRUE(result.flat_fallback_used);
}

TEST(TemporalStage, BilateralRecordsFollowTheFootThatStrikesFirst) {
  std::vector<qx_IMU> imus = walks(2, kFs, 0.5);
  gait_result result;
  gait_prepare_result(result, imus);
  ASSERT_TRUE(gait_analyze_temporal(result, {}));
  ASSERT_FALSE(result.bilateral.cycles.empty());
  // The second recording starts walking half a second later: the first leads.
  EXPECT_EQ(result.bilateral.cycles.front().heel_strike_a, result.feet[0].cycles.front().heel_strike);
  EXPECT_EQ(result.bilateral.cycles.size(), result.feet[0].cycles.size() - 1);
}

TEST(TemporalStage, OnEqualFirstHeelStrikesTheSecondRecordingLeads) {
  // One walk, the second recording two strides shorter: the same first heel strike, and the
  // number of bilateral records tells which foot led.
  std::vector<qx_IMU> imus;
  for (const int strides : {8, 6}) {
    const auto walk = foot_frame_walk(kFs, strides, 11U);
    imus.push_back(footfall::testing::recording(walk.accelerometer, walk.gyroscope, kFs));
  }
  gait_result result;
  gait_prepare_result(result, imus);
  ASSERT_TRUE(gait_analyze_temporal(result, {}));
  ASSERT_EQ(result.feet[0].cycles.size(), 8U);
  ASSERT_EQ(result.feet[1].cycles.size(), 6U);
  ASSERT_EQ(result.feet[0].cycles.front().heel_strike, result.feet[1].cycles.front().heel_strike);
  EXPECT_EQ(result.bilateral.cycles.size(), 5U);
}

// 73 samples are the fewest analysed: one quick stride (push-off from sample 12, swing from 22,
// strike from 38) between still stretches gives a cycle from the first rest (1) to the last (72).
TEST(TemporalStage, ShortestWindowMakesOneCycle) {
  Eigen::MatrixX3d accelerometer = Eigen::RowVector3d(0.0, 0.0, 1.0).replicate(73, 1);
  Eigen::MatrixX3d gyroscope = Eigen::MatrixX3d::Zero(73, 3);
  const auto bump = [](int k, int length) { return std::sin(std::numbers::pi * (k + 0.5) / length); };
  for (int k = 0; k < 10; ++k) {
    gyroscope(12 + k, 1) = -250.0 * bump(k, 10);
  }
  for (int k = 0; k < 16; ++k) {
    gyroscope(22 + k, 1) = 400.0 * bump(k, 16);
  }
  for (int k = 0; k < 4; ++k) {
    gyroscope(38 + k, 1) = -150.0 * bump(k, 4);
  }
  std::vector<qx_IMU> imus{footfall::testing::recording(accelerometer, gyroscope, kFs)};
  gait_result result;
  gait_prepare_result(result, imus);
  ASSERT_TRUE(gait_analyze_temporal(result, {}));
  ASSERT_EQ(result.feet[0].cycles.size(), 1U);
  EXPECT_EQ(result.feet[0].cycles.front().start, 1);
  EXPECT_EQ(result.feet[0].cycles.front().toe_off, 16);
  EXPECT_NEAR(result.feet[0].cycles.front().mid_swing, 29.5, 1.0);
  EXPECT_EQ(result.feet[0].cycles.front().end, 72);
}

// The fixture walk with its accelerometer cut at 1400 samples: the window ends there, and the last
// rest sample, 40 after the last quiet one (1408), is cut to its last sample.
TEST(TemporalStage, TheWindowEndsWithTheShorterDataset) {
  const auto design = foot_frame_walk(kFs, 8, 11U);
  std::vector<qx_IMU> walk{
      footfall::testing::recording(design.accelerometer.topRows(1400), design.gyroscope, kFs)};
  gait_result shorter;
  gait_prepare_result(shorter, walk);
  ASSERT_TRUE(gait_analyze_temporal(shorter, {}));
  EXPECT_EQ(shorter.feet[0].cycles.size(), 8U);
  EXPECT_EQ(shorter.feet[0].cycles.back().end, 1399);
}

// The message of the walking error that the temporal stage throws, or "no error".
std::string temporal_error(std::vector<qx_IMU> imus, const gait_analyze_temporal_settings& settings) {
  gait_result result;
  gait_prepare_result(result, imus);
  try {
    gait_analyze_temporal(result, settings);
  } catch (const gait_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(TemporalErrors, SamplingFrequencyBelow128Hz) {
  std::vector<qx_IMU> slow = walks(1, kFs);
  slow[0].config.base_frequency = 127;
  EXPECT_EQ(temporal_error(slow, {}), "Sampling frequency should be at least 128Hz for gait recording");
  EXPECT_EQ(temporal_error(walks(1, kFs), {}), "no error");
}

// A window too short to smooth, one without a stride, one past the recording and a recording
// that never moves have no rest sample.
TEST(TemporalErrors, NoRestSample) {
  EXPECT_EQ(temporal_error(walks(1, kFs), {0.0, 72.5 / kFs}), "Error4");
  EXPECT_EQ(temporal_error(walks(1, kFs), {0.0, 73.5 / kFs}), "Error4");
  EXPECT_EQ(temporal_error(walks(1, kFs), {1e6, 2e6}), "Error4");
  const Eigen::MatrixX3d still = Eigen::RowVector3d(0.0, 0.0, 1.0).replicate(1000, 1);
  EXPECT_EQ(temporal_error({footfall::testing::recording(still, Eigen::MatrixX3d::Zero(1000, 3), kFs)}, {}),
            "Error4");
}

TEST(TemporalErrors, AFootWithoutRecording) {
  gait_result unprepared;
  unprepared.feet.resize(1);
  try {
    gait_analyze_temporal(unprepared, {});
    ADD_FAILURE() << "no error";
  } catch (const gait_error& e) {
    EXPECT_STREQ(e.what(), "Foot without recording: prepare the result first.");
  }
}

TEST(TemporalErrors, MissingDatasetIsOutOfRange) {
  std::vector<qx_IMU> no_accelerometer = walks(1, kFs);
  no_accelerometer[0].datasets.erase(1);
  gait_result result;
  gait_prepare_result(result, no_accelerometer);
  EXPECT_THROW(gait_analyze_temporal(result, {}), std::out_of_range);
}

}  // namespace
