// Which foot is the left one, and the steps between the two feet's heel strikes.
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <footfall/gait/gait_spatial.h>
#include <footfall/input/recording.h>
#include <footfall/toolkit/toolkit.h>

#include "gait/spatial_track.h"

namespace {

constexpr double kNotComputed = -1.0;
constexpr int kAbsent = -1;
// A swing width within this of -1.0 counts as not computed.
constexpr double kNotComputedTolerance = 2.220446049250313e-16;

// The first cycle of a foot, in list order, for each heel-strike sample.
using HeelStrikeIndex = std::unordered_map<int, gait_foot_cycle*>;

HeelStrikeIndex index_heel_strikes(std::list<gait_foot_cycle>& cycles) {
  HeelStrikeIndex index;
  index.reserve(cycles.size());
  for (gait_foot_cycle& cycle : cycles) index.try_emplace(cycle.heel_strike, &cycle);
  return index;
}

gait_foot_cycle* find_cycle(const HeelStrikeIndex& index, int heel_strike) {
  const auto found = index.find(heel_strike);
  return found == index.end() ? nullptr : found->second;
}

// The foot that struck first in the first complete record leads for the whole pass. Its step
// runs from the other foot's heel strike in the record before to its own; the other foot's step
// runs from the leading heel strike to its own, within the record.
struct StepPass {
  bool started = false;
  bool right_leads = false;
  std::int64_t trailing_strike = 0;  // the other foot's heel strike in the last complete record
  bool gap = false;                  // a record without both heel strikes came after it
};

void set_step(gait_foot_cycle& cycle, double seconds) {
  cycle.steptime = seconds;
  cycle.steplength = cycle.steptime * cycle.speed;
}

}  // namespace

double ComputeSwingWidthMedian(const gait_foot_result* foot) {
  std::vector<double> widths;
  for (const gait_foot_cycle& cycle : foot->cycles) {
    if (std::abs(cycle.swidth - kNotComputed) > kNotComputedTolerance) widths.push_back(cycle.swidth);
  }
  if (widths.empty()) return std::numeric_limits<double>::quiet_NaN();
  const Eigen::Map<const Eigen::VectorXd> values(widths.data(), static_cast<Eigen::Index>(widths.size()));
  return values.percentile(50.0);
}

namespace footfall {

void assign_sides(gait_result& result, const gait_analyze_spatial_settings& settings) {
  gait_foot_result& first = result.feet[0];
  gait_foot_result& second = result.feet[1];
  const int left = settings.left_foot_index;
  const int right = settings.right_foot_index;
  if (left != kAbsent && right != kAbsent) {
    if (!((left == 0 && right == 1) || (left == 1 && right == 0))) throw gait_error("Error3");
    result.left_foot = &result.feet[static_cast<std::size_t>(left)];
    result.right_foot = &result.feet[static_cast<std::size_t>(right)];
    return;
  }
  if (settings.fixed_foot_order) {
    result.left_foot = &first;
    result.right_foot = &second;
    return;
  }
  // A foot swings out to its own side, and swing width is positive to the left.
  const double first_width = ComputeSwingWidthMedian(&first);
  const double second_width = ComputeSwingWidthMedian(&second);
  if (first_width < 0.0 && second_width > 0.0) {
    result.left_foot = &second;
    result.right_foot = &first;
  } else if (first_width > 0.0 && second_width < 0.0) {
    result.left_foot = &first;
    result.right_foot = &second;
  } else {
    throw gait_error("Error3");
  }
}

void link_bilateral_steps(gait_result& result, const MeasuredCycles& measured) {
  std::list<gait_feet_cycle>& records = result.bilateral.cycles;
  if (records.empty()) return;
  gait_foot_result& first = result.feet[0];
  gait_foot_result& second = result.feet[1];

  // The temporal stage made foot A the foot whose first heel strike came first.
  const bool first_is_a = !first.cycles.empty() && !second.cycles.empty() &&
                          first.cycles.front().heel_strike < second.cycles.front().heel_strike;
  if (result.left_foot == (first_is_a ? &first : &second)) {
    for (gait_feet_cycle& record : records) {
      std::swap(record.heel_strike_a, record.heel_strike_b);
      std::swap(record.toe_off_a, record.toe_off_b);
    }
  }

  const HeelStrikeIndex right_cycles = index_heel_strikes(result.right_foot->cycles);
  const HeelStrikeIndex left_cycles = index_heel_strikes(result.left_foot->cycles);
  const double fs = static_cast<double>(first.imu->config.base_frequency);
  const auto seconds = [fs](std::int64_t samples) { return static_cast<double>(samples) / fs; };

  StepPass pass;
  for (gait_feet_cycle& record : records) {
    if (record.heel_strike_a != kAbsent) {
      gait_foot_cycle* const cycle = find_cycle(right_cycles, record.heel_strike_a);
      if (cycle == nullptr) throw gait_error("Right foot cycle not found!");
      record.right_cycle = cycle;
    }
    if (record.heel_strike_b != kAbsent) {
      gait_foot_cycle* const cycle = find_cycle(left_cycles, record.heel_strike_b);
      if (cycle == nullptr) throw gait_error("Left foot cycle not found!");
      record.left_cycle = cycle;
    }
    if (record.heel_strike_a == kAbsent || record.heel_strike_b == kAbsent) {
      pass.gap = pass.started;
      continue;
    }

    const std::int64_t right_strike = record.heel_strike_a;
    const std::int64_t left_strike = record.heel_strike_b;
    const bool opening = !pass.started;
    if (opening) {
      pass.started = true;
      pass.right_leads = right_strike < left_strike;
    }
    gait_foot_cycle& leading = pass.right_leads ? *record.right_cycle : *record.left_cycle;
    gait_foot_cycle& trailing = pass.right_leads ? *record.left_cycle : *record.right_cycle;
    const std::int64_t leading_strike = pass.right_leads ? right_strike : left_strike;
    const std::int64_t trailing_strike = pass.right_leads ? left_strike : right_strike;

    // A cycle without its speed and stride length (an index outside the signals) takes no step.
    if (measured.contains(&leading)) {
      if (opening) {
        // No heel strike of the other foot precedes it: its stride stands in for its step.
        leading.steptime = leading.gct;
        leading.steplength = leading.slength;
      } else if (pass.gap) {
        // The other foot's last heel strike lies a record further back: the step would span a
        // stride and a half.
        leading.steptime = kNotComputed;
        leading.steplength = kNotComputed;
      } else {
        set_step(leading, seconds(leading_strike - pass.trailing_strike));
      }
    }
    if (measured.contains(&trailing)) set_step(trailing, seconds(trailing_strike - leading_strike));
    pass.trailing_strike = trailing_strike;
    pass.gap = false;
  }
}

}  // namespace footfall
