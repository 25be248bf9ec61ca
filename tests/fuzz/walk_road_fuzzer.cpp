// One or two recordings through the whole walking road, with the host settings of the input, to
// a serialised report.
//
// Settings block (kSettingsBytes):
//   0      flags: bit 0 two recordings, 1 synchronise them, 2 fixed_foot_order, 3 discard_turn,
//          4 and 5 report version ("v2+", "v2", "v1", extended "v1"), 6 skip the calibration,
//          7 an error identifier (the error document)
//   1 ...  calibration start and end, temporal start and end (tenths of s, see SettingsBytes)
//   9, 10  left and right foot indices
//   11     foot length (cm)
//   12     shoe size (cm)
//   13     discard_init
//   14 ... one position for each of the four turn and initiation lists (127: none)
//   18     bit 0 report_step_length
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
constexpr std::int8_t kNoPosition = 127;

void add_position(std::list<int>& positions, std::int8_t position) {
  if (position != kNoPosition) positions.push_back(position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace footfall::fuzz;
  TargetInput target = target_input(data, size, kSettingsBytes);
  SettingsBytes& settings = target.settings;
  const std::uint8_t flags = target.flags;
  const std::vector<std::string>& paths = target.paths;

  gait_calibrate_settings calibration;
  calibration.start_time = settings.tenths();
  calibration.end_time = settings.tenths();
  gait_analyze_temporal_settings temporal;
  temporal.start_time = settings.tenths();
  temporal.end_time = settings.tenths();
  gait_analyze_spatial_settings spatial;
  spatial.left_foot_index = settings.i8();
  spatial.right_foot_index = settings.i8();
  spatial.fixed_foot_order = settings.bit(flags, 2);
  spatial.foot_length = settings.i8();
  gait_generate_statistics_settings statistics;
  statistics.shoe_size = settings.i8();

  gait_analysis analysis;
  analysis.discard_turn = settings.bit(flags, 3);
  analysis.discard_init = settings.i8();
  analysis.shoe_size = statistics.shoe_size;
  analysis.calibration_start = calibration.start_time;
  analysis.calibration_stop = calibration.end_time;
  analysis.analysis_start = temporal.start_time;
  analysis.analysis_stop = temporal.end_time;
  gait_result& result = analysis.result;
  add_position(result.discarded_turn_cycles, settings.i8());
  add_position(result.turn_cycles, settings.i8());
  add_position(result.discarded_init_term_cycles, settings.i8());
  add_position(result.init_term_cycles, settings.i8());
  analysis.report_step_length = settings.bit(settings.u8(), 0);
  static const char* const kVersions[] = {"v2+", "v2", "v1", "v1+"};
  analysis.report_version = kVersions[(flags >> 4U) & 3U];
  if (settings.bit(flags, 7)) analysis.error_id = "E0004";
  analysis.soft_version = "fuzz";
  analysis.subject_name = "subject";
  analysis.sensor_dates = {"2020-01-02", "2020-01-03"};
  analysis.sensor_times = {"10:00:00", "10:00:01"};

  analysis.filenames = paths;
  expect_documented<gait_error, std::out_of_range, std::ios_base::failure>([&] {
    if (!read_checked(analysis.imus, paths)) return note("not read");
    if (settings.bit(flags, 1) && analysis.imus.size() == 2 && !qx_sync(analysis.imus))
      return note("not synchronised");
    if (!settings.bit(flags, 6)) gait_calibrate(analysis.imus, calibration);
    gait_prepare_result(result, analysis.imus);
    gait_analyze_temporal(result, temporal);
    gait_analyze_spatial(result, spatial);
    gait_generate_statistics(result, statistics);
    nlohmann::json report;
    gait_report(report, analysis);
    const std::string text = report.dump();
    if (text.empty()) fault("an empty report");
    note(text.size() > 2000 ? "report" : text.c_str());
  });
  return 0;
}
