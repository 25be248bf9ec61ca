// The shared real recordings, found in the folder that FOOTFALL_RECORDINGS names.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace footfall::testing {

// The folder of real recordings, or nothing when the environment names none (the tests on
// recordings then skip). A name that is not a folder throws, naming it, so that a mistyped
// FOOTFALL_RECORDINGS fails as such and not as a recording that cannot be read.
inline std::optional<std::filesystem::path> recordings_folder() {
  const char* folder = std::getenv("FOOTFALL_RECORDINGS");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  if (!std::filesystem::is_directory(folder)) {
    throw std::runtime_error("FOOTFALL_RECORDINGS names " + std::string(folder) + ", which is not a folder");
  }
  return std::filesystem::path(folder);
}

// One file of that folder; a file that is not there throws, naming it.
inline std::filesystem::path recording_file(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path path = folder / name;
  if (!std::filesystem::is_regular_file(path)) {
    throw std::runtime_error("the recordings folder has no file " + path.string());
  }
  return path;
}

}  // namespace footfall::testing
