// The simulated walk against its own pose: the sensor readings must be what a sensor riding on that
// pose would measure, or the stages' tests would judge the stages against a wrong truth.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <footfall/input/input.h>

#include "simulator/run_simulator.h"
#include "simulator/simulated_recording.h"
#include "simulator/walk_simulator.h"

namespace footfall::sim {
namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;

WalkSettings quiet_walk(int frequency) {
  WalkSettings settings;
  settings.frequency = frequency;
  settings.strides = 6;
  settings.noise.accelerometer_g = 0.0;
  settings.noise.gyroscope_deg_per_s = 0.0;
  settings.turns = {{1, 3, 90.0}};
  settings.right_mounting = random_mounting(7);
  settings.left_mounting = random_mounting(8);
  return settings;
}

double angle_between_deg(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  return Eigen::AngleAxisd(a.conjugate() * b).angle() * kDegPerRad;
}

// Integrates the gyroscope samples with the rate of each interval taken as the mean of its two
// samples, the sensor turning about its own axes.
TEST(SimulatedWalk, IntegratedGyroscopeFollowsTheOrientation) {
  const SimulatedWalk walk = simulate_walk(quiet_walk(512));
  for (const SimulatedFoot* foot : {&walk.right, &walk.left}) {
    const auto gyro = tri_axial(foot->imu.datasets.at(2));
    const double dt = 1.0 / 512.0;
    Eigen::Quaterniond q = sensor_orientation(foot->trajectory.pose(0.0), foot->mounting);
    double worst_deg = 0.0;
    for (Eigen::Index i = 1; i < gyro.rows(); ++i) {
      const Eigen::Vector3d rate = 0.5 * (gyro.row(i - 1) + gyro.row(i)).transpose() / kDegPerRad;
      if (rate.norm() > 0.0)
        q = q * Eigen::Quaterniond(Eigen::AngleAxisd(rate.norm() * dt, rate.normalized()));
      q.normalize();
      if (i % 64 == 0) {
        const Eigen::Quaterniond truth = sensor_orientation(foot->trajectory.pose(i * dt), foot->mounting);
        worst_deg = std::max(worst_deg, angle_between_deg(q, truth));
      }
    }
    // Six strides with a 90 degree turn; the mean-rate rule errs by far less than this.
    EXPECT_LT(worst_deg, 0.05);
  }
}

TEST(SimulatedWalk, StillFootReadsOneGUpAndNoRotation) {
  const SimulatedWalk walk = simulate_walk(quiet_walk(256));
  for (const SimulatedFoot* foot : {&walk.right, &walk.left}) {
    const auto acc = tri_axial(foot->imu.datasets.at(1));
    const auto gyro = tri_axial(foot->imu.datasets.at(2));
    const auto& time = foot->imu.datasets.at(1).time;
    int still = 0;
    for (const WalkStrideTruth& stride : foot->strides) {
      for (std::size_t i = 0; i < time.size(); ++i) {
        // Well inside the flat foot before this stride's heel-off.
        if (time[i] < stride.heel_off_s - 0.1 && time[i] > stride.heel_off_s - 0.2) {
          const auto row = static_cast<Eigen::Index>(i);
          const Eigen::Vector3d up =
              sensor_orientation(foot->trajectory.pose(time[i]), foot->mounting) * acc.row(row).transpose();
          EXPECT_NEAR((up - Eigen::Vector3d::UnitZ()).norm(), 0.0, 1e-9);
          EXPECT_NEAR(gyro.row(row).norm(), 0.0, 1e-9);
          ++still;
        }
      }
    }
    EXPECT_GT(still, 6 * 20);
  }
}

// Rotating the specific force into the world with the true orientation, removing gravity and
// integrating twice from one flat stance to the next must give the truth's stride.
TEST(SimulatedWalk, DoublyIntegratedAccelerometerSpansTheStride) {
  // Fine enough for the trapezoidal rule to err by well under a millimetre over a stride.
  constexpr int kFrequency = 2048;
  const SimulatedWalk walk = simulate_walk(quiet_walk(kFrequency));
  const double dt = 1.0 / kFrequency;
  for (const SimulatedFoot* foot : {&walk.right, &walk.left}) {
    const auto acc = tri_axial(foot->imu.datasets.at(1));
    for (const WalkStrideTruth& stride : foot->strides) {
      const auto first = static_cast<Eigen::Index>(std::ceil((stride.heel_off_s - 0.05) * kFrequency));
      const auto last = static_cast<Eigen::Index>(std::floor((stride.foot_flat_s + 0.05) * kFrequency));
      Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
      Eigen::Vector3d displacement = Eigen::Vector3d::Zero();
      Eigen::Vector3d previous = Eigen::Vector3d::Zero();
      for (Eigen::Index i = first; i <= last; ++i) {
        const Eigen::Quaterniond q = sensor_orientation(foot->trajectory.pose(i * dt), foot->mounting);
        const Eigen::Vector3d world =
            (q * acc.row(i).transpose() - Eigen::Vector3d::UnitZ()) * kStandardGravity;
        if (i > first) {
          const Eigen::Vector3d next_velocity = velocity + 0.5 * (previous + world) * dt;
          displacement += 0.5 * (velocity + next_velocity) * dt;
          velocity = next_velocity;
        }
        previous = world;
      }
      // The shoe stops the foot at once at the strike: across that jump of the acceleration the
      // trapezoid errs by up to half a sample's worth of it, some millimetres per second.
      EXPECT_NEAR(velocity.norm(), 0.0, 1e-2);
      EXPECT_NEAR((displacement - (stride.end_position - stride.start_position)).norm(), 0.0, 3e-3);
      EXPECT_NEAR(displacement.norm(), stride.stride_length_m, 3e-3);
      EXPECT_NEAR((foot->trajectory.pose(stride.foot_flat_s + 0.05).position - stride.end_position).norm(),
                  0.0, 1e-12);
    }
  }
}

// The pose's velocity and acceleration are the time derivatives of its position and velocity, in
// stance, in swing and through the strike transient, in a walk and in a run. Only the strike
// itself, where the shoe starts to stop the foot, is a jump of the acceleration.
TEST(SimulatedWalk, PoseDerivativesAgreeWithThePose) {
  constexpr double kStepS = 1e-5;
  WalkSettings walk_settings = quiet_walk(128);
  walk_settings.strides = 3;
  const SimulatedWalk walk = simulate_walk(walk_settings);
  RunSettings run_settings;
  run_settings.frequency = 128;
  run_settings.strides = 3;
  const SimulatedRun run = simulate_run(run_settings);
  for (const FootTrajectory* foot : {&walk.right.trajectory, &run.left.trajectory}) {
    const double from = foot->stances().front().toe_off_s - 0.3;
    const double to = foot->stances().back().strike_s + 0.3;
    int checked = 0;
    for (double t = from; t < to; t += 0.0037) {
      const bool near_strike =
          std::any_of(foot->stances().begin(), foot->stances().end(),
                      [&](const Stance& s) { return std::abs(t - s.strike_s) < 2 * kStepS; });
      if (near_strike) continue;
      const FootPose before = foot->pose(t - kStepS);
      const FootPose at = foot->pose(t);
      const FootPose after = foot->pose(t + kStepS);
      EXPECT_NEAR(((after.position - before.position) / (2 * kStepS) - at.velocity).norm(), 0.0, 1e-5) << t;
      EXPECT_NEAR(((after.velocity - before.velocity) / (2 * kStepS) - at.acceleration).norm(), 0.0, 2e-3)
          << t;
      ++checked;
    }
    EXPECT_GT(checked, 500);
  }
}

TEST(SimulatedWalk, TruthFollowsTheSettings) {
  WalkSettings settings = quiet_walk(128);
  settings.strides = 8;
  const SimulatedWalk walk = simulate_walk(settings);
  const double stride_time = 120.0 / settings.cadence_steps_per_min;
  for (const SimulatedFoot* foot : {&walk.right, &walk.left}) {
    ASSERT_EQ(foot->strides.size(), 8U);
    double turned = 0.0;
    for (std::size_t k = 1; k < foot->strides.size(); ++k) {
      const WalkStrideTruth& s = foot->strides[k];
      // The truth is where the pose meets and leaves the ground, within microseconds of the plan.
      EXPECT_NEAR(s.stride_time_s, stride_time, 1e-5);
      EXPECT_NEAR(s.stance_percent, settings.stance_percent, 0.01);
      EXPECT_LT(s.toe_off_s, s.mid_swing_s);
      EXPECT_LT(s.mid_swing_s, s.heel_strike_s);
    }
    for (const WalkStrideTruth& s : foot->strides) turned += s.turning_angle_deg;
    EXPECT_NEAR(turned, 90.0, 1e-9);
  }
  // On the straight stretch before the turn a stride is speed * stride time long.
  EXPECT_NEAR(walk.right.strides[0].stride_length_m, settings.speed_m_per_s * stride_time, 1e-9);
  // The left foot runs half a stride behind, on the left of the path.
  EXPECT_NEAR(walk.left.strides[2].heel_strike_s - walk.right.strides[2].heel_strike_s, stride_time / 2,
              1e-5);
  EXPECT_NEAR(walk.left.strides[0].start_position.y() - walk.right.strides[0].start_position.y(),
              settings.step_width_m, 1e-12);
  const std::size_t count = walk.right.imu.datasets.at(1).count;
  EXPECT_EQ(count, static_cast<std::size_t>(std::floor(walk.duration_s * 128)) + 1);
  EXPECT_EQ(walk.right.imu.config.base_frequency, 128);
  EXPECT_EQ(walk.right.imu.config.gyro->frequency, 128);
  EXPECT_DOUBLE_EQ(walk.right.imu.datasets.at(2).time[128], 1.0);
}

TEST(SimulatedWalk, SameSeedSameRecording) {
  WalkSettings settings;
  settings.strides = 3;
  const SimulatedWalk a = simulate_walk(settings);
  const SimulatedWalk b = simulate_walk(settings);
  settings.noise.seed = 99;
  const SimulatedWalk c = simulate_walk(settings);
  EXPECT_EQ(a.right.imu.datasets.at(1), b.right.imu.datasets.at(1));
  EXPECT_NE(a.right.imu.datasets.at(1), c.right.imu.datasets.at(1));
  EXPECT_NE(a.right.imu.datasets.at(2), a.left.imu.datasets.at(2));
}

TEST(SimulatedWalk, RejectsSettingsThatDescribeNoWalk) {
  const auto with = [](auto change) {
    WalkSettings s;
    change(s);
    return s;
  };
  EXPECT_THROW(simulate_walk(with([](WalkSettings& s) { s.frequency = 0; })), std::invalid_argument);
  EXPECT_THROW(simulate_walk(with([](WalkSettings& s) { s.cadence_steps_per_min = -1.0; })),
               std::invalid_argument);
  EXPECT_THROW(simulate_walk(with([](WalkSettings& s) { s.stance_percent = 30.0; })), std::invalid_argument);
  EXPECT_THROW(simulate_walk(with([](WalkSettings& s) { s.strides = 0; })), std::invalid_argument);
  EXPECT_THROW(simulate_walk(with([](WalkSettings& s) { s.turns = {{0, 0, 10.0}}; })), std::invalid_argument);
}

}  // namespace
}  // namespace footfall::sim
