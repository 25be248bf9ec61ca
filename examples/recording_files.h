// What the example hosts share: reading the recording files with a failure that names the file and
// its reason, and writing a report whatever bytes the host's texts hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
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

// The reason a path cannot be a recording before it is read, or an empty text.
inline std::string unopenable(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "missing: there is no such file";
  if (std::filesystem::is_directory(status)) return "unreadable: it is a folder, not a file";
  if (!std::ifstream(path, std::ios::binary)) return "unreadable: it cannot be opened (no permission?)";
  constexpr std::uintmax_t kHeaderPageBytes = 512;
  if (std::filesystem::file_size(path, error) < kHeaderPageBytes) {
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

// Reads the files one by one, so that a failure names the file that failed and why: missing,
// unreadable, not a recording, or cut short.
inline void read_recordings(std::vector<qx_IMU>& imus, const std::vector<std::string>& paths) {
  require_distinct(paths);
  imus.clear();
  imus.reserve(paths.size());
  for (const std::string& path : paths) {
    if (const std::string reason = unopenable(path); !reason.empty())
      throw recording_file_error(path, reason);
    std::vector<qx_IMU> one;
    bool read = false;
    try {
      read = qx_read(one, {path});
    } catch (const std::ios_base::failure&) {
      throw recording_file_error(path, "cut short: a page of it cannot be read");
    }
    if (!read) throw recording_file_error(path, "not a recording: its first page holds no header block");
    imus.push_back(std::move(one.front()));
  }
}

// The report as text. Host texts such as file names are copied into it as given; bytes that are
// not UTF-8 are written as U+FFFD instead of failing the whole report.
inline std::string report_text(const nlohmann::json& report) {
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace example
