/*
 * Turns a finished run analysis into the JSON document for the host. An analysis with an error id
 * yields an error document and false, without a look at the statistics. Otherwise the report is
 * put together in a local value from the analysis fields, the statistics and the warning bits, and
 * moved into the caller's document as the last step. The statistics must already have been
 * generated, because the summary needs their regularity record.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <footfall/run_report/run_json_report.h>

#include "report/number_text.h"
#include "report/recording_date.h"
#include "report/report_json.h"

namespace {

constexpr const char* kReportType = "sprova";
constexpr std::int64_t kResultVersionMajor = 1;
constexpr std::int64_t kResultVersionMinor = 1;
// Covers bits 0 to 8; the highest one set by the statistics stage is 8, for the right foot's
// strike eversion.
constexpr int kRunningWarningBits = 9;  // "W01" to "W09"

nlohmann::json mean_and_std(const run_statistics_parameter& record) {
  return {{"mean", record.mean}, {"std", record.std}};
}

nlohmann::json statistics_json(const run_statistics& statistics) {
  // Starts as null and becomes an object on the first key assigned, so without a valid record the
  // result is null, not {}.
  nlohmann::json object = nullptr;
  for (const auto& [key, record] : statistics.parameters) {
    if (record.valid) object[key] = run_make_json_statistics_parameter(record);
  }
  return object;
}

nlohmann::json info_json(const run_analysis& analysis) {
  // The analysis record holds a date and a time for two recordings at most.
  const std::size_t recordings = std::min(analysis.imus.size(), analysis.sensor_dates.size());
  // The spans only view strings owned by the analysis. Both share one count, so each date keeps
  // its time.
  const std::span<const std::string> dates(analysis.sensor_dates.data(), recordings);
  const std::span<const std::string> times(analysis.sensor_times.data(), recordings);
  return {
      {"age", footfall::positive_decimal_or_null(analysis.age)},
      {"avg. speed", nullptr},
      {"date", footfall::earliest_date(dates)},
      {"filename", footfall::text_array(analysis.filenames)},
      {"full_race_side", footfall::text_or_null(analysis.full_race_side)},
      {"gender", footfall::text_or_null(analysis.gender)},
      {"height", footfall::positive_decimal_or_null(analysis.height)},
      {"language", analysis.language.empty() ? std::string("en") : analysis.language},
      {"name", footfall::text_before_nul_or_null(analysis.subject_name)},
      {"pace", nullptr},
      {"shoe", nullptr},
      {"time", footfall::earliest_time(times)},
      {"weight", analysis.weight == 0.0 ? nlohmann::json(nullptr)
                                        : nlohmann::json(footfall::number_text("%.1f", analysis.weight))},
  };
}

}  // namespace

nlohmann::json run_make_json_statistics_parameter(const run_statistics_parameter& parameter) {
  return footfall::parameter_json(parameter, true);
}

bool run_report(nlohmann::json& document, const run_analysis& analysis) {
  if (!analysis.error_id.empty()) {
    document = footfall::error_document(kReportType, analysis.soft_version, analysis.error_id);
    return false;
  }

  const run_statistics& statistics = analysis.result.statistics;
  // Both lookups throw std::out_of_range before the host's document is touched.
  nlohmann::json asymmetry = nullptr;
  // Stays null unless there are exactly two recordings. With two, the record exists only if both
  // feet had swing entries.
  if (analysis.imus.size() == 2) asymmetry = mean_and_std(statistics.parameters.at("asymmetry"));
  const nlohmann::json regularity = mean_and_std(statistics.parameters.at("regularity"));

  // "cycles" and "test_strides" carry the same number: 12 left and 11 right strides give 11 in
  // both.
  nlohmann::json report = {
      {"type", kReportType},
      {"softVersion", analysis.soft_version},
      {"result_v_mayor", kResultVersionMajor},  // sic: hosts read this key
      {"result_v_minor", kResultVersionMinor},
      {"cycles", statistics.test_strides},
      {"comment", footfall::text_before_nul(analysis.comment)},
      {"info", info_json(analysis)},
      {"summary",
       {
           {"analysis", footfall::window_json(analysis.analysis_start, analysis.analysis_stop)},
           {"asymmetry", std::move(asymmetry)},
           {"calibration", footfall::window_json(analysis.calibration_start, analysis.calibration_stop)},
           {"regularity", regularity},
           {"test_strides", statistics.test_strides},
           {"test_time", statistics.test_time},
       }},
      {"statistics", statistics_json(statistics)},
      {"reference", analysis.full_race_side.empty() ? nlohmann::json(nullptr) : nlohmann::json::object()},
  };
  // The key is left out when no bit is set. Few strides plus asymmetry give 2 | 4 = 6.
  if (analysis.result.warnings != 0) {
    report["warnings"] =
        footfall::warning_list(analysis.result.warnings, kRunningWarningBits, analysis.warning_prefix);
  }
  document = std::move(report);
  return true;
}
