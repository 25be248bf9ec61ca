// Reading recording files from the page cache: accelerometer and gyroscope at 256 Hz, for a minute,
// an hour and eight hours. The counter per_record is the time per 8-byte data record.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <footfall/input/input.h>

#include "simulator/recording_writer.h"

namespace {

constexpr int kBaseFrequency = 256;
constexpr std::size_t kPageBytes = 512;
constexpr std::size_t kRecordsPerPage = 63;

struct BenchmarkFile {
  std::string path;
  std::int64_t records = 0;
};

// The header comes from the writer; the data pages are laid out here, since an eight-hour file is
// too large to go through datasets.
BenchmarkFile write_file(int seconds) {
  const Eigen::MatrixX3d one = Eigen::MatrixX3d::Zero(1, 3);
  footfall::simulator::RecordingBuilder builder(kBaseFrequency);
  builder.accelerometer(one, kBaseFrequency).gyroscope(one, kBaseFrequency);
  std::vector<std::uint8_t> bytes = builder.bytes();
  bytes.resize(kPageBytes);
  const int accel_id = builder.config().accel->record_id;
  const int gyro_id = builder.config().gyro->record_id;

  const std::int64_t records = std::int64_t{2} * kBaseFrequency * seconds;
  bytes.reserve(kPageBytes + static_cast<std::size_t>(records / kRecordsPerPage + 1) * kPageBytes);
  std::int64_t record = 0;
  while (record < records) {
    const std::int64_t page_time = record / 2;
    const std::uint8_t head[8] = {0,
                                  0,
                                  0,
                                  0,
                                  static_cast<std::uint8_t>(page_time >> 24),
                                  static_cast<std::uint8_t>(page_time >> 16),
                                  static_cast<std::uint8_t>(page_time >> 8),
                                  static_cast<std::uint8_t>(page_time)};
    bytes.insert(bytes.end(), head, head + 8);
    for (std::size_t j = 0; j < kRecordsPerPage && record < records; ++j, ++record) {
      const auto raw = static_cast<std::uint8_t>(record * 7);
      const std::uint8_t body[8] = {static_cast<std::uint8_t>(record % 2 == 0 ? accel_id : gyro_id),
                                    static_cast<std::uint8_t>(record / 2 - page_time),
                                    raw,
                                    0x10,
                                    0x20,
                                    raw,
                                    0x7F,
                                    0x01};
      bytes.insert(bytes.end(), body, body + 8);
    }
  }
  BenchmarkFile file{
      (std::filesystem::temp_directory_path() / ("footfall-benchmark-" + std::to_string(seconds) + "s.bin"))
          .string(),
      records};
  footfall::simulator::write_bytes(file.path, bytes);
  return file;
}

void BM_ReadRecording(benchmark::State& state) {
  const BenchmarkFile file = write_file(static_cast<int>(state.range(0)));
  std::vector<qx_IMU> recordings;
  qx_read(recordings, {file.path});  // into the page cache
  for (auto _ : state) {
    std::vector<qx_IMU> out;
    benchmark::DoNotOptimize(qx_read(out, {file.path}));
    benchmark::ClobberMemory();
  }
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(file.records),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * file.records);
  std::filesystem::remove(file.path);
}
BENCHMARK(BM_ReadRecording)->Arg(60)->Arg(3600)->Arg(8 * 3600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
