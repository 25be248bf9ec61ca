/*
 * Lays out the stances of each foot in time and space, and later reads the truth of the strides
 * back from the finished trajectory. A caller starts from paced_plan, sets the stance and rocker
 * times, turns and climb, and only then asks for the duration and the stances, since both depend
 * on those fields. Position and time use the same stride count, with the left foot half a stride
 * ahead in arc length and later in time.
 */
#include "simulator/stance_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <footfall/toolkit/units.h>

namespace footfall::sim {

// A turn adds nothing before its first stride and its full angle after its last, and overlapping
// turns add up. A 90 degree turn over 4 strides from stride 2 has contributed 22.5 degrees at 3
// strides. Its stride count must not be zero, because it is the divisor.
double path_heading_rad(const std::vector<Turn>& turns, double strides) {
  double heading_deg = 0.0;
  for (const Turn& turn : turns) {
    const double done = std::clamp((strides - turn.first_stride) / turn.strides, 0.0, 1.0);
    heading_deg += turn.angle_deg * done;
  }
  return heading_deg * kRadiansPerDegree;
}

StancePlan paced_plan(const Pace& pace) {
  StancePlan plan;
  plan.stride_time_s = 120.0 / pace.cadence_steps_per_min;
  plan.stride_length_m = pace.speed_m_per_s * plan.stride_time_s;
  plan.step_width_m = pace.step_width_m;
  plan.first_toe_off_s = pace.standing_s;
  plan.geometry = pace.geometry;
  plan.strides = pace.strides;
  // Subtracting one stride leaves room for the left foot's half-stride lag. With 60 s, 3 s of
  // standing and 110 steps per minute, 54 s hold 49 whole strides of 1.09 s, so 48 are planned. A
  // duration too short for min_strides still gets that many, and the recording then outlasts it.
  if (pace.duration_s > 0.0) {
    const double moving_s = pace.duration_s - 2.0 * pace.standing_s;
    plan.strides =
        std::max(pace.min_strides, static_cast<int>(std::floor(moving_s / plan.stride_time_s)) - 1);
  }
  return plan;
}

// Matches the strike that plan_stances gives the left foot's stance k = strides, so the two
// formulas must change together. With the default plan it is 3 + 1.5 * 1 - 0.6 = 3.9 s.
double last_strike_s(const StancePlan& plan) {
  return plan.first_toe_off_s + (plan.strides + 0.5) * plan.stride_time_s - plan.stance_time_s;
}

double recording_duration_s(const StancePlan& plan) {
  return last_strike_s(plan) + plan.strike_rocker_s + plan.first_toe_off_s;
}

std::vector<Stance> plan_stances(const StancePlan& plan, Side side) {
  // Simpson steps per stride for the centre line: the positions only need to be smooth, since the
  // truth is taken from them as they are.
  constexpr int kStepsPerStride = 32;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const bool left = side == Side::left;
  const double phase = left ? 0.5 : 0.0;
  const double lateral = (left ? 0.5 : -0.5) * plan.step_width_m;

  std::vector<Stance> stances(static_cast<std::size_t>(plan.strides) + 1);
  Eigen::Vector2d centre = Eigen::Vector2d::Zero();
  double arc_strides = 0.0;  // arc length of `centre`, in strides
  const auto direction = [&](double s) {
    const double heading = path_heading_rad(plan.turns, s);
    return Eigen::Vector2d(std::cos(heading), std::sin(heading));
  };
  for (std::size_t k = 0; k < stances.size(); ++k) {
    const double target = static_cast<double>(k) + phase;
    const double h = (target - arc_strides) / kStepsPerStride;
    // The right foot's first stance lies at arc length 0, so h is zero and nothing is integrated;
    // the left foot's first pass covers half a stride, and later passes cover one.
    for (int i = 0; i < kStepsPerStride && h > 0.0; ++i) {
      const double s = arc_strides + i * h;
      // The Simpson weights add up to 6, so on a straight path 32 steps of 1/32 stride advance the
      // centre by one stride length.
      centre +=
          plan.stride_length_m * h / 6.0 * (direction(s) + 4.0 * direction(s + 0.5 * h) + direction(s + h));
    }
    arc_strides = target;

    Stance& stance = stances[k];
    stance.heading_rad = path_heading_rad(plan.turns, target);
    // Points to the left of the heading, which is why lateral is positive for the left foot. At
    // heading 0 and a step width of 0.1 m the feet stand at y = 0.05 and y = -0.05.
    const Eigen::Vector2d normal(-std::sin(stance.heading_rad), std::cos(stance.heading_rad));
    const Eigen::Vector2d ground = centre + lateral * normal;
    const double toe_off = plan.first_toe_off_s + (static_cast<double>(k) + phase) * plan.stride_time_s;
    const double strike = toe_off - plan.stance_time_s;
    // The height is fixed at the strike, so a foot stays level through its stance; the clamp keeps
    // a strike before the first toe-off from going below the starting height.
    const double rise = plan.climb_m_per_s * std::max(0.0, strike - plan.first_toe_off_s);
    stance.sensor_position = Eigen::Vector3d(ground.x(), ground.y(), plan.geometry.sensor.z() + rise);
    // The sensor sits geometry.sensor.x() ahead of the heel: the heel lands on the path point.
    stance.sensor_position.head<2>() +=
        plan.geometry.sensor.x() *
        Eigen::Vector2d(std::cos(stance.heading_rad), std::sin(stance.heading_rad));
    // The infinite ends make the first and last stances cover all time before and after the steps.
    // A foot flat at minus infinity also leaves the max below without effect for the first stance.
    stance.strike_s = k == 0 ? -kInfinity : strike;
    stance.foot_flat_s = k == 0 ? -kInfinity : strike + plan.strike_rocker_s;
    const bool last = k + 1 == stances.size();
    // A stance without a flat foot keeps its heel-off at its foot flat despite rounding.
    stance.heel_off_s = last ? kInfinity : std::max(stance.foot_flat_s, toe_off - plan.toe_rocker_s);
    stance.toe_off_s = last ? kInfinity : toe_off;
  }
  return stances;
}

// Each pair of neighbouring stances makes one stride, so the result has one entry fewer than there
// are stances.
std::vector<WalkStrideTruth> stride_truths(const FootTrajectory& foot, Side side) {
  const std::vector<Stance>& stances = foot.stances();
  std::vector<WalkStrideTruth> truths;
  double previous_strike = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t k = 0; k + 1 < stances.size(); ++k) {
    const Stance& from = stances[k];
    const Stance& to = stances[k + 1];
    WalkStrideTruth truth;
    truth.side = side;
    truth.heel_off_s = from.heel_off_s;
    truth.toe_off_s = foot.lift_off_s(k);
    truth.mid_swing_s = foot.mid_swing_s(k);
    truth.heel_strike_s = foot.contact_s(k);
    truth.foot_flat_s = to.foot_flat_s;
    // The first stride has no earlier strike to measure from and keeps its NaN defaults. For a
    // strike at 10.0 s, toe-off at 10.6 s and the next strike at 11.0 s, the stride time is 1 s
    // and the stance 60 %.
    if (k > 0) {
      truth.stride_time_s = truth.heel_strike_s - previous_strike;
      truth.stance_percent = (truth.toe_off_s - previous_strike) * 100.0 / truth.stride_time_s;
    }
    previous_strike = truth.heel_strike_s;
    truth.start_position = from.sensor_position;
    truth.end_position = to.sensor_position;
    // This is the straight distance in three dimensions, so it includes any climb and falls short
    // of the arc length in a turn.
    truth.stride_length_m = (to.sensor_position - from.sensor_position).norm();
    // Headings accumulate without wrapping, so a turn of more than 180 degrees within one stride
    // keeps its size and sign.
    truth.turning_angle_deg = (to.heading_rad - from.heading_rad) * kDegreesPerRadian;
    truths.push_back(truth);
  }
  return truths;
}

}  // namespace footfall::sim
