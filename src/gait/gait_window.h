#pragma once
// The analysis window of the walking stages, in samples.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <footfall/input/recording.h>

namespace footfall {

// Sample indices of the walking stages are ints: a recording is analysed up to this many samples
// (about 48 days at 256 Hz), so that every index and every offset from it fits.
inline constexpr std::size_t kMaxAnalysedSamples = std::size_t{1} << 30U;

// Up to this many samples before the recording, the start and the length of a window in samples
// are exact to a millionth of a sample; the end of a window starting earlier is taken from its
// end time alone.
inline constexpr double kFarBeforeSamples = 2.0 * static_cast<double>(kMaxAnalysedSamples);

struct Window {
  std::size_t start = 0;   // first sample, counted from the first sample of the recording
  std::size_t length = 0;  // number of samples
};

// The samples from start_time to end_time (s, on the time axis of `clock`, whose first time is
// the recording's start) among the first `count` samples, at fs Hz. NaN in either time selects
// all of them. Either time may be any other value, infinite ones included: a window that reaches
// outside the recording is cut to it, so it may come out empty.
inline Window analysis_window(const qx_Dataset& clock, std::size_t count, double fs, double start_time,
                              double end_time) {
  const std::size_t total = std::min(count, kMaxAnalysedSamples);
  if (std::isnan(start_time) || std::isnan(end_time)) {
    return {0, total};
  }
  const double t0 = clock.time.empty() ? 0.0 : clock.time.front();
  const double first = std::floor((start_time - t0) * fs);
  // One past the window: its start plus its length in samples. A start that far before the
  // recording leaves the length no precision (or none at all, for an infinite start), so the end
  // is then taken from end_time alone.
  const double last = first < -kFarBeforeSamples ? std::floor((end_time - t0) * fs)
                                                 : first + std::floor((end_time - start_time) * fs);
  // Clamped in double, so that NaN, infinities and huge values convert safely.
  const auto clamp = [total](double index, double low) {
    return !(index > low) ? low : std::min(index, static_cast<double>(total));
  };
  const double start = clamp(first, 0.0);
  const double end = clamp(last, start);
  return {static_cast<std::size_t>(start), static_cast<std::size_t>(end) - static_cast<std::size_t>(start)};
}

}  // namespace footfall
