// What the fuzz targets share: the layout of an input, the recording files it holds, the host
// settings it chooses, and the rule that only a report, a false result or a documented exception
// may come out of the library.
//
// An input is a block of settings bytes of a size fixed per target, a 32-bit big-endian length L,
// and the bytes of one or two recording files: with one recording, everything after the length;
// with two, the first L bytes (or all that is left) and then the rest. A short input reads as
// zeros where it ends, so that every input is valid.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <footfall/input/input.h>

namespace footfall::fuzz {

// Reads the settings block one field at a time, as zeros past its end.
class SettingsBytes {
 public:
  explicit SettingsBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t u8() { return next_ < bytes_.size() ? bytes_[next_++] : std::uint8_t{0}; }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::int16_t i16() {
    const auto high = static_cast<std::uint16_t>(u8());
    const auto low = static_cast<std::uint16_t>(u8());
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8U | low));
  }
  bool bit(std::uint8_t flags, int index) const { return ((flags >> index) & 1U) != 0; }

  // A time or a frequency: tenths from a 16-bit field, with its extreme codes standing for NaN,
  // +infinity and -infinity, the values a host may pass by mistake.
  double tenths() {
    const std::int16_t code = i16();
    if (code == kNaNCode) return std::numeric_limits<double>::quiet_NaN();
    if (code == kInfinityCode) return std::numeric_limits<double>::infinity();
    if (code == kMinusInfinityCode) return -std::numeric_limits<double>::infinity();
    return code / 10.0;
  }

  static constexpr std::int16_t kNaNCode = std::numeric_limits<std::int16_t>::min();
  static constexpr std::int16_t kMinusInfinityCode = kNaNCode + 1;
  static constexpr std::int16_t kInfinityCode = std::numeric_limits<std::int16_t>::max();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// The parts of one input.
struct Input {
  std::span<const std::uint8_t> settings;
  std::vector<std::span<const std::uint8_t>> recordings;
};

inline Input split_input(const std::uint8_t* data, std::size_t size, std::size_t settings_size,
                         bool two_recordings) {
  const std::span<const std::uint8_t> all(data, size);
  Input input;
  input.settings = all.first(std::min(size, settings_size));
  std::span<const std::uint8_t> rest = all.subspan(input.settings.size());
  std::uint32_t first_length = 0;
  for (int i = 0; i < 4; ++i) {
    first_length = first_length << 8U | (rest.empty() ? 0U : rest.front());
    if (!rest.empty()) rest = rest.subspan(1);
  }
  if (!two_recordings) {
    input.recordings = {rest};
    return input;
  }
  const std::size_t first = std::min<std::size_t>(first_length, rest.size());
  input.recordings = {rest.first(first), rest.subspan(first)};
  return input;
}

// The inverse of split_input, for writing seeds.
inline std::vector<std::uint8_t> join_input(const std::vector<std::uint8_t>& settings,
                                            const std::vector<std::vector<std::uint8_t>>& recordings) {
  std::vector<std::uint8_t> bytes = settings;
  const auto first_length = static_cast<std::uint32_t>(recordings.empty() ? 0 : recordings.front().size());
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(first_length >> shift));
  for (const auto& recording : recordings) bytes.insert(bytes.end(), recording.begin(), recording.end());
  return bytes;
}

// The reader takes paths: each recording becomes a file in a folder of this process's own, which
// the next input overwrites.
inline std::vector<std::string> write_files(const std::vector<std::span<const std::uint8_t>>& recordings) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("footfall-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    paths.push_back((folder / ("recording-" + std::to_string(i) + ".bin")).string());
    std::ofstream file(paths.back(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(recordings[i].data()),
               static_cast<std::streamsize>(recordings[i].size()));
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
      std::abort();
    }
  }
  return paths;
}

// The start of every target: the settings block read field by field, its first byte of flags
// (bit 0: two recordings), and the recordings written as files.
struct TargetInput {
  SettingsBytes settings;
  std::uint8_t flags = 0;
  std::vector<std::string> paths;
};

inline TargetInput target_input(const std::uint8_t* data, std::size_t size, std::size_t settings_size) {
  SettingsBytes settings({data, std::min(size, settings_size)});
  const std::uint8_t flags = settings.u8();
  const Input input = split_input(data, size, settings_size, settings.bit(flags, 0));
  return {settings, flags, write_files(input.recordings)};
}

[[noreturn]] inline void fault(const char* what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

// What the times of a dataset must do: after reading, ascend with one sample per tick; after
// synchronisation, which shifts and cuts them, at least never run backwards.
enum class Times { kOnePerTick, kNotBackwards };

// Every dataset keeps its documented shape: channels * count values and count times, ascending
// when the base frequency is positive (a base frequency of 0 makes them infinite or NaN). Distinct
// ticks below 2^53 divided by a positive base frequency stay distinct, so one sample per tick means
// times that strictly ascend.
inline void check_datasets(const std::vector<qx_IMU>& imus, Times times) {
  for (const qx_IMU& imu : imus) {
    for (const auto& [key, dataset] : imu.datasets) {
      if (dataset.data.size() != dataset.channels * dataset.count)
        fault("dataset values do not fill its channels");
      if (dataset.time.size() != dataset.count) fault("dataset times do not match its count");
      if (imu.config.base_frequency <= 0) continue;
      for (std::size_t i = 1; i < dataset.time.size(); ++i) {
        const double before = dataset.time[i - 1];
        const double after = dataset.time[i];
        if (times == Times::kOnePerTick ? before < after : before <= after) continue;
        std::fprintf(stderr, "dataset %d: time %zu is %.17g after %.17g\n", key, i, after, before);
        fault(times == Times::kOnePerTick ? "dataset times do not ascend one sample per tick"
                                          : "dataset times run backwards");
      }
    }
  }
}

// Reads the recordings as the walking and running roads do and checks the reader's promise on
// whatever it returned, also after a false result.
inline bool read_checked(std::vector<qx_IMU>& imus, const std::vector<std::string>& paths) {
  const bool read = qx_read(imus, paths);
  check_datasets(imus, Times::kOnePerTick);
  return read;
}

inline bool verbose() {
  static const bool on = std::getenv("FOOTFALL_FUZZ_VERBOSE") != nullptr;
  return on;
}

// With FOOTFALL_FUZZ_VERBOSE set, says how far an input went.
inline void note(const char* what) {
  if (verbose()) std::fprintf(stderr, "%s\n", what);
}

// Runs `road`, lets through the exceptions of `Documented...` and stops with a fault report on
// any other. With FOOTFALL_FUZZ_VERBOSE set, the documented ones are printed too, so that a
// corpus can be checked for messages that a stage does not document.
template <class... Documented, class Road>
void expect_documented(Road&& road) {
  try {
    road();
  } catch (const std::exception& error) {
    const bool documented = (... || (dynamic_cast<const Documented*>(&error) != nullptr));
    if (!documented || verbose())
      std::fprintf(stderr, "%s exception: %s\n", documented ? "documented" : "undocumented", error.what());
    if (!documented) std::abort();
  } catch (...) {
    fault("an exception that is no std::exception");
  }
}

}  // namespace footfall::fuzz
