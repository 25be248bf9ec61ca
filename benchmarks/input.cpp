// Reading both recording files of a simulated walk from the page cache. The counter per_record is
// the time per data record: an accelerometer, gyroscope or radio sample.
#include <vector>

#include <benchmark/benchmark.h>

#include <footfall/input/input.h>

#include "simulated_tests.h"

namespace footfall::bench {
namespace {

double records_of(const std::vector<qx_IMU>& imus) {
  double records = 0.0;
  for (const qx_IMU& imu : imus) {
    for (const auto& [key, dataset] : imu.datasets) records += static_cast<double>(dataset.count);
  }
  return records;
}

void read_walk(benchmark::State& state, const Length& length) {
  const TwoFeet& files = walk_files(length);
  std::vector<qx_IMU> warm;
  if (!qx_read(warm, {files.right, files.left})) state.SkipWithError("the recordings cannot be read");
  const double records = records_of(warm);
  warm.clear();
  for (auto _ : state) {
    std::vector<qx_IMU> imus;
    benchmark::DoNotOptimize(qx_read(imus, {files.right, files.left}));
    benchmark::ClobberMemory();
  }
  count_samples(state, records, "per_record");
}

}  // namespace

void register_reading(const Length& length) {
  register_case("read", read_walk, length);
}

}  // namespace footfall::bench
