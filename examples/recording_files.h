// What the example hosts share: reading the recording files with a failure that names the file and
// its reason, and writing a report whatever bytes the host's texts hold, with a failure to write it
// told apart from success.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ios>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <footfall/footfall.h>

namespace example {

// A recording file that cannot be used, named with the reason.
class recording_file_error : public std::runtime_error {
 public:
  recording_file_error(const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason) {}
};

// The reason a path cannot be a recording, found without opening it (a named pipe opened to look
// would be lost to the reader), or an empty text. A regular file is checked for its header page; a
// named pipe, or /dev/stdin on one, is left to the reader, which reads it once to its end.
inline std::string unusable_reason(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "missing: there is no such file";
  if (std::filesystem::is_directory(status)) return "unreadable: it is a folder, not a file";
  if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_fifo(status)) {
    return "unreadable: it is a device, not a file";
  }
  if (::access(path.c_str(), R_OK) != 0) return "unreadable: it cannot be opened (no permission?)";
  constexpr std::uintmax_t kHeaderPageBytes = 512;
  if (std::filesystem::is_regular_file(status) &&
      std::filesystem::file_size(path, error) < kHeaderPageBytes) {
    return "not a recording: it is shorter than one 512-byte header page";
  }
  return {};
}

// Two feet need two recordings: the same file given twice is refused.
inline void require_distinct(const std::vector<std::string>& paths) {
  if (paths.size() != 2) return;
  std::error_code error;
  if (paths[0] == paths[1] || std::filesystem::equivalent(paths[0], paths[1], error)) {
    throw recording_file_error(paths[1], "given twice: the two feet need a recording each");
  }
}

// Every stage reads the accelerometer (key 1) and the gyroscope (key 2). A header that enables
// neither component gives no dataset under its key, and a stage would fail on the bare lookup.
inline void require_motion_signals(const std::string& path, const qx_IMU& imu) {
  if (!imu.datasets.contains(1)) throw recording_file_error(path, "no accelerometer signal in its header");
  if (!imu.datasets.contains(2)) throw recording_file_error(path, "no gyroscope signal in its header");
}

// Synchronisation by Bluetooth time packets (the first recording enables them) needs the packets of
// every recording.
inline void require_sync_packets(const std::vector<qx_IMU>& imus, const std::vector<std::string>& paths) {
  if (imus.size() < 2 || imus[0].config.ble2 == nullptr || !imus[0].config.ble2->enabled) return;
  for (std::size_t i = 0; i < imus.size(); ++i) {
    if (!imus[i].datasets.contains(5)) {
      throw recording_file_error(paths[i],
                                 "no Bluetooth time packets, by which the first recording synchronises");
    }
  }
}

// Reads the files one by one, so that a failure names the file that failed and why: missing,
// unreadable, not a recording, or without the signals the analysis needs. A file cut short after
// its header page is no failure: the format allows a short last page, so it reads as a shorter
// recording (the incomplete record at the cut, if any, is left out).
inline void read_recordings(std::vector<qx_IMU>& imus, const std::vector<std::string>& paths) {
  require_distinct(paths);
  imus.clear();
  imus.reserve(paths.size());
  for (const std::string& path : paths) {
    if (const std::string reason = unusable_reason(path); !reason.empty()) {
      throw recording_file_error(path, reason);
    }
    std::vector<qx_IMU> one;
    bool read = false;
    try {
      read = qx_read(one, {path});
    } catch (const std::ios_base::failure&) {
      // A regular file passed the checks above, so its read failed on the way; a pipe may also have
      // ended within its header page.
      std::error_code error;
      throw recording_file_error(path, std::filesystem::is_regular_file(path, error)
                                           ? "unreadable: it could not be opened or read to its end"
                                           : "not a recording: it ended within its 512-byte header page, or "
                                             "could not be read to its end");
    }
    if (!read) throw recording_file_error(path, "not a recording: its first page holds no header block");
    require_motion_signals(path, one.front());
    imus.push_back(std::move(one.front()));
  }
  require_sync_packets(imus, paths);
}

// The report as text. Host texts such as file names are copied into it as given; bytes that are
// not UTF-8 are written as U+FFFD instead of failing the whole report.
inline std::string report_text(const nlohmann::json& report) {
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Writes the report and a line feed to standard output and makes sure that all of it got there: on
// a full disk or a closed output the host must not end as if it had. Returns false, with the reason
// on standard error behind `program`, when it did not.
inline bool write_report(const nlohmann::json& report, const char* program) {
  errno = 0;
  std::cout << report_text(report) << '\n';
  std::cout.flush();
  if (std::cout) return true;
  const int reason = errno;
  std::cerr << program << ": the report could not be written to standard output";
  if (reason != 0) std::cerr << " (" << std::strerror(reason) << ')';
  std::cerr << '\n';
  return false;
}

}  // namespace example
