// Running temporal stage: mid-swings of the z rate, stride events and temporal parameters, and
// the flight times between the two feet.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include <Eigen/Core>
#include <unsupported/Eigen/FFT>

#include <footfall/input/input.h>
#include <footfall/run/run.h>
#include <footfall/toolkit/toolkit.h>

#include "run/run_signal_internal.h"

namespace {

using Eigen::Index;
using Eigen::VectorXd;
using footfall::run_block_list;
using footfall::run_index_list;
using footfall::run_internal::first_argmax;
using footfall::run_internal::first_argmin;

constexpr double kLowpassCutoffHz = 5.0;
constexpr int kBlockFilterOrder = 2;
constexpr int kWindowFilterOrder = 1;
constexpr double kMidswingRateDegPerS = 200.0;
constexpr double kBlockGapSeconds = 0.4;
constexpr double kWindowSeconds = 5.0;
constexpr double kWindowStepSeconds = 2.5;
// Mid-swings of one window are at least this share of its stride period apart.
constexpr double kMidswingSpacingShare = 0.6;
constexpr std::size_t kMinMidswings = 4;
// The stance centre is sought around this share of the way from the first to the last zero
// crossing of the z rate between two mid-swings.
constexpr double kStanceCentreShare = 0.35;
constexpr double kStanceHalfWidthSeconds = 0.075;
constexpr double kPeakSwingHalfWidthSeconds = 0.04;
// Steps per minute from a stride time in s (two steps per stride).
constexpr double kCadencePerStrideSecond = 120.0;
constexpr double kZeroRateDegPerS = std::numeric_limits<double>::epsilon();

std::int64_t round_samples(double seconds, double fs) {
  return static_cast<std::int64_t>(std::round(seconds * fs));
}

// Zero-phase Butterworth low-pass at kLowpassCutoffHz, in place.
void lowpass(VectorXd& signal, int order, double fs) {
  VectorXd b;
  VectorXd a;
  double wn[2] = {kLowpassCutoffHz / (0.5 * fs), -1.0};
  Eigen::iirfilter(&b, &a, order, wn, nullptr, nullptr, Eigen::LowPass, Eigen::Butterworth);
  Eigen::filtfilt(b, a, Eigen::Map<VectorXd>(signal.data(), signal.size()));
}

// Mid-swing detection over windows of one foot: the FFT plans and the Hann weights are made once
// per window length and kept.
class MidswingDetector {
 public:
  explicit MidswingDetector(double fs) : fs_(fs) { fft_.SetFlag(Eigen::FFT<double>::HalfSpectrum); }

  void detect(run_index_list& midswings, const Eigen::Ref<const VectorXd>& signal) {
    const Index n = signal.size();
    if (n == 0) {
      midswings.clear();
      return;
    }
    if (weights_.size() != n) weights_ = hann_symmetric(static_cast<int>(n));
    const auto period = static_cast<double>(stride_period(signal));
    // The sampling frequency cancels out; where it cannot (zero, not finite) the share of the
    // period in samples is taken as it stands.
    double spacing = kMidswingSpacingShare * fs_ / (fs_ / period);
    if (!std::isfinite(spacing)) spacing = kMidswingSpacingShare * period;
    run_find_peaks(midswings, signal, kMidswingRateDegPerS, static_cast<std::int64_t>(std::round(spacing)));
  }

 private:
  // The lag of the largest autocorrelation of the weighted window after its initial decrease.
  Index stride_period(const Eigen::Ref<const VectorXd>& signal) {
    const Index n = signal.size();
    // nfft >= 2n makes the circular autocorrelation equal the linear one at every lag kept.
    Index nfft = 1;
    while (nfft < 2 * n) nfft *= 2;
    padded_.assign(static_cast<std::size_t>(nfft), 0.0);
    Eigen::Map<VectorXd>(padded_.data(), n) = weights_.cwiseProduct(signal);
    spectrum_.resize(static_cast<std::size_t>(nfft / 2 + 1));
    fft_.fwd(spectrum_.data(), padded_.data(), nfft);
    for (auto& bin : spectrum_) bin = std::norm(bin);
    fft_.inv(padded_.data(), spectrum_.data(), nfft);
    const Index lags = n - 1;  // r[0 .. n - 2]
    if (lags < 1) return 0;
    // best_from[s]: first lag of the largest value among r[s .. n - 2].
    best_from_.resize(static_cast<std::size_t>(lags));
    best_from_[static_cast<std::size_t>(lags - 1)] = lags - 1;
    for (Index s = lags - 2; s >= 0; --s) {
      const Index later = best_from_[static_cast<std::size_t>(s + 1)];
      best_from_[static_cast<std::size_t>(s)] =
          padded_[static_cast<std::size_t>(later)] > padded_[static_cast<std::size_t>(s)] ? later : s;
    }
    if (best_from_[0] != 0) return best_from_[0];
    for (Index s = 1; lags - s >= 2; ++s) {
      if (best_from_[static_cast<std::size_t>(s)] != s) return best_from_[static_cast<std::size_t>(s)];
    }
    return n - 1;
  }

  double fs_;
  Eigen::FFT<double> fft_;
  VectorXd weights_;
  std::vector<double> padded_;
  std::vector<std::complex<double>> spectrum_;
  std::vector<Index> best_from_;
};

// Full-length buffers of the stage, made for the first foot and reused for the next ones of the
// same length.
struct Scratch {
  VectorXd rate;  // the z rate, filtered in place; then the squared rotation rate
  VectorXd mask;
};

// Overlapping windows of kWindowSeconds, kWindowStepSeconds apart, the last one ending on the
// final sample; the union of their mid-swings. `rate` is the z rate, filtered here.
run_index_list midswings_by_windows(VectorXd& rate, double fs) {
  lowpass(rate, kWindowFilterOrder, fs);
  const std::int64_t n = rate.size();
  const std::int64_t width = round_samples(kWindowSeconds, fs);
  const std::int64_t step = round_samples(kWindowStepSeconds, fs);
  MidswingDetector detector(fs);
  run_index_list all;
  run_index_list found;
  std::int64_t start = 0;
  std::int64_t end = std::min(n, width) - 1;
  while (true) {
    detector.detect(found, rate.segment(start, end - start + 1));
    for (const auto m : found) all.push_back(start + m);
    if (step > 0 && end + step < n) {
      start += step;
      end += step;
    } else if (end < n - 1) {
      start = std::max<std::int64_t>(0, n - 1 - width);
      end = n - 1;
    } else {
      break;
    }
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// The highest sample of every stretch of filtered rate above the threshold, stretches closer
// than kBlockGapSeconds merged. `scratch.rate` is the z rate, filtered here.
run_index_list midswings_by_blocks(Scratch& scratch, double fs) {
  VectorXd& rate = scratch.rate;
  lowpass(rate, kBlockFilterOrder, fs);
  VectorXd& mask = scratch.mask;
  mask = (rate.array() >= kMidswingRateDegPerS).cast<double>();
  run_block_list blocks;
  run_find_true_blocks(blocks, mask, 1.0, std::round(kBlockGapSeconds * fs));
  if (blocks.empty()) throw run_error("E0004");
  run_index_list midswings;
  for (std::size_t b = 0; b + 2 < blocks.size(); b += 3) {
    midswings.push_back(first_argmax(rate, blocks[b], blocks[b + 1]));
  }
  return midswings;
}

// First and last zero crossing of the z rate over [first, last]: samples within kZeroRateDegPerS
// of zero, and at each change of sign the sample nearer zero.
struct ZeroCrossings {
  std::int64_t count = 0;
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  std::int64_t last = std::numeric_limits<std::int64_t>::min();

  void add(std::int64_t j) {
    ++count;
    first = std::min(first, j);
    last = std::max(last, j);
  }
};

ZeroCrossings zero_crossings(const Eigen::Ref<const VectorXd>& u) {
  ZeroCrossings crossings;
  if (std::abs(u[0]) < kZeroRateDegPerS) crossings.add(0);
  double sign = std::signbit(u[0]) ? -1.0 : 1.0;
  for (Index j = 1; j < u.size(); ++j) {
    if (std::abs(u[j]) < kZeroRateDegPerS) crossings.add(j);
    const double next_sign = std::signbit(u[j]) ? -1.0 : 1.0;
    if (sign * next_sign < 0.0) crossings.add(std::abs(u[j]) > std::abs(u[j - 1]) ? j - 1 : j);
    sign = next_sign;
  }
  return crossings;
}

void complete_temporal_values(std::list<run_foot_cycle>& cycles, double fs) {
  for (auto it = cycles.begin(); it != cycles.end(); ++it) {
    run_foot_cycle& cycle = *it;
    cycle.contact_time = static_cast<double>(cycle.lift_off_index - cycle.initial_contact_index) / fs;
    const auto next = std::next(it);
    if (next == cycles.end()) break;
    const double stride_samples =
        static_cast<double>(next->initial_contact_index - cycle.initial_contact_index);
    cycle.stride_time = stride_samples / fs;
    cycle.swing_percent =
        100.0 * static_cast<double>(next->initial_contact_index - cycle.lift_off_index) / stride_samples;
    cycle.cadence = kCadencePerStrideSecond / cycle.stride_time;
  }
}

// Strides of the first two feet in order of initial contact (the first foot's first among
// equals): each but the last gets the time from its lift-off to the next initial contact.
void assign_flight_times(run_result& result) {
  if (result.feet.size() < 2 || result.feet[0].cycles.empty() || result.feet[1].cycles.empty()) return;
  const double fs = result.feet[0].imu->config.base_frequency;
  std::vector<run_foot_cycle*> strides;
  for (std::size_t foot = 0; foot < 2; ++foot) {
    for (auto& cycle : result.feet[foot].cycles) strides.push_back(&cycle);
  }
  std::stable_sort(strides.begin(), strides.end(), [](const run_foot_cycle* a, const run_foot_cycle* b) {
    return a->initial_contact_index < b->initial_contact_index;
  });
  for (std::size_t i = 0; i + 1 < strides.size(); ++i) {
    strides[i]->flight_time =
        static_cast<double>(strides[i + 1]->initial_contact_index - strides[i]->lift_off_index) / fs;
  }
}

const qx_IMU& foot_recording(const run_foot_result& foot) {
  if (foot.imu == nullptr) throw std::out_of_range("foot without a recording");
  return *foot.imu;
}

// run_detect_temporal_parameters with the squared rotation rate written into `rate_squared`.
void detect_temporal_parameters(run_foot_result& foot, const run_index_list& midswings, const qx_IMU& imu,
                                VectorXd& rate_squared) {
  const double fs = imu.config.base_frequency;
  const auto gyro = footfall::tri_axial(imu.datasets.at(footfall::kGyroscopeKey));
  if (!(fs > 0.0) || gyro.rows() > std::numeric_limits<std::int32_t>::max()) throw run_error("E0004");
  const std::int64_t centre_half_width = round_samples(kStanceHalfWidthSeconds, fs);
  const std::int64_t swing_half_width = round_samples(kPeakSwingHalfWidthSeconds, fs);
  const std::int64_t count = gyro.rows();
  const auto z = gyro.col(2);
  footfall::run_internal::row_squared_norms(rate_squared, gyro);

  // Between two mid-swings the stance lies from the first to the last zero crossing of the z
  // rate; its centre is the least rotation near kStanceCentreShare of that span, and contact and
  // lift-off are the deepest z rates before and after it. Offsets are from the opening mid-swing
  // and may reach before it.
  for (std::size_t pair = 1; pair < midswings.size(); ++pair) {
    const std::int64_t opening = midswings[pair - 1];
    const std::int64_t closing = midswings[pair];
    if (opening < 0 || closing <= opening || closing >= count) continue;
    const ZeroCrossings crossings = zero_crossings(z.segment(opening, closing - opening + 1));
    if (crossings.count < 2) continue;
    const std::int64_t guess =
        crossings.first + static_cast<std::int64_t>(std::round(
                              kStanceCentreShare * static_cast<double>(crossings.last - crossings.first)));
    std::int64_t centre = guess - centre_half_width;
    if (centre_half_width > 0) {
      const std::int64_t search_first = std::max<std::int64_t>(0, opening + guess - centre_half_width);
      const std::int64_t search_last = std::min(count - 1, opening + guess + centre_half_width);
      centre = first_argmin(rate_squared, search_first, search_last) - opening;
    }
    const std::int64_t contact = crossings.first < centre
                                     ? first_argmin(z, opening + crossings.first, opening + centre) - opening
                                     : crossings.first;
    const std::int64_t lift_off = crossings.last > centre
                                      ? first_argmin(z, opening + centre, opening + crossings.last) - opening
                                      : centre;
    const auto contact_index = static_cast<std::int32_t>(opening + contact);
    const auto lift_off_index = static_cast<std::int32_t>(opening + lift_off);

    run_foot_cycle cycle;
    cycle.midswing_index = static_cast<std::int32_t>(closing);
    cycle.initial_contact_index = contact_index;
    cycle.min_rotation_index =
        lift_off_index > contact_index
            ? static_cast<std::int32_t>(first_argmin(rate_squared, contact_index, lift_off_index))
            : contact_index;
    cycle.lift_off_index = lift_off_index;
    cycle.initial_contact_time = contact_index / fs;
    const std::int64_t swing_first = std::max<std::int64_t>(0, closing - swing_half_width);
    const std::int64_t swing_last = std::min(count - 1, closing + swing_half_width);
    cycle.peak_swing = z[first_argmax(z, swing_first, swing_last)];
    foot.cycles.push_back(cycle);
  }
  complete_temporal_values(foot.cycles, fs);
}

}  // namespace

Eigen::VectorXd hann_symmetric(int n) {
  if (n <= 0) return {};
  if (n == 1) return VectorXd::Ones(1);
  constexpr double kTwoPi = 6.283185307179586;
  VectorXd weights(n);
  for (int k = 0; k < n; ++k) weights[k] = 0.5 - 0.5 * std::cos(static_cast<double>(k) * kTwoPi / (n - 1));
  return weights;
}

void run_detect_midswing(run_index_list& midswings, const Eigen::VectorXd& signal,
                         double sampling_frequency) {
  MidswingDetector(sampling_frequency).detect(midswings, signal);
}

void run_detect_temporal_parameters(run_foot_result& foot, const run_index_list& midswings,
                                    const qx_IMU& imu) {
  VectorXd rate_squared;
  detect_temporal_parameters(foot, midswings, imu, rate_squared);
}

bool run_analyze_temporal(run_result& result, const run_analyze_temporal_settings& settings) {
  Scratch scratch;
  for (run_foot_result& foot : result.feet) {
    const qx_IMU& imu = foot_recording(foot);
    const qx_Dataset& gyro_set = imu.datasets.at(footfall::kGyroscopeKey);
    const auto gyro = footfall::tri_axial(gyro_set);
    const double fs = imu.config.base_frequency;
    if (!(fs > 0.0) || gyro.rows() > std::numeric_limits<std::int32_t>::max()) throw run_error("E0004");

    Index offset = 0;
    Index length = gyro.rows();
    const auto window = footfall::run_internal::sample_window(
        settings.start_time, settings.end_time, gyro_set.time.empty() ? 0.0 : gyro_set.time[0], fs);
    if (!window.whole) {
      if (gyro_set.time.empty() || !(window.first >= 0.0 && window.first < window.last &&
                                     window.last < static_cast<double>(gyro.rows()))) {
        throw run_error("E0004");
      }
      offset = static_cast<Index>(window.first);
      length = static_cast<Index>(window.last) - offset + 1;
    }
    if (settings.midswing_method != 0 && settings.midswing_method != 1) throw run_error("E0004");
    // The zero-phase filter extends the signal by three times its order at each end.
    const int order = settings.midswing_method == 0 ? kBlockFilterOrder : kWindowFilterOrder;
    if (length <= 3 * order) throw run_error("E0004");

    scratch.rate = gyro.col(2).segment(offset, length);
    run_index_list midswings = settings.midswing_method == 1 ? midswings_by_windows(scratch.rate, fs)
                                                             : midswings_by_blocks(scratch, fs);
    if (midswings.size() < kMinMidswings) throw run_error("E0004");
    for (auto& m : midswings) m += offset;
    detect_temporal_parameters(foot, midswings, imu, scratch.rate);
  }
  assign_flight_times(result);
  return true;
}
