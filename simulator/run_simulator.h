// A simulated run: two feet with a flight phase between their contacts, and a barometer on each
// sensor that follows a known altitude profile. Development support for tests, benchmarks and the
// demo; not part of the library. Frames, units and the mounting convention are those of foot_pose.h.
//
// The runner stands still for standing_s, runs `strides` strides with each foot at a constant
// speed and cadence, and stands still again. The right foot makes the first contact; the left foot
// runs half a stride behind it, so contacts alternate right, left, right, ... and each lift-off is
// followed by flight_time = stride time / 2 - contact time with both feet off the ground.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include <footfall/input/input.h>

#include "simulator/foot_pose.h"
#include "simulator/foot_trajectory.h"
#include "simulator/walk_simulator.h"

namespace footfall::sim {

// Sea-level pressure of the standard atmosphere, hPa: the barometer's pressure unit.
inline constexpr double kSeaLevelPressureHpa = 1013.25;

// Pressure in hPa at an altitude in m, by the standard atmosphere's barometric formula.
double pressure_at_altitude_hpa(double altitude_m);

struct RunSettings {
  int frequency = 256;                   // Hz, sampling and base frequency
  int barometer_frequency = 32;          // Hz; must divide `frequency` to be written to a file
  int strides = 20;                      // per foot
  double duration_s = 0.0;               // when positive, replaces `strides` by as many as fit
  double speed_m_per_s = 3.2;            // running speed; stride length = speed * stride time
  double cadence_steps_per_min = 160.0;  // steps of both feet; stride time = 120 / cadence
  double contact_time_s = 0.26;          // initial contact to lift-off, below half a stride time
  double strike_angle_deg = 15.0;        // foot pitch at initial contact; negative: forefoot
  double lift_off_angle_deg = -30.0;     // foot pitch at lift-off
  double step_width_m = 0.08;
  double standing_s = 5.0;  // still before the first and after the last stride
  double start_altitude_m = 300.0;
  double climb_m_per_s = 0.0;  // vertical speed while running
  double temperature_c = 22.0;
  double pressure_noise_hpa = 0.002;  // standard deviation
  Eigen::Quaterniond right_mounting = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond left_mounting = Eigen::Quaterniond::Identity();
  SensorNoise noise;  // the left foot uses seed + 1
  FootGeometry geometry;
};

// Truth of one contact and the stride it opens, on the recording's time axis in s.
struct RunContactTruth {
  Side side = Side::right;
  double initial_contact_s = 0.0;  // the foot meets the ground
  // The toe leaves the ground; NaN, as is the contact time, for the stance in which the runner
  // stops.
  double lift_off_s = std::numeric_limits<double>::quiet_NaN();
  double mid_swing_s = std::numeric_limits<double>::quiet_NaN();  // of the swing after lift-off
  double contact_time_s = std::numeric_limits<double>::quiet_NaN();
  // To the same foot's next initial contact; NaN for its last contact.
  double stride_time_s = std::numeric_limits<double>::quiet_NaN();
  // From lift-off to the next initial contact of either foot; NaN for the last contact of the run.
  double flight_time_s = std::numeric_limits<double>::quiet_NaN();
  double strike_angle_deg = 0.0;  // the foot's pitch at initial contact
  double speed_m_per_s = 0.0;
};

struct SimulatedRun {
  double duration_s = 0.0;
  SimulatedFoot right;  // dataset 3 holds the barometer
  SimulatedFoot left;
  // Every contact of both feet in time order; the first is the right foot's.
  std::vector<RunContactTruth> contacts;
  // The sensors' altitude in m at t: start_altitude_m, then rising at climb_m_per_s while running.
  [[nodiscard]] double altitude_m(double t) const;

  double start_altitude_m = 0.0;
  double climb_m_per_s = 0.0;
  double run_start_s = 0.0;
  double run_end_s = 0.0;
};

// The run the settings describe, both feet sampled over the same time axis from t = 0. Throws
// std::invalid_argument for settings that describe no run (a frequency, speed or cadence that is
// not positive, a contact time not between 0.1 s and half a stride time, fewer than two strides).
SimulatedRun simulate_run(const RunSettings& settings);

// Writes the two feet as recording files made together, the right foot as the radio master.
void write_run(const SimulatedRun& run, const std::string& right_path, const std::string& left_path);

}  // namespace footfall::sim
