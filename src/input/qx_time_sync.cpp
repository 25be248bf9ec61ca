// Synchronisation of recordings made together: one time base, one common window.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <footfall/input/components.h>
#include <footfall/input/recording.h>
#include <footfall/input/sync.h>

#include "input/sync_window.h"

namespace {

using footfall::DatasetMap;

constexpr std::array<int, 5> kSignalKeys = {1, 2, 3, 7, 11};
constexpr int kRadioKey = 4;
constexpr int kBle2Key = 5;
constexpr int kEventKey = 8;
constexpr int kBleKey = 12;
constexpr int kMasterRole = 0;
constexpr int kAnyGroup = -1;
constexpr int kRadioModeFromConfig = 2;

// BLE2 channels of the first packet that carry its clock time and the device time.
constexpr std::size_t kBle2Milliseconds = 0;
constexpr std::size_t kBle2Seconds = 1;
constexpr std::size_t kBle2Minutes = 2;
constexpr std::size_t kBle2DeviceSeconds = 7;

bool well_formed(const qx_Dataset& dataset) {
  return dataset.time.size() == dataset.count &&
         (dataset.channels == 0 ? dataset.data.empty()
                                : dataset.data.size() % dataset.channels == 0 &&
                                      dataset.data.size() / dataset.channels == dataset.count);
}

// Sampling rate (Hz) of signal `key` in a recording.
float signal_rate(const qx_Config& config, int key) {
  switch (key) {
    case 1:
      return static_cast<float>(config.accel->frequency);
    case 3:
      return static_cast<float>(config.baro->frequency);
    case 7: {
      const auto found = config.components.find(7);
      if (found != config.components.end()) {
        if (const auto* mag = dynamic_cast<const qx_Mag*>(found->second.get())) {
          return static_cast<float>(mag->frequency);
        }
      }
      return static_cast<float>(config.gyro->frequency);
    }
    default:
      return static_cast<float>(config.gyro->frequency);
  }
}

// Offsets (s) relative to the smallest one, in single precision as the devices report them.
std::vector<double> relative_to_smallest(const std::vector<float>& offsets, double unit) {
  const float smallest = *std::min_element(offsets.begin(), offsets.end());
  std::vector<double> shifts;
  shifts.reserve(offsets.size());
  for (const float offset : offsets) shifts.push_back(static_cast<double>(offset - smallest) / unit);
  return shifts;
}

// Each recording's offset is the clock time of its first BLE2 packet minus the device time of that
// moment, in ms.
std::optional<std::vector<double>> ble2_shifts(const std::vector<const DatasetMap*>& datasets) {
  constexpr double kMsPerSecond = 1000.0;
  constexpr double kSecondsPerMinute = 60.0;
  std::vector<float> offsets;
  for (const DatasetMap* map : datasets) {
    const qx_Dataset& packets = map->at(kBle2Key);
    if (!well_formed(packets)) return std::nullopt;
    if (packets.count == 0) {
      offsets.push_back(0.0F);
      continue;
    }
    if (packets.channels <= kBle2DeviceSeconds) return std::nullopt;
    const auto first = [&](std::size_t channel) { return packets.data[channel * packets.count]; };
    const double clock_ms = (first(kBle2Minutes) * kSecondsPerMinute) * kMsPerSecond +
                            (first(kBle2Seconds) * kMsPerSecond + first(kBle2Milliseconds));
    offsets.push_back(static_cast<float>(clock_ms - first(kBle2DeviceSeconds) * kMsPerSecond));
  }
  return relative_to_smallest(offsets, kMsPerSecond);
}

const qx_BLE* enabled_ble(const qx_Config& config) {
  const auto found = config.components.find(kBleKey);
  if (found == config.components.end()) return nullptr;
  const auto* ble = dynamic_cast<const qx_BLE*>(found->second.get());
  return ble != nullptr && ble->enabled ? ble : nullptr;
}

// Each recording's offset is the mean, over its two synchronisation points, of the clock time less
// the device time, in s.
std::optional<std::vector<double>> ble_shifts(const std::vector<const qx_Config*>& configs) {
  constexpr float kMsPerSecond = 1000.0F;
  constexpr float kHalf = 0.5F;
  std::vector<float> offsets;
  for (const qx_Config* config : configs) {
    const qx_BLE* ble = enabled_ble(*config);
    if (ble == nullptr) return std::nullopt;
    const auto f = [](std::int32_t value) { return static_cast<float>(value); };
    const float ticks_per_second = f(config->base_frequency);
    const float first = (f(ble->sync1_seconds) * kMsPerSecond + f(ble->sync1_millis)) / kMsPerSecond -
                        f(ble->sync1_ticks) / ticks_per_second;
    const float second = (f(ble->sync2_seconds) * kMsPerSecond + f(ble->sync2_millis)) / kMsPerSecond -
                         f(ble->sync2_ticks) / ticks_per_second;
    offsets.push_back((second + first) * kHalf);
  }
  return relative_to_smallest(offsets, 1.0);
}

// The master (role 0) is the reference. With radio mode 2 a follower moves by its tick difference
// in s; otherwise by its first received master time less the time it received it.
std::optional<std::vector<double>> radio_shifts(const std::vector<const qx_Config*>& configs,
                                                const std::vector<const DatasetMap*>& datasets) {
  const bool from_config = configs[0]->radio->mode == kRadioModeFromConfig;
  const auto role = [&](const qx_Config& c) { return from_config ? c.sync_role : c.radio->mode; };
  const auto group = [&](const qx_Config& c) { return from_config ? c.sync_group : c.radio->group; };

  const int reference_group = group(*configs[0]);
  int masters = 0;
  for (const qx_Config* config : configs) {
    const int g = group(*config);
    if (g != reference_group && g != kAnyGroup) return std::nullopt;
    if (role(*config) == kMasterRole) ++masters;
  }
  if (masters != 1) return std::nullopt;

  std::vector<double> shifts(configs.size(), 0.0);
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const qx_Config& config = *configs[i];
    if (role(config) == kMasterRole) continue;
    if (from_config) {
      const auto ticks = static_cast<std::int32_t>(static_cast<std::uint32_t>(config.sync_ticks_b) -
                                                   static_cast<std::uint32_t>(config.sync_ticks_a));
      shifts[i] = static_cast<float>(ticks) / static_cast<float>(config.base_frequency);
      continue;
    }
    const auto found = datasets[i]->find(kRadioKey);
    if (found == datasets[i]->end() || found->second.count == 0 || !well_formed(found->second) ||
        found->second.channels == 0) {
      return std::nullopt;
    }
    shifts[i] = found->second.data[0] - found->second.time[0];
  }
  return shifts;
}

// The index of the time stamp nearest `instant`, the lowest among equals; `time` is ascending.
std::size_t nearest_index(const std::vector<double>& time, double instant) {
  const auto above = std::lower_bound(time.begin(), time.end(), instant);
  if (above == time.begin()) return 0;
  const auto below = std::lower_bound(time.begin(), above, *std::prev(above));
  if (above == time.end() || std::abs(*below - instant) <= std::abs(*above - instant)) {
    return static_cast<std::size_t>(below - time.begin());
  }
  return static_cast<std::size_t>(above - time.begin());
}

qx_Dataset slice(const qx_Dataset& source, std::size_t first, std::size_t count) {
  qx_Dataset cut;
  cut.channels = source.channels;
  cut.count = count;
  cut.data.reserve(source.channels * count);
  for (std::size_t c = 0; c < source.channels; ++c) {
    const auto begin = source.data.begin() + static_cast<std::ptrdiff_t>(c * source.count + first);
    cut.data.insert(cut.data.end(), begin, begin + static_cast<std::ptrdiff_t>(count));
  }
  const auto begin = source.time.begin() + static_cast<std::ptrdiff_t>(first);
  cut.time.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
  return cut;
}

}  // namespace

bool qx_sync(std::vector<std::unique_ptr<DatasetMap>>& result, const std::vector<const qx_Config*>& configs,
             const std::vector<const DatasetMap*>& datasets) {
  const std::size_t n = configs.size();
  if (n < 2 || datasets.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (configs[i] == nullptr || datasets[i] == nullptr || !configs[i]->has_standard_components())
      return false;
  }
  result.clear();
  for (std::size_t i = 0; i < n; ++i) result.push_back(std::make_unique<DatasetMap>());

  // A signal absent or empty in any recording is not common.
  std::vector<int> signals;
  for (const int key : kSignalKeys) {
    bool common = true;
    for (const DatasetMap* map : datasets) {
      const auto found = map->find(key);
      if (found == map->end() || found->second.count == 0) {
        common = false;
        break;
      }
      if (!well_formed(found->second)) return false;
    }
    if (common) signals.push_back(key);
  }
  if (signals.empty()) return false;

  std::optional<std::vector<double>> shifts;
  if (configs[0]->ble2->enabled) {
    shifts = ble2_shifts(datasets);
  } else if (enabled_ble(*configs[0]) != nullptr) {
    shifts = ble_shifts(configs);
  } else {
    shifts = radio_shifts(configs, datasets);
  }
  if (!shifts) return false;
  for (const double shift : *shifts) {
    if (!std::isfinite(shift)) return false;
  }

  // Shifted copies, recording by recording, signal by signal.
  std::vector<std::vector<qx_Dataset>> copies(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const int key : signals) {
      qx_Dataset copy = datasets[i]->at(key);
      for (double& t : copy.time) t += (*shifts)[i];
      copies[i].push_back(std::move(copy));
    }
  }

  std::vector<double> starts(signals.size(), 0.0);
  for (std::size_t k = 0; k < signals.size(); ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      // A NaN would drop out of the maximum unnoticed, so each first time stamp is tested itself.
      const double first = copies[i][k].time.front();
      if (!std::isfinite(first)) return false;
      starts[k] = std::max(starts[k], first);
    }
  }

  // The shortest time that remains in any copy from its sample nearest the common start.
  std::vector<std::vector<std::size_t>> firsts(n, std::vector<std::size_t>(signals.size()));
  float duration = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < signals.size(); ++k) {
      const qx_Dataset& copy = copies[i][k];
      // Recordings that do not overlap in time have no common window.
      if (copy.time.back() < starts[k]) return false;
      firsts[i][k] = nearest_index(copy.time, starts[k]);
      const float remaining =
          static_cast<float>(copy.count - firsts[i][k]) / signal_rate(*configs[i], signals[k]);
      duration = std::min(duration, remaining);
    }
  }
  if (!std::isfinite(duration)) return false;

  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < signals.size(); ++k) {
      const qx_Dataset& copy = copies[i][k];
      const std::size_t available = copy.count - firsts[i][k];
      const std::size_t kept =
          footfall::samples_in_window(signal_rate(*configs[i], signals[k]), duration, available);
      (*result[i])[signals[k]] = slice(copy, firsts[i][k], kept);
    }
  }

  // Events stay on the recording's own clock.
  const double window_start = *std::min_element(starts.begin(), starts.end());
  const double window_end = window_start + static_cast<double>(duration);
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = datasets[i]->find(kEventKey);
    if (found == datasets[i]->end() || !well_formed(found->second)) continue;
    const std::vector<double>& time = found->second.time;
    const auto first = std::lower_bound(time.begin(), time.end(), window_start);
    const auto last = std::upper_bound(first, time.end(), window_end);
    if (first == last) continue;
    (*result[i])[kEventKey] = slice(found->second, static_cast<std::size_t>(first - time.begin()),
                                    static_cast<std::size_t>(last - first));
  }
  return true;
}

bool qx_sync(std::vector<qx_IMU>& recordings) {
  std::vector<const qx_Config*> configs;
  std::vector<const DatasetMap*> datasets;
  for (const qx_IMU& recording : recordings) {
    configs.push_back(&recording.config);
    datasets.push_back(&recording.datasets);
  }
  std::vector<std::unique_ptr<DatasetMap>> synchronised;
  if (!qx_sync(synchronised, configs, datasets)) return false;
  for (std::size_t i = 0; i < recordings.size(); ++i) recordings[i].datasets = std::move(*synchronised[i]);
  return true;
}
