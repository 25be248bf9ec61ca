/*
 * Builds small JSON values for the reports from plain arguments, without shared state; some of the
 * functions turn an empty text or a number not above zero into null.
 */
#include "report/report_json.h"

#include <array>
#include <cstdio>

namespace footfall {

nlohmann::json warning_list(std::uint32_t warnings, int bit_count, std::string_view prefix) {
  nlohmann::json list = nlohmann::json::array();
  // The bound of 32 keeps the shift below the width of the mask, beyond which it is undefined.
  // Mask 5 with bit_count 3 gives W01 and W03.
  for (int bit = 0; bit < bit_count && bit < 32; ++bit) {
    if ((warnings >> bit & 1U) == 0) continue;
    // W32 is the longest identifier possible here, so it fits with its terminator.
    std::array<char, 8> identifier{};
    std::snprintf(identifier.data(), identifier.size(), "W%02d", bit + 1);
    list.push_back({{"id", std::string(prefix) + identifier.data()}});
  }
  return list;
}

nlohmann::json error_document(std::string_view type, std::string_view soft_version,
                              std::string_view error_id) {
  return {
      {"errors", nlohmann::json::array({{{"id", error_id}}})},
      {"softVersion", soft_version},
      {"type", type},
  };
}

nlohmann::json window_json(double start, double stop) {
  return {{"start", start}, {"stop", stop}};
}

std::string text_before_nul(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

nlohmann::json text_before_nul_or_null(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text_before_nul(text));
}

nlohmann::json text_or_null(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json positive_decimal_or_null(int value) {
  return value > 0 ? nlohmann::json(std::to_string(value)) : nlohmann::json(nullptr);
}

nlohmann::json text_array(const std::vector<std::string>& texts) {
  // Starting from array() makes an empty input serialise as [], where a default-constructed value
  // would stay null.
  nlohmann::json array = nlohmann::json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

}  // namespace footfall
