// Where and when a foot stands: the stances of a walk or a run along a path with turns.
// Development support; not part of the library.
#pragma once

#include <vector>

#include "simulator/foot_pose.h"
#include "simulator/foot_trajectory.h"
#include "simulator/walk_simulator.h"

namespace footfall::sim {

struct StancePlan {
  int strides = 1;               // per foot; the foot stands strides + 1 times
  double stride_time_s = 1.0;    // toe-off to toe-off and strike to strike
  double stride_length_m = 1.0;  // along the path's centre line
  double stance_time_s = 0.6;    // strike to toe-off
  double strike_rocker_s = 0.1;  // strike to foot flat
  double toe_rocker_s = 0.2;     // heel-off to toe-off
  double step_width_m = 0.1;
  double first_toe_off_s = 3.0;  // the right foot's; the left foot's comes half a stride later
  double climb_m_per_s = 0.0;    // the stances rise at this rate from the first toe-off on
  std::vector<Turn> turns;
  FootGeometry geometry;
};

// What a walk and a run share: their pace and how many strides they hold.
struct Pace {
  double cadence_steps_per_min = 110.0;  // steps of both feet; stride time = 120 / cadence
  double speed_m_per_s = 1.3;            // stride length = speed * stride time
  double step_width_m = 0.1;
  double standing_s = 3.0;  // still before the first and after the last stride
  int strides = 1;          // per foot
  double duration_s = 0.0;  // when positive, replaces `strides` by as many as fit
  int min_strides = 1;      // the fewest that `duration_s` may leave
  FootGeometry geometry;
};

// The pace of a walk's or a run's settings.
template <class Settings>
Pace pace_of(const Settings& settings, int min_strides) {
  return {.cadence_steps_per_min = settings.cadence_steps_per_min,
          .speed_m_per_s = settings.speed_m_per_s,
          .step_width_m = settings.step_width_m,
          .standing_s = settings.standing_s,
          .strides = settings.strides,
          .duration_s = settings.duration_s,
          .min_strides = min_strides,
          .geometry = settings.geometry};
}

// A plan at `pace` that starts with the right foot's toe-off at pace.standing_s; the stance and
// rocker times, turns and climb are the caller's to set.
StancePlan paced_plan(const Pace& pace);

// The left foot's last strike, which comes half a stride after the right foot's, in s.
double last_strike_s(const StancePlan& plan);

// How long a recording of the plan lasts: to the last foot flat, then still for as long as before
// the first toe-off, in s.
double recording_duration_s(const StancePlan& plan);

// The stances of one foot: the first from t = -infinity to its toe-off, the last from its strike
// on. The right foot's stance k lies at arc length k * stride length along the centre line, the
// left foot's half a stride further; each is half the step width to its own side of the line.
std::vector<Stance> plan_stances(const StancePlan& plan, Side side);

// Heading of the centre line in rad after `strides` strides of arc length (a fractional count).
double path_heading_rad(const std::vector<Turn>& turns, double strides);

// Fills the truth of every stride of a foot from its trajectory.
std::vector<WalkStrideTruth> stride_truths(const FootTrajectory& foot, Side side);

}  // namespace footfall::sim
