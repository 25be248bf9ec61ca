#include "report/number_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace footfall {

namespace {

// The rendering buffer holds the text and its terminator, with one byte to spare.
using NumberBuffer = std::array<char, kNumberTextChars + 2>;
constexpr std::size_t kNumberCapacity = static_cast<std::size_t>(kNumberTextChars) + 1;

}  // namespace

std::string number_text(const char* format, double value) {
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
  const int written = std::snprintf(buffer.data(), kNumberCapacity, "%.*f", std::max(decimals, 0), value);
  if (written < 0) return {};
  return {buffer.data()};
}

}  // namespace footfall
