/*
 * Simulates walks and runs on demand, writes them as recording files, and registers every
 * benchmark case before main starts. A case asks for its files by length; the first request
 * simulates and writes them, and later ones for the same length reuse the paths. One shared
 * LengthFiles holds the current length, so asking for another deletes the previous files, unless
 * the host chose the folder, and ends the life of references handed out earlier. The walk's
 * simulation also yields the tracker's input, with a magnetic field computed from the simulated
 * poses.
 */
#include "simulated_tests.h"

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <footfall/toolkit/units.h>

#include "simulator/run_simulator.h"
#include "simulator/walk_simulator.h"

namespace footfall::bench {
namespace {

// Used for walk and run alike; ten minutes are nominally 256 * 600 = 153600 samples per foot.
constexpr int kFrequencyHz = 256;
// Strides between two turns back along the corridor, and the strides a turn takes.
constexpr int kStridesPerLap = 20;
constexpr int kTurnStrides = 2;
constexpr double kTurnBackDeg = 180.0;
// Sensors mounted askew, as the demo's subject wears them.
constexpr std::uint64_t kRightMountingSeed = 11;
constexpr std::uint64_t kLeftMountingSeed = 12;
// The tracker's default local field: strength in magnetometer units and dip below the horizontal.
constexpr double kFieldStrength = 23.0;
constexpr double kFieldDipDeg = 75.4;

// The folder of the recordings: the host's when FOOTFALL_BENCHMARK_FOLDER is set, else a private
// temporary one removed at exit.
class Folder {
 public:
  // An empty variable counts as unset. With a chosen folder owned_ stays false, which turns both
  // drop() and the destructor's removal into no-ops.
  Folder() {
    if (const char* chosen = std::getenv("FOOTFALL_BENCHMARK_FOLDER"); chosen != nullptr && *chosen != '\0') {
      path_ = chosen;
      std::filesystem::create_directories(path_);
      return;
    }
    // The process id keeps programs running at the same time out of each other's folders.
    path_ = std::filesystem::temp_directory_path() / ("footfall-benchmark-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
    owned_ = true;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    if (owned_) std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Removes a file unless the host asked to keep them.
  void drop(const std::string& file) const {
    std::error_code ignored;
    if (owned_) std::filesystem::remove(file, ignored);
  }

 private:
  std::filesystem::path path_;
  bool owned_ = false;
};

// Built on first use, so a process that asks for no recordings, such as the fresh one measuring a
// road's peak, creates no folder.
Folder& folder() {
  static Folder instance;
  return instance;
}

sim::WalkSettings walk_settings(double seconds) {
  sim::WalkSettings settings;
  settings.frequency = kFrequencyHz;
  settings.duration_s = seconds;
  // Two steps make a stride and a minute has 60 seconds, hence 120. At 120 steps per minute, 600 s
  // give 600 strides.
  const auto strides = static_cast<int>(seconds * settings.cadence_steps_per_min / 120.0);
  // Turns start at strides 20, 42, 64 and so on, and one is added only if strides remain after it.
  // For 600 strides the last starts at 592, since 592 + 2 < 600.
  for (int first = kStridesPerLap; first + kTurnStrides < strides; first += kStridesPerLap + kTurnStrides) {
    settings.turns.push_back({first, kTurnStrides, kTurnBackDeg});
  }
  settings.right_mounting = sim::random_mounting(kRightMountingSeed);
  settings.left_mounting = sim::random_mounting(kLeftMountingSeed);
  return settings;
}

sim::RunSettings run_settings(double seconds) {
  sim::RunSettings settings;
  settings.frequency = kFrequencyHz;
  settings.duration_s = seconds;
  // The same seeds as for the walk, so both tests use the same sensor mountings.
  settings.right_mounting = sim::random_mounting(kRightMountingSeed);
  settings.left_mounting = sim::random_mounting(kLeftMountingSeed);
  return settings;
}

TrackerInput tracker_input_of(const sim::SimulatedFoot& foot) {
  const qx_IMU& imu = foot.imu;
  TrackerInput input;
  input.frequency = imu.config.base_frequency;
  const auto acc = footfall::tri_axial(imu.datasets.at(1));
  const auto gyro = footfall::tri_axial(imu.datasets.at(2));
  // Accelerometer and gyroscope samples are paired by index, so the longer signal is cut to the
  // shorter one's length.
  const Eigen::Index rows = std::min(acc.rows(), gyro.rows());
  // The field in world axes, with z pointing up: about 5.8 along x and -22.3 along z, so it points
  // mostly downwards.
  const Eigen::Vector3d field =
      kFieldStrength * Eigen::Vector3d(std::cos(kFieldDipDeg * kRadiansPerDegree), 0.0,
                                       -std::sin(kFieldDipDeg * kRadiansPerDegree));
  const auto& time = imu.datasets.at(2).time;
  // The vectors need their final size before the maps below take their data pointers, as a map
  // neither owns nor grows its storage. Row-major order puts sample i at elements 3 * i to 3 * i +
  // 2.
  input.acc.resize(3 * static_cast<std::size_t>(rows));
  input.gyro.resize(input.acc.size());
  input.mag.resize(input.acc.size());
  using Rows = Eigen::Map<Eigen::Matrix<float, Eigen::Dynamic, 3, Eigen::RowMajor>>;
  Rows acc_rows(input.acc.data(), rows, 3);
  Rows gyro_rows(input.gyro.data(), rows, 3);
  Rows mag_rows(input.mag.data(), rows, 3);
  acc_rows = acc.topRows(rows).cast<float>();
  gyro_rows = gyro.topRows(rows).cast<float>();
  for (Eigen::Index i = 0; i < rows; ++i) {
    const sim::FootPose pose = foot.trajectory.pose(time[static_cast<std::size_t>(i)]);
    // The orientation turns sensor axes into world axes; the conjugate of a unit quaternion is its
    // inverse, which brings the world field into sensor axes.
    const Eigen::Quaterniond world_to_sensor = sim::sensor_orientation(pose, foot.mounting).conjugate();
    mag_rows.row(i) = (world_to_sensor * field).cast<float>().transpose();
  }
  return input;
}

// The recordings of the length last asked for; an earlier length's are dropped.
struct LengthFiles {
  std::string name;
  std::optional<TwoFeet> walk;
  std::optional<TwoFeet> run;
  std::unique_ptr<TrackerInput> tracker;

  void drop() {
    // The list holds copies of the two optionals; one that was never made is empty and skipped.
    // The reset afterwards also frees the tracker input and clears the name, so the caller must
    // set the name after drop().
    for (const auto& files : {walk, run}) {
      if (files) {
        folder().drop(files->right);
        folder().drop(files->left);
      }
    }
    *this = LengthFiles{};
  }
};

// Holds one length at a time. Returning to an earlier length simulates it again, so cases should
// be grouped by length.
LengthFiles& files_of(const Length& length) {
  static LengthFiles current;
  if (current.name != length.name) {
    current.drop();
    current.name = length.name;
  }
  return current;
}

// Fills the walk's paths and the tracker input from one simulation, so whichever is asked for
// first also provides the other.
void make_walk(LengthFiles& files, const Length& length) {
  const sim::SimulatedWalk walk = sim::simulate_walk(walk_settings(length.seconds));
  const std::string suffix = std::string("-") + length.name + ".bin";
  TwoFeet paths{folder().file("walk-right" + suffix), folder().file("walk-left" + suffix)};
  sim::write_walk(walk, paths.right, paths.left);
  files.walk = paths;
  files.tracker = std::make_unique<TrackerInput>(tracker_input_of(walk.right));
}

}  // namespace

const TwoFeet& walk_files(const Length& length) {
  LengthFiles& files = files_of(length);
  if (!files.walk) make_walk(files, length);
  return *files.walk;
}

const TwoFeet& run_files(const Length& length) {
  LengthFiles& files = files_of(length);
  // Made apart from the walk, so a filter that selects only walking cases never pays for
  // simulating a run.
  if (!files.run) {
    const sim::SimulatedRun run = sim::simulate_run(run_settings(length.seconds));
    const std::string suffix = std::string("-") + length.name + ".bin";
    TwoFeet paths{folder().file("run-right" + suffix), folder().file("run-left" + suffix)};
    sim::write_run(run, paths.right, paths.left);
    files.run = paths;
  }
  return *files.run;
}

const TrackerInput& tracker_input(const Length& length) {
  LengthFiles& files = files_of(length);
  if (!files.tracker) make_walk(files, length);
  return *files.tracker;
}

benchmark::internal::Benchmark* register_case(const std::string& name,
                                              void (*run)(benchmark::State&, const Length&),
                                              const Length& length) {
  // Real time makes the rate counters use wall-clock time instead of the main thread's CPU time.
  return benchmark::RegisterBenchmark((name + "/" + length.name).c_str(), run, length)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void count_samples(benchmark::State& state, double samples, const char* counter) {
  // The rate is samples times iterations over time, and kInvert turns it into time per sample: 10
  // iterations over 1000000 samples in 2 s give 200 ns. Call this after the timing loop, when the
  // iteration count is complete.
  state.counters[counter] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}

namespace {

// One length at a time, in registration order, so that all benchmarks of a length run together.
const bool registered = [] {
  // Runs during static initialisation, so the cases exist before main runs them. Registering also
  // records each road by family, which is how the fresh process finds the road named in its
  // arguments. Nothing is simulated yet.
  for (const Length& length : kLengths) {
    register_reading(length);
    register_walking(length);
    register_running(length);
    register_tracker(length);
  }
  return true;
}();

}  // namespace

}  // namespace footfall::bench
