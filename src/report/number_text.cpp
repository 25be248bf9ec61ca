#include "report/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace footfall {

namespace {

// The rendering buffer holds the text and its terminator, with one byte to spare.
using NumberBuffer = std::array<char, kNumberTextChars + 2>;
constexpr std::size_t kNumberCapacity = static_cast<std::size_t>(kNumberTextChars) + 1;
// A double's fraction is a multiple of 2^-1074, so it has at most 1074 decimals: more change no
// digit of the text, and a count beyond every buffer would only make the formatting crawl.
constexpr int kMaxDecimals = 1074;

// printf writes a NaN whose sign bit is set (what 0.0 / 0.0 gives on x86) as -nan; the reports
// write every NaN as nan.
double unsigned_nan(double value) {
  return std::isnan(value) ? std::fabs(value) : value;
}

}  // namespace

std::string number_text(const char* format, double value) {
  value = unsigned_nan(value);
  NumberBuffer buffer{};
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
  const int written = std::snprintf(buffer.data(), kNumberCapacity, format, value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  if (written < 0) return {};
  return {buffer.data()};
}

std::string fixed_number_text(double value, int decimals) {
  NumberBuffer buffer{};
  const int written = std::snprintf(buffer.data(), kNumberCapacity, "%.*f",
                                    std::clamp(decimals, 0, kMaxDecimals), unsigned_nan(value));
  if (written < 0) return {};
  return {buffer.data()};
}

}  // namespace footfall
