// A simulated walk: two feet stepping along a path with turns, sampled as foot-worn sensor
// recordings whose truth is known. Development support for tests, benchmarks and the demo; not
// part of the library. Frames, units and the mounting convention are those of foot_pose.h.
//
// The subject stands still for standing_s, walks `strides` strides with each foot and stands still
// again. The right foot strikes first; the left foot runs half a stride behind it, on the other side
// of the path. Every stride of a foot runs from one stance to the next, its heel strike ending it;
// a turn changes the heading of the stances by angle_deg spread evenly over its strides.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include <Eigen/Geometry>

#include <footfall/input/input.h>

#include "simulator/foot_pose.h"
#include "simulator/foot_trajectory.h"

namespace footfall::sim {

// A change of heading, positive to the left (anticlockwise seen from above), spread evenly over the
// strides first_stride ... first_stride + strides - 1 (stride indices count from 0).
struct Turn {
  int first_stride = 0;
  int strides = 1;
  double angle_deg = 0.0;
};

struct WalkSettings {
  int frequency = 256;                   // Hz, sampling and base frequency
  int strides = 12;                      // per foot
  double duration_s = 0.0;               // when positive, replaces `strides` by as many as fit
  double speed_m_per_s = 1.3;            // walking speed; stride length = speed * stride time
  double cadence_steps_per_min = 110.0;  // steps of both feet; stride time = 120 / cadence
  double stance_percent = 60.0;          // of the stride time, heel strike to toe-off
  double step_width_m = 0.12;            // lateral distance between the two feet's stances
  double standing_s = 3.0;               // still before the first and after the last stride
  std::vector<Turn> turns;
  Eigen::Quaterniond right_mounting = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond left_mounting = Eigen::Quaterniond::Identity();
  SensorNoise noise;  // the left foot uses seed + 1
  StrideShape shape;  // swing_out_m is the outward excursion; the left foot's is mirrored
  FootGeometry geometry;
};

// Truth of one stride of one foot: from the stance before its toe-off to the stance after its heel
// strike. Times are in s on the recording's axis.
struct WalkStrideTruth {
  Side side = Side::right;
  double heel_off_s = 0.0;
  double toe_off_s = 0.0;      // the toe leaves the ground
  double mid_swing_s = 0.0;    // largest nose-up pitch rate
  double heel_strike_s = 0.0;  // the heel meets the ground
  double foot_flat_s = 0.0;    // after the heel strike
  // Heel strike to heel strike, and toe-off's share of it in %; NaN for a foot's first stride.
  double stride_time_s = std::numeric_limits<double>::quiet_NaN();
  double stance_percent = std::numeric_limits<double>::quiet_NaN();
  double stride_length_m = 0.0;    // distance between the sensor's positions in the two stances
  double turning_angle_deg = 0.0;  // heading of the later stance minus that of the earlier one
  Eigen::Vector3d start_position = Eigen::Vector3d::Zero();  // m, sensor, stance before
  Eigen::Vector3d end_position = Eigen::Vector3d::Zero();    // m, sensor, stance after
};

struct SimulatedFoot {
  Side side = Side::right;
  FootTrajectory trajectory;
  Eigen::Quaterniond mounting = Eigen::Quaterniond::Identity();
  qx_IMU imu;
  std::vector<WalkStrideTruth> strides;
};

struct SimulatedWalk {
  double duration_s = 0.0;
  SimulatedFoot right;
  SimulatedFoot left;
};

// The walk the settings describe, both feet sampled over the same time axis from t = 0. Throws
// std::invalid_argument for settings that describe no walk (a frequency, speed or cadence that is
// not positive, a stance outside 40 ... 90 %, fewer than one stride, a turn of no stride).
SimulatedWalk simulate_walk(const WalkSettings& settings);

// Writes the two feet as recording files made together, the right foot as the radio master.
void write_walk(const SimulatedWalk& walk, const std::string& right_path, const std::string& left_path);

}  // namespace footfall::sim
