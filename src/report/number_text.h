#pragma once
// Numbers written as texts in the reports: at most 14 characters, a longer rendering cut short.

#include <string>

namespace footfall {

// The longest number text a report writes; hosts size their fields by it.
inline constexpr int kNumberTextChars = 14;

// `value` rendered by the printf conversion `format` ("%.2f", "%.3g", "%.15f", ...; one double
// conversion and nothing else), cut to its first kNumberTextChars characters: 12.5 with "%.15f"
// gives 12.50000000000. Any NaN renders as nan, whatever its sign bit. `format` must be a literal of the
// caller's.
std::string number_text(const char* format, double value);

// `value` with `decimals` digits after the point ("%.<decimals>f"), cut like number_text. A
// negative count of decimals counts as 0; a count beyond the 1074 decimals that a double can have
// writes the text of 1074, which is the same text.
std::string fixed_number_text(double value, int decimals);

}  // namespace footfall
