// The walking road on a simulated two-foot walk: each stage alone, and the whole road from the two
// recording files to the serialised "v2+" report. The counter per_sample is the time per sample
// of one foot: a case's time over the gyroscope samples of both recordings.
//
// A stage runs on a fresh copy of what the stages before it made, copied while the clock is
// stopped; what the stages before made is computed once per length.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <footfall/gait/gait.h>
#include <footfall/gait_report/gait_report.h>
#include <footfall/input/input.h>

#include "simulated_tests.h"

namespace footfall::bench {
namespace {

constexpr float kFootLengthCm = 28.0F;  // shoe length: the clearance parameters are computed

enum class WalkStage { read, calibrate, temporal, spatial, statistics };

void run_stage(gait_analysis& analysis, WalkStage stage, const TwoFeet& files) {
  switch (stage) {
    case WalkStage::read:
      analysis.filenames = {files.right, files.left};
      analysis.report_version = "v2+";
      qx_read(analysis.imus, analysis.filenames);
      qx_sync(analysis.imus);
      return;
    case WalkStage::calibrate:
      gait_calibrate(analysis.imus, gait_calibrate_settings{});
      return;
    case WalkStage::temporal:
      gait_prepare_result(analysis.result, analysis.imus);
      gait_analyze_temporal(analysis.result, gait_analyze_temporal_settings{});
      return;
    case WalkStage::spatial: {
      gait_analyze_spatial_settings spatial;
      spatial.foot_length = kFootLengthCm;
      gait_analyze_spatial(analysis.result, spatial);
      return;
    }
    case WalkStage::statistics:
      gait_generate_statistics(analysis.result, gait_generate_statistics_settings{});
      return;
  }
}

// A copied gait_result still points into the original's recordings and cycles: points it at
// `imus` (recording i of the original's `original_imus` becomes imus[i]) and at its own cycles.
void repoint(gait_result& copy, const gait_result& original, std::vector<qx_IMU>& imus,
             const std::vector<qx_IMU>& original_imus) {
  std::unordered_map<const gait_foot_cycle*, gait_foot_cycle*> cycles;
  for (std::size_t i = 0; i < copy.feet.size(); ++i) {
    gait_foot_result& foot = copy.feet[i];
    const gait_foot_result& source = original.feet[i];
    for (std::size_t r = 0; r < original_imus.size(); ++r) {
      if (source.imu == &original_imus[r]) foot.imu = &imus[r];
    }
    if (original.left_foot == &source) copy.left_foot = &foot;
    if (original.right_foot == &source) copy.right_foot = &foot;
    auto to = foot.cycles.begin();
    for (const gait_foot_cycle& from : source.cycles) cycles[&from] = &*to++;
  }
  for (gait_feet_cycle& cycle : copy.bilateral.cycles) {
    if (cycle.right_cycle != nullptr) cycle.right_cycle = cycles.at(cycle.right_cycle);
    if (cycle.left_cycle != nullptr) cycle.left_cycle = cycles.at(cycle.left_cycle);
  }
}

// The analysis after the stages up to `last`, for one length at a time.
gait_analysis& walk_after(const Length& length, WalkStage last) {
  struct Chain {
    std::string length;
    int stages = 0;  // run so far
    gait_analysis analysis;
  };
  static Chain chain;
  if (chain.length != length.name || chain.stages > static_cast<int>(last) + 1) {
    chain = Chain{length.name, 0, {}};
  }
  const TwoFeet& files = walk_files(length);
  while (chain.stages <= static_cast<int>(last))
    run_stage(chain.analysis, static_cast<WalkStage>(chain.stages++), files);
  return chain.analysis;
}

double foot_samples(const gait_analysis& analysis) {
  double samples = 0.0;
  for (const qx_IMU& imu : analysis.imus) samples += static_cast<double>(imu.datasets.at(2).count);
  return samples;
}

double decoded_bytes(const std::vector<qx_IMU>& imus) {
  double bytes = 0.0;
  for (const qx_IMU& imu : imus) {
    for (const auto& [key, dataset] : imu.datasets) {
      bytes += static_cast<double>((dataset.data.size() + dataset.time.size()) * sizeof(double));
    }
  }
  return bytes;
}

// One stage on a copy of the analysis before it. The statistics stage reads the recordings
// without changing them, so its copy shares the cached ones.
template <WalkStage stage>
void walk_stage(benchmark::State& state, const Length& length) {
  gait_analysis& before = walk_after(length, static_cast<WalkStage>(static_cast<int>(stage) - 1));
  const TwoFeet& files = walk_files(length);
  for (auto _ : state) {
    state.PauseTiming();
    auto analysis = std::make_unique<gait_analysis>();
    if constexpr (stage == WalkStage::statistics) {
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

void walk_report(benchmark::State& state, const Length& length) {
  const gait_analysis& analysis = walk_after(length, WalkStage::statistics);
  for (auto _ : state) {
    nlohmann::json document;
    benchmark::DoNotOptimize(gait_report(document, analysis));
    std::string text = document.dump();
    benchmark::DoNotOptimize(text);
  }
  count_samples(state, foot_samples(analysis));
}

// The whole road as a host runs it. The first pass also measures the resident set's peak growth
// over the decoded datasets (counter peak_memory_x).
void walk_files_to_report(benchmark::State& state, const Length& length) {
  const TwoFeet& files = walk_files(length);
  double samples = 0.0;
  double peak_ratio = 0.0;
  for (auto _ : state) {
    auto road = [&] {
      gait_analysis analysis;
      for (int stage = 0; stage <= static_cast<int>(WalkStage::statistics); ++stage) {
        run_stage(analysis, static_cast<WalkStage>(stage), files);
      }
      nlohmann::json document;
      gait_report(document, analysis);
      std::string text = document.dump();
      benchmark::DoNotOptimize(text);
      if (samples == 0.0) {
        samples = foot_samples(analysis);
        peak_ratio = decoded_bytes(analysis.imus);
      }
    };
    if (samples == 0.0) {
      const double growth = peak_growth_bytes(road);
      peak_ratio = growth / peak_ratio;
    } else {
      road();
    }
  }
  count_samples(state, samples);
  state.counters["peak_memory_x"] = peak_ratio;
}

}  // namespace

void register_walking(const Length& length) {
  register_case("walk/files_to_report", walk_files_to_report, length);
  register_case("walk/calibrate", walk_stage<WalkStage::calibrate>, length);
  register_case("walk/temporal", walk_stage<WalkStage::temporal>, length);
  register_case("walk/spatial", walk_stage<WalkStage::spatial>, length);
  register_case("walk/statistics", walk_stage<WalkStage::statistics>, length);
  register_case("walk/report", walk_report, length);
}

}  // namespace footfall::bench
