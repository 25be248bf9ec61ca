/*
 * Turns walk settings into two sampled feet. The settings are checked first, then a single plan
 * and a single duration are derived and used for both feet, which is what puts the recordings on
 * one time axis. Each foot gets its own stances, trajectory, noise and truth from that plan.
 */
#include "simulator/walk_simulator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "simulator/simulated_recording.h"
#include "simulator/stance_plan.h"

namespace footfall::sim {

namespace {

// Shares of the stride time of a normal walk: strike to foot flat, heel-off to toe-off.
constexpr double kStrikeRockerShare = 0.14;
constexpr double kToeRockerShare = 0.22;
// The two rockers take 0.14 + 0.22 = 0.36 of a stride, so even the shortest stance allowed leaves
// 4 % of the stride with the foot flat.
constexpr double kMinStancePercent = 40.0;
constexpr double kMaxStancePercent = 90.0;
constexpr int kFewestStrides = 1;  // per foot

// Conditions are phrased as what must hold, so a NaN speed or cadence fails them. The stride count
// is not tested when a duration is given, as paced_plan then replaces it, and a turn needs a
// stride because path_heading_rad divides by that number.
void check(const WalkSettings& s) {
  const bool valid =
      s.frequency > 0 && s.speed_m_per_s > 0.0 && s.cadence_steps_per_min > 0.0 &&
      s.stance_percent >= kMinStancePercent && s.stance_percent <= kMaxStancePercent && s.standing_s >= 0.0 &&
      std::isfinite(s.standing_s) && (s.duration_s > 0.0 || s.strides >= kFewestStrides) &&
      std::all_of(s.turns.begin(), s.turns.end(), [](const Turn& t) { return t.strides >= 1; });
  if (!valid) throw std::invalid_argument("the walk settings describe no walk");
}

SimulatedFoot simulate_foot(const WalkSettings& settings, const StancePlan& plan, Side side,
                            double duration_s) {
  SimulatedFoot foot;
  foot.side = side;
  StrideShape shape = settings.shape;
  // The sign of the setting does not matter: 0.03 and -0.03 both swing the left foot to +0.03 and
  // the right foot to -0.03.
  const double outward = std::abs(shape.swing_out_m);
  shape.swing_out_m = side == Side::left ? outward : -outward;
  foot.trajectory = FootTrajectory(plan_stances(plan, side), shape, settings.geometry);
  foot.mounting = side == Side::left ? settings.left_mounting : settings.right_mounting;
  SensorNoise noise = settings.noise;
  // A separate seed keeps the two feet from carrying identical noise.
  if (side == Side::left) ++noise.seed;
  foot.imu = sample_recording(foot.trajectory, settings.frequency, duration_s, foot.mounting, noise);
  foot.strides = stride_truths(foot.trajectory, side);
  return foot;
}

}  // namespace

SimulatedWalk simulate_walk(const WalkSettings& settings) {
  check(settings);
  StancePlan plan = paced_plan(pace_of(settings, kFewestStrides));
  // These times must be set before recording_duration_s reads the plan. At 110 steps per minute a
  // stride lasts 1.09 s, and 60 % of it gives a stance of 0.65 s.
  plan.stance_time_s = settings.stance_percent / 100.0 * plan.stride_time_s;
  plan.strike_rocker_s = kStrikeRockerShare * plan.stride_time_s;
  plan.toe_rocker_s = kToeRockerShare * plan.stride_time_s;
  plan.turns = settings.turns;
  SimulatedWalk walk;
  walk.duration_s = recording_duration_s(plan);
  walk.right = simulate_foot(settings, plan, Side::right, walk.duration_s);
  walk.left = simulate_foot(settings, plan, Side::left, walk.duration_s);
  return walk;
}

void write_walk(const SimulatedWalk& walk, const std::string& right_path, const std::string& left_path) {
  write_recording_pair(right_path, walk.right.imu, left_path, walk.left.imu);
}

}  // namespace footfall::sim
