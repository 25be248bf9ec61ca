// footfall-walk: the walking report of one test.
//
//   footfall-walk [--foot-length CM] FILE [FILE]
//
// One file is one foot; two files are both feet of one test, recorded together, in either order:
// the sides are told apart by the direction in which each foot swings, and standard error says which
// file was taken as the left foot. A file given twice, missing, unreadable, not a recording or
// without an accelerometer or gyroscope is named on standard error with its reason; a file cut short
// after its header page is analysed as the shorter recording it holds. A named pipe is read once, as
// a file. The "v2+" report goes to standard output. On failure the error document goes there instead,
// the reason goes to standard error and the exit status is 1; so it is, with the reason, when the
// report cannot be written (a pipe closed by its reader stops the host by SIGPIPE instead, as it
// stops any program). A foot length (cm, the length of the shoe) adds the foot clearance
// parameters.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <footfall/footfall.h>

#include "recording_files.h"

namespace {

// The stages decide the sides of two feet; the report lists the files in the host's order, so say
// which file became which foot.
void announce_feet(const gait_analysis& analysis, const std::vector<std::string>& paths) {
  const gait_result& result = analysis.result;
  if (result.left_foot == nullptr || result.right_foot == nullptr) return;
  const auto path_of = [&](const gait_foot_result& foot) {
    return paths[static_cast<std::size_t>(foot.imu - analysis.imus.data())];
  };
  std::cerr << "footfall-walk: left foot: " << path_of(*result.left_foot)
            << ", right foot: " << path_of(*result.right_foot) << '\n';
}

// The walking road. Each stage returns true or throws.
void analyse_walk(gait_analysis& analysis, const std::vector<std::string>& paths, float foot_length_cm) {
  example::read_recordings(analysis.imus, paths);
  // "Error5" is the walking vocabulary's synchronisation failure.
  if (analysis.imus.size() == 2 && !qx_sync(analysis.imus)) throw gait_error("Error5");

  gait_calibrate(analysis.imus, gait_calibrate_settings{});
  gait_prepare_result(analysis.result, analysis.imus);
  gait_analyze_temporal(analysis.result, gait_analyze_temporal_settings{});

  gait_analyze_spatial_settings spatial;
  spatial.foot_length = foot_length_cm;
  gait_analyze_spatial(analysis.result, spatial);
  announce_feet(analysis, paths);

  // No cycle is marked as a turn or as gait initiation or termination: all are analysed.
  gait_generate_statistics(analysis.result, gait_generate_statistics_settings{});
}

// Fills `report` with the error document of `error`, says why on standard error and returns false.
bool error_report(nlohmann::json& report, gait_analysis& analysis, const std::exception_ptr& error) {
  analysis.error_id = gait_convert_error_to_string_id(gait_convert_error_to_integer(error));
  std::cerr << "footfall-walk: " << analysis.error_id << " (" << gait_convert_exception_to_string_id(error)
            << ")\n"
            << gait_convert_error_to_message(error) << '\n';
  gait_report(report, analysis);  // the error document reads only the error and version texts
  return false;
}

// Fills `report` with the walking report, or with the error document when anything fails, and
// returns false for the error document.
bool walk_report(nlohmann::json& report, gait_analysis& analysis, const std::vector<std::string>& paths,
                 float foot_length_cm) {
  try {
    analyse_walk(analysis, paths, foot_length_cm);
    if (analysis.result.warnings != 0) {
      std::cerr << gait_convert_warning_to_message(analysis.result.warnings) << '\n';
    }
    return gait_report(report, analysis);
  } catch (const example::recording_file_error& error) {
    // The message appends the support sentence to the text directly: the file's reason ends its line.
    return error_report(report, analysis,
                        std::make_exception_ptr(std::runtime_error(std::string(error.what()) + "\n")));
  } catch (...) {
    return error_report(report, analysis, std::current_exception());
  }
}

constexpr const char* kUsage =
    "usage: footfall-walk [--foot-length CM] FILE [FILE]\n"
    "  Writes the walking report of one foot, or of two feet recorded together, as JSON\n"
    "  on standard output. CM is the shoe length in cm; it adds the foot clearance.\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.size() == 1 && paths[0] == "--help") {
    std::cout << kUsage << std::flush;
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  float foot_length_cm = 0.0F;
  if (paths.size() >= 2 && paths[0] == "--foot-length") {
    char* end = nullptr;
    foot_length_cm = std::strtof(paths[1].c_str(), &end);
    if (*end != '\0' || !std::isfinite(foot_length_cm) || !(foot_length_cm > 0.0F)) return usage();
    paths.erase(paths.begin(), paths.begin() + 2);
  }
  if (paths.empty() || paths.size() > 2 || paths[0].starts_with("-")) return usage();

  gait_analysis analysis;
  for (const std::string& path : paths) analysis.filenames.push_back(std::filesystem::path(path).filename());
  analysis.report_version = "v2+";
  analysis.soft_version = "footfall-walk " FOOTFALL_EXAMPLE_VERSION;
  analysis.language = "en";

  nlohmann::json report;
  const bool analysed = walk_report(report, analysis, paths, foot_length_cm);
  const bool written = example::write_report(report, "footfall-walk");
  return analysed && written ? EXIT_SUCCESS : EXIT_FAILURE;
}
