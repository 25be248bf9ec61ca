// The program's entry point, and the peak memory of a whole road measured in a fresh process.
//
// A road's peak is taken in a process of its own, started for it: in the benchmark's own process
// the memory that earlier cases freed stays mapped and would be handed out again without the
// resident set growing. The fresh process runs the road once; its peak is the growth of the
// resident set from just before the road (the program loaded, nothing read) to its high-water mark
// at the end, which is what the road costs a host that starts it. Linux keeps both in
// /proc/self/status (VmRSS, VmHWM).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include <footfall/input/input.h>

#include "road.h"
#include "simulated_tests.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace footfall::bench {
namespace {

// The first argument that makes this program a fresh process measuring one road:
//   footfall-benchmark --road-peak FAMILY RIGHT LEFT
// It prints the resident set's growth and the decoded signals' size, in bytes.
constexpr std::string_view kRoadPeakFlag = "--road-peak";

std::map<std::string, RoadTotals (*)(const TwoFeet&)>& roads() {
  static std::map<std::string, RoadTotals (*)(const TwoFeet&)> registered;
  return registered;
}

double status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      double kib = std::numeric_limits<double>::quiet_NaN();
      status >> kib;
      return 1024.0 * kib;
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

int measure_road(const std::string& family, const TwoFeet& files) {
  const auto road = roads().find(family);
  if (road == roads().end()) return 2;
  const double before = status_bytes("VmRSS:");
  const RoadTotals totals = road->second(files);
  const double peak = status_bytes("VmHWM:");
  std::printf("%.17g %.17g\n", peak - before, totals.decoded_bytes);
  return 0;
}

}  // namespace

double foot_samples(const std::vector<qx_IMU>& imus) {
  double samples = 0.0;
  for (const qx_IMU& imu : imus) samples += static_cast<double>(imu.datasets.at(2).count);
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

void register_road(const char* family, RoadTotals (*road)(const TwoFeet& files)) {
  roads()[family] = road;
}

double fresh_peak_ratio(const char* family, const TwoFeet& files) {
  constexpr double kUnmeasured = std::numeric_limits<double>::quiet_NaN();
  int output[2];
  if (::pipe(output) != 0) return kUnmeasured;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addclose(&actions, output[1]);
  std::string program = "/proc/self/exe";
  std::string flag(kRoadPeakFlag);
  std::string road = family;
  std::string right = files.right;
  std::string left = files.left;
  std::vector<char*> arguments{program.data(), flag.data(), road.data(), right.data(), left.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(output[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return kUnmeasured;
  }
  double growth = kUnmeasured;
  double decoded = kUnmeasured;
  if (std::sscanf(text.c_str(), "%lg %lg", &growth, &decoded) != 2 || !(decoded > 0.0)) return kUnmeasured;
  return growth / decoded;
}

}  // namespace footfall::bench

int main(int argc, char** argv) {
  if (argc == 5 && argv[1] == footfall::bench::kRoadPeakFlag) {
    return footfall::bench::measure_road(argv[2], {argv[3], argv[4]});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
