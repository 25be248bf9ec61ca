// Hand-made recording bytes and temporary files for the input tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "simulator/recording_writer.h"

namespace footfall::testing {

using Bytes = std::vector<std::uint8_t>;

// A file in the temporary directory, removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) : path_(next_path()) { simulator::write_bytes(path_, bytes); }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  static std::string next_path() {
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            ("footfall-input-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".bin"))
        .string();
  }
  std::string path_;
};

// One configuration block: "QX", group, kind, length, payload, two trailing bytes.
inline Bytes block(int group, int kind, std::initializer_list<int> payload) {
  Bytes b = {0x51, 0x58, static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(kind),
             static_cast<std::uint8_t>(payload.size())};
  for (const int byte : payload) b.push_back(static_cast<std::uint8_t>(byte));
  b.push_back(0);
  b.push_back(0);
  return b;
}

inline Bytes block(int group, int kind, const Bytes& payload) {
  Bytes b(payload.size() + 7, 0);
  b[0] = 0x51;
  b[1] = 0x58;
  b[2] = static_cast<std::uint8_t>(group);
  b[3] = static_cast<std::uint8_t>(kind);
  b[4] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), b.begin() + 5);
  return b;
}

// A 512-byte header page: `lead` filler bytes, the blocks, then 0xFF filler.
inline Bytes header_page(const std::vector<Bytes>& blocks, std::size_t lead = 0) {
  Bytes page(lead, 0xFF);
  for (const Bytes& b : blocks) page.insert(page.end(), b.begin(), b.end());
  page.resize(512, 0xFF);
  return page;
}

inline void append(Bytes& to, const Bytes& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace footfall::testing
