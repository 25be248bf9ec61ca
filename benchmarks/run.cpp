// The running road from recording file to finished report, on the long jog of the shared
// recordings (folder in FOOTFALL_RECORDINGS) repeated end to end. The counter per_sample is the
// time per gyroscope sample of the one foot.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <footfall/input/input.h>
#include <footfall/run/run.h>
#include <footfall/run_report/run_report.h>

#include "simulator/recording_writer.h"

namespace {

// The jog's inertial samples repeated `repeats` times, written as one recording file.
std::string repeated_jog(const std::string& folder, int repeats, Eigen::Index& samples) {
  std::vector<qx_IMU> jog;
  qx_read(jog, {folder + "/long-jog.bin"});
  const auto accel = footfall::tri_axial(jog.at(0).datasets.at(1));
  const auto gyro = footfall::tri_axial(jog.at(0).datasets.at(2));
  samples = std::min(accel.rows(), gyro.rows()) * repeats;
  const int fs = jog[0].config.base_frequency;
  footfall::simulator::RecordingBuilder builder(fs);
  builder
      .accelerometer(accel.topRows(samples / repeats).replicate(repeats, 1), jog[0].config.accel->frequency)
      .gyroscope(gyro.topRows(samples / repeats).replicate(repeats, 1), jog[0].config.gyro->frequency);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("footfall-benchmark-jog-" + std::to_string(repeats) + ".bin"))
                               .string();
  builder.write(path);
  return path;
}

void BM_RunningRoad(benchmark::State& state) {
  const char* folder = std::getenv("FOOTFALL_RECORDINGS");
  if (folder == nullptr) {
    state.SkipWithError("FOOTFALL_RECORDINGS is not set");
    return;
  }
  Eigen::Index samples = 0;
  const std::string path = repeated_jog(folder, static_cast<int>(state.range(0)), samples);
  for (auto _ : state) {
    run_analysis analysis;
    qx_read(analysis.imus, {path});
    run_calibrate_settings calibration;
    calibration.relaxed_static_detection = true;
    run_calibrate(analysis.imus, calibration);
    run_result& result = analysis.result;
    result.feet.resize(1);
    result.feet[0].imu = &analysis.imus[0];
    run_analyze_temporal(result, {});
    run_analyze_spatial(result, {-1, 0});
    run_analyze_speed_settings speed;
    run_analyze_speed(result, speed);
    run_generate_statistics(result);
    nlohmann::json document;
    benchmark::DoNotOptimize(run_report(document, analysis));
  }
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(samples),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunningRoad)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
