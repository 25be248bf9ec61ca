// The cases every road shares: each stage alone, the report alone, and the whole road from the two
// recording files to the serialised report. The counter per_sample is the time per sample of one
// foot: a case's time over the gyroscope samples of both recordings.
//
// A stage runs on a fresh copy of what the stages before it made, copied while the clock is
// stopped; what the stages before made is computed once per length.
//
// A road describes itself to RoadCases with:
//   using Analysis;                                  the host's record of one test
//   static constexpr const char* kFamily;            the first part of its cases' names
//   static constexpr std::array<const char*, N> kStages;  reading first, statistics last
//   static const TwoFeet& files(const Length&);
//   static void run_stage(Analysis&, std::size_t stage, const TwoFeet&);
//   static void repoint(Result& copy, const Result& original, std::vector<qx_IMU>& imus,
//                       const std::vector<qx_IMU>& original_imus);
//                                                    points a copied result at `imus` (recording i
//                                                    of `original_imus` becomes imus[i]) and at
//                                                    its own parts
//   static bool report(nlohmann::json&, const Analysis&);
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <footfall/input/input.h>

#include "simulated_tests.h"

namespace footfall::bench {

// Gyroscope samples of all recordings together, and the bytes of all their decoded samples and
// times.
double foot_samples(const std::vector<qx_IMU>& imus);
double decoded_bytes(const std::vector<qx_IMU>& imus);

// What one pass of a whole road saw.
struct RoadTotals {
  double samples = 0.0;        // foot_samples
  double decoded_bytes = 0.0;  // decoded_bytes
};

// Makes `road` known to fresh_peak_ratio under `family`.
void register_road(const char* family, RoadTotals (*road)(const TwoFeet& files));

// Runs the road registered as `family` once on `files` in a fresh process of this program, and
// returns the growth of that process's resident set at its peak over the road's decoded signals.
// NaN where it cannot be measured (no /proc, the process failed).
double fresh_peak_ratio(const char* family, const TwoFeet& files);

template <class Road>
class RoadCases {
 public:
  using Analysis = typename Road::Analysis;
  static constexpr std::size_t kStatistics = Road::kStages.size() - 1;

  // Registers the road's cases on `length`, and the road itself for peak measurement in a fresh
  // process.
  static void register_on(const Length& length) {
    register_road(Road::kFamily, &road_once);
    const std::string family = Road::kFamily;
    register_case(family + "/files_to_report", files_to_report, length);
    register_stages(family, length, std::make_index_sequence<kStatistics>{});
    register_case(family + "/report", report_case, length);
  }

 private:
  // Everything a host does, from reading the files to the report's text.
  static RoadTotals road_once(const TwoFeet& files) {
    Analysis analysis;
    for (std::size_t stage = 0; stage <= kStatistics; ++stage) Road::run_stage(analysis, stage, files);
    nlohmann::json document;
    Road::report(document, analysis);
    std::string text = document.dump();
    benchmark::DoNotOptimize(text);
    return {foot_samples(analysis.imus), decoded_bytes(analysis.imus)};
  }

  // The analysis after the stages up to `last`, for one length at a time.
  static Analysis& after(const Length& length, std::size_t last) {
    struct Chain {
      std::string length;
      std::size_t stages = 0;  // run so far
      Analysis analysis;
    };
    static Chain chain;
    if (chain.length != length.name || chain.stages > last + 1) chain = Chain{length.name, 0, {}};
    const TwoFeet& files = Road::files(length);
    while (chain.stages <= last) Road::run_stage(chain.analysis, chain.stages++, files);
    return chain.analysis;
  }

  template <std::size_t... before>
  static void register_stages(const std::string& family, const Length& length,
                              std::index_sequence<before...> /*stages*/) {
    (register_case(family + "/" + Road::kStages[before + 1], stage_case<before + 1>, length), ...);
  }

  // One stage on a copy of the analysis before it. The statistics stage reads the recordings
  // without changing them, so its copy shares the cached ones; the others get recordings of their
  // own, since they change them in place.
  template <std::size_t stage>
  static void stage_case(benchmark::State& state, const Length& length) {
    Analysis& before = after(length, stage - 1);
    const TwoFeet& files = Road::files(length);
    for (auto _ : state) {
      state.PauseTiming();
      auto analysis = std::make_unique<Analysis>();
      if constexpr (stage == kStatistics) {
        analysis->result = before.result;
        Road::repoint(analysis->result, before.result, before.imus, before.imus);
      } else {
        *analysis = before;
        Road::repoint(analysis->result, before.result, analysis->imus, before.imus);
      }
      state.ResumeTiming();
      Road::run_stage(*analysis, stage, files);
      state.PauseTiming();
      analysis.reset();
      state.ResumeTiming();
    }
    count_samples(state, foot_samples(before.imus));
  }

  static void report_case(benchmark::State& state, const Length& length) {
    const Analysis& analysis = after(length, kStatistics);
    for (auto _ : state) {
      nlohmann::json document;
      benchmark::DoNotOptimize(Road::report(document, analysis));
      std::string text = document.dump();
      benchmark::DoNotOptimize(text);
    }
    count_samples(state, foot_samples(analysis.imus));
  }

  // The whole road as a host runs it, and its peak memory in a fresh process (counter
  // peak_memory_x), measured once per length.
  static void files_to_report(benchmark::State& state, const Length& length) {
    const TwoFeet& files = Road::files(length);
    static std::map<std::string, double> peaks;
    auto peak = peaks.find(length.name);
    if (peak == peaks.end()) peak = peaks.emplace(length.name, fresh_peak_ratio(Road::kFamily, files)).first;
    double samples = 0.0;
    for (auto _ : state) samples = road_once(files).samples;
    count_samples(state, samples);
    state.counters["peak_memory_x"] = peak->second;
  }
};

}  // namespace footfall::bench
