// One or two recordings through the whole running road, with the host settings of the input, to
// a serialised report.
//
// Settings block (kSettingsBytes):
//   0      flags: bit 0 two recordings, 1 synchronise them, 2 apply_lowpass,
//          3 relaxed_static_detection, 4 an error identifier (the error document),
//          5 full_race_side
//   1      midswing_method
//   2 ...  calibration start and end, temporal start and end, low-pass cut-off (tenths, see
//          SettingsBytes)
//   12, 13 left and right foot indices
//   14, 15 speed covariate (tenths)
//   16     height, 17 weight, 18 age
#include <cstddef>
#include <cstdint>
#include <ios>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <footfall/footfall.h>

#include "fuzz_input.h"

namespace {

constexpr std::size_t kSettingsBytes = 19;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace footfall::fuzz;
  TargetInput target = target_input(data, size, kSettingsBytes);
  SettingsBytes& settings = target.settings;
  const std::uint8_t flags = target.flags;
  const std::vector<std::string>& paths = target.paths;

  run_analyze_temporal_settings temporal;
  temporal.midswing_method = settings.i8();
  run_calibrate_settings calibration;
  calibration.apply_lowpass = settings.bit(flags, 2);
  calibration.relaxed_static_detection = settings.bit(flags, 3);
  calibration.start_time = settings.tenths();
  calibration.end_time = settings.tenths();
  temporal.start_time = settings.tenths();
  temporal.end_time = settings.tenths();
  calibration.lowpass_cutoff = settings.tenths();
  run_analyze_spatial_settings spatial;
  spatial.left_foot_index = settings.i8();
  spatial.right_foot_index = settings.i8();
  run_analyze_speed_settings speed;
  speed.speed_covariate = settings.tenths();

  run_analysis analysis;
  analysis.height = settings.u8();
  analysis.weight = settings.u8();
  analysis.age = settings.u8();
  analysis.calibration_start = calibration.start_time;
  analysis.calibration_stop = calibration.end_time;
  analysis.analysis_start = temporal.start_time;
  analysis.analysis_stop = temporal.end_time;
  if (settings.bit(flags, 4)) analysis.error_id = "E0004";
  if (settings.bit(flags, 5)) analysis.full_race_side = "right";
  analysis.soft_version = "fuzz";
  analysis.subject_name = "subject";
  analysis.sensor_dates = {"2020-01-02", "2020-01-03"};
  analysis.sensor_times = {"10:00:00-0100", "10:00:01-0100"};

  analysis.filenames = paths;
  expect_documented<run_error, std::out_of_range, std::ios_base::failure>([&] {
    if (!read_checked(analysis.imus, paths)) return note("not read");
    if (settings.bit(flags, 1) && analysis.imus.size() == 2 && !qx_sync(analysis.imus))
      return note("not synchronised");
    run_calibrate(analysis.imus, calibration);
    run_result& result = analysis.result;
    for (qx_IMU& imu : analysis.imus) result.feet.emplace_back().imu = &imu;
    run_analyze_temporal(result, temporal);
    run_analyze_spatial(result, spatial);
    run_analyze_speed(result, speed);
    run_generate_statistics(result);
    nlohmann::json report;
    run_report(report, analysis);
    const std::string text = report.dump();
    if (text.empty()) fault("an empty report");
    note(text.size() > 2000 ? "report" : text.c_str());
  });
  return 0;
}
