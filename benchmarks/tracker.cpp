// The tracker's cost per sample through its buffer, as a host drives it: one orientation step
// with magnetometer, without the position filter, on a sensor swinging about all three axes
// with rests between the swings.
#include <array>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include <footfall/tracker/tracker.h>

namespace {

constexpr int kFs = 200;
constexpr int kSamples = 2000;
constexpr double kPi = 3.14159265358979323846;

struct Sample {
  std::array<float, 3> acc;
  std::array<float, 3> gyro;
  std::array<float, 3> mag;
};

// Readings of a sensor whose body rate swings sinusoidally for 0.6 s in every second; the
// accelerometer and magnetometer carry the level-frame gravity and field, perturbed, which is
// enough to exercise every branch of a step at its full cost.
std::vector<Sample> swinging_sensor() {
  std::vector<Sample> samples(kSamples);
  for (int k = 0; k < kSamples; ++k) {
    const double t = static_cast<double>(k) / kFs;
    const double phase = std::fmod(t, 1.0);
    const double swing = phase < 0.6 ? std::sin(phase / 0.6 * 2.0 * kPi) : 0.0;
    samples[k].gyro = {static_cast<float>(120.0 * swing), static_cast<float>(-60.0 * swing),
                       static_cast<float>(200.0 * swing)};
    samples[k].acc = {static_cast<float>(0.3 * swing), static_cast<float>(0.1 * swing),
                      static_cast<float>(1.0 + 0.5 * swing)};
    samples[k].mag = {static_cast<float>(5.8 + 2.0 * swing), static_cast<float>(1.0 * swing), -22.3f};
  }
  return samples;
}

void BM_TrackerSampleWithMagnetometer(benchmark::State& bench) {
  const std::vector<Sample> samples = swinging_sensor();
  tracker_state state;
  tracker_output out;
  init_tracker(&state, kFs, 0);
  std::size_t next = 0;
  for (auto _ : bench) {
    const Sample& sample = samples[next];
    next = next + 1 == samples.size() ? 0 : next + 1;
    add_to_tracker_buffer(&state, sample.acc.data(), sample.gyro.data(), sample.mag.data());
    while (run_tracker(&state, &out) != 0) {
    }
    benchmark::DoNotOptimize(out);
  }
  // One iteration is one sample: the time column is the time per sample.
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_TrackerSampleWithMagnetometer);

}  // namespace
