#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <footfall/gait_report/gait_json_report.h>

#include "report/number_text.h"
#include "report/recording_date.h"
#include "report/report_json.h"

namespace footfall {

namespace {

using nlohmann::json;
using Parameters = decltype(gait_statistics::parameters);

constexpr int kWarningBits = 17;  // "W01" to "W17"
constexpr std::size_t kRecordingTexts = 2;
constexpr const char* kAbsentStatistic = " ";
constexpr const char* kNoSubjectText = "-";

// The host's clock at the time of the report, in local calendar time.
struct ReportClock {
  std::string year;  // "%Y", at most five characters
  std::string date;  // "%d/%m/%Y", at most ten characters
};

// `format` of the local time into an 11-byte buffer cut after `chars` characters.
std::string clock_text(const std::tm& local, const char* format, std::size_t chars) {
  std::array<char, 11> buffer{};
  if (std::strftime(buffer.data(), buffer.size(), format, &local) == 0) return {};
  buffer[chars] = '\0';
  return {buffer.data()};
}

ReportClock read_clock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The re-entrant form: reports on different records may run at the same time.
  if (localtime_r(&now, &local) == nullptr) return {};
  return {clock_text(local, "%Y", 5), clock_text(local, "%d/%m/%Y", 10)};
}

// The recording of the first foot, which gives the firmware version.
const qx_IMU& first_recording(const gait_analysis& analysis) {
  const auto& feet = analysis.result.feet;
  if (feet.empty() || feet.front().imu == nullptr) {
    throw std::out_of_range("walking report: the result has no foot linked to a recording");
  }
  return *feet.front().imu;
}

std::string firmware_version(const qx_IMU& imu) {
  const qx_Config& config = imu.config;
  return std::to_string(config.firmware_major) + "." + std::to_string(config.firmware_minor) + "." +
         std::to_string(config.firmware_patch);
}

bool one_foot(const gait_analysis& analysis) {
  return analysis.result.feet.size() == 1;
}

const gait_statistics_parameter& parameter(const gait_analysis& analysis, const std::string& key) {
  return analysis.result.statistics.parameters.at(key);
}

json mean_and_std(const gait_statistics_parameter& record) {
  return {{"mean", record.mean}, {"std", record.std}};
}

// Version 2.

json v2_info(const gait_analysis& analysis, const qx_IMU& imu) {
  const std::size_t recordings = std::min(analysis.imus.size(), kRecordingTexts);
  const std::span<const std::string> dates(analysis.sensor_dates.data(), recordings);
  const std::span<const std::string> times(analysis.sensor_times.data(), recordings);
  return {
      {"age", positive_decimal_or_null(analysis.age)},
      {"copyright", FOOTFALL_COPYRIGHT_V2 + read_clock().year},
      {"date", earliest_date(dates)},
      {"discard_init", analysis.discard_init},
      {"discard_turn", analysis.discard_turn},
      {"filename", text_array(analysis.filenames)},
      {"fw_version", firmware_version(imu)},
      {"gender", text_or_null(analysis.gender)},
      {"height", nullptr},
      {"language", analysis.language.empty() ? std::string("en") : analysis.language},
      {"name", text_before_nul_or_null(analysis.subject_name)},
      {"protocol", text_before_nul(analysis.protocol)},
      {"remark", text_before_nul(analysis.remark)},
      {"result_v", "2.0"},
      {"shoesize", static_cast<double>(analysis.shoe_size)},
      {"softVersion", analysis.soft_version},
      {"time", earliest_time(times)},
      {"weight", nullptr},
  };
}

json v2_summary(const gait_analysis& analysis) {
  const gait_statistics_info& info = analysis.result.statistics.info;
  const bool two_recordings = analysis.imus.size() == 2;
  const json asymmetry = two_recordings ? mean_and_std(parameter(analysis, "asymmetry")) : json(nullptr);
  const double cv = parameter(analysis, two_recordings ? "gct_R" : "gct").cv;
  const json speed = mean_and_std(parameter(analysis, one_foot(analysis) ? "speed" : "speed_R"));
  return {
      {"analysed_cycles", info.walking_cycles},
      {"analysis", window_json(analysis.analysis_start, analysis.analysis_stop)},
      {"asymmetry", asymmetry},
      {"calibration", window_json(analysis.calibration_start, analysis.calibration_stop)},
      {"discarded_cycles", info.discarded_cycles},
      {"distance", info.distance},
      {"gait_time", info.gait_time},
      {"speed", speed},
      {"test_time", info.test_time},
      {"total_cycles", info.total_cycles},
      {"turn_time", info.turn_time},
      // Misspelt, and frozen: hosts read this key.
      {"turning_cylces", info.turn_total},
      {"variability", {{"mean", cv == -1.0 ? json(nullptr) : json(cv)}, {"std", nullptr}}},
  };
}

json v2_results(const Parameters& parameters, bool extended) {
  json results = nullptr;
  for (const auto& [key, record] : parameters) {
    if (record.valid) results[key] = gait_make_json_statistics_parameter_v2(record, extended);
  }
  return results;
}

// Version 1.

std::string text_or_dash(const std::string& text) {
  return text.empty() ? std::string(kNoSubjectText) : text;
}

std::string joined_filenames(const std::vector<std::string>& filenames) {
  std::string joined;
  for (const std::string& name : filenames) {
    if (!joined.empty()) joined += " - ";
    joined += name;
  }
  return joined;
}

// The shoe size cut toward zero, in decimal; a size beyond every integer type is written in full.
std::string shoe_size_text(float shoe_size) {
  if (!(shoe_size > 0.0F)) return {};
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.0f", std::trunc(static_cast<double>(shoe_size)));
  return {buffer.data()};
}

json v1_header(const gait_analysis& analysis, const ReportClock& clock) {
  return {
      {"copyright", "Gait analysis results generated by Ambulix " + analysis.soft_version +
                        FOOTFALL_COPYRIGHT_V1 + clock.year},
      {"filenames", joined_filenames(analysis.filenames)},
      {"info",
       {
           {"age", analysis.age != 0 ? std::to_string(analysis.age) : std::string(kNoSubjectText)},
           {"date", clock.date},
           {"gender", text_or_dash(analysis.gender)},
           {"language", analysis.language},
           {"name", text_or_dash(analysis.subject_name)},
           {"protocol", text_or_dash(analysis.protocol)},
           {"remark", text_or_dash(analysis.remark)},
       }},
      {"softVersion", "Movana Ambulix " + analysis.soft_version},
      {"test_info_options_init", analysis.discard_init > 0 ? "Discard Initiation & Termination" : ""},
      {"test_info_options_shoesize", shoe_size_text(analysis.shoe_size)},
      {"test_info_options_turn", analysis.discard_turn ? "Discard Turns" : ""},
  };
}

json cycle_group(int analyzed, int total, double analyzed_time, double time) {
  return {{"analyzed", analyzed}, {"analyzedTime", analyzed_time}, {"time", time}, {"total", total}};
}

json v1_cycles(const gait_statistics_info& info) {
  return json::array({
      cycle_group(info.init_term_analyzed, info.init_term_total, info.init_term_analyzed_time,
                  info.init_term_total_time),
      cycle_group(info.turn_analyzed, info.turn_total, info.turn_analyzed_time, info.turn_total_time),
      cycle_group(info.walking_cycles, info.walking_cycles, info.walking_time, info.walking_time),
      cycle_group(info.total_cycles - info.discarded_cycles, info.total_cycles, info.analysed_time,
                  info.test_time),
  });
}

json v1_asymmetry(const gait_analysis& analysis) {
  json absent = {{"mean", kNoSubjectText}, {"std", "0.0"}};
  if (one_foot(analysis)) return absent;
  const gait_statistics_parameter& asymmetry = parameter(analysis, "asymmetry");
  if (!asymmetry.valid) return absent;
  return {{"mean", number_text("%.3g", asymmetry.mean)}, {"std", number_text("%.3g", asymmetry.std)}};
}

// A group's keys for the test: with two feet every key as its "_L" and "_R" pair.
std::vector<std::string> group_keys(const gait_analysis& analysis, std::vector<std::string> keys,
                                    bool with_double_support) {
  if (one_foot(analysis)) return keys;
  std::vector<std::string> sided;
  for (const std::string& key : keys) {
    sided.push_back(key + "_L");
    sided.push_back(key + "_R");
  }
  if (with_double_support) {
    sided.emplace_back("DS_L");
    sided.emplace_back("DS_R");
  }
  return sided;
}

json v1_groups(const gait_analysis& analysis, bool extended) {
  std::vector<std::string> general = {"gct", "cadence", "slength", "speed", "TA"};
  if (analysis.report_step_length) general.emplace_back("StepLength");
  return json::array({
      gait_make_json_statistics_v1("temporal", analysis,
                                   group_keys(analysis, {"stance", "swing", "LDr", "FFr", "PUr"}, true),
                                   extended),
      // Misspelt, and frozen: hosts read this group name.
      gait_make_json_statistics_v1(
          "spacial", analysis,
          group_keys(analysis, {"peakswing", "mtcS", "HSP", "TOP", "swidth", "PathLength"}, false), extended),
      gait_make_json_statistics_v1("general", analysis, group_keys(analysis, general, false), extended),
      gait_make_json_statistics_v1("clearance", analysis,
                                   group_keys(analysis, {"maxHC", "maxTC1", "minTC", "maxTC2"}, false),
                                   extended),
  });
}

std::string side_of(const std::string& key) {
  if (key.size() < 3) return kAbsentStatistic;
  if (key.ends_with("_L")) return "left";
  if (key.ends_with("_R")) return "right";
  return kAbsentStatistic;
}

}  // namespace

}  // namespace footfall

using nlohmann::json;

json gait_make_json_statistics_parameter_v2(const gait_statistics_parameter& parameter, bool extended) {
  return footfall::parameter_json(parameter, extended);
}

json gait_make_json_statistics_parameter_v1(const std::string& key,
                                            const gait_statistics_parameter& parameter, bool extended) {
  const bool valid = parameter.valid;
  const int decimals = parameter.significant_digit;
  auto statistic = [&](double value) {
    return valid ? footfall::fixed_number_text(value, decimals) : std::string(footfall::kAbsentStatistic);
  };
  // A ratio or cv of -1 was not computed.
  auto optional_statistic = [&](double value) {
    return value != -1.0 ? statistic(value) : std::string(footfall::kAbsentStatistic);
  };
  json object = {
      {"abbr", key},
      {"cv", optional_statistic(parameter.cv)},
      {"iqr", statistic(parameter.iqr)},
      {"label", parameter.label},
      {"max", statistic(parameter.max)},
      {"mean", statistic(parameter.mean)},
      {"median", statistic(parameter.median)},
      {"min", statistic(parameter.min)},
      {"ratio", optional_statistic(parameter.ratio)},
      {"side", footfall::side_of(key)},
      {"std", statistic(parameter.std)},
      {"unit", parameter.unit},
  };
  if (extended && !parameter.cycles.empty()) object["cycles"] = parameter.cycles;
  return object;
}

json gait_make_json_statistics_v1(const std::string& group, const gait_analysis& analysis,
                                  const std::vector<std::string>& keys, bool extended) {
  json list = json::array();
  for (const std::string& key : keys) {
    list.push_back(gait_make_json_statistics_parameter_v1(key, footfall::parameter(analysis, key), extended));
  }
  return {{"param_list", std::move(list)}, {"type", group}};
}

bool gait_report_v2_x(json& json_document, const gait_analysis& analysis, bool extended) {
  if (!analysis.error_id.empty()) {
    json_document = footfall::error_document("movana", analysis.soft_version, analysis.error_id);
    return false;
  }
  if (analysis.imus.empty()) throw std::out_of_range("walking report: the test has no recording");
  const qx_IMU& imu = footfall::first_recording(analysis);
  json summary = footfall::v2_summary(analysis);
  json document = {
      {"info", footfall::v2_info(analysis, imu)},
      {"results", footfall::v2_results(analysis.result.statistics.parameters, extended)},
      {"summary", std::move(summary)},
  };
  if (analysis.result.warnings != 0) {
    document["warnings"] =
        footfall::warning_list(analysis.result.warnings, footfall::kWarningBits, analysis.warning_prefix);
  }
  json_document = std::move(document);
  return true;
}

bool gait_report_v1_x(json& json_document, const gait_analysis& analysis, bool extended) {
  const footfall::ReportClock clock = footfall::read_clock();
  json header = footfall::v1_header(analysis, clock);
  if (!analysis.error_id.empty()) {
    json_document = json::array({std::move(header), {{"id", analysis.error_id}, {"type", "error"}}});
    return true;
  }
  const gait_statistics_info& info = analysis.result.statistics.info;
  const bool one_foot = footfall::one_foot(analysis);
  header["fw_version"] = footfall::firmware_version(footfall::first_recording(analysis));
  header["cycles"] = footfall::v1_cycles(info);
  const gait_statistics_parameter& speed = footfall::parameter(analysis, one_foot ? "speed" : "speed_R");
  header["speed"] = {{"mean", footfall::number_text("%.2f", speed.mean)},
                     {"std", footfall::number_text("%.2f", speed.std)}};
  // Misspelt, and frozen: hosts read this key.
  header["asymetry"] = footfall::v1_asymmetry(analysis);
  const double cv = footfall::parameter(analysis, one_foot ? "gct" : "gct_R").cv;
  header["variability"] =
      cv == -1.0 ? std::string(footfall::kNoSubjectText) : footfall::number_text("%.2f", cv);
  header["distance"] = footfall::number_text("%.15f", info.total_distance);

  json document = json::array({std::move(header)});
  for (json& group : footfall::v1_groups(analysis, extended)) document.push_back(std::move(group));
  document.push_back({{"id", analysis.warning_id}, {"type", "warning"}});
  document.push_back({{"id", "E0000"}, {"type", "error"}});
  json_document = std::move(document);
  return true;
}

bool gait_report_v1(json& json_document, const gait_analysis& analysis) {
  gait_report_v1_x(json_document, analysis, false);
  return true;
}

bool gait_report_v1_extended(json& json_document, const gait_analysis& analysis) {
  gait_report_v1_x(json_document, analysis, true);
  return true;
}

bool gait_report_v2(json& json_document, const gait_analysis& analysis) {
  return gait_report_v2_x(json_document, analysis, false);
}

bool gait_report_v2_extended(json& json_document, const gait_analysis& analysis) {
  return gait_report_v2_x(json_document, analysis, true);
}

bool gait_report(json& json_document, const gait_analysis& analysis) {
  const std::string& version = analysis.report_version;
  if (version == "v1") return gait_report_v1(json_document, analysis);
  if (version == "v2") return gait_report_v2(json_document, analysis);
  if (version == "v2+") return gait_report_v2_extended(json_document, analysis);
  return gait_report_v1_extended(json_document, analysis);
}
