// The tracker driven through its buffer as a host drives it, sample by sample, over the right
// foot of the simulated walk: orientation with and without the magnetometer, and orientation
// with position. The counter per_sample is the time per sample.
#include <benchmark/benchmark.h>

#include <footfall/tracker/tracker.h>

#include "simulated_tests.h"

namespace footfall::bench {
namespace {

template <bool magnetometer, bool position>
void track(benchmark::State& bench, const Length& length) {
  const TrackerInput& input = tracker_input(length);
  const std::size_t samples = input.samples();
  tracker_state state;
  tracker_output out;
  for (auto _ : bench) {
    init_tracker(&state, input.frequency, position ? 1 : 0);
    for (std::size_t i = 0; i < samples; ++i) {
      add_to_tracker_buffer(&state, &input.acc[3 * i], &input.gyro[3 * i],
                            magnetometer ? &input.mag[3 * i] : nullptr);
      while (run_tracker(&state, &out) != 0) {
      }
    }
    benchmark::DoNotOptimize(out);
  }
  count_samples(bench, static_cast<double>(samples));
}

}  // namespace

void register_tracker(const Length& length) {
  register_case("tracker/with_magnetometer", track<true, false>, length);
  register_case("tracker/without_magnetometer", track<false, false>, length);
  register_case("tracker/with_position", track<true, true>, length);
}

}  // namespace footfall::bench
