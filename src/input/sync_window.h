// The number of samples a synchronised copy keeps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace footfall {

// floor(rate * duration) in single precision, as many samples as `duration` s hold at `rate` Hz,
// limited to the `available` samples: above 2^24 the single-precision product can exceed them.
inline std::size_t samples_in_window(float rate, float duration, std::size_t available) {
  const float samples = std::floor(rate * duration);
  if (!(samples > 0.0F)) return 0;
  if (static_cast<double>(samples) >= static_cast<double>(available)) return available;
  return static_cast<std::size_t>(samples);
}

}  // namespace footfall
