// footfall-run: the running report of one test.
//
//   footfall-run FILE              one foot, taken as the right foot
//   footfall-run LEFT RIGHT        both feet, recorded together
//
// The report goes to standard output. On failure the error document goes there instead, the
// reason goes to standard error and the exit status is 1. Its identifier is the running stage's
// error code ("E0001" to "E0006"), "E0999" for any other standard exception (a file that cannot
// be read or synchronised, a recording without a needed dataset) and "E9999" for anything else.
// Standard error says which file was taken as which foot, and names a file that cannot be used
// with its reason, as footfall-walk does. When the report cannot be written, standard error says so
// and the exit status is 1 (a pipe closed by its reader stops the host by SIGPIPE instead).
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

// The feet are assigned by the order of the files: say which file became which foot.
void announce_feet(const std::vector<std::string>& paths) {
  if (paths.size() == 1) {
    std::cerr << "footfall-run: one foot, taken as the right foot: " << paths[0] << '\n';
  } else {
    std::cerr << "footfall-run: left foot: " << paths[0] << ", right foot: " << paths[1] << '\n';
  }
}

// The running road. Each stage returns true or throws.
void analyse_run(run_analysis& analysis, const std::vector<std::string>& paths) {
  announce_feet(paths);
  example::read_recordings(analysis.imus, paths);
  const bool two_feet = analysis.imus.size() == 2;
  if (two_feet && !qx_sync(analysis.imus)) throw std::runtime_error("the recordings cannot be synchronised");

  run_calibrate(analysis.imus, run_calibrate_settings{});

  run_result& result = analysis.result;
  for (qx_IMU& imu : analysis.imus) result.feet.emplace_back().imu = &imu;
  run_analyze_temporal(result, run_analyze_temporal_settings{});

  run_analyze_spatial_settings sides;
  sides.left_foot_index = two_feet ? 0 : -1;
  sides.right_foot_index = two_feet ? 1 : 0;
  run_analyze_spatial(result, sides);

  run_analyze_speed_settings speed;
  run_analyze_speed(result, speed);
  run_generate_statistics(result);
}

// What each running error code means to the person who made the recording.
std::string explain_run_error(const std::string& code) {
  if (code == "E0001") return "calibration found no still period or too few strides";
  if (code == "E0003") return "the stride blocks could not be paired";
  if (code == "E0004") return "a foot has fewer than four strides, or its window or signal is unusable";
  if (code == "E0005") return "the mean contact time is implausible (below 100 ms or above 800 ms)";
  if (code == "E0006") return "the feet were not told apart";
  return "running analysis failed";
}

// The report's error identifier of a failure, and its explanation.
std::string error_id(const std::exception_ptr& error, std::string& reason) {
  try {
    std::rethrow_exception(error);
  } catch (const run_error& e) {
    reason = explain_run_error(e.what());
    return e.what();
  } catch (const std::exception& e) {
    reason = e.what();
    return "E0999";
  } catch (...) {
    reason = "unexpected error";
    return "E9999";
  }
}

// Fills `report` with the running report, or with the error document when anything fails, and
// returns false for the error document.
bool run_report_of(nlohmann::json& report, run_analysis& analysis, const std::vector<std::string>& paths) {
  try {
    analyse_run(analysis, paths);
    return run_report(report, analysis);
  } catch (...) {
    std::string reason;
    analysis.error_id = error_id(std::current_exception(), reason);
    std::cerr << "footfall-run: " << analysis.error_id << ": " << reason << '\n';
    run_report(report, analysis);  // the error document reads only the error and version texts
    return false;
  }
}

constexpr const char* kUsage =
    "usage: footfall-run FILE | footfall-run LEFT RIGHT\n"
    "  Writes the running report of one foot (taken as the right foot), or of both feet\n"
    "  recorded together, as JSON on standard output.\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.size() == 1 && paths[0] == "--help") {
    std::cout << kUsage << std::flush;
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  if (paths.empty() || paths.size() > 2 || paths[0].starts_with("-")) return usage();

  run_analysis analysis;
  for (const std::string& path : paths) analysis.filenames.push_back(std::filesystem::path(path).filename());
  analysis.soft_version = "footfall-run " FOOTFALL_EXAMPLE_VERSION;
  analysis.language = "en";

  nlohmann::json report;
  const bool analysed = run_report_of(report, analysis, paths);
  const bool written = example::write_report(report, "footfall-run");
  return analysed && written ? EXIT_SUCCESS : EXIT_FAILURE;
}
