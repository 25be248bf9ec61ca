// The walking road from two recording files to finished report, on a simulated walk of the given
// number of minutes at 256 Hz. The counter per_foot_sample is the time per sample of one foot:
// the whole road divided by the samples of both recordings.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <footfall/gait/gait.h>
#include <footfall/gait_report/gait_report.h>
#include <footfall/input/input.h>

#include "simulator/walk_simulator.h"

namespace {

struct WalkFiles {
  std::string right;
  std::string left;
  double foot_samples = 0.0;  // of both recordings
};

WalkFiles simulated_walk_files(int minutes) {
  footfall::sim::WalkSettings settings;
  settings.frequency = 256;
  settings.duration_s = 60.0 * minutes;
  // A lap of a long corridor: a turn back every 20 strides.
  const int strides = static_cast<int>(settings.duration_s * settings.cadence_steps_per_min / 120.0);
  for (int first = 20; first + 2 < strides; first += 22) settings.turns.push_back({first, 2, 180.0});
  const footfall::sim::SimulatedWalk walk = footfall::sim::simulate_walk(settings);
  const auto folder = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(minutes);
  WalkFiles files{(folder / ("footfall-benchmark-walk-right-" + tag + ".bin")).string(),
                  (folder / ("footfall-benchmark-walk-left-" + tag + ".bin")).string(), 0.0};
  footfall::sim::write_walk(walk, files.right, files.left);
  files.foot_samples =
      static_cast<double>(walk.right.imu.datasets.at(2).count + walk.left.imu.datasets.at(2).count);
  return files;
}

void BM_WalkingRoad(benchmark::State& state) {
  const WalkFiles files = simulated_walk_files(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    gait_analysis analysis;
    analysis.filenames = {files.right, files.left};
    analysis.report_version = "v2";
    qx_read(analysis.imus, analysis.filenames);
    qx_sync(analysis.imus);
    gait_calibrate(analysis.imus, {});
    gait_result& result = analysis.result;
    gait_prepare_result(result, analysis.imus);
    gait_analyze_temporal(result, {});
    gait_analyze_spatial_settings spatial;
    spatial.foot_length = 28.0F;
    gait_analyze_spatial(result, spatial);
    gait_generate_statistics(result, {28.0F});
    nlohmann::json document;
    benchmark::DoNotOptimize(gait_report(document, analysis));
  }
  std::filesystem::remove(files.right);
  std::filesystem::remove(files.left);
  state.counters["per_foot_sample"] = benchmark::Counter(
      files.foot_samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkingRoad)->Arg(2)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
