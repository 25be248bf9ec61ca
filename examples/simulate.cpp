// footfall-simulate: development support for the demo, not a host. Writes a simulated two-foot walk
// and run as recording files, the true values the analysis should find, and the right foot's walk
// as the sample stream that footfall-track reads.
//
//   footfall-simulate DIRECTORY
//
// writes walk-left.bin, walk-right.bin, walk-truth.json, walk-right-samples.txt, run-left.bin,
// run-right.bin and run-truth.json into DIRECTORY, which must exist. A file that cannot be written
// whole is named on standard error with the system's reason, removed, and the exit status is 1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <footfall/input/input.h>

#include "simulator/recording_writer.h"
#include "simulator/run_simulator.h"
#include "simulator/walk_simulator.h"

namespace {

using footfall::sim::RunContactTruth;
using footfall::sim::WalkStrideTruth;

// Sensors that are not mounted square on the shoe, as on a real subject.
constexpr std::uint64_t kRightMountingSeed = 11;
constexpr std::uint64_t kLeftMountingSeed = 12;

// Mean of the finite values of `member` over `records`.
template <class Record>
double mean_of(const std::vector<Record>& records, double Record::*member) {
  double sum = 0.0;
  int count = 0;
  for (const Record& record : records) {
    if (!std::isfinite(record.*member)) continue;
    sum += record.*member;
    ++count;
  }
  return count > 0 ? sum / count : std::nan("");
}

// "L" or "R", as the reports name the feet.
const char* side_name(footfall::sim::Side side) {
  return side == footfall::sim::Side::left ? "L" : "R";
}

// Nose-up pitch rate of the foot in deg/s just after t.
double pitch_rate_deg_per_s(const footfall::sim::FootTrajectory& foot, double t) {
  constexpr double kStepS = 1e-6;
  return (footfall::sim::foot_pitch_deg(foot.pose(t + kStepS)) -
          footfall::sim::foot_pitch_deg(foot.pose(t))) /
         kStepS;
}

// Writes `text` as the file `path`, whole or not at all.
void write_text(const std::string& path, const std::string& text) {
  footfall::simulator::write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void write_json(const std::string& path, const nlohmann::json& value) {
  write_text(path, value.dump(2) + '\n');
}

// The right foot's walk as "fs HZ" and one "ax ay az gx gy gz" line per sample (g, deg/s).
void write_samples(const std::string& path, const qx_IMU& imu) {
  std::ostringstream file;
  file << "# simulated right foot, walking; acceleration in g, angular rate in deg/s, sensor axes\n";
  file << "fs " << imu.config.base_frequency << '\n';
  const auto acceleration = footfall::tri_axial(imu.datasets.at(1));
  const auto angular_rate = footfall::tri_axial(imu.datasets.at(2));
  char line[160];
  for (Eigen::Index i = 0; i < std::min(acceleration.rows(), angular_rate.rows()); ++i) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.4f %.4f %.4f\n", acceleration(i, 0),
                  acceleration(i, 1), acceleration(i, 2), angular_rate(i, 0), angular_rate(i, 1),
                  angular_rate(i, 2));
    file << line;
  }
  write_text(path, file.str());
}

nlohmann::json simulate_walk(const std::string& directory) {
  footfall::sim::WalkSettings settings;
  settings.strides = 40;
  settings.right_mounting = footfall::sim::random_mounting(kRightMountingSeed);
  settings.left_mounting = footfall::sim::random_mounting(kLeftMountingSeed);
  const footfall::sim::SimulatedWalk walk = footfall::sim::simulate_walk(settings);
  footfall::sim::write_walk(walk, directory + "/walk-right.bin", directory + "/walk-left.bin");
  write_samples(directory + "/walk-right-samples.txt", walk.right.imu);

  std::vector<WalkStrideTruth> strides = walk.right.strides;
  strides.insert(strides.end(), walk.left.strides.begin(), walk.left.strides.end());
  const WalkStrideTruth& first = walk.right.strides.front();
  const WalkStrideTruth& last = walk.right.strides.back();
  // Every stride, keyed by the heel strike that ends it; NaN (null) where a value has no stride.
  nlohmann::json per_stride = nlohmann::json::array();
  for (const WalkStrideTruth& s : strides) {
    per_stride.push_back({{"side", side_name(s.side)},
                          {"event_s", s.heel_strike_s},
                          {"stride_time_s", s.stride_time_s},
                          {"stance_percent", s.stance_percent},
                          {"stride_length_m", s.stride_length_m}});
  }
  return {
      {"strides", per_stride},
      {"strides_per_foot", settings.strides},
      {"stride_time_s", mean_of(strides, &WalkStrideTruth::stride_time_s)},
      {"cadence_steps_per_min", settings.cadence_steps_per_min},
      {"stance_percent", mean_of(strides, &WalkStrideTruth::stance_percent)},
      {"stride_length_m", mean_of(strides, &WalkStrideTruth::stride_length_m)},
      {"speed_m_per_s", settings.speed_m_per_s},
      {"right_distance_m", (last.end_position - first.start_position).head<2>().norm()},
  };
}

nlohmann::json simulate_run(const std::string& directory) {
  footfall::sim::RunSettings settings;
  settings.strides = 40;
  settings.right_mounting = footfall::sim::random_mounting(kRightMountingSeed);
  settings.left_mounting = footfall::sim::random_mounting(kLeftMountingSeed);
  const footfall::sim::SimulatedRun run = footfall::sim::simulate_run(settings);
  footfall::sim::write_run(run, directory + "/run-right.bin", directory + "/run-left.bin");

  const std::vector<RunContactTruth>& contacts = run.contacts;
  // Every contact, keyed by its initial contact, with the foot's pitch rate as it lands.
  nlohmann::json per_contact = nlohmann::json::array();
  for (const RunContactTruth& c : contacts) {
    const footfall::sim::SimulatedFoot& foot = c.side == footfall::sim::Side::left ? run.left : run.right;
    per_contact.push_back(
        {{"side", side_name(c.side)},
         {"event_s", c.initial_contact_s},
         {"stride_time_s", c.stride_time_s},
         {"contact_time_s", c.contact_time_s},
         {"flight_time_s", c.flight_time_s},
         {"strike_angle_deg", c.strike_angle_deg},
         {"pitch_rate_deg_per_s", pitch_rate_deg_per_s(foot.trajectory, c.initial_contact_s)},
         {"speed_m_per_s", c.speed_m_per_s}});
  }
  return {
      {"strides", per_contact},
      {"frequency_hz", settings.frequency},
      {"strides_per_foot", settings.strides},
      {"stride_time_s", mean_of(contacts, &RunContactTruth::stride_time_s)},
      {"cadence_steps_per_min", settings.cadence_steps_per_min},
      {"contact_time_s", mean_of(contacts, &RunContactTruth::contact_time_s)},
      {"flight_time_s", mean_of(contacts, &RunContactTruth::flight_time_s)},
      {"strike_angle_deg", mean_of(contacts, &RunContactTruth::strike_angle_deg)},
      {"speed_m_per_s", mean_of(contacts, &RunContactTruth::speed_m_per_s)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: footfall-simulate DIRECTORY\n"
      "  Writes simulated walking and running recordings and their true values.\n";
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage << std::flush;
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  if (argc != 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string directory = argv[1];
  try {
    write_json(directory + "/walk-truth.json", simulate_walk(directory));
    write_json(directory + "/run-truth.json", simulate_run(directory));
  } catch (const std::exception& e) {
    std::cerr << "footfall-simulate: " << e.what() << '\n';
    return 1;
  }
  return EXIT_SUCCESS;
}
