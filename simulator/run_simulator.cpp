#include "simulator/run_simulator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "simulator/simulated_recording.h"
#include "simulator/stance_plan.h"

namespace footfall::sim {

namespace {

// Shares of the contact time: initial contact to foot flat, heel-off to lift-off. A running foot
// is never still in stance: its heel starts to rise as soon as it is flat.
constexpr double kStrikeRockerShare = 0.2;
constexpr double kToeRockerShare = 0.8;
constexpr double kMinContactS = 0.1;
constexpr int kFewestStrides = 2;  // per foot

// A running swing: the foot folds further after lift-off, swings through quickly and lands from
// higher up than in walking.
StrideShape running_shape(const RunSettings& s, Side side) {
  StrideShape shape;
  shape.strike_pitch_deg = s.strike_angle_deg;
  shape.toe_off_pitch_deg = s.lift_off_angle_deg;
  shape.swing_low_fraction = 0.3;
  shape.swing_out_m = side == Side::left ? 0.02 : -0.02;
  shape.clearance_m = 0.2;
  shape.impact_m_per_s = 0.3;
  shape.impact_s = 0.025;
  return shape;
}

void check(const RunSettings& s) {
  const double stride_time = 120.0 / s.cadence_steps_per_min;
  const bool valid = s.frequency > 0 && s.barometer_frequency > 0 && s.speed_m_per_s > 0.0 &&
                     s.cadence_steps_per_min > 0.0 && s.contact_time_s >= kMinContactS &&
                     s.contact_time_s < 0.5 * stride_time && s.standing_s >= 0.0 &&
                     std::isfinite(s.standing_s) && (s.duration_s > 0.0 || s.strides >= kFewestStrides);
  if (!valid) throw std::invalid_argument("the run settings describe no run");
}

void add_barometer(qx_IMU& imu, const SimulatedRun& run, const RunSettings& s, std::uint64_t seed) {
  const auto count = static_cast<std::size_t>(std::floor(run.duration_s * s.barometer_frequency)) + 1;
  qx_Dataset& baro = imu.datasets[3];
  baro.channels = 2;
  baro.count = count;
  baro.data.resize(2 * count);
  baro.time.resize(count);
  std::mt19937_64 generator(seed);
  std::normal_distribution<double> noise(0.0, s.pressure_noise_hpa);
  for (std::size_t i = 0; i < count; ++i) {
    baro.time[i] = static_cast<double>(i) / s.barometer_frequency;
    baro.data[i] = pressure_at_altitude_hpa(run.altitude_m(baro.time[i])) +
                   (s.pressure_noise_hpa > 0.0 ? noise(generator) : 0.0);
    baro.data[count + i] = s.temperature_c;
  }
  imu.config.baro->enabled = true;
  imu.config.baro->frequency = s.barometer_frequency;
}

}  // namespace

double pressure_at_altitude_hpa(double altitude_m) {
  // Standard atmosphere below 11 km: p = p0 (1 - L h / T0)^(g M / (R L)).
  constexpr double kLapseOverTemperature = 2.25577e-5;  // 1/m
  constexpr double kExponent = 5.25588;
  return kSeaLevelPressureHpa * std::pow(1.0 - kLapseOverTemperature * altitude_m, kExponent);
}

double SimulatedRun::altitude_m(double t) const {
  return start_altitude_m + climb_m_per_s * (std::clamp(t, run_start_s, run_end_s) - run_start_s);
}

SimulatedRun simulate_run(const RunSettings& settings) {
  check(settings);
  StancePlan plan = paced_plan(pace_of(settings, kFewestStrides));
  plan.stance_time_s = settings.contact_time_s;
  plan.strike_rocker_s = kStrikeRockerShare * settings.contact_time_s;
  plan.toe_rocker_s = kToeRockerShare * settings.contact_time_s;
  plan.climb_m_per_s = settings.climb_m_per_s;
  const double last_contact = last_strike_s(plan);

  SimulatedRun run;
  run.duration_s = recording_duration_s(plan);
  run.start_altitude_m = settings.start_altitude_m;
  run.climb_m_per_s = settings.climb_m_per_s;
  run.run_start_s = settings.standing_s;
  run.run_end_s = last_contact;

  for (const Side side : {Side::right, Side::left}) {
    SimulatedFoot& foot = side == Side::right ? run.right : run.left;
    foot.side = side;
    foot.trajectory =
        FootTrajectory(plan_stances(plan, side), running_shape(settings, side), settings.geometry);
    foot.mounting = side == Side::left ? settings.left_mounting : settings.right_mounting;
    SensorNoise noise = settings.noise;
    if (side == Side::left) ++noise.seed;
    foot.imu = sample_recording(foot.trajectory, settings.frequency, run.duration_s, foot.mounting, noise);
    foot.strides = stride_truths(foot.trajectory, side);
    add_barometer(foot.imu, run, settings, noise.seed + 7919);

    // Every stance but the standing one opens with a contact, found from the pose as are the
    // lift-offs; the strike angle is the foot's pitch at that instant.
    const std::vector<Stance>& stances = foot.trajectory.stances();
    for (std::size_t k = 1; k < stances.size(); ++k) {
      RunContactTruth contact;
      contact.side = side;
      contact.initial_contact_s = foot.trajectory.contact_s(k - 1);
      // The closing stance is the runner standing still: it never lifts off.
      if (std::isfinite(stances[k].toe_off_s)) {
        contact.lift_off_s = foot.trajectory.lift_off_s(k);
        contact.contact_time_s = contact.lift_off_s - contact.initial_contact_s;
      }
      if (k + 1 < stances.size()) {
        contact.stride_time_s = foot.trajectory.contact_s(k) - contact.initial_contact_s;
        contact.mid_swing_s = foot.trajectory.mid_swing_s(k);
      }
      contact.strike_angle_deg = foot_pitch_deg(foot.trajectory.pose(contact.initial_contact_s));
      contact.speed_m_per_s = settings.speed_m_per_s;
      run.contacts.push_back(contact);
    }
  }
  std::sort(run.contacts.begin(), run.contacts.end(), [](const RunContactTruth& a, const RunContactTruth& b) {
    return a.initial_contact_s < b.initial_contact_s;
  });
  for (std::size_t i = 0; i + 1 < run.contacts.size(); ++i) {
    if (!std::isnan(run.contacts[i].lift_off_s)) {
      run.contacts[i].flight_time_s = run.contacts[i + 1].initial_contact_s - run.contacts[i].lift_off_s;
    }
  }
  return run;
}

void write_run(const SimulatedRun& run, const std::string& right_path, const std::string& left_path) {
  write_recording_pair(right_path, run.right.imu, left_path, run.left.imu);
}

}  // namespace footfall::sim
