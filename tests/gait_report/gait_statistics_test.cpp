// Walking statistics of hand-made results, checked against figures worked out on paper.
#include <cmath>
#include <iterator>
#include <limits>
#include <list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait_report/gait_report.h>

#include "gait_report/walking_fixtures.h"

namespace footfall::testing {
namespace {

// Runs gait_generate_statistics on results built in memory and compares the summary, the parameter
// records and the warning bits it leaves in that same result; the later tests call the builders
// behind it directly. One fixture holds a single foot with its cycles, the other two feet joined
// by bilateral records that point into them. Two conventions run through the figures: -1.0 stands
// for an absent value and is left out of sums and means, while NaN counts as a value and spreads
// into the result. The stage keeps parameter records that already exist, so running it again on
// new input needs cleared statistics.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Bits of result.warnings, by what sets them in these tests: 0 the shoe size, 1 too few analysed
// cycles (four warn, five do not), 2 the speed of a single foot, 3 and 4 the speed of the right
// and the left foot, 7 the swing asymmetry.
constexpr std::uint32_t kBit0 = 1U << 0, kBit1 = 1U << 1, kBit2 = 1U << 2, kBit3 = 1U << 3, kBit4 = 1U << 4,
                        kBit7 = 1U << 7;

std::vector<double> values(const gait_statistics_parameter& p) {
  return p.cycles;
}

// One foot, six cycles at 100 Hz. Cycle 3 is a discarded turn, cycle 0 a discarded initiation;
// the host also lists the position just past the last cycle (6).
struct OneFoot : ::testing::Test {
  std::vector<qx_IMU> imus = {recording(100, 1000, 990)};
  gait_result result;
  gait_generate_statistics_settings settings{9.5F};

  OneFoot() {
    // Cycle 1 has a duration but no stride length, so it adds 1.2 s to the analysed time and
    // nothing to the distance. The analysed speeds 0.9, 1.1, 1.0 and 1.0 average exactly 1.0.
    const double gct[] = {1.0, 1.2, 1.1, 1.3, 0.9, 1.5};
    const double slength[] = {1.2, -1.0, 1.4, 1.0, 1.1, 1.3};
    const double speed[] = {0.5, 0.9, 1.1, 0.5, 1.0, 1.0};
    result.feet.resize(1);
    result.feet[0].imu = &imus[0];
    for (int i = 0; i < 6; ++i) {
      gait_foot_cycle c = cycle(i, 100 * i + 10, 100 * i + 130, gct[i], slength[i], speed[i]);
      // Cycle 2 is analysed, so this NaN reaches the TA record and shows that NaN is not skipped
      // the way -1.0 is.
      c.ta = i == 2 ? kNaN : 5.0;
      result.feet[0].cycles.push_back(c);
    }
    // Only the two discarded lists take cycles out: {3} and {0, 6} leave 1, 2, 4 and 5. Cycle 2 is
    // listed as a turn and cycle 5 as an initiation or termination, yet both stay analysed.
    result.discarded_turn_cycles = {3};
    result.turn_cycles = {2, 3};
    result.discarded_init_term_cycles = {0, 6};
    result.init_term_cycles = {0, 5};
  }
};

TEST_F(OneFoot, SummaryMatchesHandWorkedFigures) {
  result.warnings = 0xFFFF0000U;  // the stage starts from a clear set
  ASSERT_TRUE(gait_generate_statistics(result, settings));
  const gait_statistics_info& info = result.statistics.info;
  // 990 samples, the smaller of the two lengths given to recording(), over 100 Hz.
  EXPECT_DOUBLE_EQ(info.test_time, 9.9);
  EXPECT_DOUBLE_EQ(info.gait_time, 6.21);  // (630 - 10 + 1) / 100
  // Sums every cycle of turn_cycles, discarded or not, whereas turn_total_time further down covers
  // only the discarded cycle 3.
  EXPECT_DOUBLE_EQ(info.turn_time, 1.1 + 1.3);
  EXPECT_DOUBLE_EQ(info.init_term_time, 1.0);  // the discarded list: its removal took cycle 0 away
  EXPECT_DOUBLE_EQ(info.analysed_time, 1.2 + 1.1 + 0.9 + 1.5);
  EXPECT_DOUBLE_EQ(info.distance, 1.4 + 1.1 + 1.3);
  EXPECT_DOUBLE_EQ(info.total_distance, 1.2 + 1.4 + 1.0 + 1.1 + 1.3);
  EXPECT_EQ(info.total_cycles, 6);
  EXPECT_EQ(info.discarded_cycles, 2);
  EXPECT_EQ(info.analysed_indices, (std::list<int>{1, 2, 4, 5}));
  // When a discarded list has entries, the analysed count is 0 and the total is that list's
  // length.
  EXPECT_EQ(info.init_term_analyzed, 0);
  EXPECT_EQ(info.init_term_total, 2);  // position 6 counts, though it adds no time
  EXPECT_EQ(info.init_term_analyzed_time, 0.0);
  EXPECT_DOUBLE_EQ(info.init_term_total_time, 1.0);
  EXPECT_EQ(info.turn_analyzed, 0);
  EXPECT_EQ(info.turn_total, 1);
  EXPECT_EQ(info.turn_analyzed_time, 0.0);
  EXPECT_DOUBLE_EQ(info.turn_total_time, 1.3);
  // All cycles less both totals, 6 - 2 - 1 = 3. Position 6 is subtracted too, although it names no
  // cycle.
  EXPECT_EQ(info.walking_cycles, 3);
  EXPECT_DOUBLE_EQ(info.walking_time, 6.21 - (1.0 + 1.3));
  // Shoe size below 10 cm and four analysed cycles; the mean speed 1.0 m/s is in range.
  EXPECT_EQ(result.warnings, kBit0 | kBit1);
}

TEST_F(OneFoot, ParameterRecordsMatchHandWorkedFigures) {
  gait_generate_statistics(result, settings);
  const auto& parameters = result.statistics.parameters;
  // Of the 29 tags, the two step length tags share one key and double support is read from
  // bilateral records, which a single foot does not have, so 27 keys remain.
  EXPECT_EQ(parameters.size(), 27U);
  EXPECT_FALSE(parameters.contains("DS"));

  const gait_statistics_parameter& gct = parameters.at("gct");
  EXPECT_TRUE(gct.valid);
  EXPECT_EQ(gct.label, "Cycle duration");
  EXPECT_EQ(gct.unit, "seconds");
  EXPECT_EQ(gct.significant_digit, 3);
  EXPECT_EQ(values(gct), (std::vector<double>{1.2, 1.1, 0.9, 1.5}));
  // The sum 4.7 over 4. The deviations 0.025, -0.075, -0.275 and 0.325 give the squares used for
  // std, which divides by n - 1.
  EXPECT_NEAR(gct.mean, 1.175, 1e-12);
  EXPECT_NEAR(gct.median, 1.15, 1e-12);
  EXPECT_NEAR(gct.std, 0.25, 1e-12);        // squares 0.1875 over 3
  // With four values the quartiles fall at ranks 1.5 and 3.5: halfway between 0.9 and 1.1 is 1.0,
  // halfway between 1.2 and 1.5 is 1.35.
  EXPECT_NEAR(gct.iqr, 1.35 - 1.0, 1e-12);  // Hazen quartiles of 0.9, 1.1, 1.2, 1.5
  EXPECT_EQ(gct.min, 0.9);
  EXPECT_EQ(gct.max, 1.5);
  EXPECT_EQ(gct.cv, -1.0);  // fewer than ten values
  EXPECT_TRUE(gct.has_ratio);
  EXPECT_EQ(gct.ratio, -1.0);

  // A single foot's step is half its stride; a stride not computed stays absent.
  const gait_statistics_parameter& step = parameters.at("StepLength");
  // The absent stride keeps its place in the list as -1.0 and is not halved to -0.5, so entry i
  // still belongs to analysed cycle i; the mean then divides by 3, not 4.
  EXPECT_EQ(values(step), (std::vector<double>{-1.0, 0.7, 0.55, 0.65}));
  EXPECT_NEAR(step.mean, (0.7 + 0.55 + 0.65) / 3, 1e-12);

  const gait_statistics_parameter& turning = parameters.at("TA");
  // A record is valid as soon as one value is present, and NaN counts as present; one NaN among
  // the analysed cycles is enough to make the mean NaN.
  EXPECT_TRUE(turning.valid);
  EXPECT_TRUE(std::isnan(turning.mean));
  EXPECT_EQ(turning.cv, -1.0);

  const gait_statistics_parameter& clearance = parameters.at("maxHC");
  // No analysed cycle has a heel clearance, so the record still exists with its label and four
  // -1.0 entries, but is invalid and its figures stay at -1.0.
  EXPECT_FALSE(clearance.valid);
  EXPECT_EQ(values(clearance), (std::vector<double>(4, -1.0)));
  EXPECT_EQ(clearance.mean, -1.0);
  EXPECT_EQ(clearance.std, -1.0);
  EXPECT_EQ(clearance.label, "Max. heel");

  EXPECT_EQ(parameters.at("Step Time").label, "Step time");
  EXPECT_FALSE(parameters.at("HS").has_ratio);
  EXPECT_EQ(parameters.at("impact_hor").label, "Impact breaking");
}

TEST_F(OneFoot, InitTermTimeComesFromTheHostListWhenDiscardingRemovedNothingMore) {
  // Cycle 0 is now in both discarded lists. It has already gone as a turn, so the initiation list
  // removes nothing further and init_term_time falls back to init_term_cycles, while the total
  // time still reads the discarded list. The cycle is counted once among the discarded ones: {3,
  // 0} makes 2.
  result.discarded_turn_cycles = {3, 0};
  result.discarded_init_term_cycles = {0};
  gait_generate_statistics(result, settings);
  const gait_statistics_info& info = result.statistics.info;
  EXPECT_DOUBLE_EQ(info.init_term_time, 1.0 + 1.5);  // init_term_cycles {0, 5}
  EXPECT_DOUBLE_EQ(info.init_term_total_time, 1.0);  // discarded_init_term_cycles {0}
  EXPECT_EQ(info.init_term_total, 1);
  EXPECT_EQ(info.discarded_cycles, 2);
}

TEST_F(OneFoot, KeepsRecordsOfAnEarlierRunAndRecomputesTheRest) {
  gait_generate_statistics(result, settings);
  // Clearing the list below brings cycle 0 back into the analysis, so a rebuilt gct record would
  // have the mean (7.0 + 4.7) / 5 = 2.34. The old 1.175 shows that the record was kept, while the
  // summary is worked out anew and now counts one discarded cycle.
  result.feet[0].cycles.front().gct = 7.0;
  result.discarded_init_term_cycles.clear();
  gait_generate_statistics(result, settings);
  EXPECT_NEAR(result.statistics.parameters.at("gct").mean, 1.175, 1e-12);
  EXPECT_EQ(result.statistics.info.discarded_cycles, 1);
}

TEST(GaitStatistics, SpeedAndShoeSizeLimits) {
  struct Case {
    float shoe_size;
    double speed;
    std::uint32_t expected;
  };
  // A shoe size of 0 or less means none was given and does not warn; a positive one warns outside
  // 10 to 34, both limits allowed. The mean speed warns at 0.30 and at 1.81 but not at 0.31 or
  // 1.8. An absent mean is -1.0 and so counts as too slow, whereas NaN fails both comparisons and
  // raises nothing.
  const Case cases[] = {
      {0.0F, 0.31, 0},     {-1.0F, 1.8, 0},     {9.5F, 1.0, kBit0},  {10.0F, 1.0, 0},
      {34.0F, 1.0, 0},     {34.5F, 1.0, kBit0}, {0.25F, 1.0, kBit0}, {0.0F, 0.30, kBit2},
      {0.0F, 1.81, kBit2}, {0.0F, -1.0, kBit2}, {0.0F, kNaN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shoe_size << " cm, " << c.speed << " m/s");
    std::vector<qx_IMU> imus = {recording(100, 600, 600)};
    gait_result result;
    result.feet.resize(1);
    result.feet[0].imu = &imus[0];
    // One speed among five cycles, so that the mean is the value itself.
    for (int i = 0; i < 5; ++i) {
      // Five cycles are just enough to keep the warning about too few cycles out of the expected
      // bits.
      result.feet[0].cycles.push_back(cycle(i, 100 * i, 100 * i + 100, 1.0, 1.0, i == 0 ? c.speed : -1.0));
    }
    gait_generate_statistics(result, {c.shoe_size});
    EXPECT_EQ(result.warnings, c.expected);
  }
}

// Two feet at 100 Hz (from the first element of feet, the left foot), four bilateral records;
// record 3 is a discarded turn. The left foot has a cycle before the first bilateral record, so
// that bilateral record i holds right cycle i and left cycle i + 1, and the two sides differ in
// every value the summary reads.
struct TwoFeetResult {
  std::vector<qx_IMU> imus = {recording(100, 1000, 1000), recording(50, 980, 995)};
  gait_result result;
  // A foot that is not an element of result.feet, for the refusal test to use as a side.
  gait_foot_result stray;

  TwoFeetResult() {
    result.feet.resize(2);
    gait_foot_result& left = result.feet[0];
    gait_foot_result& right = result.feet[1];
    left.imu = &imus[0];
    right.imu = &imus[1];
    result.left_foot = &left;
    result.right_foot = &right;
    const double swing_l[] = {30, 40, 42, -1.0, 44};
    const double slength_l[] = {1.0, 1.2, 1.4, 1.6, 1.8};
    for (int i = 0; i < 5; ++i) {
      // The cycle before the bilateral records is slow; the others are too fast.
      gait_foot_cycle l = cycle(i, i == 0 ? 10 : 190 * i, i == 4 ? 980 : 190 * i + 150, 1.1, slength_l[i],
                                i == 0 ? 0.2 : 2.0);
      l.swing = swing_l[i];
      left.cycles.push_back(l);
    }
    const double swing_r[] = {38, 42, 39, 40};
    const double step_r[] = {0.5, 0.6, 0.7, 0.8};
    for (int i = 0; i < 4; ++i) {
      gait_foot_cycle r =
          cycle(i, i == 0 ? 20 : 240 * i, i == 3 ? 990 : 240 * i + 200, 1.0 + 0.1 * i, 1.2 + 0.1 * i, 1.2);
      r.swing = swing_r[i];
      r.steplength = step_r[i];
      right.cycles.push_back(r);
    }
    // Taken only after both feet have all their cycles, so that the addresses stored in the
    // bilateral records are not disturbed by later insertions. The left iterator starts one cycle
    // ahead, which pairs right 0 with left 1, up to right 3 with left 4.
    auto l = std::next(left.cycles.begin());
    auto r = right.cycles.begin();
    const double ds[] = {20, 22, 24, -1.0};
    for (int i = 0; i < 4; ++i, ++l, ++r) {
      gait_feet_cycle b;
      b.gct = 1.0 + 0.1 * i;
      b.ds = ds[i];
      b.right_cycle = &*r;
      b.left_cycle = &*l;
      result.bilateral.cycles.push_back(b);
    }
    result.discarded_turn_cycles = {3};
    result.turn_cycles = {3};
  }
  TwoFeetResult(const TwoFeetResult&) = delete;
  TwoFeetResult& operator=(const TwoFeetResult&) = delete;
};

// Keeps the data apart from the test base class, so that a test can also build further
// TwoFeetResult objects of its own.
struct TwoFeet : ::testing::Test, TwoFeetResult {};

TEST_F(TwoFeet, SummaryMatchesHandWorkedFigures) {
  result.warnings = 0xFFFF0000U;  // the stage starts from a clear set
  ASSERT_TRUE(gait_generate_statistics(result, {}));
  const gait_statistics_info& info = result.statistics.info;
  EXPECT_DOUBLE_EQ(info.test_time, 9.8);   // 980 samples, at the first recording's 100 Hz
  EXPECT_DOUBLE_EQ(info.gait_time, 9.81);  // (990 - 10 + 1) / 100: left start, right end
  EXPECT_DOUBLE_EQ(info.turn_time, 1.3);
  EXPECT_EQ(info.init_term_time, 0.0);
  // With two feet the durations come from the bilateral records, 1.0, 1.1 and 1.2, and not from
  // the cycles of either foot.
  EXPECT_DOUBLE_EQ(info.analysed_time, 1.0 + 1.1 + 1.2);
  // The right foot's strides; the left foot's would be 1.2 + 1.4 + 1.6 and 6.0.
  EXPECT_DOUBLE_EQ(info.distance, 1.2 + 1.3 + 1.4);
  EXPECT_DOUBLE_EQ(info.total_distance, 1.2 + 1.3 + 1.4 + 1.5);
  EXPECT_EQ(info.total_cycles, 4);
  EXPECT_EQ(info.discarded_cycles, 1);
  // The fixture fills neither initiation list, yet two such cycles are counted while their time
  // stays 0. That leaves 4 - 2 - 1 = 1 walking cycle.
  EXPECT_EQ(info.init_term_analyzed, 2);
  EXPECT_EQ(info.init_term_total, 2);
  EXPECT_EQ(info.turn_analyzed, 0);
  EXPECT_EQ(info.turn_total, 1);
  EXPECT_EQ(info.walking_cycles, 1);
  EXPECT_DOUBLE_EQ(info.walking_time, 9.81 - 1.3);
  // Three analysed cycles; the left foot's 2.0 m/s is too fast.
  EXPECT_EQ(result.warnings, kBit1 | kBit4);
}

TEST_F(TwoFeet, SidesRatiosAndAsymmetry) {
  gait_generate_statistics(result, {});
  const auto& parameters = result.statistics.parameters;
  // Each side has 28 records, double support included, and asymmetry is one more for the pair,
  // without a side suffix.
  EXPECT_EQ(parameters.size(), 2 * 28U + 1);

  const gait_statistics_parameter& ds_r = parameters.at("DS_R");
  const gait_statistics_parameter& ds_l = parameters.at("DS_L");
  EXPECT_EQ(values(ds_r), (std::vector<double>{20, 22, 24}));
  EXPECT_EQ(values(ds_l), values(ds_r));
  EXPECT_DOUBLE_EQ(ds_l.mean, 22.0);
  // Double support belongs to the bilateral record and is the same for both sides, so it gets no
  // ratio.
  EXPECT_EQ(ds_r.ratio, -1.0);

  EXPECT_NEAR(parameters.at("StepLength_R").mean, 0.6, 1e-12);  // the step length, not half the stride
  // Each side reads its own cycles of the bilateral records: left cycles 1 to 3, not 0 to 2.
  EXPECT_EQ(values(parameters.at("swing_L")), (std::vector<double>{40, 42, -1.0}));
  EXPECT_EQ(values(parameters.at("swing_R")), (std::vector<double>{38, 42, 39}));
  EXPECT_EQ(values(parameters.at("slength_L")), (std::vector<double>{1.2, 1.4, 1.6}));
  EXPECT_DOUBLE_EQ(parameters.at("speed_L").mean, 2.0);
  // A ratio is the side's own mean over the other side's, so the two are reciprocal unless a mean
  // is 0.
  EXPECT_NEAR(parameters.at("speed_R").ratio, 1.2 / 2.0, 1e-12);
  EXPECT_NEAR(parameters.at("speed_L").ratio, 2.0 / 1.2, 1e-12);
  EXPECT_DOUBLE_EQ(parameters.at("maxHC_R").ratio, 1.0);  // two absent means, -1 over -1
  EXPECT_EQ(parameters.at("HS_L").ratio, -1.0);

  // Pairs (40, 38) and (42, 42); the left foot's absent swing drops the third.
  const gait_statistics_parameter& asymmetry = parameters.at("asymmetry");
  EXPECT_TRUE(asymmetry.valid);
  EXPECT_EQ(asymmetry.label, "Asymmetry");
  EXPECT_EQ(asymmetry.significant_digit, 3);
  ASSERT_EQ(asymmetry.cycles.size(), 2U);
  // The asymmetry of a pair is 100 * (left - right) / (left + right): (40 - 38) over 78 gives 200
  // / 78, and equal swings give 0.
  EXPECT_DOUBLE_EQ(asymmetry.cycles[0], 200.0 / 78);
  EXPECT_EQ(asymmetry.cycles[1], 0.0);
  EXPECT_DOUBLE_EQ(asymmetry.mean, 100.0 / 78);
  // For two values a and 0 the deviation over n - 1 is a / sqrt(2); with a = 200 / 78 that is
  // sqrt(2) * 100 / 78.
  EXPECT_DOUBLE_EQ(asymmetry.std, std::sqrt(2.0) * 100.0 / 78);
  EXPECT_EQ(asymmetry.median, -1.0);
  EXPECT_EQ(asymmetry.ratio, -1.0);
}

TEST_F(TwoFeet, EachSideHasItsOwnSpeedWarning) {
  struct Case {
    double left_speed;
    double right_speed;
    std::uint32_t expected;
  };
  const Case cases[] = {{1.0, 0.25, kBit3}, {1.9, 1.0, kBit4}, {1.0, 1.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left_speed << " m/s left, " << c.right_speed << " m/s right");
    for (auto& cycle : result.feet[0].cycles) cycle.speed = c.left_speed;
    for (auto& cycle : result.feet[1].cycles) cycle.speed = c.right_speed;
    // Without this the speed records of the previous case would be kept, and the warnings would be
    // judged on the old means.
    result.statistics = {};
    gait_generate_statistics(result, {});
    EXPECT_EQ(result.warnings & (kBit2 | kBit3 | kBit4), c.expected);
  }
}

TEST_F(TwoFeet, RatiosOfZeroMeans) {
  // One key has its 0 on the left and the other on the right, so 0 appears as numerator and as
  // denominator on each side. Both give a ratio of 0.0, never infinity.
  for (auto& c : result.feet[0].cycles) c.cadence = 0.0;
  for (auto& c : result.feet[1].cycles) c.cadence = 2.0;
  for (auto& c : result.feet[0].cycles) c.ldr = 2.0;
  for (auto& c : result.feet[1].cycles) c.ldr = 0.0;
  gait_generate_statistics(result, {});
  for (const char* key : {"cadence_R", "cadence_L", "LDr_R", "LDr_L"}) {
    EXPECT_EQ(result.statistics.parameters.at(key).ratio, 0.0) << key;
  }
}

TEST_F(TwoFeet, AsymmetryWarning) {
  struct Case {
    const char* name;
    std::vector<double> left_swing;   // of the three analysed records
    std::vector<double> right_swing;  // of the first two
    double mean;
    double std;
    std::uint32_t bit7;
  };
  // One pair: std NaN, which counts as not 0. Two equal pairs: std 0, never a warning. No pair at
  // all: NaN mean, never a warning.
  const std::vector<Case> cases = {
      {"one pair of 25 %", {75, -1.0, -1.0}, {45, 42}, 25.0, kNaN, kBit7},  // 30 * 100 / 120
      {"one pair at the limit", {60, -1.0, -1.0}, {40, 42}, 20.0, kNaN, kBit7},
      {"one pair at minus the limit", {40, -1.0, -1.0}, {60, 42}, -20.0, kNaN, kBit7},
      {"one pair below the limit", {59, -1.0, -1.0}, {41, 42}, 18.0, kNaN, 0},
      {"two equal pairs", {75, 75, -1.0}, {45, 45}, 25.0, 0.0, 0},
      {"zero swings are skipped", {0.0, 42, -1.0}, {45, 0.0}, kNaN, 0.0, 0},
      {"small swings count", {0.25, 0.75, -1.0}, {0.75, 0.25}, 0.0, std::sqrt(2 * 50.0 * 50.0), 0},
      {"no pair", {-1.0, -1.0, -1.0}, {45, 42}, kNaN, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    result.statistics = {};
    // Starts at the second left cycle, since the first belongs to no bilateral record and writing
    // to it would shift each pair by one.
    auto l = std::next(result.feet[0].cycles.begin());
    for (const double swing : c.left_swing) (l++)->swing = swing;
    auto r = result.feet[1].cycles.begin();
    for (const double swing : c.right_swing) (r++)->swing = swing;
    gait_generate_statistics(result, {});
    const gait_statistics_parameter& asymmetry = result.statistics.parameters.at("asymmetry");
    EXPECT_TRUE(asymmetry.valid);
    EXPECT_EQ(result.warnings & kBit7, c.bit7);
    if (std::isnan(c.mean)) {
      EXPECT_TRUE(std::isnan(asymmetry.mean));
    } else {
      EXPECT_DOUBLE_EQ(asymmetry.mean, c.mean);
    }
    if (std::isnan(c.std)) {
      EXPECT_TRUE(std::isnan(asymmetry.std));
    } else {
      EXPECT_EQ(asymmetry.std, c.std);
    }
  }
}

TEST_F(TwoFeet, NoAnalysedCycleGivesAnInvalidAsymmetry) {
  result.discarded_turn_cycles = {0, 1, 2, 3};
  gait_generate_statistics(result, {});
  const gait_statistics_parameter& asymmetry = result.statistics.parameters.at("asymmetry");
  // With no record analysed the figures are 0.0 and the record is invalid. This differs from
  // analysed records that yield no usable pair, where the record is valid and the mean is NaN.
  EXPECT_FALSE(asymmetry.valid);
  EXPECT_EQ(asymmetry.mean, 0.0);
  EXPECT_EQ(asymmetry.std, 0.0);
  EXPECT_TRUE(asymmetry.cycles.empty());
}

TEST_F(TwoFeet, FootWithoutCyclesLeavesTheWalkingSpanToTheOther) {
  result.feet[0].cycles.clear();
  // The records pointed at the cycles just removed, so the pointers have to be reset before the
  // stage follows them.
  for (auto& b : result.bilateral.cycles) b.left_cycle = nullptr;
  gait_generate_statistics(result, {});
  EXPECT_DOUBLE_EQ(result.statistics.info.gait_time, 9.71);  // (990 - 20 + 1) / 100
  result.feet[1].cycles.clear();
  result.bilateral.cycles.clear();
  result.statistics = {};
  gait_generate_statistics(result, {});
  const gait_statistics& stats = result.statistics;
  EXPECT_EQ(stats.info.gait_time, 0.0);
  EXPECT_EQ(stats.info.total_cycles, 0);
  EXPECT_EQ(stats.info.discarded_cycles, 0);
  EXPECT_TRUE(stats.info.analysed_indices.empty());
  EXPECT_FALSE(stats.parameters.at("gct_R").valid);
  EXPECT_TRUE(stats.parameters.at("gct_R").cycles.empty());
}

TEST_F(TwoFeet, RefusedResultsChangeNothing) {
  struct Case {
    const char* name;
    void (*spoil)(TwoFeetResult&);
  };
  // A plain function pointer is enough because the lambdas capture nothing; each works on a result
  // built afresh, so one case's damage does not carry over to the next.
  const Case error3[] = {
      {"left unset", [](TwoFeetResult& t) { t.result.left_foot = nullptr; }},
      {"right unset", [](TwoFeetResult& t) { t.result.right_foot = nullptr; }},
      {"side outside feet", [](TwoFeetResult& t) { t.result.right_foot = &t.stray; }},
      {"three feet",
       [](TwoFeetResult& t) {
         // Resizing may move the elements, so both sides are set again. The count of three is then
         // the only thing left to refuse.
         t.result.feet.resize(3);
         t.result.left_foot = &t.result.feet[0];
         t.result.right_foot = &t.result.feet[1];
       }},
  };
  for (const Case& c : error3) {
    SCOPED_TRACE(c.name);
    TwoFeetResult t;
    // A value to recognise: the usual reset of the warnings must not happen before the result is
    // accepted.
    t.result.warnings = 0x40;
    c.spoil(t);
    try {
      gait_generate_statistics(t.result, {});
      ADD_FAILURE() << "no error";
    } catch (const gait_error& e) {
      EXPECT_STREQ(e.what(), "Error3");
    }
    EXPECT_EQ(t.result.warnings, 0x40U);
    EXPECT_TRUE(t.result.statistics.parameters.empty());
    EXPECT_EQ(t.result.statistics.info.total_cycles, 0);
  }

  TwoFeetResult t;
  // The second recording lacks a dataset the stage looks up, which ends in std::out_of_range
  // rather than gait_error. The statistics must still be untouched, so the lookup has to come
  // before anything is stored.
  t.imus[1].datasets.erase(2);
  EXPECT_THROW(gait_generate_statistics(t.result, {}), std::out_of_range);
  EXPECT_TRUE(t.result.statistics.parameters.empty());
  EXPECT_EQ(t.result.statistics.info.total_cycles, 0);
}

TEST(GaitStatistics, NoFootChangesNothing) {
  gait_result result;
  // Without feet the stage returns true early. Bit 7 would be lost if the warnings were cleared
  // first, and a shoe size of 9.0 is not judged either.
  result.warnings = 0x81;
  EXPECT_TRUE(gait_generate_statistics(result, {9.0F}));
  EXPECT_EQ(result.warnings, 0x81U);
  EXPECT_TRUE(result.statistics.parameters.empty());
}

TEST(GaitStatistics, BuildParametersOnPositionsOutsideTheFoot) {
  std::vector<qx_IMU> imus = {recording(100, 10, 10)};
  gait_foot_result foot;
  foot.imu = &imus[0];
  for (const double gct : {1.0, 1.2, 1.1}) foot.cycles.push_back(cycle(0, 0, 1, gct, -1.0, -1.0));
  gait_statistics stats;
  // Three cycles, so positions 5, -1 and 3 lie outside. Each still takes its place in the record
  // as -1.0, and mean and deviation use only 1.0 and 1.1. The order of the positions is the order
  // of the values.
  gait_statistics_build_parameters(stats, foot, {0, 5, -1, 2, 3}, "_X", nullptr, nullptr);
  const gait_statistics_parameter& gct = stats.parameters.at("gct_X");
  EXPECT_EQ(gct.cycles, (std::vector<double>{1.0, -1.0, -1.0, 1.1, -1.0}));
  EXPECT_NEAR(gct.mean, 1.05, 1e-12);
  EXPECT_NEAR(gct.std, std::sqrt(0.005), 1e-12);

  gait_statistics empty;
  gait_statistics_build_parameters(empty, foot, {}, "", nullptr, nullptr);
  EXPECT_FALSE(empty.parameters.at("gct").valid);
  EXPECT_TRUE(empty.parameters.at("gct").cycles.empty());
  EXPECT_EQ(empty.parameters.at("gct").median, -1.0);
}

TEST(GaitStatistics, CvOnlyForParametersThatHaveOne) {
  std::vector<qx_IMU> imus = {recording(100, 10, 10)};
  gait_foot_result foot;
  foot.imu = &imus[0];
  std::vector<int> positions;
  for (int i = 0; i < 10; ++i) {
    // Five values of 1.5 and five of 2.5: mean 2.0, squares 10 * 0.25 = 2.5 over 9. Ten values are
    // just enough for a cv, the deviation in percent of the mean. swidth holds the same numbers,
    // so only its kind of parameter can keep its cv at -1.0.
    gait_foot_cycle c = cycle(i, 0, 1, i % 2 == 0 ? 1.5 : 2.5, -1.0, -1.0);
    c.swidth = c.gct;
    foot.cycles.push_back(c);
    positions.push_back(i);
  }
  gait_statistics stats;
  gait_statistics_build_parameters(stats, foot, positions, "", nullptr, nullptr);
  EXPECT_NEAR(stats.parameters.at("gct").cv, 100.0 * std::sqrt(2.5 / 9) / 2.0, 1e-12);
  EXPECT_EQ(stats.parameters.at("swidth").cv, -1.0);
}

TEST(GaitStatistics, ComputeInfoCountsEntriesAndSumsDurations) {
  gait_feet_result bilateral;
  for (const double gct : {1.0, kNaN, 1.2, -1.0}) bilateral.cycles.push_back({.gct = gct});
  gait_result result;
  result.discarded_turn_cycles = {7, 2};  // 7 names no record: it counts, but adds no time
  result.turn_cycles = {0, 1};
  result.init_term_cycles = {0, 3};  // 3 has no duration
  gait_statistics_info info;
  info.test_time = 5.0;
  gait_statistics_compute_info(info, bilateral, result, gait_tag::GCT{}, 4, 10.0);
  EXPECT_EQ(info.init_term_analyzed, 2);
  EXPECT_EQ(info.init_term_total, 2);
  // Record 3 holds -1.0, which is skipped and not subtracted. With no discarded initiation list,
  // analysed and total figures are both taken from init_term_cycles.
  EXPECT_EQ(info.init_term_analyzed_time, 1.0);
  EXPECT_EQ(info.init_term_total_time, 1.0);
  EXPECT_EQ(info.turn_analyzed, 0);
  EXPECT_EQ(info.turn_total, 2);
  EXPECT_EQ(info.turn_analyzed_time, 0.0);
  EXPECT_EQ(info.turn_total_time, 1.2);
  EXPECT_EQ(info.walking_cycles, 0);
  EXPECT_DOUBLE_EQ(info.walking_time, 10.0 - (1.0 + 1.2));
  EXPECT_EQ(info.test_time, 5.0);  // not one of its members

  // Turns kept in the statistics: analysed and total alike.
  result.discarded_turn_cycles.clear();
  // Position 4 is just past the last record: it is counted but adds no time, which gives 4 - 2 - 3
  // = -1 walking cycles. Record 0 is listed both as initiation and as turn, so its 1.0 s is
  // subtracted twice from the walking time.
  result.turn_cycles = {0, 2, 4};
  gait_statistics_compute_info(info, bilateral, result, gait_tag::GCT{}, 4, 10.0);
  EXPECT_EQ(info.turn_analyzed, 3);
  EXPECT_EQ(info.turn_total, 3);
  EXPECT_DOUBLE_EQ(info.turn_analyzed_time, 1.0 + 1.2);
  EXPECT_DOUBLE_EQ(info.turn_total_time, 1.0 + 1.2);
  EXPECT_EQ(info.walking_cycles, -1);  // more listed than there are
  EXPECT_DOUBLE_EQ(info.walking_time, 10.0 - (1.0 + 1.0 + 1.2));

  // Record 1 has a NaN duration; it spreads into the turn times and from there into the walking
  // time.
  result.turn_cycles = {0, 1};
  gait_statistics_compute_info(info, bilateral, result, gait_tag::GCT{}, 4, 10.0);
  EXPECT_TRUE(std::isnan(info.turn_analyzed_time));
  EXPECT_TRUE(std::isnan(info.turn_total_time));
  EXPECT_TRUE(std::isnan(info.walking_time));
}

TEST(GaitStatistics, TagBuilderHalvesTheStrideAndKeepsAnExistingRecord) {
  gait_foot_result foot;
  for (const double slength : {1.2, -1.0, 1.4}) foot.cycles.push_back(cycle(0, 0, 1, 1.0, slength, -1.0));
  gait_statistics stats;
  gait_statistics_build_parameter(stats, foot, {0, 1, 2}, "", gait_tag::STEPLENGTH_ALT{});
  // The key StepLength exists by now, so this call leaves the three values in place. The next one
  // has a suffix, and so a key of its own.
  gait_statistics_build_parameter(stats, foot, {0}, "", gait_tag::STEPLENGTH_ALT{});
  gait_statistics_build_parameter(stats, foot, {2}, "_L", gait_tag::STEPLENGTH_ALT{});
  ASSERT_EQ(stats.parameters.size(), 2U);
  EXPECT_EQ(stats.parameters.at("StepLength").cycles, (std::vector<double>{0.6, -1.0, 0.7}));
  EXPECT_NEAR(stats.parameters.at("StepLength").mean, 0.65, 1e-12);
  EXPECT_EQ(stats.parameters.at("StepLength_L").cycles, (std::vector<double>{0.7}));
}

// Each tag against the row the reports print: key, label, unit, digits, whether it has a cv and a
// ratio, and which value of the cycle it reads. Cycle i holds base + i % 2 in every member, with
// a base of its own per member, so the mean names the member.
TEST(GaitStatistics, EveryTagBuildsItsOwnRow) {
  using C = gait_foot_cycle;
  const std::pair<double C::*, double> bases[] = {
      {&C::gct, 1},          {&C::swing, 2},         {&C::stance, 3},      {&C::stance_ms, 4},
      {&C::cadence, 5},      {&C::ldr, 6},           {&C::ffr, 7},         {&C::pur, 8},
      {&C::slength, 10},     {&C::swidth, 11},       {&C::pathlength, 12}, {&C::speed, 13},
      {&C::ta, 14},          {&C::peakswing, 15},    {&C::top, 16},        {&C::hsp, 17},
      {&C::maxhc, 18},       {&C::mintc, 19},        {&C::maxtc1, 20},     {&C::maxtc2, 21},
      {&C::mtcs, 22},        {&C::hs_time, 23},      {&C::steptime, 24},   {&C::steplength, 25},
      {&C::impact_vert, 27}, {&C::impact_break, 28}, {&C::pronation, 29},
  };
  gait_foot_result foot;
  gait_feet_result bilateral;
  std::vector<int> positions;
  for (int i = 0; i < 10; ++i) {
    gait_foot_cycle c;
    // Ten cycles alternate between base and base + 1, so a mean is base + 0.5 and the values vary,
    // which lets a cv be computed wherever the tag has one.
    for (const auto& [member, base] : bases) c.*member = base + i % 2;
    foot.cycles.push_back(c);
    bilateral.cycles.push_back({.ds = 9.0 + i % 2});
    positions.push_back(i);
  }

  struct Row {
    const char* key;
    const char* label;
    const char* unit;
    int digits;
    bool cv;
    bool ratio;
    double mean;
  };
  const auto check = [&]<class Tag>(Tag tag, const Row& row) {
    SCOPED_TRACE(row.label);
    gait_statistics stats;
    // Double support is built from the bilateral records and the other tags from the foot. The
    // choice is made at compile time, so the branch not taken is not instantiated for that tag.
    if constexpr (std::is_same_v<Tag, gait_tag::DS>) {
      gait_statistics_build_parameter(stats, bilateral, positions, "_R", tag);
    } else {
      gait_statistics_build_parameter(stats, foot, positions, "_R", tag);
    }
    ASSERT_EQ(stats.parameters.size(), 1U);
    const auto& [key, record] = *stats.parameters.begin();
    EXPECT_EQ(key, std::string(row.key) + "_R");
    EXPECT_EQ(record.label, row.label);
    EXPECT_EQ(record.unit, row.unit);
    EXPECT_EQ(record.significant_digit, row.digits);
    EXPECT_EQ(record.cv != -1.0, row.cv);
    EXPECT_EQ(record.has_ratio, row.ratio);
    EXPECT_DOUBLE_EQ(record.mean, row.mean);
    // Building one side leaves the ratio at -1.0 even where has_ratio is true, since it takes the
    // means of both sides.
    EXPECT_EQ(record.ratio, -1.0);
  };
  namespace tag = gait_tag;
  check(tag::GCT{}, {"gct", "Cycle duration", "seconds", 3, true, true, 1.5});
  check(tag::SWING{}, {"swing", "Swing", "% of gait cycle", 2, true, true, 2.5});
  check(tag::STANCE{}, {"stance", "Stance", "% of cycle duration", 2, true, true, 3.5});
  check(tag::STANCE_MS{}, {"contact", "Contact", "ms", 0, true, true, 4.5});
  check(tag::CADENCE{}, {"cadence", "Cadence", "steps/minute", 2, true, true, 5.5});
  check(tag::LDR{}, {"LDr", "Loading", "% of stance", 2, true, true, 6.5});
  check(tag::FFR{}, {"FFr", "Foot-flat", "% of stance", 2, true, true, 7.5});
  check(tag::PUR{}, {"PUr", "Pushing", "% of stance", 2, true, true, 8.5});
  check(tag::DS{}, {"DS", "Double support", "% of cycle duration", 2, true, false, 9.5});
  check(tag::SLENGTH{}, {"slength", "Stride length", "meters", 3, true, true, 10.5});
  check(tag::SWIDTH{}, {"swidth", "Swing width", "meters", 3, false, true, 11.5});
  check(tag::PATHLENGTH{}, {"PathLength", "3D Path length", "% of stride length", 2, true, true, 12.5});
  check(tag::SPEED{}, {"speed", "Stride velocity", "meters/s", 3, true, true, 13.5});
  check(tag::TA{}, {"TA", "Turning angle", "degree", 1, false, true, 14.5});
  check(tag::PEAKSWING{}, {"peakswing", "Peak ang. velocity", "degree/s", 1, true, true, 15.5});
  check(tag::TOP{}, {"TOP", "Lift-off Angle", "degree", 2, true, true, 16.5});
  check(tag::HSP{}, {"HSP", "Strike angle", "degree", 2, true, true, 17.5});
  check(tag::MAXHC{}, {"maxHC", "Max. heel", "meters", 3, false, true, 18.5});
  check(tag::MINTC{}, {"minTC", "Min. Toe", "meters", 3, false, true, 19.5});
  check(tag::MAXTC1{}, {"maxTC1", "Max. toe 1", "meters", 3, false, true, 20.5});
  check(tag::MAXTC2{}, {"maxTC2", "Max toe 2", "meters", 3, false, true, 21.5});
  check(tag::MTCS{}, {"mtcS", "Swing speed", "meters/s", 3, false, true, 22.5});
  check(tag::HS{}, {"HS", "Heel-strike Time", "seconds", 3, false, false, 23.5});
  check(tag::STEPTIME{}, {"Step Time", "Step time", "seconds", 3, true, true, 24.5});
  check(tag::STEPLENGTH{}, {"StepLength", "Step length", "meters", 3, true, true, 25.5});
  // Same key and texts as the tag before it, but it reads half of slength, (10 + 0.5) / 2 = 5.25,
  // instead of steplength.
  check(tag::STEPLENGTH_ALT{}, {"StepLength", "Step length", "meters", 3, true, true, 10.5 / 2});
  check(tag::IMPACT_VERT{}, {"impact_vert", "Impact vertical", "g", 1, true, true, 27.5});
  check(tag::IMPACT_BREAK{}, {"impact_hor", "Impact breaking", "g", 1, true, true, 28.5});
  check(tag::PRONATION{}, {"strike_eversion", "Strike eversion", "deg", 1, false, true, 29.5});
}

}  // namespace
}  // namespace footfall::testing
