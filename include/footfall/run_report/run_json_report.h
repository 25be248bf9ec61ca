// The running JSON report: one object per test, built from the host's run_analysis after
// run_generate_statistics.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <footfall/input/input.h>
#include <footfall/run/run.h>

// The host's description of one running test. The library only reads it. Texts are copied into the
// report as they stand, except `subject_name` and `comment`, which end at their first NUL character.
// They must be UTF-8: the report does not check them, and a text that is not makes nlohmann::json's
// dump() throw type_error 316 under its default error handler (error_handler_t::replace writes each
// invalid byte as U+FFFD instead).
// It holds only what the report reads; a host keeps its other data about the test beside it.
struct run_analysis {
  int32_t height = 0;   // in the host's unit; written as decimal text when > 0, else null
  double weight = 0.0;  // in the host's unit; written as "%.1f" text (at most 14 characters) unless 0
  double calibration_start = 0.0;  // calibration and analysis windows, in the host's unit
  double calibration_stop = 0.0;
  double analysis_start = 0.0;
  double analysis_stop = 0.0;
  std::string subject_name;  // null when empty
  int32_t age = 0;           // written as decimal text when > 0, else null
  std::string gender;        // null when empty
  std::string comment;       // an empty comment is an empty string
  std::vector<std::string> filenames;
  std::string full_race_side;               // null when empty; non-empty also writes "reference": {}
  std::array<std::string, 2> sensor_dates;  // entry i for recording i
  std::array<std::string, 2> sensor_times;  // entry i for recording i; cut before the first '-'
  std::vector<qx_IMU> imus;                 // only their number is read: 2 means a two-foot test
  run_result result;                        // after run_generate_statistics
  std::string language;                     // "en" when empty
  std::string soft_version;
  std::string warning_prefix;  // put in front of every "W01" ... "W09"
  std::string error_id;        // non-empty: the report is the error document
};

// The object written under a record's key in the report's "statistics": its six statistics as numbers
// (a NaN is serialised as null), "CV" (null when cv is exactly -1), "units", "significant_digit" (an
// integer), "ratio" (always null) and "cycles" (the per-stride values, null when there are none).
// `valid` and `label` are not written.
nlohmann::json run_make_json_statistics_parameter(const run_statistics_parameter& parameter);

// Replaces `document` with the report of `analysis` and returns true, or, when `analysis.error_id` is
// not empty, with {"errors": [{"id": error_id}], "softVersion", "type": "sprova"} and returns false;
// the error document reads nothing else of the record.
//
// The report's "date" is the smallest of the recordings' date texts and its "time" the smallest of
// their time texts cut before the first '-', chosen independently, in byte order; only the first two
// recordings take part, and without any recording both are empty texts. "statistics" holds every valid
// record (null when none is), "summary" the test time and stride count, the windows, the regularity and,
// with exactly two recordings, the asymmetry; "warnings" lists warning bits 0 to 8 behind
// `warning_prefix` and is absent when no warning bit is set.
//
// Throws std::out_of_range, leaving `document` unchanged, when the statistics lack "regularity", or
// "asymmetry" with two recordings: run_generate_statistics always stores them.
bool run_report(nlohmann::json& document, const run_analysis& analysis);
