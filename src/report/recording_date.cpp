/*
 * Picks the least date text and the least clock text by byte comparison, independently of each
 * other.
 */
#include "report/recording_date.h"

#include <algorithm>
#include <string_view>

namespace footfall {

std::string earliest_date(std::span<const std::string> dates) {
  const auto earliest = std::min_element(dates.begin(), dates.end());
  return earliest == dates.end() ? std::string{} : *earliest;
}

std::string earliest_time(std::span<const std::string> times) {
  if (times.empty()) return {};
  // The view points into the caller's string, so the parameter must stay a reference: a by-value
  // copy would leave it dangling.
  auto clock_part = [](const std::string& text) { return std::string_view(text).substr(0, text.find('-')); };
  std::string_view earliest = clock_part(times.front());
  for (const std::string& text : times.subspan(1)) earliest = std::min(earliest, clock_part(text));
  return std::string(earliest);
}

}  // namespace footfall
