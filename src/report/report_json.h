#pragma once
// JSON pieces that the walking and the running reports write alike.
//
// Documents are nlohmann::json values in their default form: objects are ordered maps, so members
// serialise in byte order of their keys; counts are integers, measurements doubles, and a NaN
// measurement is held as a NaN number, which serialises as null.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace footfall {

// The statistics of one parameter as numbers: "mean", "std", "median", "iqr", "min", "max" as
// stored (-1 and NaN included), "ratio" always null, "CV" null when cv is exactly -1, "units" the
// unit text and "significant_digit" an integer. With `with_cycles` the member "cycles" holds the
// per-cycle values, or null when there are none (never an empty array); without it there is no
// "cycles" member. `Record` is a walking or running statistics record; it is only read.
template <class Record>
nlohmann::json parameter_json(const Record& record, bool with_cycles);

// One {"id": prefix + "Wnn"} per set bit among bits 0 to bit_count - 1, in ascending bit order; bit
// k is "W01" for k = 0, "W02" for k = 1 and so on. Higher bits are ignored, so an array may be empty.
nlohmann::json warning_list(std::uint32_t warnings, int bit_count, std::string_view prefix);

// The short document a report writes instead of its results when the host gives an error
// identifier: {"errors": [{"id": error_id}], "softVersion": soft_version, "type": type}.
nlohmann::json error_document(std::string_view type, std::string_view soft_version,
                              std::string_view error_id);

// {"start": start, "stop": stop}, numbers, for the calibration and analysis windows.
nlohmann::json window_json(double start, double stop);

// `text` up to its first NUL character (the whole text when it holds none).
std::string text_before_nul(const std::string& text);

// `text` up to its first NUL character, or null when `text` is empty (a text that starts with a NUL
// gives the empty string, not null).
nlohmann::json text_before_nul_or_null(const std::string& text);

// `text` as a string, or null when it is empty.
nlohmann::json text_or_null(const std::string& text);

// The decimal text of `value` when it is greater than 0, else null: ages and heights are texts.
nlohmann::json positive_decimal_or_null(int value);

// The texts in order, an empty array when there are none.
nlohmann::json text_array(const std::vector<std::string>& texts);

template <class Record>
nlohmann::json parameter_json(const Record& record, bool with_cycles) {
  nlohmann::json object = {
      {"mean", record.mean},
      {"std", record.std},
      {"median", record.median},
      {"iqr", record.iqr},
      {"min", record.min},
      {"max", record.max},
      {"ratio", nullptr},
      {"CV", record.cv == -1.0 ? nlohmann::json(nullptr) : nlohmann::json(record.cv)},
      {"units", record.unit},
      {"significant_digit", static_cast<std::int64_t>(record.significant_digit)},
  };
  if (with_cycles) {
    object["cycles"] = record.cycles.empty() ? nlohmann::json(nullptr) : nlohmann::json(record.cycles);
  }
  return object;
}

}  // namespace footfall
