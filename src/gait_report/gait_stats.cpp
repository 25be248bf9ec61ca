/*
 * Turns the cycles of a walking test into summary figures, parameter records and warning bits, all
 * written into the result passed in. The number of feet decides the path, and either path first
 * drops the positions discarded as turns or as initiation and termination. The summary is assigned
 * next, then its group counts, and then the parameter records are built over the remaining
 * positions. Ratios and speed warnings read those records, and the asymmetry reads both the
 * records and the summary counts, so the steps must stay in this order.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <footfall/gait_report/gait_statistics.h>
#include <footfall/input/input.h>

#include "gait_report/cycle_positions.h"

namespace footfall {

namespace {

// With nothing of the group discarded, initiation and termination count as two cycles, whatever
// the host listed.
constexpr int kInitTermCycles = 2;

// The shoe and speed limits themselves are accepted: a size of exactly 10 or 34 and a mean speed
// of exactly 0.31 or 1.8 raise no warning.
constexpr float kMinShoeSizeCm = 10.0F;
constexpr float kMaxShoeSizeCm = 34.0F;
constexpr double kMinSpeedMPerS = 0.31;
constexpr double kMaxSpeedMPerS = 1.8;
// Five analysed cycles are enough; four raise the warning.
constexpr int kMinAnalysedCycles = 5;
// Compared with the absolute mean, and reaching the limit already counts.
constexpr double kAsymmetryLimitPercent = 20.0;

// The bits are combined into one number that hosts read, so their places are fixed. One foot uses
// bit 2 for speed, two feet use bits 3 and 4 instead. A right speed out of range together with
// asymmetry gives 8 + 128 = 136.
constexpr std::uint32_t kShoeSizeBit = 1U << 0;
constexpr std::uint32_t kFewCyclesBit = 1U << 1;
constexpr std::uint32_t kSpeedBit = 1U << 2;
constexpr std::uint32_t kRightSpeedBit = 1U << 3;
constexpr std::uint32_t kLeftSpeedBit = 1U << 4;
constexpr std::uint32_t kAsymmetryBit = 1U << 7;

// Turns a missing recording into an exception, so that the callers can use the reference without a
// null test.
const qx_IMU& recording_of(const gait_foot_result& foot) {
  if (foot.imu == nullptr) throw std::out_of_range("walking statistics: a foot has no recording");
  return *foot.imu;
}

// Samples of the shorter of the recording's accelerometer and gyroscope datasets.
std::size_t shortest_count(const qx_IMU& imu) {
  return std::min(imu.datasets.at(kAccelerometerKey).count, imu.datasets.at(kGyroscopeKey).count);
}

// First rest sample and last rest sample of the walking, over the feet that have cycles.
struct WalkingSpan {
  // Both members are set by the same call, so testing one of them is enough to know that both hold
  // a value.
  std::optional<std::int64_t> first_start;
  std::optional<std::int64_t> last_end;

  // Reads only the first cycle's start and the last cycle's end, so the foot's cycles must be in
  // time order. A foot without cycles leaves the span as it was.
  void add(const gait_foot_result& foot) {
    if (foot.cycles.empty()) return;
    const std::int64_t start = foot.cycles.front().start;
    const std::int64_t end = foot.cycles.back().end;
    first_start = first_start ? std::min(*first_start, start) : start;
    last_end = last_end ? std::max(*last_end, end) : end;
  }

  // s; the sample difference is integer arithmetic. 0 when no foot has cycles.
  [[nodiscard]] double seconds(double sampling_hz) const {
    if (!first_start) return 0.0;
    // The end sample belongs to the span, hence the + 1. Feet spanning samples 100 to 900 and 150
    // to 950 give 100 to 950, which is 851 samples or 8.51 s at 100 Hz.
    return static_cast<double>(*last_end - *first_start + 1) / sampling_hz;
  }
};

// 0, 1, ..., count - 1.
std::vector<int> all_positions(int count) {
  // A negative count is raised to 0 first, because converted to an unsigned size it would ask for
  // an enormous list.
  std::vector<int> positions(static_cast<std::size_t>(std::max(count, 0)));
  std::iota(positions.begin(), positions.end(), 0);
  return positions;
}

// The analysed positions of a record list of `count` records, and whether discarding the
// initiation and termination cycles removed any of them.
struct Selection {
  std::vector<int> positions;
  // Stays false when the initiation and termination positions had already gone as turns or lie
  // outside the list.
  bool init_term_removed = false;
};

// Starts from all positions and erases, so what remains is ascending and free of duplicates. Six
// records with turns {2, 3} and initiation and termination {0, 5} discarded leave {1, 4} and set
// the flag.
Selection select_positions(const gait_result& result, int count) {
  Selection selection{all_positions(count)};
  std::erase_if(selection.positions, IsIncludedIn(result.discarded_turn_cycles));
  // Taken between the two removals so that the flag reflects the second one alone.
  const std::size_t after_turns = selection.positions.size();
  std::erase_if(selection.positions, IsIncludedIn(result.discarded_init_term_cycles));
  selection.init_term_removed = selection.positions.size() != after_turns;
  return selection;
}

// With two feet: the position in the right (or left) foot's cycles of each bilateral record at
// `positions`, -1 where the record has no cycle of that foot.
std::vector<int> side_positions(const std::vector<const gait_feet_cycle*>& bilateral,
                                const std::vector<int>& positions, gait_foot_cycle* gait_feet_cycle::*side) {
  // The output has one entry per input position, including the -1 entries. Dropping those would
  // shift the later entries and pair the left values with the wrong right ones.
  std::vector<int> side_list;
  side_list.reserve(positions.size());
  for (const int position : positions) {
    const gait_feet_cycle* record = record_at(bilateral, position);
    const gait_foot_cycle* cycle = record != nullptr ? record->*side : nullptr;
    // The cycle's own number serves as its index in that foot's list, which can differ from the
    // index of the bilateral record.
    side_list.push_back(cycle != nullptr ? cycle->cycle_number : -1);
  }
  return side_list;
}

// The counts and times of one group of cycles that the host chose: when it discarded some, the
// discarded ones, of which none is analysed; otherwise the listed ones, all analysed, counted as
// `undiscarded_count`.
struct GroupFigures {
  // Stays 0 when the group was discarded and equals the total otherwise; the two times follow the
  // same rule.
  int analyzed = 0;
  int total = 0;
  double analyzed_time = 0.0;  // s
  double total_time = 0.0;     // s
};

// Only one of the two lists is used: a discarded list that is not empty replaces the listed one
// completely. The undiscarded count is passed separately because it need not be the length of the
// listed cycles, whose durations are summed all the same.
template <class Record>
GroupFigures group_figures(const std::list<int>& discarded, const std::list<int>& listed,
                           int undiscarded_count, const std::vector<const Record*>& records) {
  const auto duration = &Record::gct;
  if (!discarded.empty()) {
    return {0, static_cast<int>(discarded.size()), 0.0, sum_over(discarded, records, duration)};
  }
  const double time = sum_over(listed, records, duration);
  return {undiscarded_count, undiscarded_count, time, time};
}

// Writes only the group and walking members and leaves the rest of the summary alone. With 12
// cycles, 3 discarded turns and no discarded initiation or termination, the walking cycles are 12
// - 2 - 3 = 7.
template <class Record>
void compute_info(gait_statistics_info& info, const std::vector<const Record*>& records,
                  const gait_result& result, int total_cycles, double gait_time) {
  const GroupFigures init_term =
      group_figures(result.discarded_init_term_cycles, result.init_term_cycles, kInitTermCycles, records);
  info.init_term_analyzed = init_term.analyzed;
  info.init_term_total = init_term.total;
  info.init_term_analyzed_time = init_term.analyzed_time;
  info.init_term_total_time = init_term.total_time;
  const GroupFigures turns = group_figures(result.discarded_turn_cycles, result.turn_cycles,
                                           static_cast<int>(result.turn_cycles.size()), records);
  info.turn_analyzed = turns.analyzed;
  info.turn_total = turns.total;
  info.turn_analyzed_time = turns.analyzed_time;
  info.turn_total_time = turns.total_time;
  // May be negative when the host lists more cycles than there are.
  info.walking_cycles = total_cycles - info.init_term_total - info.turn_total;
  info.walking_time = gait_time - (info.init_term_total_time + info.turn_total_time);
}

// The summary members from test_time to analysed_indices; the group members follow.
template <class Record>
gait_statistics_info summary_of(const std::vector<const Record*>& records, const gait_result& result,
                                const Selection& selection, double test_time, double gait_time,
                                double distance, double total_distance) {
  // Starts from a fresh object, so assigning the result over an existing summary also resets its
  // group members. They have to be computed after that assignment.
  gait_statistics_info info;
  const auto duration = &Record::gct;
  info.test_time = test_time;
  info.gait_time = gait_time;
  // The turn time covers the listed turns whether or not they were discarded.
  info.turn_time = sum_over(result.turn_cycles, records, duration);
  // The discarded list is used only if it really removed positions; otherwise the time comes from
  // the listed cycles.
  info.init_term_time =
      sum_over(selection.init_term_removed ? result.discarded_init_term_cycles : result.init_term_cycles,
               records, duration);
  info.analysed_time = sum_over(selection.positions, records, duration);
  info.distance = distance;
  info.total_distance = total_distance;
  info.total_cycles = static_cast<int>(records.size());
  // Derived from what is left rather than from the lengths of the discarded lists, so a position
  // in both lists counts once and one outside the records does not count.
  info.discarded_cycles = info.total_cycles - static_cast<int>(selection.positions.size());
  info.analysed_indices.assign(selection.positions.begin(), selection.positions.end());
  return info;
}

// The speed record must already be built, as the lookup throws for a missing key. A NaN mean fails
// both comparisons and so gives false.
bool speed_out_of_range(const gait_statistics& stats, const std::string& key) {
  const double mean = stats.parameters.at(key).mean;
  return mean < kMinSpeedMPerS || mean > kMaxSpeedMPerS;
}

std::uint32_t common_warnings(const gait_statistics_info& info,
                              const gait_generate_statistics_settings& settings) {
  std::uint32_t warnings = 0;
  const float shoe = settings.shoe_size;
  // A size of 0 or less skips the check instead of being reported as too small.
  if (shoe > 0.0F && (shoe < kMinShoeSizeCm || shoe > kMaxShoeSizeCm)) warnings |= kShoeSizeBit;
  if (info.total_cycles - info.discarded_cycles < kMinAnalysedCycles) warnings |= kFewCyclesBit;
  return warnings;
}

// Right mean over left mean on each "_R" record, its reciprocal on the "_L" record; 0 where a
// division by 0 would be needed.
void fill_ratios(gait_statistics& stats) {
  // Only existing records are changed and none is inserted during the loop. The test on the left
  // record is enough, since both sides of a parameter come from the same table row.
  for (auto& [key, left] : stats.parameters) {
    if (!left.has_ratio) continue;
    // No key in the parameter table contains "_L" itself, so the first match is the side suffix:
    // "speed_L" leads to "speed_R".
    const std::size_t side = key.find("_L");
    if (side == std::string::npos) continue;
    const auto right_entry = stats.parameters.find(key.substr(0, side) + "_R");
    if (right_entry == stats.parameters.end()) continue;
    gait_statistics_parameter& right = right_entry->second;
    // Means of 1.0 on the left and 1.25 on the right give 1.25 on the right record and 0.8 on the
    // left. If either mean is 0, both ratios are 0.
    right.ratio = left.mean == 0.0 ? 0.0 : right.mean / left.mean;
    left.ratio = right.ratio == 0.0 ? 0.0 : 1.0 / right.ratio;
  }
}

// The swing asymmetry of the cycle pairs in which both feet have a swing phase, in % of their sum.
gait_statistics_parameter asymmetry_of(const gait_statistics& stats) {
  // Index i of both lists belongs to the same bilateral record, because the two sides were built
  // from position lists of equal length. Both swing records must exist by now.
  const std::vector<double>& left = stats.parameters.at("swing_L").cycles;
  const std::vector<double>& right = stats.parameters.at("swing_R").cycles;

  gait_statistics_parameter asymmetry;
  asymmetry.label = "Asymmetry";
  asymmetry.significant_digit = 3;
  // Without analysed cycles the record gets plain zeros and is returned before being marked valid,
  // which also keeps the asymmetry warning from being raised.
  if (left.empty() || right.empty()) {
    asymmetry.mean = 0.0;
    asymmetry.std = 0.0;
    return asymmetry;
  }
  const auto selected =
      static_cast<std::size_t>(std::max(stats.info.total_cycles - stats.info.discarded_cycles, 0));
  // Bounded by both lists as well as by the summary count, so the indexing below stays in range if
  // they disagree.
  const std::size_t pairs = std::min({selected, left.size(), right.size()});
  for (std::size_t i = 0; i < pairs; ++i) {
    const double l = left[i];
    const double r = right[i];
    // Requiring positive values drops the -1.0 marker and NaN, and it keeps the divisor above 0. A
    // left swing of 44 and a right one of 36 give 8 * 100 / 80 = 10; a positive result means that
    // the left is larger.
    if (l > 0.0 && r > 0.0) asymmetry.cycles.push_back((l - r) * 100.0 / (l + r));
  }
  // Unguarded on purpose: no pair gives a NaN mean, one pair a NaN std; hosts read them so.
  const auto m = static_cast<double>(asymmetry.cycles.size());
  double sum = 0.0;
  for (const double v : asymmetry.cycles) sum += v;
  asymmetry.mean = sum / m;
  double squares = 0.0;
  for (const double v : asymmetry.cycles) squares += (v - asymmetry.mean) * (v - asymmetry.mean);
  // The divisor is one less than the number of pairs: values 10 and 20 have mean 15 and squares
  // 50, giving a deviation of about 7.07.
  asymmetry.std = std::sqrt(squares / (m - 1.0));
  asymmetry.valid = true;
  return asymmetry;
}

// Handles a test with one foot, where the positions index that foot's own cycles directly and the
// parameter keys carry no suffix.
bool one_foot_statistics(gait_result& result, const gait_generate_statistics_settings& settings) {
  const gait_foot_result& foot = result.feet.front();
  const qx_IMU& imu = recording_of(foot);
  const auto sampling_hz = static_cast<double>(imu.config.base_frequency);
  // The test time covers the whole recording, unlike the gait time, which runs from the first
  // cycle's start to the last cycle's end.
  const double test_time = static_cast<double>(shortest_count(imu)) / sampling_hz;
  WalkingSpan span;
  span.add(foot);

  const auto records = gather_records(foot.cycles);
  const auto count = static_cast<int>(records.size());
  const Selection selection = select_positions(result, count);
  const double total_distance = sum_over(all_positions(count), records, &gait_foot_cycle::slength);
  const double distance = sum_over(selection.positions, records, &gait_foot_cycle::slength);

  gait_statistics_info& info = result.statistics.info;
  // The reference points into the result, so the later steps see this summary. It is assigned
  // before the group figures are computed, which would otherwise be overwritten.
  info =
      summary_of(records, result, selection, test_time, span.seconds(sampling_hz), distance, total_distance);
  gait_statistics_compute_info(info, foot, result, gait_tag::GCT{}, info.total_cycles, info.gait_time);
  gait_statistics_build_parameters(result.statistics, foot, selection.positions, "", nullptr, nullptr);

  // A plain assignment clears the bits of an earlier run; the speed bit is added only afterwards.
  result.warnings = common_warnings(result.statistics.info, settings);
  if (speed_out_of_range(result.statistics, "speed")) result.warnings |= kSpeedBit;
  return true;
}

// The two feet of a two-feet result, refused unless both sides are set to elements of feet.
struct Sides {
  const gait_foot_result* left = nullptr;
  const gait_foot_result* right = nullptr;
};

// The side pointers must address this result's own feet. A pointer into another object's list is
// refused even if the foot there has equal contents.
Sides sides_of(const gait_result& result) {
  auto is_foot = [&](const gait_foot_result* foot) {
    return foot != nullptr && (foot == &result.feet[0] || foot == &result.feet[1]);
  };
  // The size is tested first, so the lambda reaches the second foot only when there is one.
  // Results with more than two feet are also sent down this path and are refused here.
  if (result.feet.size() != 2 || !is_foot(result.left_foot) || !is_foot(result.right_foot)) {
    throw gait_error("Error3");
  }
  return {result.left_foot, result.right_foot};
}

// Handles two feet. Cycles are selected among the bilateral records, and each selected position is
// then translated into each foot's own list.
bool two_feet_statistics(gait_result& result, const gait_generate_statistics_settings& settings) {
  const Sides sides = sides_of(result);
  // The first foot's frequency converts the samples of both feet to seconds.
  const auto sampling_hz = static_cast<double>(recording_of(result.feet.front()).config.base_frequency);
  const std::size_t shortest =
      std::min(shortest_count(recording_of(*sides.left)), shortest_count(recording_of(*sides.right)));
  const double test_time = static_cast<double>(shortest) / sampling_hz;
  WalkingSpan span;
  span.add(*sides.left);
  span.add(*sides.right);

  const auto records = gather_records(result.bilateral.cycles);
  const auto right_records = gather_records(sides.right->cycles);
  const auto count = static_cast<int>(records.size());
  const Selection selection = select_positions(result, count);
  const auto slength = &gait_foot_cycle::slength;
  // Distances add up the right foot's strides only; adding the left foot's as well would count the
  // same ground twice.
  const double total_distance = sum_over(
      side_positions(records, all_positions(count), &gait_feet_cycle::right_cycle), right_records, slength);
  const std::vector<int> right_list =
      side_positions(records, selection.positions, &gait_feet_cycle::right_cycle);
  const std::vector<int> left_list =
      side_positions(records, selection.positions, &gait_feet_cycle::left_cycle);
  const double distance = sum_over(right_list, right_records, slength);

  gait_statistics& stats = result.statistics;
  stats.info =
      summary_of(records, result, selection, test_time, span.seconds(sampling_hz), distance, total_distance);
  gait_statistics_compute_info(stats.info, result.bilateral, result, gait_tag::GCT{}, stats.info.total_cycles,
                               stats.info.gait_time);
  // Both calls pass the same bilateral records and selection; only the foot, its positions and the
  // suffix differ.
  gait_statistics_build_parameters(stats, *sides.right, right_list, "_R", &result.bilateral,
                                   &selection.positions);
  gait_statistics_build_parameters(stats, *sides.left, left_list, "_L", &result.bilateral,
                                   &selection.positions);
  // Needs the records of both sides, because a left record without its right partner is skipped.
  fill_ratios(stats);

  result.warnings = common_warnings(stats.info, settings);
  if (speed_out_of_range(stats, "speed_R")) result.warnings |= kRightSpeedBit;
  if (speed_out_of_range(stats, "speed_L")) result.warnings |= kLeftSpeedBit;
  gait_statistics_parameter asymmetry = asymmetry_of(stats);
  // A NaN mean, from no usable pair, fails the comparison and raises nothing. A deviation of
  // exactly 0 also suppresses the warning.
  if (asymmetry.valid && std::abs(asymmetry.mean) >= kAsymmetryLimitPercent && asymmetry.std != 0.0) {
    result.warnings |= kAsymmetryBit;
  }
  // The warning is decided before the record is moved into the map. An "asymmetry" record that is
  // already there is kept.
  stats.parameters.try_emplace("asymmetry", std::move(asymmetry));
  return true;
}

}  // namespace

}  // namespace footfall

// The tag has no influence on the figures, and the source decides which cycle list the positions
// in the result refer to: here one foot's own cycles.
void gait_statistics_compute_info(gait_statistics_info& info, const gait_foot_result& source,
                                  const gait_result& result, gait_tag::GCT /*tag*/, int total_cycles,
                                  double gait_time) {
  footfall::compute_info(info, footfall::gather_records(source.cycles), result, total_cycles, gait_time);
}

// The same figures over bilateral records, for tests in which the host's positions refer to cycles
// of both feet.
void gait_statistics_compute_info(gait_statistics_info& info, const gait_feet_result& source,
                                  const gait_result& result, gait_tag::GCT /*tag*/, int total_cycles,
                                  double gait_time) {
  footfall::compute_info(info, footfall::gather_records(source.cycles), result, total_cycles, gait_time);
}

// Works on a sorted copy, because the binary search needs order and random access, which a list in
// the host's order does not give. Duplicates do no harm, and later changes to the list are not
// seen.
IsIncludedIn::IsIncludedIn(const std::list<int>& positions) : sorted_(positions.begin(), positions.end()) {
  std::ranges::sort(sorted_);
}

bool IsIncludedIn::operator()(int position) const {
  return std::ranges::binary_search(sorted_, position);
}

// Entry point for hosts. A result without feet is left untouched and still counts as success;
// failures on the other paths are reported by exceptions, not by returning false.
bool gait_generate_statistics(gait_result& result, const gait_generate_statistics_settings& settings) {
  if (result.feet.empty()) return true;
  if (result.feet.size() == 1) return footfall::one_foot_statistics(result, settings);
  return footfall::two_feet_statistics(result, settings);
}
