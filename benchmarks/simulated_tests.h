// What every benchmark of the program shares: the recording lengths, the simulated walks and runs
// written as recording files, the tracker's input, and the per-sample counter.
//
// Names read family/case/length (walk/temporal/1h, tracker/with_magnetometer/8h), so a length is
// chosen with --benchmark_filter=/10min. Each length's recordings are simulated and written once,
// into a temporary folder that is removed when the program ends; with FOOTFALL_BENCHMARK_FOLDER set
// they go there instead and are kept (walk-right-1h.bin, run-left-10min.bin, ...), so that a
// host's own program can be timed or measured on the same files.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace footfall::bench {

// Recording lengths, at 256 Hz.
struct Length {
  const char* name = "";
  double seconds = 0.0;
};
inline constexpr std::array<Length, 3> kLengths{{{"10min", 600.0}, {"1h", 3600.0}, {"8h", 28800.0}}};

// Two recording files made together, both feet of one test.
struct TwoFeet {
  std::string right;
  std::string left;
};

// A walk of the given length along a corridor, turning back every 20 strides, and a steady run
// of the same length; sensors mounted askew on the shoes, as on a real subject.
const TwoFeet& walk_files(const Length& length);
const TwoFeet& run_files(const Length& length);

// The right foot of the walk as a tracker host receives it: rows of acceleration (g), angular
// rate (deg/s) and magnetic field (the tracker's default local field, seen in sensor axes).
struct TrackerInput {
  int frequency = 0;        // Hz
  std::vector<float> acc;   // 3 per sample
  std::vector<float> gyro;  // 3 per sample
  std::vector<float> mag;   // 3 per sample
  [[nodiscard]] std::size_t samples() const { return gyro.size() / 3; }
};
const TrackerInput& tracker_input(const Length& length);

// Each source file of the program registers its cases of one length; all of one length run
// before the next length, so that each length's recordings and intermediate results are made
// once and dropped before the next.
void register_reading(const Length& length);
void register_walking(const Length& length);
void register_running(const Length& length);
void register_tracker(const Length& length);

// Registers `run` on `length` as name/length.
benchmark::internal::Benchmark* register_case(const std::string& name,
                                              void (*run)(benchmark::State&, const Length&),
                                              const Length& length);

// Reports the time per sample (or per record) as the counter "per_sample", and the samples as
// items processed.
void count_samples(benchmark::State& state, double samples, const char* counter = "per_sample");

}  // namespace footfall::bench
