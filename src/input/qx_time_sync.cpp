// Synchronisation of recordings made together: one time base, one common window.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <utility>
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

// Time stamps moved by a recording's shift (s), computed where they are read, so that finding the
// window needs no shifted copy.
class ShiftedTimes {
 public:
  ShiftedTimes(const std::vector<double>& time, double shift) : time_(time), shift_(shift) {}

  [[nodiscard]] double at(std::size_t j) const { return time_[j] + shift_; }
  [[nodiscard]] double front() const { return at(0); }
  [[nodiscard]] double back() const { return at(time_.size() - 1); }

  // The index of the time stamp nearest `instant`, the lowest among equals; `time` is ascending.
  [[nodiscard]] std::size_t nearest_index(double instant) const {
    const auto shifted = [this](double t) { return t + shift_; };
    const auto above = std::ranges::lower_bound(time_, instant, {}, shifted);
    if (above == time_.begin()) return 0;
    const auto below =
        std::ranges::lower_bound(time_.begin(), above, shifted(*std::prev(above)), {}, shifted);
    if (above == time_.end() || std::abs(shifted(*below) - instant) <= std::abs(shifted(*above) - instant)) {
      return static_cast<std::size_t>(below - time_.begin());
    }
    return static_cast<std::size_t>(above - time_.begin());
  }

 private:
  const std::vector<double>& time_;
  double shift_;
};

// A run of samples of one dataset: first .. first + count - 1.
struct Run {
  std::size_t first = 0;
  std::size_t count = 0;
};

// Everything synchronisation decides, taken from the recordings before any of them is copied or
// changed.
struct Plan {
  std::vector<int> signals;            // the common signal keys, in list order
  std::vector<double> shifts;          // s, one per recording
  std::vector<std::vector<Run>> cuts;  // [recording][signal]: the samples each copy keeps
  std::vector<Run> events;             // [recording]: the events in the window; count 0 for none

  [[nodiscard]] bool keeps(std::size_t recording, int key) const {
    return std::ranges::find(signals, key) != signals.end() ||
           (key == kEventKey && events[recording].count > 0);
  }
};

// At least two recordings, one configuration and one dataset map each, every configuration with its
// five standard components.
bool usable(const std::vector<const qx_Config*>& configs, const std::vector<const DatasetMap*>& datasets) {
  const std::size_t n = configs.size();
  if (n < 2 || datasets.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (configs[i] == nullptr || datasets[i] == nullptr || !configs[i]->has_standard_components())
      return false;
  }
  return true;
}

// Reads the usable lists and writes nothing; std::nullopt when they cannot be synchronised.
std::optional<Plan> plan_sync(const std::vector<const qx_Config*>& configs,
                              const std::vector<const DatasetMap*>& datasets) {
  const std::size_t n = configs.size();
  Plan plan;
  // A signal absent or empty in any recording is not common.
  for (const int key : kSignalKeys) {
    bool common = true;
    for (const DatasetMap* map : datasets) {
      const auto found = map->find(key);
      if (found == map->end() || found->second.count == 0) {
        common = false;
        break;
      }
      if (!well_formed(found->second)) return std::nullopt;
    }
    if (common) plan.signals.push_back(key);
  }
  const std::vector<int>& signals = plan.signals;
  if (signals.empty()) return std::nullopt;

  std::optional<std::vector<double>> shifts;
  if (configs[0]->ble2->enabled) {
    shifts = ble2_shifts(datasets);
  } else if (enabled_ble(*configs[0]) != nullptr) {
    shifts = ble_shifts(configs);
  } else {
    shifts = radio_shifts(configs, datasets);
  }
  if (!shifts) return std::nullopt;
  for (const double shift : *shifts) {
    if (!std::isfinite(shift)) return std::nullopt;
  }
  plan.shifts = std::move(*shifts);

  const auto times = [&](std::size_t i, std::size_t k) {
    return ShiftedTimes(datasets[i]->at(signals[k]).time, plan.shifts[i]);
  };
  std::vector<double> starts(signals.size(), 0.0);
  for (std::size_t k = 0; k < signals.size(); ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      // A NaN would drop out of the maximum unnoticed, so each first time stamp is tested itself.
      const double first = times(i, k).front();
      if (!std::isfinite(first)) return std::nullopt;
      starts[k] = std::max(starts[k], first);
    }
  }

  // The shortest time that remains in any copy from its sample nearest the common start.
  plan.cuts.assign(n, std::vector<Run>(signals.size()));
  float duration = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < signals.size(); ++k) {
      const ShiftedTimes time = times(i, k);
      // Recordings that do not overlap in time have no common window.
      if (time.back() < starts[k]) return std::nullopt;
      const std::size_t first = time.nearest_index(starts[k]);
      plan.cuts[i][k].first = first;
      const float remaining = static_cast<float>(datasets[i]->at(signals[k]).count - first) /
                              signal_rate(*configs[i], signals[k]);
      duration = std::min(duration, remaining);
    }
  }
  if (!std::isfinite(duration)) return std::nullopt;

  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < signals.size(); ++k) {
      Run& cut = plan.cuts[i][k];
      const std::size_t available = datasets[i]->at(signals[k]).count - cut.first;
      cut.count = footfall::samples_in_window(signal_rate(*configs[i], signals[k]), duration, available);
    }
  }

  // Events stay on the recording's own clock.
  const double window_start = *std::min_element(starts.begin(), starts.end());
  const double window_end = window_start + static_cast<double>(duration);
  plan.events.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto found = datasets[i]->find(kEventKey);
    if (found == datasets[i]->end() || !well_formed(found->second)) continue;
    const std::vector<double>& time = found->second.time;
    const auto first = std::lower_bound(time.begin(), time.end(), window_start);
    const auto last = std::upper_bound(first, time.end(), window_end);
    plan.events[i] = {static_cast<std::size_t>(first - time.begin()), static_cast<std::size_t>(last - first)};
  }
  return plan;
}

qx_Dataset slice(const qx_Dataset& source, Run run) {
  qx_Dataset cut;
  cut.channels = source.channels;
  cut.count = run.count;
  cut.data.reserve(source.channels * run.count);
  for (std::size_t c = 0; c < source.channels; ++c) {
    const auto begin = source.data.begin() + static_cast<std::ptrdiff_t>(c * source.count + run.first);
    cut.data.insert(cut.data.end(), begin, begin + static_cast<std::ptrdiff_t>(run.count));
  }
  const auto begin = source.time.begin() + static_cast<std::ptrdiff_t>(run.first);
  cut.time.assign(begin, begin + static_cast<std::ptrdiff_t>(run.count));
  return cut;
}

// The same cut made within the dataset's own storage: every run moves towards the front, so it
// never allocates and cannot fail.
void slice_in_place(qx_Dataset& dataset, Run run) {
  const auto move_to = [](std::vector<double>& values, std::size_t from, std::size_t count, std::size_t to) {
    if (from == to) return;
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(from);
    std::copy(begin, begin + static_cast<std::ptrdiff_t>(count),
              values.begin() + static_cast<std::ptrdiff_t>(to));
  };
  for (std::size_t c = 0; c < dataset.channels; ++c) {
    move_to(dataset.data, c * dataset.count + run.first, run.count, c * run.count);
  }
  dataset.data.erase(dataset.data.begin() + static_cast<std::ptrdiff_t>(dataset.channels * run.count),
                     dataset.data.end());
  move_to(dataset.time, run.first, run.count, 0);
  dataset.time.erase(dataset.time.begin() + static_cast<std::ptrdiff_t>(run.count), dataset.time.end());
  dataset.count = run.count;
}

void shift_times(qx_Dataset& dataset, double shift) {
  for (double& t : dataset.time) t += shift;
}

}  // namespace

bool qx_sync(std::vector<std::unique_ptr<DatasetMap>>& result, const std::vector<const qx_Config*>& configs,
             const std::vector<const DatasetMap*>& datasets) {
  if (!usable(configs, datasets)) return false;
  result.clear();
  for (std::size_t i = 0; i < configs.size(); ++i) result.push_back(std::make_unique<DatasetMap>());
  const std::optional<Plan> plan = plan_sync(configs, datasets);
  if (!plan) return false;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    for (std::size_t k = 0; k < plan->signals.size(); ++k) {
      const int key = plan->signals[k];
      qx_Dataset cut = slice(datasets[i]->at(key), plan->cuts[i][k]);
      shift_times(cut, plan->shifts[i]);
      (*result[i])[key] = std::move(cut);
    }
    if (plan->events[i].count > 0)
      (*result[i])[kEventKey] = slice(datasets[i]->at(kEventKey), plan->events[i]);
  }
  return true;
}

// Cut in place rather than through the list overload: a copy of every signal would double the memory that
// the recordings take.
bool qx_sync(std::vector<qx_IMU>& recordings) {
  std::vector<const qx_Config*> configs;
  std::vector<const DatasetMap*> datasets;
  for (const qx_IMU& recording : recordings) {
    configs.push_back(&recording.config);
    datasets.push_back(&recording.datasets);
  }
  if (!usable(configs, datasets)) return false;
  const std::optional<Plan> plan = plan_sync(configs, datasets);
  if (!plan) return false;
  // Nothing below allocates or can fail, so the recordings change all together or not at all.
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    DatasetMap& map = recordings[i].datasets;
    std::erase_if(map, [&](const auto& entry) { return !plan->keeps(i, entry.first); });
    for (std::size_t k = 0; k < plan->signals.size(); ++k) {
      qx_Dataset& signal = map.find(plan->signals[k])->second;
      slice_in_place(signal, plan->cuts[i][k]);
      shift_times(signal, plan->shifts[i]);
    }
    if (plan->events[i].count > 0) slice_in_place(map.find(kEventKey)->second, plan->events[i]);
  }
  return true;
}
