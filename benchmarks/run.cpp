// The running road on a simulated two-foot run with a barometer: each stage alone, and the whole
// road from the two recording files to the serialised report. The counter per_sample is the time
// per sample of one foot: a case's time over the gyroscope samples of both recordings.
//
// A stage runs on a fresh copy of what the stages before it made, copied while the clock is
// stopped; what the stages before made is computed once per length.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <footfall/input/input.h>
#include <footfall/run/run.h>
#include <footfall/run_report/run_report.h>

#include "simulated_tests.h"

namespace footfall::bench {
namespace {

enum class RunStage { read, calibrate, temporal, spatial, speed, statistics };

// The files are read left foot first, as footfall-run takes them.
void run_stage(run_analysis& analysis, RunStage stage, const TwoFeet& files) {
  run_result& result = analysis.result;
  switch (stage) {
    case RunStage::read:
      analysis.filenames = {files.left, files.right};
      qx_read(analysis.imus, analysis.filenames);
      qx_sync(analysis.imus);
      return;
    case RunStage::calibrate:
      run_calibrate(analysis.imus, run_calibrate_settings{});
      return;
    case RunStage::temporal:
      for (qx_IMU& imu : analysis.imus) result.feet.emplace_back().imu = &imu;
      run_analyze_temporal(result, run_analyze_temporal_settings{});
      return;
    case RunStage::spatial: {
      run_analyze_spatial_settings sides;
      sides.left_foot_index = 0;
      sides.right_foot_index = 1;
      run_analyze_spatial(result, sides);
      return;
    }
    case RunStage::speed: {
      run_analyze_speed_settings speed;
      run_analyze_speed(result, speed);
      return;
    }
    case RunStage::statistics:
      run_generate_statistics(result);
      return;
  }
}

// A copied run_result still points into the original's recordings and feet: points it at `imus`
// (recording i of `original_imus` becomes imus[i]) and at its own feet.
void repoint(run_result& copy, const run_result& original, std::vector<qx_IMU>& imus,
             const std::vector<qx_IMU>& original_imus) {
  for (std::size_t i = 0; i < copy.feet.size(); ++i) {
    for (std::size_t r = 0; r < original_imus.size(); ++r) {
      if (original.feet[i].imu == &original_imus[r]) copy.feet[i].imu = &imus[r];
    }
    if (original.left_foot == &original.feet[i]) copy.left_foot = &copy.feet[i];
    if (original.right_foot == &original.feet[i]) copy.right_foot = &copy.feet[i];
  }
}

// The analysis after the stages up to `last`, for one length at a time.
run_analysis& run_after(const Length& length, RunStage last) {
  struct Chain {
    std::string length;
    int stages = 0;  // run so far
    run_analysis analysis;
  };
  static Chain chain;
  if (chain.length != length.name || chain.stages > static_cast<int>(last) + 1) {
    chain = Chain{length.name, 0, {}};
  }
  const TwoFeet& files = run_files(length);
  while (chain.stages <= static_cast<int>(last)) {
    run_stage(chain.analysis, static_cast<RunStage>(chain.stages++), files);
  }
  return chain.analysis;
}

double foot_samples(const run_analysis& analysis) {
  double samples = 0.0;
  for (const qx_IMU& imu : analysis.imus) samples += static_cast<double>(imu.datasets.at(2).count);
  return samples;
}

// One stage on a copy of the analysis before it. The statistics stage reads the recordings
// without changing them, so its copy shares the cached ones; the others get recordings of their
// own, since calibration rotates them and the speed stage filters the barometer in place.
template <RunStage stage>
void run_stage_case(benchmark::State& state, const Length& length) {
  run_analysis& before = run_after(length, static_cast<RunStage>(static_cast<int>(stage) - 1));
  const TwoFeet& files = run_files(length);
  for (auto _ : state) {
    state.PauseTiming();
    auto analysis = std::make_unique<run_analysis>();
    if constexpr (stage == RunStage::statistics) {
      analysis->result = before.result;
      repoint(analysis->result, before.result, before.imus, before.imus);
    } else {
      *analysis = before;
      repoint(analysis->result, before.result, analysis->imus, before.imus);
    }
    state.ResumeTiming();
    run_stage(*analysis, stage, files);
    state.PauseTiming();
    analysis.reset();
    state.ResumeTiming();
  }
  count_samples(state, foot_samples(before));
}

void run_report_case(benchmark::State& state, const Length& length) {
  const run_analysis& analysis = run_after(length, RunStage::statistics);
  for (auto _ : state) {
    nlohmann::json document;
    benchmark::DoNotOptimize(run_report(document, analysis));
    std::string text = document.dump();
    benchmark::DoNotOptimize(text);
  }
  count_samples(state, foot_samples(analysis));
}

// The whole road as a host runs it.
void run_files_to_report(benchmark::State& state, const Length& length) {
  const TwoFeet& files = run_files(length);
  double samples = 0.0;
  for (auto _ : state) {
    run_analysis analysis;
    for (int stage = 0; stage <= static_cast<int>(RunStage::statistics); ++stage) {
      run_stage(analysis, static_cast<RunStage>(stage), files);
    }
    nlohmann::json document;
    run_report(document, analysis);
    std::string text = document.dump();
    benchmark::DoNotOptimize(text);
    samples = foot_samples(analysis);
  }
  count_samples(state, samples);
}

}  // namespace

void register_running(const Length& length) {
  register_case("run/files_to_report", run_files_to_report, length);
  register_case("run/calibrate", run_stage_case<RunStage::calibrate>, length);
  register_case("run/temporal", run_stage_case<RunStage::temporal>, length);
  register_case("run/spatial", run_stage_case<RunStage::spatial>, length);
  register_case("run/speed", run_stage_case<RunStage::speed>, length);
  register_case("run/statistics", run_stage_case<RunStage::statistics>, length);
  register_case("run/report", run_report_case, length);
}

}  // namespace footfall::bench
