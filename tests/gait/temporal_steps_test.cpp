// The inner steps of the temporal stage on hand-built signals whose events are known by design.
#include <array>
#include <cmath>
#include <list>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>

#include "gait/first_in_range.h"
#include "gait/temporal_steps.h"
#include "records_fixtures.h"

namespace {

using footfall::gait_internal::complete_cycles;
using footfall::gait_internal::cycles_between_rests;
using footfall::gait_internal::foot_events;
using footfall::gait_internal::kLooseFlatSamples;
using footfall::gait_internal::kStrictFlatSamples;
using footfall::gait_internal::stance_rate_ceiling;
using footfall::gait_internal::stride_period_samples;
using footfall::testing::joined;

gait_foot_cycle cycle_of(int start, int toe_off, int mid_swing, int heel_strike, int end) {
  gait_foot_cycle cycle;
  cycle.start = start;
  cycle.heel_off = start;
  cycle.toe_off = toe_off;
  cycle.mid_swing = mid_swing;
  cycle.heel_strike = heel_strike;
  cycle.foot_flat = end;
  cycle.end = end;
  return cycle;
}

Eigen::VectorXd sine(int length, double fs, double frequency) {
  Eigen::VectorXd x(length);
  for (int i = 0; i < length; ++i) {
    x[i] = 100.0 * std::sin(2.0 * std::numbers::pi * frequency * i / fs);
  }
  return x;
}

TEST(TemporalStride, LowestSpectralPeakAboveTheLowestCadenceUpToTwoHertz) {
  // 1000 samples at 128 Hz: a 1024-point transform with bins of 0.125 Hz, so these frequencies
  // fall on bins.
  struct Case {
    double frequency;
    int stride;
  };
  const std::vector<Case> cases = {
      {2.0, 64},                   // 2 Hz is still a stride frequency
      {2.125, 128},                // above it: 1 Hz
      {0.5, 256},   {0.375, 128},  // no peak above 0.4 Hz: 1 Hz
      {1.5, 85},                   // 85.33 rounded
      {1.25, 102},                 // 102.4 rounded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stride_period_samples(128.0, sine(1000, 128.0, c.frequency)), c.stride) << c.frequency;
  }
  // The stride of an absurd sampling frequency is bounded so that every distance from it fits.
  EXPECT_EQ(stride_period_samples(1e9, sine(1000, 128.0, 1.0)),
            footfall::gait_internal::kMaxStridePeriodSamples);
}

// Two sines: power A^2 / 2 each, a constant c adds c^2 at 0 Hz and an alternating b adds b^2
// at the half rate (those two bins have no mirror image, so they are not doubled). A peak counts
// from a fifth of the largest power, and a higher one removes it within 10 bins (1.25 Hz).
TEST(TemporalStride, SpectralPeaksFromAFifthOfTheLargestPowerTenBinsApart) {
  struct Case {
    double low_frequency;
    double low_amplitude;  // of the lower sine; the 2 Hz one has 100
    double offset;
    double alternating;
    int stride;
  };
  const std::vector<Case> cases = {
      {0.5, 100.0 * std::sqrt(0.22), 0.0, 0.0, 256},               // 22 % of the 2 Hz power: the lower counts
      {0.5, 100.0 * std::sqrt(0.18), 0.0, 0.0, 64},                // 18 %: only 2 Hz
      {0.75, 100.0 * std::sqrt(0.5), 0.0, 0.0, 171},               // exactly 10 bins below 2 Hz: both stand
      {0.5, 0.0, 10.0 * 100.0 / std::sqrt(2.0 * 30.0), 0.0, 64},   // 2 Hz at 30 % of the 0 Hz power
      {0.5, 0.0, 10.0 * 100.0 / std::sqrt(2.0 * 18.0), 0.0, 128},  // at 18 %: none
      {0.5, 0.0, 0.0, 10.0 * 100.0 / std::sqrt(2.0 * 30.0), 64},   // and of the half-rate power
      {0.5, 0.0, 0.0, 10.0 * 100.0 / std::sqrt(2.0 * 18.0), 128},
  };
  for (const Case& c : cases) {
    Eigen::VectorXd x =
        sine(1000, 128.0, 2.0) + (c.low_amplitude / 100.0) * sine(1000, 128.0, c.low_frequency);
    for (Eigen::Index i = 0; i < x.size(); ++i) {
      x[i] += c.offset + (i % 2 == 0 ? c.alternating : -c.alternating);
    }
    EXPECT_EQ(stride_period_samples(128.0, x), c.stride)
        << c.low_frequency << " " << c.low_amplitude << " " << c.offset << " " << c.alternating;
  }
}

TEST(TemporalStride, PeaksAtExactlyTheLowestCadenceDoNotCount) {
  // At 204.8 Hz a 1024-point transform has bins of 0.2 Hz: bin 2 is 0.4 Hz exactly, bin 3 0.6 Hz.
  EXPECT_TRUE(SpectralCadence(204.8, sine(1000, 204.8, 0.4)).empty());
  EXPECT_EQ(SpectralCadence(204.8, sine(1000, 204.8, 0.6)), std::vector<double>{0.6000000000000001});
}

TEST(TemporalStance, CeilingOfTheFallbackFlatsFromDisjointStancePairs) {
  // Negative peaks after the first mid-swing (50) pair up as (60, 100), (140, 180), (200, 226);
  // the last pair, of 27 samples, is too short to smooth and is left out, the stretches between pairs (100 to
  // 140, all -200) and before the mid-swing never count.
  Eigen::VectorXd y = Eigen::VectorXd::Zero(400);
  y.segment(20, 40).setConstant(-100.0);
  y.segment(60, 40).setConstant(-30.0);
  y.segment(100, 41).setConstant(-200.0);
  y.segment(141, 40).setConstant(-50.0);
  y.segment(200, 41).setConstant(-90.0);
  const std::vector<int> negative_peaks = {20, 60, 100, 140, 180, 200, 226, 300};
  EXPECT_NEAR(stance_rate_ceiling(y, {50, 120}, negative_peaks), -50.0, 1e-9);
  EXPECT_NEAR(stance_rate_ceiling(y, {50, 120}, {20, 60, 100}), -30.0, 1e-9);
  // A last pair of 28 samples, all -90, is just long enough.
  EXPECT_NEAR(stance_rate_ceiling(y, {50, 120}, {20, 60, 100, 140, 180, 200, 227}), -90.0, 1e-9);
  // Never above 0; 0 without a mid-swing or a pair.
  EXPECT_EQ(stance_rate_ceiling(-y, {50}, negative_peaks), 0.0);
  EXPECT_EQ(stance_rate_ceiling(y, {}, negative_peaks), 0.0);
  EXPECT_EQ(stance_rate_ceiling(y, {250}, negative_peaks), 0.0);
}

std::vector<int> span(int first, int end) {
  std::vector<int> indices;
  for (int i = first; i < end; ++i) {
    indices.push_back(i);
  }
  return indices;
}

// A pitch rate of 800 samples with a stride of 90 (mid-swings 60 apart at least, negative peaks
// 30). Swings are blocks of 200 deg/s over 29 samples, which smoothed over kMidSwingTaps (15, a
// triangle of 29) peak at their centre with their own height; toe-off and heel-strike dips are blocks of
// -100 over 5 samples, which peak at their first sample. Distractors sit one sample inside a
// distance or a hundred-thousandth either side of a threshold: the pitch rate's sample standard
// deviation is 70.767837 deg/s (mid-swing threshold 28.307135, negative peaks 14.153567), the
// gyroscope norm's 21.069640 deg/s (flats below 6.3208919 and 10.534820).
TEST(TemporalEvents, PeaksAndFlatsAgainstTheirThresholdsAndDistances) {
  Eigen::VectorXd y = Eigen::VectorXd::Zero(800);
  for (const int c : {100, 250, 400}) {
    y.segment(c - 14, 29).setConstant(200.0);
    y.segment(c - 25, 5).setConstant(-100.0);
    y.segment(c + 21, 5).setConstant(-100.0);
  }
  y.segment(159 - 14, 29).setConstant(150.0);       // 59 after a higher mid-swing: not one
  y.segment(530 - 14, 29).setConstant(28.3074178);  // just above the threshold
  y.segment(650 - 14, 29).setConstant(28.3068516);  // just below
  y.segment(300, 5).setConstant(-60.0);             // 29 after a deeper dip: not a peak
  y.segment(470, 5).setConstant(-14.1537089);       // just above the threshold
  y.segment(590, 5).setConstant(-14.1534258);       // just below

  Eigen::VectorXd g = Eigen::VectorXd::Constant(800, 100.0);
  g.segment(50, 10).setZero();
  g.segment(80, kStrictFlatSamples - 1).setZero();  // too short for a strict flat
  g.segment(100, kStrictFlatSamples).setZero();     // just long enough
  g.segment(120, kLooseFlatSamples - 1).setZero();  // too short for a loose flat
  g.segment(140, kLooseFlatSamples).setZero();      // just long enough
  g.segment(160, 6).setConstant(6.32082865);        // just below the strict threshold
  g.segment(180, 6).setConstant(6.32095507);        // just above
  g.segment(200, 3).setConstant(10.5347144);        // just below the loose threshold
  g.segment(220, 3).setConstant(10.5349251);        // just above

  const footfall::gait_internal::FootEvents events = foot_events(y, g, 90);
  EXPECT_EQ(events.mid_swings, (std::vector<int>{100, 250, 400, 530}));
  EXPECT_EQ(events.negative_peaks, (std::vector<int>{75, 121, 225, 271, 375, 421, 470}));
  EXPECT_EQ(events.strict_flats, joined({span(50, 60), span(100, 105), span(160, 166)}));
  EXPECT_EQ(events.loose_flats, joined({span(50, 60), span(80, 84), span(100, 105), span(140, 142),
                                        span(160, 166), span(180, 186), span(200, 203)}));
}

// A pitch rate of 0, then 100 deg/s from sample 100, 0 from 200 and -100 from 300: smoothed over
// kZeroTaps (a triangle of 19 samples) it is 0 up to 90 and reads 1, 3, 6 deg/s at 91 to 93, then
// 6, 3, 1 at 206 to 208, 0 from 209 to 290 and -1, -3, -6 at 291 to 293. The zero list holds the
// samples below 5 deg/s in size, and the sign change at 291 once more.
TEST(TemporalEvents, ZerosAreSignChangesAndNearZeroSamplesOfTheSmoothedRate) {
  Eigen::VectorXd y = Eigen::VectorXd::Zero(400);
  y.segment(100, 100).setConstant(100.0);
  y.tail(100).setConstant(-100.0);
  const footfall::gait_internal::FootEvents events =
      foot_events(y, Eigen::VectorXd::Constant(400, 100.0), 90);
  EXPECT_EQ(events.zeros, joined({span(0, 93), span(207, 292), {291}, {292}}));
}

TEST(TemporalCycles, CutFromRestToRestWithEventsInOrderAndNumberedWithoutGaps) {
  const std::list<int> rests = {10, 100, 200, 300, 400, 500, 600, 700};
  const std::list<gait_foot_cycle_tmp> candidates = {
      {30, 50, 70, -1, -1, -1, -1},
      {150, 120, 170, -1, -1, -1, -1},  // toe-off after the mid-swing: no cycle from 100 to 200
      {230, 250, 270, -1, -1, -1, -1},
      {300, 350, 399, -1, -1, -1, -1},  // a toe-off on the rest sample is not inside the stretch
      {320, 360, 380, -1, -1, -1, -1},  // so the toe-off of 300 to 400 comes from here
      {450, 450, 460, -1, -1, -1, -1},  // events may coincide
      {-1, 550, 570, -1, -1, -1, -1},   // no toe-off: no cycle from 500 to 600
      {620, 650, 650, -1, -1, -1, -1},  // a heel strike on the mid-swing
  };
  const std::list<gait_foot_cycle> cycles = cycles_between_rests(rests, candidates, 200.0);
  const std::vector<std::array<int, 5>> expected = {{10, 30, 50, 70, 100},
                                                    {200, 230, 250, 270, 300},
                                                    {300, 320, 350, 399, 400},
                                                    {400, 450, 450, 460, 500},
                                                    {600, 620, 650, 650, 700}};
  ASSERT_EQ(cycles.size(), expected.size());
  int number = 0;
  for (const gait_foot_cycle& cycle : cycles) {
    const auto& [start, toe_off, mid_swing, heel_strike, end] = expected[static_cast<std::size_t>(number)];
    EXPECT_EQ(cycle.cycle_number, number);
    EXPECT_EQ(cycle.start, start);
    EXPECT_EQ(cycle.heel_off, start);
    EXPECT_EQ(cycle.toe_off, toe_off);
    EXPECT_EQ(cycle.mid_swing, mid_swing);
    EXPECT_EQ(cycle.heel_strike, heel_strike);
    EXPECT_EQ(cycle.foot_flat, end);
    EXPECT_EQ(cycle.end, end);
    EXPECT_DOUBLE_EQ(cycle.hs_time, heel_strike / 200.0);
    EXPECT_EQ(cycle.gct, -1.0);
    ++number;
  }
  EXPECT_TRUE(cycles_between_rests({10}, candidates, 200.0).empty());
}

// Three cycles at 100 Hz. The pitch rate is still except for blocks: smoothed over 3 samples
// (weights 1 2 3 2 1 / 9) a block of -200 deg/s reads -22.2 two samples before it (above the flat
// rate of -57.3; -44.4 for a block of -400, which a wider smoothing would take below it), -66.7
// one sample before, and -80 stays between the flat rate and the loose one (-114.6) inside a
// block of -80.
TEST(TemporalCycles, EventSearchesToeOffRefinementAndParameters) {
  const int n = 500;
  Eigen::VectorXd y = Eigen::VectorXd::Zero(n);
  y.segment(46, 25).setConstant(-200.0);   // first heel-off: back from 50, 44 is the first above
  y.segment(105, 66).setConstant(-80.0);   // first foot-flat: only the loose rate from 110 on
  y.segment(186, 25).setConstant(-200.0);  // second heel-off: back from 190, 184
  y.segment(336, 25).setConstant(-400.0);  // third heel-off: back from 340, 334 (-400 / 9 there)
  y.segment(380, 51).setConstant(-80.0);   // last foot-flat: 430, the flat rate before the loose one
  Eigen::VectorXd a = Eigen::VectorXd::Ones(n);
  a[221] = 10.0;  // one past the second toe-off's range (190 to 220): its largest smoothed push is 220
  a[339] = 3.0;   // one before the third's (340 to 370): 340
  std::list<gait_foot_cycle> cycles = {cycle_of(20, 60, 80, 100, 150), cycle_of(150, 200, 220, 240, 300),
                                       cycle_of(300, 350, 370, 390, 480)};
  complete_cycles(cycles, y, a, 100.0);

  const auto first = cycles.begin();
  const auto second = std::next(first);
  const auto third = std::next(second);
  EXPECT_EQ(first->heel_off, 44);
  EXPECT_EQ(first->foot_flat, 110);
  EXPECT_EQ(first->toe_off, 60);  // the first toe-off is never refined
  EXPECT_EQ(second->heel_off, 184);
  EXPECT_EQ(second->foot_flat, 250);
  EXPECT_EQ(second->toe_off, 220);
  EXPECT_EQ(third->heel_off, 334);
  EXPECT_EQ(third->foot_flat, 430);
  EXPECT_EQ(third->toe_off, 340);

  // The first cycle: only its duration from its start.
  EXPECT_DOUBLE_EQ(first->gct, 0.8);
  EXPECT_DOUBLE_EQ(first->cadence, 150.0);
  for (const double value :
       {first->swing, first->stance, first->stance_ms, first->ldr, first->ffr, first->pur}) {
    EXPECT_EQ(value, -1.0);
  }
  // The others: from the previous heel strike through the refined toe-off to their own, with the
  // previous foot-flat and their own heel-off.
  struct Expected {
    double gct, cadence, swing, stance, stance_ms, ldr, ffr, pur;
  };
  const std::vector<std::pair<gait_foot_cycle, Expected>> strides = {
      {*second,
       {1.4, 120.0 / 1.4, 20.0 * 100.0 / 140.0, 120.0 * 100.0 / 140.0, 1200.0, 10.0 * 100.0 / 120.0,
        74.0 * 100.0 / 120.0, 36.0 * 100.0 / 120.0}},
      {*third, {1.5, 80.0, 50.0 * 100.0 / 150.0, 100.0 * 100.0 / 150.0, 1000.0, 10.0, 84.0, 6.0}},
  };
  for (const auto& [cycle, e] : strides) {
    EXPECT_DOUBLE_EQ(cycle.gct, e.gct) << cycle.heel_strike;
    EXPECT_DOUBLE_EQ(cycle.cadence, e.cadence) << cycle.heel_strike;
    EXPECT_DOUBLE_EQ(cycle.swing, e.swing) << cycle.heel_strike;
    EXPECT_DOUBLE_EQ(cycle.stance, e.stance) << cycle.heel_strike;
    EXPECT_DOUBLE_EQ(cycle.stance_ms, e.stance_ms) << cycle.heel_strike;
    EXPECT_DOUBLE_EQ(cycle.ldr, e.ldr) << cycle.heel_strike;
    EXPECT_DOUBLE_EQ(cycle.ffr, e.ffr) << cycle.heel_strike;
    EXPECT_DOUBLE_EQ(cycle.pur, e.pur) << cycle.heel_strike;
  }
}

// The first cycle starts at sample 1 and leaves the ground at 9: too close for a heel-off lead of
// 10, so the search runs back from start + 3. The pitch rate is -200 deg/s on samples 0 to 2, so
// smoothed it first rises above the flat rate at 4. Leaving the ground at 11, the lead of 10 still
// fits and the search covers the start alone, which stays. A foot pitched down faster than -2 rad/s
// over the whole heel-off range (70 only, for a toe-off at 80) keeps its heel-off at its start.
TEST(TemporalCycles, ShortHeelOffLeadStanceOfFiftySamplesAndRefinementAtTheWindowEnd) {
  struct Case {
    int first_toe_off;
    int second_toe_off;
    int n;
    int first_heel_off;
    int first_foot_flat;
    int second_heel_off;
    int refined_toe_off;
    bool pitched_down = false;  // -200 deg/s on samples 66 to 74
  };
  const std::vector<Case> cases = {
      {9, 80, 102, 4, 40, 70, 95},   // 50 samples from the heel strike at 30: searched; 22 left: refined
      {9, 80, 101, 4, 40, 70, 80},   // 21 left after the toe-off: not refined
      {9, 79, 101, 4, 60, 60, 95},   // 49 samples of stance: no search, the defaults stay
      {11, 80, 102, 1, 40, 70, 95},  // a lead of 0 after the full one
      {9, 80, 102, 4, 40, 60, 95, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first_toe_off << " " << c.second_toe_off << " " << c.n);
    Eigen::VectorXd y = Eigen::VectorXd::Zero(c.n);
    y.head(3).setConstant(-200.0);
    if (c.pitched_down) {
      y.segment(66, 9).setConstant(-200.0);
    }
    Eigen::VectorXd a = Eigen::VectorXd::Ones(c.n);
    a[95] = 3.0;
    std::list<gait_foot_cycle> cycles = {cycle_of(1, c.first_toe_off, 15, 30, 60),
                                         cycle_of(60, c.second_toe_off, 90, 100, 110)};
    complete_cycles(cycles, y, a, 100.0);
    EXPECT_EQ(cycles.front().heel_off, c.first_heel_off);
    EXPECT_EQ(cycles.front().foot_flat, c.first_foot_flat);
    EXPECT_EQ(cycles.back().heel_off, c.second_heel_off);
    EXPECT_EQ(cycles.back().toe_off, c.refined_toe_off);
    EXPECT_DOUBLE_EQ(cycles.front().gct, 0.29);
  }
}

// Of equal largest acceleration norms the first is the toe-off: on a norm of 1 g throughout, the
// refinement range 90 to 120 of a toe-off at 100 gives 90.
TEST(TemporalCycles, OnAnEvenPushTheToeOffMovesToTheStartOfItsRange) {
  std::list<gait_foot_cycle> cycles = {cycle_of(5, 20, 30, 40, 60), cycle_of(60, 100, 110, 130, 180)};
  complete_cycles(cycles, Eigen::VectorXd::Zero(200), Eigen::VectorXd::Ones(200), 100.0);
  EXPECT_EQ(cycles.back().toe_off, 90);
}

// The last foot-flat is searched up to the last sample of the window. The pitch rate is -200 deg/s
// from 35 to 98 and 0 on the last sample, which smoothed over 3 samples (the end reflected about
// it) reads 0 there, -111.1 one sample before (above the loose rate only) and -177.8 two before.
TEST(TemporalCycles, TheLastFootFlatMayBeTheLastSample) {
  Eigen::VectorXd y = Eigen::VectorXd::Zero(100);
  y.segment(35, 64).setConstant(-200.0);
  std::list<gait_foot_cycle> cycles = {cycle_of(1, 9, 15, 30, 99)};
  complete_cycles(cycles, y, Eigen::VectorXd::Ones(100), 100.0);
  EXPECT_EQ(cycles.front().foot_flat, 99);
}

// Parameters need the heel strikes they are measured between (0 is one) and stance phases the
// toe-off and the previous strike; stances shorter than 50 samples are not searched, so the
// defaults (foot-flat = end, heel-off = start, here 0) stand.
TEST(TemporalCycles, ParametersOnlyFromTheEventsTheyNeed) {
  Eigen::VectorXd a = Eigen::VectorXd::Ones(100);
  a[40] = 3.0;
  std::list<gait_foot_cycle> cycles = {cycle_of(-1, -1, -1, 0, 0), cycle_of(0, 40, 45, 60, 80),
                                       cycle_of(80, 85, 88, -1, 99)};
  complete_cycles(cycles, Eigen::VectorXd::Zero(100), a, 100.0);
  const gait_foot_cycle& first = cycles.front();
  const gait_foot_cycle& second = *std::next(cycles.begin());
  const gait_foot_cycle& third = cycles.back();
  EXPECT_EQ(first.gct, -1.0);  // no start
  EXPECT_EQ(second.toe_off, 40);
  EXPECT_DOUBLE_EQ(second.gct, 0.6);
  EXPECT_DOUBLE_EQ(second.cadence, 200.0);
  EXPECT_DOUBLE_EQ(second.swing, 20.0 * 100.0 / 60.0);
  EXPECT_DOUBLE_EQ(second.stance, 40.0 * 100.0 / 60.0);
  EXPECT_DOUBLE_EQ(second.stance_ms, 400.0);
  EXPECT_EQ(second.ldr, 0.0);
  EXPECT_EQ(second.ffr, 0.0);
  EXPECT_EQ(second.pur, 100.0);
  // No heel strike of its own: no duration, but stance phases from the previous strike (60).
  EXPECT_EQ(third.toe_off, 85);    // too near the end of the signal to be refined
  EXPECT_EQ(third.foot_flat, 99);  // the last foot-flat is searched only after a heel strike
  for (const double value : {third.gct, third.cadence, third.swing, third.stance, third.stance_ms}) {
    EXPECT_EQ(value, -1.0);
  }
  EXPECT_DOUBLE_EQ(third.ldr, 80.0);
  EXPECT_EQ(third.ffr, 0.0);
  EXPECT_DOUBLE_EQ(third.pur, 20.0);

  // Without a toe-off of its own a cycle gets its duration alone.
  std::list<gait_foot_cycle> without_toe_off = {cycle_of(0, 10, 20, 30, 50), cycle_of(50, -1, 60, 70, 90)};
  complete_cycles(without_toe_off, Eigen::VectorXd::Zero(100), a, 100.0);
  const gait_foot_cycle& stride = without_toe_off.back();
  EXPECT_DOUBLE_EQ(stride.gct, 0.4);
  for (const double value :
       {stride.swing, stride.stance, stride.stance_ms, stride.ldr, stride.ffr, stride.pur}) {
    EXPECT_EQ(value, -1.0);
  }
}

TEST(TemporalFirstInRange, FirstEntryInListOrderInsideAnOpenInterval) {
  const footfall::FirstInRange first({50, 10, 40, 20, 30, 10});
  struct Case {
    int low;
    int high;
    int value;
  };
  for (const Case& c : std::vector<Case>{{5, 60, 50},
                                         {15, 45, 40},
                                         {10, 30, 20},  // both bounds are outside
                                         {25, 35, 30},
                                         {9, 11, 10},
                                         {0, 10, -1},
                                         {50, 51, -1},
                                         {60, 70, -1},
                                         {30, 20, -1}}) {
    EXPECT_EQ(first(c.low, c.high), c.value) << c.low << " " << c.high;
  }
  EXPECT_EQ(footfall::FirstInRange({})(0, 100), -1);
  EXPECT_EQ(footfall::FirstInRange({7})(6, 8), 7);

  // Against a scan of the list, on lists of every length up to 70 with repeated values.
  std::mt19937 random(3);
  for (int length = 1; length <= 70; ++length) {
    std::vector<int> values(static_cast<std::size_t>(length));
    for (int& value : values) {
      value = std::uniform_int_distribution<int>(0, 40)(random);
    }
    const footfall::FirstInRange search(values);
    for (int low = -1; low <= 41; low += 3) {
      for (int high = low; high <= 42; high += 2) {
        int scanned = -1;
        for (const int value : values) {
          if (low < value && value < high) {
            scanned = value;
            break;
          }
        }
        ASSERT_EQ(search(low, high), scanned) << length << " " << low << " " << high;
      }
    }
  }
}

}  // namespace
