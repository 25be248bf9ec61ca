#pragma once
// The walking JSON report.
//
// Call gait_report after gait_generate_statistics, once the host has filled a gait_analysis with
// the test's texts, its recordings and its result, set any further warning bits and, when an
// earlier stage failed, the error identifier. Each function replaces the content of the host's
// JSON value with the new document. Objects serialise their members in byte order of their keys.
//
// Forms:
//   "v1"           an array of seven objects: a header, four parameter groups whose statistics
//                  are formatted texts, a warning object and an error object "E0000"; its error
//                  document is [header test information, {"id": error_id, "type": "error"}].
//   "v2", "v2+"    one object {"info", "results", "summary", "warnings"} whose statistics are
//                  numbers or null ("v2+" adds per-cycle values); its error document is
//                  {"errors": [{"id": error_id}], "softVersion", "type": "movana"}.
//   anything else  the extended "v1" form.
//
// A one-foot test is one whose result has exactly one foot; any other count is written as a
// two-feet test, with the keys suffixed "_L" and "_R".
//
// Version 1 writes the shoe size cut toward zero in plain decimal, whatever its size (1e30 gives
// all 31 digits); a size of 0 or less, or NaN, gives the empty text.
//
// Texts: the analysis record's texts (names, file names, versions, prefixes, identifiers) are copied
// into the document as given and must be UTF-8. The report does not check them; a text that is not
// UTF-8 makes nlohmann::json's dump() throw type_error 316 when the document is serialised with its
// default error handler. A host that cannot vouch for its texts (file names, for example) serialises
// with nlohmann::json::error_handler_t::replace, which writes each invalid byte as U+FFFD.
//
// Failures: a parameter record that a document needs and the table lacks throws
// std::out_of_range; so does a report (not an error document) whose result has no foot or whose
// first foot has no linked recording (it gives the firmware version), and a version 2 report
// whose analysis holds no recording in `imus`. The host's JSON value then keeps its previous
// content.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

// The host's description of one walking test; the report only reads it.
struct gait_analysis {
  bool discard_turn = false;  // turn cycles are left out of the statistics
  int discard_init = 0;       // > 0: initiation and termination cycles are left out
  float shoe_size = 0.0F;     // the subject's shoe size
  // Windows as the host chose them; the report copies them.
  double calibration_start = 0.0;
  double calibration_stop = 0.0;
  double analysis_start = 0.0;
  double analysis_stop = 0.0;
  std::vector<std::string> filenames;  // the recording files' names, in the host's order
  std::string subject_name;
  std::string gender;
  int age = 0;
  std::string protocol;
  std::string remark;
  std::array<std::string, 2> sensor_dates;  // date text of recording i
  std::array<std::string, 2> sensor_times;  // time text of recording i
  std::vector<qx_IMU> imus;                 // the test's recordings, one or two
  gait_result result;                       // after gait_generate_statistics
  std::string language;
  std::string soft_version;
  std::string warning_prefix;       // put in front of every warning identifier of version 2
  std::string warning_id;           // the warning that version 1 writes, as the host supplies it
  std::string error_id;             // non-empty: write the error document instead of the results
  std::string report_version;       // "v1", "v2" or "v2+"; anything else gives the extended "v1"
  bool report_step_length = false;  // version 1 lists the step length in its "general" group
};

// Writes the form that analysis.report_version selects (above). Returns false when a version 2
// form wrote its error document, true otherwise.
bool gait_report(nlohmann::json& json, const gait_analysis& analysis);

// Version 1, without or with per-cycle values. Return true, the error document included.
bool gait_report_v1(nlohmann::json& json, const gait_analysis& analysis);
bool gait_report_v1_extended(nlohmann::json& json, const gait_analysis& analysis);

// Version 2, without or with per-cycle values. Return false after writing the error document.
bool gait_report_v2(nlohmann::json& json, const gait_analysis& analysis);
bool gait_report_v2_extended(nlohmann::json& json, const gait_analysis& analysis);

// The workers behind the entry points; `extended` adds each parameter's per-cycle values.
bool gait_report_v1_x(nlohmann::json& json, const gait_analysis& analysis, bool extended);
bool gait_report_v2_x(nlohmann::json& json, const gait_analysis& analysis, bool extended);

// The version 2 object of one parameter: its statistics as numbers, "CV" null when not computed,
// "ratio" always null, and with `extended` its per-cycle values under "cycles" (null when none).
nlohmann::json gait_make_json_statistics_parameter_v2(const gait_statistics_parameter& parameter,
                                                      bool extended);

// The version 1 object of the parameter stored under `key`: label, unit, key and side ("left" for a
// key ending "_L", "right" for "_R", else " "), and its statistics as texts with
// significant_digit decimals (a negative count as 0), at most 14 characters, " " where absent.
// With `extended`, "cycles" holds the per-cycle values when there are any.
nlohmann::json gait_make_json_statistics_parameter_v1(const std::string& key,
                                                      const gait_statistics_parameter& parameter,
                                                      bool extended);

// The version 1 group {"param_list": [...], "type": group} of the parameters under `keys`, in
// order. Throws std::out_of_range for a key that the parameter table lacks.
nlohmann::json gait_make_json_statistics_v1(const std::string& group, const gait_analysis& analysis,
                                            const std::vector<std::string>& keys, bool extended);
