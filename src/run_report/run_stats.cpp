#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <footfall/run_report/run_statistics.h>

#include "report/sample_summary.h"
#include "report/tag_row.h"

namespace {

using namespace run_tag;

// One running parameter: where its value comes from, in which unit, and how the report labels it.
struct Parameter {
  const char* key = "";
  const char* label = "";
  const char* unit = "";
  std::int32_t significant_digit = 0;
  double (*value)(const run_foot_cycle&) = nullptr;
  bool has_cv = false;
};

constexpr double kMsPerS = 1000.0;
constexpr double kNewtonsPerKilonewton = 1000.0;
// Contact time in ms from the detected one by a linear correction. The factor is the double one unit in
// the last place above the nearest to 1.2589 and stays so: every contact and stance figure depends on it
// to the last digits.
constexpr double kContactScale = 1.2589000000000001;
constexpr double kContactOffsetMs = 20.7;
constexpr double kStancePercentDivisor = 10.0;  // ms over s, then to percent

double corrected_contact_ms(const run_foot_cycle& cycle) {
  return cycle.contact_time * kContactScale * kMsPerS - kContactOffsetMs;
}

// In the order of the tags in Tags below. "Impact breaking" stands as hosts read it.
constexpr std::array<Parameter, 19> kParameters{{
    {"IC", "Initial contact time", "sec", 3, [](const run_foot_cycle& c) { return c.initial_contact_time; },
     true},
    {"stride_t", "Stride time", "sec", 3, [](const run_foot_cycle& c) { return c.stride_time; }, true},
    {"swing", "Swing", "%", 2, [](const run_foot_cycle& c) { return c.swing_percent; }, true},
    {"stance_p", "Stance", "%", 2,
     [](const run_foot_cycle& c) { return corrected_contact_ms(c) / c.stride_time / kStancePercentDivisor; },
     true},
    {"contact", "Contact", "ms", 0, corrected_contact_ms, true},
    {"cadence", "Cadence", "step/min", 1, [](const run_foot_cycle& c) { return c.cadence; }, true},
    {"impact_vert", "Impact vertical", "g", 1, [](const run_foot_cycle& c) { return c.impact_vertical; },
     true},
    {"impact_hor", "Impact breaking", "g", 1, [](const run_foot_cycle& c) { return c.impact_braking; }, true},
    {"strike_eversion", "Strike eversion", "deg", 1,
     [](const run_foot_cycle& c) { return c.strike_eversion; }, false},
    {"strike_ang", "Strike angle", "deg", 1, [](const run_foot_cycle& c) { return c.strike_angle; }, false},
    {"peakswing", "Peak swing", "deg/s", 2, [](const run_foot_cycle& c) { return c.peak_swing; }, false},
    {"lift_off", "Lift off", "deg", 1, [](const run_foot_cycle& c) { return c.lift_off_angle; }, false},
    {"flight", "Flight time", "ms", 0, [](const run_foot_cycle& c) { return c.flight_time * kMsPerS; },
     false},
    {"stiffness_vert", "Vertical Stiffness", "kN/m", 2,
     [](const run_foot_cycle& c) { return c.vertical_stiffness / kNewtonsPerKilonewton; }, false},
    {"stiffness_leg", "Leg Stiffness", "kN/m", 2,
     [](const run_foot_cycle& c) { return c.leg_stiffness / kNewtonsPerKilonewton; }, true},
    {"speed", "Speed", "m/s", 1, [](const run_foot_cycle& c) { return c.speed; }, true},
    {"amplitude", "Amplitude", "m", 2, [](const run_foot_cycle& c) { return c.amplitude; }, true},
    {"max_pronation_stance", "Max pronation angle during stance", "deg", 1,
     [](const run_foot_cycle& c) { return c.max_pronation; }, true},
    {"Altitude", "Altitude", "m", 1, [](const run_foot_cycle& c) { return c.altitude; }, true},
}};

using Tags = std::tuple<ICT, STRIDE_TIME, SWING, STANCE_P, STANCE_MS, CADENCE, IMPACT_VERT, IMPACT_BREAK,
                        PRONATION, STRIKE, PEAK_SWING, LIFT_OFF, FLIGHT_TIME, VERTICAL_STIFFNESS,
                        LEG_STIFFNESS, SPEED, AMPLITUDE, MAXPRONATION, ALTITUDE>;
static_assert(std::tuple_size_v<Tags> == kParameters.size());

void build_parameter(run_statistics& statistics, const run_foot_result& foot,
                     const cycle_index_list& positions, const std::string& suffix,
                     const Parameter& parameter) {
  std::string key = parameter.key + suffix;
  if (statistics.parameters.contains(key)) return;

  // Positions may come in any order: index the list once instead of walking it per position.
  std::vector<const run_foot_cycle*> strides;
  strides.reserve(foot.cycles.size());
  for (const run_foot_cycle& cycle : foot.cycles) strides.push_back(&cycle);

  run_statistics_parameter record;
  record.label = parameter.label;
  record.unit = parameter.unit;
  record.significant_digit = parameter.significant_digit;
  record.cycles.assign(positions.size(), -1.0);
  std::vector<double> sample;
  sample.reserve(positions.size());
  auto entry = record.cycles.begin();
  for (const int position : positions) {
    if (position >= 0 && static_cast<std::size_t>(position) < strides.size()) {
      const double value = parameter.value(*strides[static_cast<std::size_t>(position)]);
      *entry = value;
      if (!std::isnan(value)) sample.push_back(value);
    }
    ++entry;
  }

  record.valid = !sample.empty();
  footfall::assign_summary(record, footfall::summarize_sample(sample, parameter.has_cv));
  statistics.parameters.emplace(std::move(key), std::move(record));
}

// Records of the stage's own, with -1 in the statistics they do not carry.
run_statistics_parameter own_record(const char* label, std::int32_t significant_digit) {
  run_statistics_parameter record;
  record.label = label;
  record.significant_digit = significant_digit;
  record.mean = record.median = record.std = record.iqr = record.min = record.max = record.cv = -1.0;
  return record;
}

constexpr int kFewStrides = 5;
constexpr std::uint32_t kFewStridesWarning = 1U << 1;
constexpr std::uint32_t kAsymmetryWarning = 1U << 2;
constexpr double kAsymmetryLimitPercent = 20.0;
constexpr double kContactLowMs = 100.0;
constexpr double kContactHighMs = 800.0;
constexpr std::array<const char*, 1> kOneFootContactKeys{"contact"};
constexpr std::array<const char*, 2> kTwoFeetContactKeys{"contact_L", "contact_R"};

// A mean outside [low, high] raises the bit; a NaN mean raises none.
struct AngleWarning {
  const char* key;
  double low;
  double high;
  int bit;
};
constexpr double kStrikeLowDeg = -20.0;
constexpr double kStrikeHighDeg = 50.0;
constexpr double kEversionLowDeg = -35.0;
constexpr double kEversionHighDeg = 40.0;
constexpr std::array<AngleWarning, 2> kOneFootAngleWarnings{{
    {"strike_ang", kStrikeLowDeg, kStrikeHighDeg, 3},
    {"strike_eversion", kEversionLowDeg, kEversionHighDeg, 6},
}};
constexpr std::array<AngleWarning, 4> kTwoFeetAngleWarnings{{
    {"strike_ang_L", kStrikeLowDeg, kStrikeHighDeg, 4},
    {"strike_ang_R", kStrikeLowDeg, kStrikeHighDeg, 5},
    {"strike_eversion_L", kEversionLowDeg, kEversionHighDeg, 7},
    {"strike_eversion_R", kEversionLowDeg, kEversionHighDeg, 8},
}};

cycle_index_list all_positions(const run_foot_result& foot) {
  cycle_index_list positions(foot.cycles.size());
  std::iota(positions.begin(), positions.end(), 0);
  return positions;
}

bool points_into(const std::vector<run_foot_result>& feet, const run_foot_result* foot) {
  return std::any_of(feet.begin(), feet.end(), [foot](const run_foot_result& f) { return &f == foot; });
}

double sampling_frequency(const run_foot_result& foot) {
  return static_cast<double>(foot.imu->config.base_frequency);
}

// Sample span from an initial contact to a closing mid-swing, in seconds. Widened so that no pair of
// indices can overflow.
double span_seconds(std::int32_t first_contact, std::int32_t last_midswing, double fs) {
  return static_cast<double>(std::int64_t{last_midswing} - std::int64_t{first_contact}) / fs;
}

// Left/right asymmetry of the swing percentages (%): mean and sample standard deviation of
// x = (left - right) * 200 / (left + right) over the first `strides` positions where both sides are
// positive; positions beyond the shorter swing list do not count.
struct Asymmetry {
  double mean = std::numeric_limits<double>::quiet_NaN();
  double std = std::numeric_limits<double>::quiet_NaN();
};
Asymmetry swing_asymmetry(const std::vector<double>& left, const std::vector<double>& right, int strides) {
  const std::size_t count =
      std::min({static_cast<std::size_t>(std::max(strides, 0)), left.size(), right.size()});
  std::vector<double> x;
  x.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The difference in percent of the two sides' mean.
    if (left[i] > 0 && right[i] > 0) x.push_back((left[i] - right[i]) * 200.0 / (left[i] + right[i]));
  }
  // Without a counted position there is neither a mean nor a spread, least of all a spread of 0.
  if (x.empty()) return {};
  double sum = 0.0;
  for (const double v : x) sum += v;
  const double mean = sum / static_cast<double>(x.size());
  double squares = 0.0;
  for (const double v : x) squares += (v - mean) * (v - mean);
  // One position divides 0 by 0: its spread is NaN.
  return {mean, std::sqrt(squares / static_cast<double>(x.size() - 1))};
}

// 100 - cv of the cadence in percent, at least 0; NaN when the cv was not computed.
double regularity(const run_statistics_parameter& cadence) {
  if (cadence.cv == -1.0) return std::numeric_limits<double>::quiet_NaN();
  const double value = 100.0 - cadence.cv;
  return value < 0.0 ? 0.0 : value;
}

// The two-foot road needs both sides among the feet, and the strides of the only foot or of the left
// foot are timed by its recording. A side without strides needs none: it fails the contact test, as
// the other side would.
void check_feet(const run_result& result, bool one_foot) {
  if (!one_foot &&
      (!points_into(result.feet, result.left_foot) || !points_into(result.feet, result.right_foot))) {
    throw run_error("E0006");
  }
  const run_foot_result& timing_foot = one_foot ? result.feet.front() : *result.left_foot;
  if (!timing_foot.cycles.empty() && timing_foot.imu == nullptr) throw run_error("E0006");
}

// Returns the main list. A foot without strides leaves the test figures as they were.
cycle_index_list build_one_foot(run_statistics& statistics, const run_foot_result& foot) {
  if (foot.cycles.empty()) return {};
  cycle_index_list main_list = all_positions(foot);
  statistics.test_time = span_seconds(foot.cycles.front().initial_contact_index,
                                      foot.cycles.back().midswing_index, sampling_frequency(foot));
  statistics.test_strides = static_cast<std::int32_t>(foot.cycles.size());
  run_statistics_build_parameters(statistics, foot, main_list, "");
  run_statistics_build_parameter(statistics, foot, main_list, "", ALTITUDE{});
  return main_list;
}

// Returns the main list, the longer foot's (the right one's on equal counts). The span runs over the feet
// that have strides, at the left foot's sampling frequency; without a left recording (the left foot then
// has no strides) it keeps its value.
cycle_index_list build_two_feet(run_statistics& statistics, const run_foot_result& left,
                                const run_foot_result& right) {
  statistics.test_strides = static_cast<std::int32_t>(std::min(left.cycles.size(), right.cycles.size()));
  std::int32_t first_contact = std::numeric_limits<std::int32_t>::max();
  std::int32_t last_midswing = std::numeric_limits<std::int32_t>::min();
  for (const run_foot_result* foot : {&left, &right}) {
    if (foot->cycles.empty()) continue;
    first_contact = std::min(first_contact, foot->cycles.front().initial_contact_index);
    last_midswing = std::max(last_midswing, foot->cycles.back().midswing_index);
  }
  if (left.imu != nullptr && (!left.cycles.empty() || !right.cycles.empty())) {
    statistics.test_time = span_seconds(first_contact, last_midswing, sampling_frequency(left));
  }

  cycle_index_list right_list = all_positions(right);
  cycle_index_list left_list = all_positions(left);
  run_statistics_build_parameters(statistics, right, right_list, "_R");
  run_statistics_build_parameters(statistics, left, left_list, "_L");
  cycle_index_list main_list =
      left.cycles.size() > right.cycles.size() ? std::move(left_list) : std::move(right_list);

  run_foot_result merged;
  for (auto l = left.cycles.begin(), r = right.cycles.begin();
       l != left.cycles.end() && r != right.cycles.end(); ++l, ++r) {
    merged.cycles.emplace_back().altitude = (l->altitude + r->altitude) * 0.5;
  }
  run_statistics_build_parameter(statistics, merged, main_list, "", ALTITUDE{});
  return main_list;
}

void store_cycle_numbers(run_statistics& statistics, const cycle_index_list& main_list) {
  run_statistics_parameter record = own_record("Cycle indices", 0);
  record.valid = true;
  record.cycles.reserve(main_list.size());
  for (const int position : main_list) record.cycles.push_back(position + 1.0);
  statistics.parameters.try_emplace("Cycle_ind", std::move(record));
}

void test_contact_times(run_statistics& statistics, bool one_foot) {
  const auto keys = one_foot ? std::span<const char* const>(kOneFootContactKeys)
                             : std::span<const char* const>(kTwoFeetContactKeys);
  for (const char* key : keys) {
    const double mean = statistics.parameters[key].mean;
    if (mean < kContactLowMs || mean > kContactHighMs) throw run_error("E0005");
  }
}

// Stores the "asymmetry" record when both feet have swing entries; returns its warning bit.
std::uint32_t store_asymmetry(run_statistics& statistics) {
  const std::vector<double>& left_swing = statistics.parameters["swing_L"].cycles;
  const std::vector<double>& right_swing = statistics.parameters["swing_R"].cycles;
  if (left_swing.empty() || right_swing.empty()) return 0U;
  const Asymmetry asymmetry = swing_asymmetry(left_swing, right_swing, statistics.test_strides);
  run_statistics_parameter record = own_record("Asymmetry", 2);
  record.mean = asymmetry.mean;
  record.std = asymmetry.std;
  statistics.parameters.try_emplace("asymmetry", std::move(record));
  // A NaN spread (one counted position) counts as a spread.
  const bool lopsided = std::abs(asymmetry.mean) >= kAsymmetryLimitPercent && asymmetry.std != 0.0;
  return lopsided ? kAsymmetryWarning : 0U;
}

std::uint32_t angle_warnings(run_statistics& statistics, bool one_foot) {
  const auto warnings = one_foot ? std::span<const AngleWarning>(kOneFootAngleWarnings)
                                 : std::span<const AngleWarning>(kTwoFeetAngleWarnings);
  std::uint32_t bits = 0;
  for (const AngleWarning& warning : warnings) {
    const double mean = statistics.parameters[warning.key].mean;
    if (mean < warning.low || mean > warning.high) bits |= 1U << warning.bit;
  }
  return bits;
}

// From the cadence of the only foot, or of the right foot of two.
void store_regularity(run_statistics& statistics, bool one_foot) {
  run_statistics_parameter record = own_record("Regularity", 2);
  record.mean = regularity(statistics.parameters[one_foot ? "cadence" : "cadence_R"]);
  statistics.parameters.try_emplace("regularity", std::move(record));
}

}  // namespace

template <class Tag>
void run_statistics_build_parameter(run_statistics& statistics, const run_foot_result& foot,
                                    const cycle_index_list& cycle_index_list, const std::string& suffix,
                                    Tag /*tag*/) {
  build_parameter(statistics, foot, cycle_index_list, suffix, kParameters[footfall::kTagRow<Tag, Tags>]);
}

template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, ICT);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, STRIDE_TIME);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, SWING);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, STANCE_P);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, STANCE_MS);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, CADENCE);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, IMPACT_VERT);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, IMPACT_BREAK);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, PRONATION);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, STRIKE);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, PEAK_SWING);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, LIFT_OFF);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, FLIGHT_TIME);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, VERTICAL_STIFFNESS);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, LEG_STIFFNESS);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, SPEED);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, AMPLITUDE);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, MAXPRONATION);
template void run_statistics_build_parameter(run_statistics&, const run_foot_result&, const cycle_index_list&,
                                             const std::string&, ALTITUDE);

void run_statistics_build_parameters(run_statistics& statistics, const run_foot_result& foot,
                                     const cycle_index_list& cycle_index_list, const std::string& suffix) {
  // Every tag but the last, ALTITUDE, in table order.
  [&]<std::size_t... Row>(std::index_sequence<Row...>) {
    (run_statistics_build_parameter(statistics, foot, cycle_index_list, suffix,
                                    std::tuple_element_t<Row, Tags>{}),
     ...);
  }
  (std::make_index_sequence<kParameters.size() - 1>{});
}

bool run_generate_statistics(run_result& result) {
  const bool one_foot = result.feet.size() == 1;
  check_feet(result, one_foot);
  run_statistics& statistics = result.statistics;
  const cycle_index_list main_list = one_foot
                                         ? build_one_foot(statistics, result.feet.front())
                                         : build_two_feet(statistics, *result.left_foot, *result.right_foot);
  store_cycle_numbers(statistics, main_list);
  result.warnings = statistics.test_strides < kFewStrides ? kFewStridesWarning : 0U;
  test_contact_times(statistics, one_foot);
  if (!one_foot) result.warnings |= store_asymmetry(statistics);
  result.warnings |= angle_warnings(statistics, one_foot);
  store_regularity(statistics, one_foot);
  return true;
}
