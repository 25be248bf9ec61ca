// Bytes as one or two recording files, read with each block table and synchronised.
//
// Settings byte: bit 0 two recordings; bits 1 and 2 the reader (qx_read, qxl_read, qx_read_ex with
// the full table); bit 3 read the files a second time into the same records, as a host reusing
// them does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <stdexcept>
#include <vector>

#include <footfall/input/input.h>

#include "fuzz_input.h"

namespace {

constexpr std::size_t kSettingsBytes = 1;

bool read(std::vector<qx_IMU>& imus, const std::vector<std::string>& paths, int reader) {
  switch (reader) {
    case 1:
      return qxl_read(imus, paths);
    case 2:
      return qx_read_ex(imus, paths, qx_dispatch_config);
    default:
      return qx_read(imus, paths);
  }
}

// Bit for bit, so that a NaN value equals itself.
bool same(const footfall::DatasetMap& a, const footfall::DatasetMap& b) {
  const auto same_values = [](const std::vector<double>& x, const std::vector<double>& y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
  };
  if (a.size() != b.size()) return false;
  for (const auto& [key, dataset] : a) {
    const auto other = b.find(key);
    if (other == b.end() || other->second.channels != dataset.channels ||
        other->second.count != dataset.count || !same_values(other->second.data, dataset.data) ||
        !same_values(other->second.time, dataset.time)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace footfall::fuzz;
  const TargetInput target = target_input(data, size, kSettingsBytes);
  const SettingsBytes& settings = target.settings;
  const std::uint8_t flags = target.flags;
  const std::vector<std::string>& paths = target.paths;
  const int reader = (flags >> 1U) & 3U;

  std::vector<qx_IMU> imus;
  expect_documented<std::ios_base::failure, std::out_of_range>([&] {
    bool read_all = read(imus, paths, reader);
    if (settings.bit(flags, 3)) read_all = read(imus, paths, reader) && read_all;
    check_datasets(imus, Times::kOnePerTick);
    if (!read_all) return;
    const std::vector<qx_IMU> before = imus;
    if (!qx_sync(imus)) {
      for (std::size_t i = 0; i < imus.size(); ++i) {
        if (!same(imus[i].datasets, before[i].datasets))
          fault("a failed synchronisation changed the recordings");
      }
      return;
    }
    check_datasets(imus, Times::kNotBackwards);
  });
  return 0;
}
