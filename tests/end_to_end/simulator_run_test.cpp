// The simulated run against its own pose: a flight phase with both feet in the air, contacts that
// alternate, and a barometer that follows the altitude profile.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <footfall/input/input.h>

#include "simulator/run_simulator.h"
#include "simulator/simulated_recording.h"

namespace footfall::sim {
namespace {

RunSettings quiet_run() {
  RunSettings settings;
  settings.strides = 10;
  settings.noise.accelerometer_g = 0.0;
  settings.noise.gyroscope_deg_per_s = 0.0;
  settings.pressure_noise_hpa = 0.0;
  settings.climb_m_per_s = 0.5;
  settings.right_mounting = random_mounting(3);
  return settings;
}

// Height of the lowest of the heel and the toe above the ground under the stance, in m.
double lowest_point_m(const SimulatedFoot& foot, double t) {
  const FootPose pose = foot.trajectory.pose(t);
  const FootGeometry& g = foot.trajectory.geometry();
  const double heel = (pose.position + pose.orientation * (-g.sensor)).z();
  const double toe = (pose.position + pose.orientation * (g.toe_joint - g.sensor)).z();
  return std::min(heel, toe);
}

TEST(SimulatedRun, ContactsAlternateWithAFlightBetween) {
  const RunSettings settings = quiet_run();
  const SimulatedRun run = simulate_run(settings);
  const double stride_time = 120.0 / settings.cadence_steps_per_min;
  ASSERT_EQ(run.contacts.size(), 2U * 10U);
  // The last two contacts are the runner stopping, one foot after the other.
  for (std::size_t i = 0; i + 2 < run.contacts.size(); ++i) {
    const RunContactTruth& c = run.contacts[i];
    EXPECT_EQ(c.side, i % 2 == 0 ? Side::right : Side::left);
    // Contact and lift-off are where the pose meets and leaves the ground: within microseconds
    // of the plan.
    EXPECT_NEAR(c.flight_time_s, stride_time / 2 - settings.contact_time_s, 1e-4);
    // Mid-flight both feet are off the ground, by more than the slow climb explains.
    const double mid_flight = c.lift_off_s + 0.5 * c.flight_time_s;
    const double ground = settings.climb_m_per_s * (c.initial_contact_s - settings.standing_s);
    for (const SimulatedFoot* foot : {&run.right, &run.left}) {
      EXPECT_GT(lowest_point_m(*foot, mid_flight) - ground, 0.01) << "flight after contact " << i;
    }
    EXPECT_NEAR(c.stride_time_s, stride_time, 1e-5);
  }
  EXPECT_TRUE(std::isnan(run.contacts[run.contacts.size() - 2].lift_off_s));
  EXPECT_TRUE(std::isnan(run.contacts.back().lift_off_s));
}

TEST(SimulatedRun, ContactIsTheLargestNoseDownRateAtTheStrike) {
  const SimulatedRun run = simulate_run(quiet_run());
  const SimulatedFoot& foot = run.right;
  const RunContactTruth& contact = run.contacts[2];
  const auto pitch_rate = [&](double t) {
    // Nose up is a turn about the foot's right-hand axis.
    const FootPose pose = foot.trajectory.pose(t);
    return pose.angular_velocity.dot(pose.orientation * -Eigen::Vector3d::UnitY());
  };
  const auto pitch_deg = [&](double t) {
    return std::asin((foot.trajectory.pose(t).orientation * Eigen::Vector3d::UnitX()).z()) * 180.0 /
           std::numbers::pi;
  };
  EXPECT_NEAR(pitch_deg(contact.initial_contact_s), contact.strike_angle_deg, 1e-9);
  const double at_contact = pitch_rate(contact.initial_contact_s);
  const double at_lift_off = pitch_rate(contact.lift_off_s);
  EXPECT_LT(at_contact, 0.0);
  for (double dt = 0.002; dt < 0.03; dt += 0.002) {
    EXPECT_GT(pitch_rate(contact.initial_contact_s - dt), at_contact);
    EXPECT_GT(pitch_rate(contact.initial_contact_s + dt), at_contact);
    EXPECT_GT(pitch_rate(contact.lift_off_s - dt), at_lift_off);
    EXPECT_GT(pitch_rate(contact.lift_off_s + dt), at_lift_off);
  }
}

TEST(SimulatedRun, BarometerFollowsTheAltitude) {
  const RunSettings settings = quiet_run();
  const SimulatedRun run = simulate_run(settings);
  const qx_Dataset& baro = run.right.imu.datasets.at(3);
  ASSERT_EQ(baro.channels, 2U);
  EXPECT_EQ(run.right.imu.config.baro->frequency, settings.barometer_frequency);
  EXPECT_NEAR(baro.time[32], 1.0, 1e-12);
  // The standard atmosphere at sea level, and about 0.12 hPa less per metre near it.
  EXPECT_DOUBLE_EQ(pressure_at_altitude_hpa(0.0), 1013.25);
  EXPECT_NEAR(pressure_at_altitude_hpa(0.0) - pressure_at_altitude_hpa(10.0), 1.20, 0.01);
  EXPECT_NEAR(pressure_at_altitude_hpa(1000.0), 898.75, 0.05);
  const std::size_t last = baro.count - 1;
  EXPECT_DOUBLE_EQ(baro.data[0], pressure_at_altitude_hpa(settings.start_altitude_m));
  const double climbed = settings.climb_m_per_s * (run.run_end_s - run.run_start_s);
  EXPECT_DOUBLE_EQ(baro.data[last], pressure_at_altitude_hpa(settings.start_altitude_m + climbed));
  EXPECT_DOUBLE_EQ(baro.data[baro.count + last], settings.temperature_c);
}

// The still runner's accelerometer reads 1 g along the sensor's up direction and its gyroscope
// nothing, whatever the mounting.
TEST(SimulatedRun, StandingSensorReadsOneGUp) {
  const SimulatedRun run = simulate_run(quiet_run());
  const auto acc = tri_axial(run.right.imu.datasets.at(1));
  const auto gyro = tri_axial(run.right.imu.datasets.at(2));
  for (const Eigen::Index i : {Eigen::Index{0}, Eigen::Index{500}, acc.rows() - 1}) {
    const Eigen::Vector3d up = run.right.mounting * acc.row(i).transpose();
    EXPECT_NEAR((up - Eigen::Vector3d::UnitZ()).norm(), 0.0, 1e-12);
    EXPECT_NEAR(gyro.row(i).norm(), 0.0, 1e-12);
  }
}

// The barometer's noise has the standard deviation asked for.
TEST(SimulatedRun, BarometerNoiseHasItsDeviation) {
  RunSettings settings;
  settings.strides = 40;
  const SimulatedRun run = simulate_run(settings);
  const qx_Dataset& baro = run.right.imu.datasets.at(3);
  double sum_of_squares = 0.0;
  for (std::size_t i = 0; i < baro.count; ++i) {
    const double residual = baro.data[i] - pressure_at_altitude_hpa(run.altitude_m(baro.time[i]));
    sum_of_squares += residual * residual;
  }
  EXPECT_NEAR(std::sqrt(sum_of_squares / static_cast<double>(baro.count)), settings.pressure_noise_hpa,
              0.1 * settings.pressure_noise_hpa);
}

// A run of a given duration holds as many strides as fit in it, within two.
TEST(SimulatedRun, DurationSetsTheStrides) {
  RunSettings settings;
  settings.duration_s = 60.0;
  const SimulatedRun run = simulate_run(settings);
  const double stride_time = 120.0 / settings.cadence_steps_per_min;
  EXPECT_LE(run.duration_s, settings.duration_s);
  EXPECT_GT(run.duration_s, settings.duration_s - 2 * stride_time);
  EXPECT_EQ(run.contacts.size(), 2 * run.right.strides.size());
  EXPECT_GT(run.right.imu.datasets.at(1).count,
            static_cast<std::size_t>((settings.duration_s - 2 * stride_time) * 256));
}

TEST(SimulatedRun, RejectsSettingsThatDescribeNoRun) {
  RunSettings settings;
  settings.contact_time_s = 0.4;  // more than half of a 0.75 s stride: no flight
  EXPECT_THROW(simulate_run(settings), std::invalid_argument);
  settings = RunSettings{};
  settings.strides = 1;
  EXPECT_THROW(simulate_run(settings), std::invalid_argument);
}

}  // namespace
}  // namespace footfall::sim
