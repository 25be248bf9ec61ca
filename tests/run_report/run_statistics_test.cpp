/*
 * Turns hand-made strides into statistics records and checks the numbers, first through the
 * parameter builder alone and then through run_generate_statistics. make_foot lays strides on a
 * fixed sample grid, so spans and counts can be worked out by hand. The builder leaves an existing
 * record alone, and the stage tests lean on this: they seed a record with a chosen mean, cv or
 * cycle list and see what regularity, asymmetry, warnings or error the stage derives from it. In
 * two-foot tests the side pointers point into the feet vector, so they are set after the last
 * push_back, which could move the feet.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <footfall/run_report/run_report.h>

#include "run/run_fixture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A foot of `count` strides, one every 100 samples, each with the same contact of 0.25 s; `fill` sets
// the remaining fields of stride i.
template <class Fill>
run_foot_result make_foot(int count, Fill fill, qx_IMU* imu = nullptr) {
  run_foot_result foot;
  // Only the pointer is kept, so the caller's qx_IMU must outlive the foot. Null stands for a foot
  // without a recording.
  foot.imu = imu;
  for (int i = 0; i < count; ++i) {
    run_foot_cycle& cycle = foot.cycles.emplace_back();
    // Stride i has its contact at sample 100 i + 10 and its mid-swing at 100 i + 60. Twelve
    // strides thus run from sample 10 to 1160, the numbers the test_time checks use.
    cycle.initial_contact_index = 100 * i + 10;
    cycle.midswing_index = 100 * i + 60;
    // Converted, this is 0.25 * 1258.9 - 20.7 = 294.025 ms, inside the 100 to 800 ms the stage
    // accepts, so a plain fixture does not trip the contact time error.
    cycle.contact_time = 0.25;
    // Runs after the defaults are set, so a fill can overwrite the contact time or shift the
    // indices with +=.
    fill(cycle, i);
  }
  return foot;
}

// In a call such as make_foot(5, &imu) the template would match too, with the pointer as its Fill;
// this overload wins because a non-template is preferred on an equal match.
run_foot_result make_foot(int count, qx_IMU* imu = nullptr) {
  return make_foot(
      count, [](run_foot_cycle&, int) {}, imu);
}

// The base frequency turns sample indices into seconds: 1150 samples are 11.5 s at 100 Hz.
qx_IMU make_imu(std::int32_t base_frequency) {
  qx_IMU imu;
  imu.config.base_frequency = base_frequency;
  return imu;
}

// Placed in the parameters before the stage runs, such a record stands in for the one the strides
// would give. It lets a test set a mean or cv directly, without finding strides that produce it.
run_statistics_parameter seeded(double mean, std::vector<double> cycles = {}, double cv = -1.0) {
  run_statistics_parameter record;
  record.valid = true;
  record.mean = mean;
  record.cv = cv;
  record.cycles = std::move(cycles);
  return record;
}

// ---- The parameter builder ----------------------------------------------------------------------

struct ParameterRow {
  // Key without the side suffix; the test appends "_R".
  const char* key;
  const char* label;
  const char* unit;
  int digits;
  double value;  // converted value of the fixture's first stride
  // Whether this parameter reports a cv at all. With ten values and a mean away from zero, a cv of
  // -1 can only come from the parameter's own rule.
  bool has_cv;
  // False for contact and stance: the fixed 20.7 ms offset does not grow with the factor, so their
  // mean is not 1.45 times the first value.
  bool proportional = true;  // the converted values scale with the fixture's factor
};

// The fixture's first stride holds distinct values; every later stride the same values times (1 + i / 10),
// so that each parameter has ten values with a non-zero spread.
TEST(RunStatisticsBuilder, EveryTagHasItsKeyTextsUnitConversionAndCvRule) {
  const run_foot_result foot = make_foot(10, [](run_foot_cycle& c, int i) {
    const double f = 1.0 + i / 10.0;
    c.initial_contact_time = 0.1 * f;
    c.stride_time = 0.75 * f;
    c.swing_percent = 60.0 * f;
    c.contact_time = 0.25 * f;
    c.cadence = 160.0 * f;
    c.impact_vertical = 8.0 * f;
    c.impact_braking = 3.0 * f;
    c.strike_eversion = 4.0 * f;
    c.strike_angle = 12.0 * f;
    c.peak_swing = 900.0 * f;
    c.lift_off_angle = -30.0 * f;
    c.flight_time = 0.125 * f;
    c.vertical_stiffness = 25000.0 * f;
    c.leg_stiffness = 9000.0 * f;
    c.speed = 3.5 * f;
    c.amplitude = 1.25 * f;
    c.max_pronation = -6.0 * f;
    c.altitude = 410.0 * f;
  });
  const cycle_index_list positions{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  run_statistics statistics;
  run_statistics_build_parameters(statistics, foot, positions, "_R");
  // Altitude is built by a call of its own because it is not among the 18 records of
  // run_statistics_build_parameters; the stage merges it from both feet instead of building it per
  // side.
  run_statistics_build_parameter(statistics, foot, positions, "_R", run_tag::ALTITUDE{});

  // contact: 0.25 * 1.2589000000000001 * 1000 - 20.7, which is not the 294.025 of 1.2589.
  const ParameterRow rows[] = {
      {"IC", "Initial contact time", "sec", 3, 0.1, true},
      {"stride_t", "Stride time", "sec", 3, 0.75, true},
      {"swing", "Swing", "%", 2, 60.0, true},
      {"stance_p", "Stance", "%", 2, 294.02500000000003 / 0.75 / 10.0, true, false},
      {"contact", "Contact", "ms", 0, 294.02500000000003, true, false},
      {"cadence", "Cadence", "step/min", 1, 160.0, true},
      {"impact_vert", "Impact vertical", "g", 1, 8.0, true},
      {"impact_hor", "Impact breaking", "g", 1, 3.0, true},
      {"strike_eversion", "Strike eversion", "deg", 1, 4.0, false},
      {"strike_ang", "Strike angle", "deg", 1, 12.0, false},
      {"peakswing", "Peak swing", "deg/s", 2, 900.0, false},
      {"lift_off", "Lift off", "deg", 1, -30.0, false},
      {"flight", "Flight time", "ms", 0, 125.0, false},
      {"stiffness_vert", "Vertical Stiffness", "kN/m", 2, 25.0, false},
      {"stiffness_leg", "Leg Stiffness", "kN/m", 2, 9.0, true},
      {"speed", "Speed", "m/s", 1, 3.5, true},
      {"amplitude", "Amplitude", "m", 2, 1.25, true},
      {"max_pronation_stance", "Max pronation angle during stance", "deg", 1, -6.0, true},
      {"Altitude", "Altitude", "m", 1, 410.0, true},
  };
  // Equal sizes mean that a record without a row here fails the test, not just a row without a
  // record.
  ASSERT_EQ(statistics.parameters.size(), std::size(rows));
  // The values 1, 1.1, ... 1.9 times x: mean 1.45 x, std sqrt(0.0916667) x, so cv = 20.880 % signed as x.
  const double relative_std = std::sqrt(0.825 / 9.0);
  for (const ParameterRow& row : rows) {
    SCOPED_TRACE(row.key);
    const std::string key = std::string(row.key) + "_R";
    ASSERT_TRUE(statistics.parameters.contains(key));
    const run_statistics_parameter& record = statistics.parameters.at(key);
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.label, row.label);
    EXPECT_EQ(record.unit, row.unit);
    EXPECT_EQ(record.significant_digit, row.digits);
    ASSERT_EQ(record.cycles.size(), 10U);
    // Exact comparison works because the first stride's factor is 1.0, which leaves the values
    // unchanged. The mean below carries rounding and gets a tolerance.
    EXPECT_EQ(record.cycles[0], row.value);
    EXPECT_EQ(record.cv != -1.0, row.has_cv);
    if (!row.proportional) continue;
    EXPECT_NEAR(record.mean, 1.45 * row.value, 1e-12 * std::abs(row.value));
    if (row.has_cv) {
      // The cv keeps the sign of the mean: max_pronation, at -6 degrees, comes out near -20.88 %.
      EXPECT_NEAR(record.cv, std::copysign(100.0 * relative_std / 1.45, row.value), 1e-9);
    }
  }
  // stance is contact over stride time and both grow by the same factor, except for the 20.7 ms offset.
  const std::vector<double>& stance = statistics.parameters.at("stance_p_R").cycles;
  // Because of the offset the stance share grows with the stride, from 294.025 / 0.75 / 10 = 39.2
  // % at the first to 577.28 / 1.425 / 10 = 40.5 % at the last.
  EXPECT_DOUBLE_EQ(stance[9], (0.25 * 1.9 * 1.2589000000000001 * 1000.0 - 20.7) / (0.75 * 1.9) / 10.0);
}

TEST(RunStatisticsBuilder, PositionsOutsideTheListGiveMinusOneAndNaNValuesStayOutOfTheSample) {
  // swing 1, 2, 3, 4 and a fifth stride without a swing value.
  const run_foot_result foot =
      make_foot(5, [](run_foot_cycle& c, int i) { c.swing_percent = i < 4 ? i + 1.0 : kNaN; });
  run_statistics statistics;
  // Position 4 is the stride without a value, 7 and -1 lie outside the five strides, and 3 comes
  // twice and counts twice.
  run_statistics_build_parameter(statistics, foot, {4, 0, 1, 2, 3, 7, -1, 3}, "", run_tag::SWING{});

  const run_statistics_parameter& swing = statistics.parameters.at("swing");
  ASSERT_EQ(swing.cycles.size(), 8U);
  // The NaN keeps its place in the list, so entries still line up with the positions. It is
  // checked apart because NaN equals nothing, not even itself.
  EXPECT_TRUE(std::isnan(swing.cycles[0]));
  EXPECT_EQ(std::vector<double>(swing.cycles.begin() + 1, swing.cycles.end()),
            (std::vector<double>{1.0, 2.0, 3.0, 4.0, -1.0, -1.0, 4.0}));
  // Sample 1, 2, 3, 4, 4: Hazen quartiles at positions 1.25 and 3.75 (counted from 0.5).
  EXPECT_TRUE(swing.valid);
  EXPECT_DOUBLE_EQ(swing.mean, 2.8);
  EXPECT_DOUBLE_EQ(swing.median, 3.0);
  // Squared deviations from 2.8 add up to 6.8, divided by n - 1 = 4.
  EXPECT_DOUBLE_EQ(swing.std, std::sqrt(6.8 / 4.0));
  // Position 1.25 lies three quarters of the way from 1 to 2, giving 1.75; position 3.75 falls
  // between the two fours.
  EXPECT_DOUBLE_EQ(swing.iqr, 4.0 - 1.75);
  // A minimum of 1 shows that the -1 entries of the outside positions are not part of the sample.
  EXPECT_EQ(swing.min, 1.0);
  EXPECT_EQ(swing.max, 4.0);
  EXPECT_EQ(swing.cv, -1.0);

  // The sample 1, 2, 3, 4 itself.
  run_statistics_build_parameter(statistics, foot, {0, 1, 2, 3}, "_L", run_tag::SWING{});
  const run_statistics_parameter& four = statistics.parameters.at("swing_L");
  EXPECT_DOUBLE_EQ(four.median, 2.5);
  // Quartile positions 1 and 3 give 1.5 and 3.5.
  EXPECT_DOUBLE_EQ(four.iqr, 2.0);
  EXPECT_DOUBLE_EQ(four.std, std::sqrt(5.0 / 3.0));
}

TEST(RunStatisticsBuilder, NoUsableValueGivesAnInvalidRecordOfMinusOnes) {
  const run_foot_result foot = make_foot(3);  // one foot: no flight time
  run_statistics statistics;
  run_statistics_build_parameter(statistics, foot, {0, 1, 2}, "", run_tag::FLIGHT_TIME{});
  // An empty position list still creates the record, so later lookups by key find it.
  run_statistics_build_parameter(statistics, foot, {}, "", run_tag::CADENCE{});

  for (const char* key : {"flight", "cadence"}) {
    SCOPED_TRACE(key);
    const run_statistics_parameter& record = statistics.parameters.at(key);
    EXPECT_FALSE(record.valid);
    for (double statistic :
         {record.mean, record.median, record.std, record.iqr, record.min, record.max, record.cv}) {
      // The figures are -1 and not NaN. This is what sets a built but empty record apart from one
      // the stage merely default-constructs, whose mean is NaN.
      EXPECT_EQ(statistic, -1.0);
    }
  }
  EXPECT_EQ(statistics.parameters.at("flight").cycles.size(), 3U);
  EXPECT_TRUE(std::isnan(statistics.parameters.at("flight").cycles[2]));
  EXPECT_TRUE(statistics.parameters.at("cadence").cycles.empty());
}

TEST(RunStatisticsBuilder, CvNeedsTenValuesAndAMeanAwayFromZero) {
  struct Case {
    const char* name;
    int count;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    double (*value)(int);
    double cv;
  };
  const Case cases[] = {
      {"nine values", 9, [](int i) { return 160.0 + i % 2; }, -1.0},
      {"mean zero", 10, [](int i) { return i % 2 == 0 ? 1.0 : -1.0; }, -1.0},
      // mean -2, std sqrt(10 * 0.25 / 9): a negative cv
      {"negative mean", 10, [](int i) { return i % 2 == 0 ? -1.5 : -2.5; },
       -100.0 * std::sqrt(2.5 / 9.0) / 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const run_foot_result foot =
        make_foot(c.count, [&](run_foot_cycle& cycle, int i) { cycle.max_pronation = c.value(i); });
    cycle_index_list positions;
    for (int i = 0; i < c.count; ++i) positions.push_back(i);
    run_statistics statistics;
    run_statistics_build_parameter(statistics, foot, positions, "", run_tag::MAXPRONATION{});
    EXPECT_DOUBLE_EQ(statistics.parameters.at("max_pronation_stance").cv, c.cv);
  }
}

TEST(RunStatisticsBuilder, AnExistingRecordIsNeverReplaced) {
  run_statistics statistics;
  statistics.parameters["speed"] = seeded(9.0);
  const run_foot_result foot = make_foot(2, [](run_foot_cycle& c, int) { c.speed = 3.0; });
  run_statistics_build_parameter(statistics, foot, {0, 1}, "", run_tag::SPEED{});
  // The strides say 3.0, but the seeded 9.0 stays and no cycles are added.
  EXPECT_EQ(statistics.parameters.at("speed").mean, 9.0);
  EXPECT_TRUE(statistics.parameters.at("speed").cycles.empty());
}

// ---- The statistics stage -----------------------------------------------------------------------

TEST(RunGenerateStatistics, OneFootGivesItsRecordsSpanAndRegularity) {
  qx_IMU imu = make_imu(100);
  run_result result;
  // cadence 150 and 160 in turn: mean 155, std sqrt(12 * 25 / 11).
  result.feet.push_back(make_foot(
      12, [](run_foot_cycle& c, int i) { c.cadence = i % 2 == 0 ? 150.0 : 160.0; }, &imu));
  result.warnings = 0x201;  // the host's bits are replaced

  EXPECT_TRUE(run_generate_statistics(result));

  const run_statistics& statistics = result.statistics;
  EXPECT_EQ(statistics.test_strides, 12);
  EXPECT_DOUBLE_EQ(statistics.test_time, (1160 - 10) / 100.0);  // first contact to last mid-swing
  // 18 standard records plus Cycle_ind, Altitude and regularity.
  EXPECT_EQ(statistics.parameters.size(), 21U);
  EXPECT_FALSE(statistics.parameters.contains("asymmetry"));
  EXPECT_FALSE(statistics.parameters.contains("cadence_R"));

  const run_statistics_parameter& numbers = statistics.parameters.at("Cycle_ind");
  EXPECT_TRUE(numbers.valid);
  EXPECT_EQ(numbers.label, "Cycle indices");
  EXPECT_EQ(numbers.cycles, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // The cycle numbers are a plain count from 1, so no statistics are taken over them.
  EXPECT_EQ(numbers.mean, -1.0);

  // About 3.37 %, which leaves a regularity of about 96.63.
  const double cadence_cv = 100.0 * std::sqrt(300.0 / 11.0) / 155.0;
  const run_statistics_parameter& regularity = statistics.parameters.at("regularity");
  // The flag keeps the regularity out of the report's statistics object; the report summary reads
  // it regardless.
  EXPECT_FALSE(regularity.valid);
  EXPECT_EQ(regularity.significant_digit, 2);
  EXPECT_NEAR(regularity.mean, 100.0 - cadence_cv, 1e-12);
  EXPECT_EQ(regularity.std, -1.0);
  EXPECT_EQ(result.warnings, 0U);
}

TEST(RunGenerateStatistics, TwoFeetGiveSidedRecordsAndMergedAltitude) {
  qx_IMU left_imu = make_imu(200);
  qx_IMU right_imu = make_imu(50);  // only the left foot's frequency is used
  run_result result;
  // Right: 10 strides from sample 30, swing 30 %. Left: 12 strides from sample 10, swing 40 %.
  result.feet.push_back(make_foot(
      10,
      [](run_foot_cycle& c, int i) {
        c.initial_contact_index += 20;
        c.midswing_index += 20;
        c.swing_percent = 30.0;
        c.altitude = 100.0 + i;
      },
      &right_imu));
  result.feet.push_back(make_foot(
      12,
      [](run_foot_cycle& c, int i) {
        c.swing_percent = 40.0;
        c.altitude = 200.0 + i;
      },
      &left_imu));
  // Set once both feet are in the vector; a pointer taken after the first push_back could dangle
  // after the second.
  result.right_foot = &result.feet[0];
  result.left_foot = &result.feet[1];

  EXPECT_TRUE(run_generate_statistics(result));

  const run_statistics& statistics = result.statistics;
  // The smaller of the two stride counts, 10 against 12.
  EXPECT_EQ(statistics.test_strides, 10);
  // Both ends lie on the left foot: its first contact at 10 comes before the right's 30, its last
  // mid-swing at 1160 after the right's 980. At 200 Hz that is 5.75 s; the right foot's 50 Hz
  // would give 23 s.
  EXPECT_DOUBLE_EQ(statistics.test_time, (1160 - 10) / 200.0);
  // 18 records for each side plus Cycle_ind, Altitude, regularity and asymmetry.
  EXPECT_EQ(statistics.parameters.size(), 40U);
  EXPECT_EQ(statistics.parameters.at("swing_R").mean, 30.0);
  EXPECT_EQ(statistics.parameters.at("swing_L").cycles.size(), 12U);

  // The main list is the longer, left one; altitude is the mean of both feet where both have a stride.
  EXPECT_EQ(statistics.parameters.at("Cycle_ind").cycles.size(), 12U);
  const std::vector<double>& altitude = statistics.parameters.at("Altitude").cycles;
  ASSERT_EQ(altitude.size(), 12U);
  EXPECT_EQ(altitude[0], 150.0);
  EXPECT_EQ(altitude[9], 159.0);
  // From the eleventh stride on the right foot has none, and the entry is -1 rather than the left
  // foot's altitude alone.
  EXPECT_EQ(altitude[10], -1.0);
  EXPECT_EQ(altitude[11], -1.0);

  // x = 10 * 200 / 70 at every position, so no spread and no warning.
  const run_statistics_parameter& asymmetry = statistics.parameters.at("asymmetry");
  EXPECT_FALSE(asymmetry.valid);
  // (40 - 30) * 200 / 70 = 28.57. It lies above 20, yet with a spread of exactly 0 the asymmetry
  // bit 0x4 stays clear.
  EXPECT_DOUBLE_EQ(asymmetry.mean, 2000.0 / 70.0);
  EXPECT_EQ(asymmetry.std, 0.0);
  EXPECT_EQ(asymmetry.median, -1.0);
  EXPECT_EQ(result.warnings, 0U);
}

// With equal counts the right and left lists are the same positions, so which one numbers the
// cycles cannot show; what shows is one number per stride and the merged altitude.
TEST(RunGenerateStatistics, EqualCountsNumberEachStrideOnce) {
  qx_IMU imu = make_imu(100);
  run_result result;
  result.feet.push_back(make_foot(11, &imu));
  result.feet.push_back(make_foot(11, &imu));
  // Right is the second entry here, the reverse of the other two-foot tests: the sides come from
  // the pointers, not from the order of the feet.
  result.right_foot = &result.feet[1];
  result.left_foot = &result.feet[0];
  result.left_foot->cycles.front().altitude = 7.0;
  result.right_foot->cycles.front().altitude = 9.0;
  run_generate_statistics(result);
  EXPECT_EQ(result.statistics.parameters.at("Altitude").cycles.front(), 8.0);
  const std::vector<double> numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(result.statistics.parameters.at("Cycle_ind").cycles, numbers);
}

// Fewer than ten strides leave the cadence without a cv; the regularity is then unknown, not 101 %.
TEST(RunGenerateStatistics, RegularityIsNaNWithoutACadenceCv) {
  qx_IMU imu = make_imu(100);
  run_result result;
  result.feet.push_back(make_foot(
      6, [](run_foot_cycle& c, int i) { c.cadence = 150.0 + i; }, &imu));
  run_generate_statistics(result);
  EXPECT_EQ(result.statistics.parameters.at("cadence").cv, -1.0);
  EXPECT_TRUE(std::isnan(result.statistics.parameters.at("regularity").mean));
}

TEST(RunGenerateStatistics, RegularityFromTheRightOrOnlyCadenceCv) {
  struct Case {
    double cv;
    double regularity;
  };
  // The regularity is 100 minus the cv, held at 0 from below: 3.5 gives 96.5 and 120 gives 0, not
  // -20.
  for (const Case c : {Case{3.5, 96.5}, Case{120.0, 0.0}, Case{0.0, 100.0}}) {
    SCOPED_TRACE(c.cv);
    qx_IMU imu = make_imu(100);
    run_result one;
    one.feet.push_back(make_foot(3, &imu));
    // Three strides could not produce a cv themselves, so the seeded one is what the stage must be
    // using.
    one.statistics.parameters["cadence"] = seeded(160.0, {}, c.cv);
    run_generate_statistics(one);
    EXPECT_EQ(one.statistics.parameters.at("regularity").mean, c.regularity);

    run_result two;
    two.feet.push_back(make_foot(3, &imu));
    two.feet.push_back(make_foot(3, &imu));
    two.right_foot = &two.feet[0];
    two.left_foot = &two.feet[1];
    two.statistics.parameters["cadence_R"] = seeded(160.0, {}, c.cv);
    // The left cv would give a regularity of 50; getting the right foot's value shows that the
    // left one plays no part.
    two.statistics.parameters["cadence_L"] = seeded(160.0, {}, 50.0);
    run_generate_statistics(two);
    EXPECT_EQ(two.statistics.parameters.at("regularity").mean, c.regularity);
  }
}

TEST(RunGenerateStatistics, WarningBitsFollowTheMeans) {
  struct Case {
    const char* name;
    int strides;
    const char* key;
    double mean;
    std::uint32_t warnings;
  };
  // The limits themselves raise nothing: strike angles from -20 to 50 and eversions from -35 to 40
  // pass. Fewer than five strides set 0x2, so the other rows use five to keep that bit out. A NaN
  // mean fails every comparison and raises nothing.
  const Case one_foot[] = {
      {"four strides", 4, "strike_ang", 10.0, 0x2},
      {"five strides", 5, "strike_ang", 10.0, 0x0},
      {"strike at -20", 5, "strike_ang", -20.0, 0x0},
      {"strike at 50", 5, "strike_ang", 50.0, 0x0},
      {"strike below -20", 5, "strike_ang", -20.5, 0x8},
      {"strike above 50", 5, "strike_ang", 50.5, 0x8},
      {"eversion at -35", 5, "strike_eversion", -35.0, 0x0},
      {"eversion at 40", 5, "strike_eversion", 40.0, 0x0},
      {"eversion below -35", 5, "strike_eversion", -35.5, 0x40},
      {"eversion above 40", 5, "strike_eversion", 40.5, 0x40},
      {"NaN eversion", 5, "strike_eversion", kNaN, 0x0},
  };
  for (const Case& c : one_foot) {
    SCOPED_TRACE(c.name);
    qx_IMU imu = make_imu(100);
    run_result result;
    result.feet.push_back(make_foot(c.strides, &imu));
    result.statistics.parameters[c.key] = seeded(c.mean);
    run_generate_statistics(result);
    EXPECT_EQ(result.warnings, c.warnings);
  }

  // With two feet each side has its own bit, and only the keys with a side suffix are read.
  const Case two_feet[] = {
      {"left strike", 5, "strike_ang_L", 51.0, 0x10},
      {"right strike", 5, "strike_ang_R", -21.0, 0x20},
      {"left eversion", 5, "strike_eversion_L", 41.0, 0x80},
      {"right eversion", 5, "strike_eversion_R", -36.0, 0x100},
      {"one-foot key ignored", 5, "strike_ang", 60.0, 0x0},
  };
  for (const Case& c : two_feet) {
    SCOPED_TRACE(c.name);
    qx_IMU imu = make_imu(100);
    run_result result;
    result.feet.push_back(make_foot(c.strides, &imu));
    result.feet.push_back(make_foot(c.strides, &imu));
    result.right_foot = &result.feet[0];
    result.left_foot = &result.feet[1];
    result.statistics.parameters[c.key] = seeded(c.mean);
    run_generate_statistics(result);
    EXPECT_EQ(result.warnings, c.warnings);
  }
}

TEST(RunGenerateStatistics, AsymmetryCountsPositionsWhereBothSwingsArePositive) {
  struct Case {
    const char* name;
    // Swing values by stride, paired by position with those of the right foot. A pair counts only
    // if both are above zero, so 0, -1 and NaN drop it.
    std::vector<double> left;
    std::vector<double> right;
    double mean;
    double std;  // NaN: expected NaN
    bool warning;
  };
  // (a - b) * 200 / (a + b): 115 / 85 gives 30, 105 / 95 gives 10, 112.5 / 87.5 gives 25.
  const Case cases[] = {
      {"mean below 20", {115, 105, 0, 50, 50}, {85, 95, -1, 50, 50}, 10.0, std::sqrt(600.0 / 3.0), false},
      {"mean above 20",
       {115, 105, -1, kNaN, 115},
       {85, 95, 50, 50, 85, 50},
       70.0 / 3.0,
       std::sqrt(400.0 / 3.0),
       true},
      // A swing of 0 on either side keeps its position out.
      {"one position", {112.5, 0, 30, 0, 0}, {87.5, 20, 0, 0, 0}, 25.0, kNaN, true},
      // 1.5 / 0.5 gives 100, 0.5 / 1.5 gives -100: swings below 1 % count as any positive one.
      {"small swings", {1.5, 0.5, 0, 0, 0}, {0.5, 1.5, 0, 0, 0}, 0.0, std::sqrt(20000.0), false},
      {"entries past the stride count are ignored",
       {40, 40, 40, 40, 40, 200},
       {30, 30, 30, 30, 30, 10},
       2000.0 / 70.0,
       0.0,
       false},
  };
  // Second row traced: 115 / 85, 105 / 95 and 115 / 85 count and give 30, 10 and 30, mean 70 / 3 =
  // 23.3 and std sqrt(400 / 3) = 11.5. With a single counted pair the n - 1 divisor is 0, so the
  // std is NaN, and the warning is still raised.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qx_IMU imu = make_imu(100);
    run_result result;
    result.feet.push_back(make_foot(5, &imu));
    result.feet.push_back(make_foot(5, &imu));
    result.right_foot = &result.feet[0];
    result.left_foot = &result.feet[1];
    // Both means are 50, so an asymmetry taken from the means would be 0; the expected figures can
    // only come from the cycle lists.
    result.statistics.parameters["swing_L"] = seeded(50.0, c.left);
    result.statistics.parameters["swing_R"] = seeded(50.0, c.right);
    run_generate_statistics(result);
    const run_statistics_parameter& asymmetry = result.statistics.parameters.at("asymmetry");
    EXPECT_DOUBLE_EQ(asymmetry.mean, c.mean);
    if (std::isnan(c.std)) {
      EXPECT_TRUE(std::isnan(asymmetry.std));
    } else {
      EXPECT_DOUBLE_EQ(asymmetry.std, c.std);
    }
    // Just the asymmetry bit is tested, so other warnings cannot disturb this table.
    EXPECT_EQ((result.warnings & 0x4) != 0, c.warning);
  }
}

// Neither figure exists then: a spread of 0 next to a missing mean would read as perfect symmetry.
TEST(RunGenerateStatistics, AsymmetryWithoutCountedPositionHasNeitherMeanNorSpread) {
  qx_IMU imu = make_imu(100);
  run_result result;
  result.feet.push_back(make_foot(5, &imu));
  result.feet.push_back(make_foot(5, &imu));
  result.right_foot = &result.feet[0];
  result.left_foot = &result.feet[1];
  run_generate_statistics(result);  // no swing values at all: every entry NaN
  const run_statistics_parameter& asymmetry = result.statistics.parameters.at("asymmetry");
  EXPECT_TRUE(std::isnan(asymmetry.mean));
  EXPECT_TRUE(std::isnan(asymmetry.std));
  EXPECT_EQ(result.warnings & 0x4, 0U);

  // Follows the missing figures into the report: two recordings make it write the asymmetry, and
  // NaN must appear there as null, not as -1 or 0.
  run_analysis analysis;
  analysis.imus.resize(2);
  analysis.result.statistics = result.statistics;
  nlohmann::json document;
  ASSERT_TRUE(run_report(document, analysis));
  EXPECT_EQ(document["summary"]["asymmetry"].dump(), R"({"mean":null,"std":null})");
}

TEST(RunGenerateStatistics, ImplausibleContactTimesThrowE0005) {
  struct Case {
    double mean;
    bool throws;
  };
  // The limits 100 and 800 ms are still accepted.
  for (const Case c : {Case{100.0, false}, Case{800.0, false}, Case{99.9, true}, Case{800.1, true}}) {
    SCOPED_TRACE(c.mean);
    qx_IMU imu = make_imu(100);
    run_result result;
    result.feet.push_back(make_foot(5, &imu));
    result.statistics.parameters["contact"] = seeded(c.mean);
    if (c.throws) {
      footfall::test::expect_run_error("E0005", [&] { run_generate_statistics(result); });
      // What came before the test stays.
      EXPECT_EQ(result.statistics.test_strides, 5);
      EXPECT_TRUE(result.statistics.parameters.contains("Cycle_ind"));
      // The contact check comes after the stride count and cycle numbers but before the
      // regularity, so this record must be missing.
      EXPECT_FALSE(result.statistics.parameters.contains("regularity"));
    } else {
      EXPECT_TRUE(run_generate_statistics(result));
    }
  }
}

// A foot without strides has a contact mean of -1, whichever side it is and whether or not it has a
// recording: the test fails on contact times. The strides of the other foot are timed at the left
// foot's sampling frequency when there is one.
TEST(RunGenerateStatistics, TwoFeetWithASideWithoutStridesThrowE0005) {
  struct Case {
    const char* name;
    // Which foot gets the six strides; the other one is empty.
    bool left_strides;
    bool empty_foot_recording;
    double test_time;  // s
  };
  const Case cases[] = {
      {"right without strides", true, true, (560 - 10) / 200.0},
      {"right without strides or recording", true, false, (560 - 10) / 200.0},
      {"left without strides", false, true, (560 - 10) / 200.0},
      {"left without strides or recording", false, false, 42.0},  // nothing to time it by
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qx_IMU left_imu = make_imu(200);
    qx_IMU right_imu = make_imu(50);
    run_result result;
    result.feet.push_back(make_foot(c.left_strides ? 0 : 6, &right_imu));
    result.feet.push_back(make_foot(c.left_strides ? 6 : 0, &left_imu));
    result.right_foot = &result.feet[0];
    result.left_foot = &result.feet[1];
    if (!c.empty_foot_recording) (c.left_strides ? result.right_foot : result.left_foot)->imu = nullptr;
    // A marker: if it is still 42 afterwards, the stage wrote no time. That happens when the left
    // foot has no recording, as the right foot's 50 Hz is not used in its place.
    result.statistics.test_time = 42.0;
    footfall::test::expect_run_error("E0005", [&] { run_generate_statistics(result); });
    // The smaller count again, here that of the empty foot.
    EXPECT_EQ(result.statistics.test_strides, 0);
    EXPECT_DOUBLE_EQ(result.statistics.test_time, c.test_time);
    // The foot with strides has its records built before the error is thrown.
    EXPECT_EQ(result.statistics.parameters.at(c.left_strides ? "contact_L" : "contact_R").cycles.size(), 6U);
  }
}

TEST(RunGenerateStatistics, TwoFeetWithASideUnsetThrowE0006BeforeWriting) {
  qx_IMU imu = make_imu(100);
  // A valid foot that is not an element of result.feet. A null check alone would accept it, so the
  // stage must compare against its own feet.
  run_foot_result stranger = make_foot(5, &imu);
  struct Case {
    const char* name;
    bool left;
    bool right;
    run_foot_result* other;
  };
  for (const Case c : {Case{"left unset", false, true, nullptr}, Case{"right unset", true, false, nullptr},
                       Case{"left outside the feet", false, true, &stranger}}) {
    SCOPED_TRACE(c.name);
    run_result result;
    result.feet.push_back(make_foot(5, &imu));
    result.feet.push_back(make_foot(5, &imu));
    result.left_foot = c.left ? &result.feet[1] : c.other;
    result.right_foot = c.right ? &result.feet[0] : c.other;
    // Must still be there after the error, which shows that the sides are checked before the
    // warnings are replaced.
    result.warnings = 0x1;
    footfall::test::expect_run_error("E0006", [&] { run_generate_statistics(result); });
    EXPECT_TRUE(result.statistics.parameters.empty());
    EXPECT_EQ(result.warnings, 0x1U);
  }

  // A one-foot test needs no side.
  run_result one;
  one.feet.push_back(make_foot(5, &imu));
  EXPECT_TRUE(run_generate_statistics(one));
}

TEST(RunGenerateStatistics, OneFootWithoutStridesKeepsItsFiguresAndBuildsDefaults) {
  run_result result;
  result.feet.emplace_back();  // no strides, no recording needed
  result.statistics.test_time = 42.0;
  result.statistics.test_strides = 7;
  EXPECT_TRUE(run_generate_statistics(result));
  EXPECT_EQ(result.statistics.test_time, 42.0);
  EXPECT_EQ(result.statistics.test_strides, 7);
  EXPECT_EQ(result.warnings, 0U);
  const auto& parameters = result.statistics.parameters;
  EXPECT_TRUE(parameters.at("Cycle_ind").valid);
  EXPECT_TRUE(parameters.at("Cycle_ind").cycles.empty());
  // No contact record is built here, so the mean is the default NaN, which fails both limit
  // comparisons and does not throw. In a two-foot run the empty foot's record is built, its mean
  // is -1, and that does throw.
  EXPECT_TRUE(std::isnan(parameters.at("contact").mean));
  EXPECT_TRUE(std::isnan(parameters.at("regularity").mean));
  // Looking up the keys the checks need creates default records for them; the other parameters,
  // Altitude included, do not appear.
  EXPECT_EQ(parameters.size(), 6U);  // Cycle_ind, contact, strike_ang, strike_eversion, cadence, regularity
}

}  // namespace
