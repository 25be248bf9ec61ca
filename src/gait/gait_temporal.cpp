/*
 * Finds the swings, rest samples and cycles of each foot in its gyroscope's pitch rate and norm,
 * then pairs the cycles of two feet into bilateral records. For one foot the order is fixed:
 * stride period, events, swing candidates, rests, cycles, since each step reads what the earlier
 * ones found. This work uses indices relative to the analysis window, and they are moved to the
 * recording's own indices just before they are stored in the result. An index of -1 means that the
 * event was not found, and the searches and sums test for it. The feet take turns with one set of
 * working buffers.
 */
#include <footfall/gait/gait_temporal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <iterator>
#include <limits>
#include <optional>

#include <footfall/gait/gait_signal.h>
#include <footfall/input/input.h>
#include <footfall/toolkit/toolkit.h>

#include "gait/first_in_range.h"
#include "gait/gait_window.h"
#include "gait/temporal_steps.h"

namespace {

using footfall::kAccelerometerKey;
using footfall::kGyroscopeKey;
namespace gait_internal = footfall::gait_internal;
using gait_internal::min_smoothed_samples;
constexpr int kMinSamplingFrequencyHz = 128;

// A candidate search that needed the fallback flat list for more than this many mid-swings
// raises the result's flag.
constexpr int kMaxFallbackPeaks = 5;

// Rest samples are placed on the gyroscope norm smoothed over kRestTaps, which only a window of
// min_smoothed_samples(kRestTaps) or more samples gives: a shorter one has none.
constexpr int kRestTaps = 25;
constexpr int kRestOffsetSamples = 40;
constexpr double kRestShare = 0.4;  // of the way from one stance's flat end to the next's start

// Thrown both for a window too short to smooth and for a search that finds no rest; the spatial
// stage uses the same text for a foot without usable rest.
const char* const kNoRestSample = "Error4";

using IndexList = std::vector<int>;
using Cycles = std::list<gait_foot_cycle>;

// The last entry below value, or nothing.
std::optional<int> last_below(const IndexList& list, int value) {
  // The binary search needs the list in ascending order. An equal entry does not count: in {3, 7,
  // 9} the entry below 7 is 3.
  const auto it = std::lower_bound(list.begin(), list.end(), value);
  return it == list.begin() ? std::nullopt : std::optional{*std::prev(it)};
}

// The first entry above value, or nothing.
std::optional<int> first_above(const IndexList& list, int value) {
  const auto it = std::upper_bound(list.begin(), list.end(), value);
  return it == list.end() ? std::nullopt : std::optional{*it};
}

// The entry when it is no index or lies less than `reach` from `from`; -1 otherwise.
int within(std::optional<int> entry, int from, int reach) {
  return entry && *entry >= 0 && std::abs(*entry - from) < reach ? *entry : -1;
}

// An absent index must stay -1: with an offset of 500 it would become 499 and pass for a real
// sample.
void shift(int& index, int offset) {
  if (index != -1) {
    index += offset;
  }
}

// Runs the whole temporal stage for one foot. Failures are reported by exception, and the foot's
// own lists are written only in the last three statements, so a foot that fails in an earlier step
// keeps the lists it had.
void analyze_foot(gait_foot_result& foot, bool& fallback_used, const gait_analyze_temporal_settings& settings,
                  gait_internal::TemporalScratch& scratch) {
  if (foot.imu == nullptr) {
    throw gait_error("Foot without recording: prepare the result first.");
  }
  const qx_IMU& imu = *foot.imu;
  if (imu.config.base_frequency < kMinSamplingFrequencyHz) {
    throw gait_error("Sampling frequency should be at least 128Hz for gait recording");
  }
  const auto fs = static_cast<double>(imu.config.base_frequency);
  const qx_Dataset& gyroscope_dataset = imu.datasets.at(kGyroscopeKey);
  const qx_Dataset& accelerometer_dataset = imu.datasets.at(kAccelerometerKey);
  const auto gyroscope = footfall::tri_axial(gyroscope_dataset);
  const auto accelerometer = footfall::tri_axial(accelerometer_dataset);
  // The window is bounded by the shorter of the two signals, because the same rows are later read
  // from the gyroscope and from the accelerometer.
  const footfall::Window window = footfall::analysis_window(
      gyroscope_dataset, std::min(gyroscope_dataset.count, accelerometer_dataset.count), fs,
      settings.start_time, settings.end_time);
  const auto n = static_cast<int>(window.length);
  if (n < min_smoothed_samples(kRestTaps)) {
    throw gait_error(kNoRestSample);
  }
  const auto start = static_cast<Eigen::Index>(window.start);
  // Sized before the assignments below, which then find matching dimensions and write into this
  // memory instead of allocating their own.
  footfall::resize_with_large_pages(scratch.pitch_rate, n);
  footfall::resize_with_large_pages(scratch.norm, n);
  scratch.pitch_rate = gyroscope.col(1).segment(start, n);
  const Eigen::VectorXd& pitch_rate = scratch.pitch_rate;
  scratch.norm = gyroscope.middleRows(start, n).rowwise().norm();

  const int stride_period = gait_internal::stride_period_samples(fs, pitch_rate, scratch.spectrum);

  const gait_internal::FootEvents events =
      gait_internal::foot_events(pitch_rate, scratch.norm, stride_period, scratch);
  std::list<gait_foot_cycle_tmp> candidates =
      TemporalParameters(events.mid_swings, events.negative_peaks, events.zeros, events.strict_flats,
                         events.loose_flats, events.fallback_flats, stride_period, fallback_used);
  // Rests are derived from window indices and clamped with n, so this has to come before the shift
  // to the recording.
  std::list<int> rests = FindMotionLess(candidates, n);
  if (rests.empty()) {
    throw gait_error(kNoRestSample);
  }

  Cycles cycles = gait_internal::cycles_between_rests(rests, candidates, fs);
  if (!cycles.empty()) {
    // From here the buffer holds the accelerometer's norm. The gyroscope's norm that it held is no
    // longer needed, as the events drawn from it have already become candidates.
    scratch.norm = accelerometer.middleRows(start, n).rowwise().norm();
    gait_internal::complete_cycles(cycles, pitch_rate, scratch.norm, fs, scratch);
  }

  // From the window to the recording; hs_time stays on the window's clock.
  const auto offset = static_cast<int>(window.start);
  for (int& rest : rests) {
    shift(rest, offset);
  }
  for (gait_foot_cycle_tmp& candidate : candidates) {
    for (int* index :
         {&candidate.toe_off, &candidate.mid_swing, &candidate.heel_strike, &candidate.flat1_before,
          &candidate.flat1_after, &candidate.flat2_before, &candidate.flat2_after}) {
      shift(*index, offset);
    }
  }
  for (gait_foot_cycle& cycle : cycles) {
    for (int* index : {&cycle.start, &cycle.heel_off, &cycle.toe_off, &cycle.mid_swing, &cycle.heel_strike,
                       &cycle.foot_flat, &cycle.end}) {
      shift(*index, offset);
    }
  }
  foot.motionless = std::move(rests);
  foot.cycle_candidates = std::move(candidates);
  foot.cycles.splice(foot.cycles.end(), cycles);
}

}  // namespace

// Handles the feet in order, and an exception from one foot ends the run with the earlier feet
// already filled in. Bilateral records are made only for exactly two feet that both have cycles;
// otherwise the bilateral list is left as it was. The first recording's sampling frequency serves
// for both feet.
bool gait_analyze_temporal(gait_result& result, const gait_analyze_temporal_settings& settings) {
  gait_internal::TemporalScratch scratch;
  for (gait_foot_result& foot : result.feet) {
    analyze_foot(foot, result.flat_fallback_used, settings, scratch);
  }
  if (result.feet.size() == 2 && !result.feet[0].cycles.empty() && !result.feet[1].cycles.empty()) {
    // The foot that strikes first leads; on a tie the second recording does.
    const bool first_leads =
        result.feet[0].cycles.front().heel_strike < result.feet[1].cycles.front().heel_strike;
    const gait_foot_result& leading = result.feet[first_leads ? 0 : 1];
    const gait_foot_result& other = result.feet[first_leads ? 1 : 0];
    const auto fs = static_cast<double>(result.feet[0].imu->config.base_frequency);
    result.bilateral.cycles = BiTemporal(fs, leading, other);
  }
  return true;
}

namespace footfall::gait_internal {

// Leaves the spectrum in the scratch and returns the transform length, which callers need for the
// width of a bin. The length is strictly above the signal's: 1000 samples give 1024, and 1024
// samples give 2048.
std::size_t half_spectrum(const Eigen::VectorXd& signal, SpectrumScratch& scratch) {
  const auto length = static_cast<std::size_t>(signal.size());
  // The smallest power of two above the length.
  const std::size_t transform_length = length == 0 ? 1 : std::bit_floor(length) << 1U;
  if (transform_length != scratch.transform_length) {
    // Tables for one length only: those of another recording's length would double their memory.
    scratch.transform = HalfSpectrumTransform();
    scratch.transform_length = transform_length;
  }
  // A real signal's spectrum mirrors itself about half the sampling rate, so a transform of 1024
  // needs only 513 bins.
  footfall::resize_with_large_pages(scratch.spectrum, transform_length / 2 + 1);
  scratch.transform.forward(signal.data(), length, transform_length, scratch.spectrum.data());
  return transform_length;
}

namespace {

// The power of each bin of the half spectrum in scratch, of a signal of `length` samples, into
// scratch.power.
void bin_powers(std::size_t length, SpectrumScratch& scratch) {
  const auto bins = static_cast<Eigen::Index>(scratch.spectrum.size());
  footfall::resize_with_large_pages(scratch.power, bins);
  for (Eigen::Index k = 0; k < bins; ++k) {
    // Scaled by the signal's own length, not the longer transform length, so the zero padding does
    // not enter the divisor. The factor 2 adds the mirrored half: a magnitude of 500 over 1000
    // samples is 0.5, and the power 0.5.
    const double magnitude =
        std::abs(scratch.spectrum[static_cast<std::size_t>(k)]) / static_cast<double>(length);
    scratch.power(k) = 2.0 * magnitude * magnitude;
  }
  // The zero and the half-rate bins have no mirror image in the other half.
  scratch.power(0) /= 2.0;
  // With a transform length of 1 the zero bin is also the last one, and would be halved twice
  // without this test.
  if (bins > 1) {
    scratch.power(bins - 1) /= 2.0;
  }
}

}  // namespace

// Returns the frequencies of the spectral peaks in ascending order, because Peaks returns its
// indices sorted. The threshold is a share of the largest power over every bin, the zero bin
// included, so a strong constant part in the signal raises it.
std::vector<double> spectral_cadence(double fs, const Eigen::VectorXd& signal, SpectrumScratch& scratch) {
  const std::size_t transform_length = half_spectrum(signal, scratch);
  bin_powers(static_cast<std::size_t>(signal.size()), scratch);
  const Eigen::VectorXd& power = scratch.power;
  // At 256 Hz with a transform length of 1024 a bin is 0.25 Hz wide, so a peak in bin 4 is 1 Hz.
  const double bin_width = fs / static_cast<double>(transform_length);
  std::vector<double> frequencies;
  for (const int k : Peaks(power, kSpectralPeakShare * power.maxCoeff(), kSpectralPeakDistanceBins)) {
    const double frequency = static_cast<double>(k) * bin_width;
    // Slow peaks are dropped only after Peaks has applied its distance rule, so one of them may
    // already have displaced a lower peak close to it.
    if (frequency > kLowestCadenceHz) {
      frequencies.push_back(frequency);
    }
  }
  return frequencies;
}

}  // namespace footfall::gait_internal

// One row per bin, frequency in Hz beside power, from 0 to half the sampling rate: 1000 samples at
// 256 Hz give 513 rows, 0.25 Hz apart.
Eigen::Matrix<double, Eigen::Dynamic, 2> SpectValue(double fs, const Eigen::VectorXd& signal) {
  gait_internal::SpectrumScratch scratch;
  const std::size_t transform_length = gait_internal::half_spectrum(signal, scratch);
  gait_internal::bin_powers(static_cast<std::size_t>(signal.size()), scratch);
  const auto bins = scratch.power.size();
  Eigen::Matrix<double, Eigen::Dynamic, 2> power(bins, 2);
  const double bin_width = fs / static_cast<double>(transform_length);
  for (Eigen::Index k = 0; k < bins; ++k) {
    power(k, 0) = static_cast<double>(k) * bin_width;
  }
  power.col(1) = scratch.power;
  return power;
}

std::vector<double> SpectralCadence(double fs, const Eigen::VectorXd& signal) {
  gait_internal::SpectrumScratch scratch;
  return gait_internal::spectral_cadence(fs, signal, scratch);
}

// Builds one candidate per mid-swing by searching outwards: back to the toe-off and the flat
// before it, forward to the heel strike and the flat after it. The index lists must be ascending.
// Each lookup tries only the nearest entry and accepts it when it is less than half a stride away.
std::list<gait_foot_cycle_tmp> TemporalParameters(
    const std::vector<int>& mid_swings, const std::vector<int>& negative_peaks, const std::vector<int>& zeros,
    const std::vector<int>& strict_flats, const std::vector<int>& loose_flats,
    const std::vector<int>& fallback_flats, int stride, bool& fallback_used) {
  fallback_used = false;
  std::list<gait_foot_cycle_tmp> candidates;
  const int reach = stride / 2;
  int fallbacks = 0;
  for (const int peak : mid_swings) {
    gait_foot_cycle_tmp& candidate = candidates.emplace_back();
    candidate.mid_swing = peak;
    // Negative peaks come first and zero crossings stand in for them. With a stride of 240 and a
    // mid-swing at 500, a negative peak at 380 is 120 away and is refused, so a zero crossing at
    // 430 becomes the toe-off.
    candidate.toe_off = within(last_below(negative_peaks, peak), peak, reach);
    if (candidate.toe_off == -1) {
      candidate.toe_off = within(last_below(zeros, peak), peak, reach);
    }
    candidate.heel_strike = within(first_above(negative_peaks, peak), peak, reach);
    if (candidate.heel_strike == -1) {
      candidate.heel_strike = within(first_above(zeros, peak), peak, reach);
    }
    const bool has_toe_off = candidate.toe_off != -1;
    const bool has_heel_strike = candidate.heel_strike != -1;
    if (has_toe_off) {
      candidate.flat2_before = within(last_below(loose_flats, candidate.toe_off), candidate.toe_off, reach);
      candidate.flat1_before = within(last_below(strict_flats, candidate.toe_off), candidate.toe_off, reach);
    }
    if (has_heel_strike) {
      candidate.flat2_after =
          within(first_above(loose_flats, candidate.heel_strike), candidate.heel_strike, reach);
      candidate.flat1_after =
          within(first_above(strict_flats, candidate.heel_strike), candidate.heel_strike, reach);
    }
    // Only the loose flats are filled from the fallback list; a strict flat that was not found
    // stays -1, which lets the rest search tell the two apart. A mid-swing counts once here, even
    // when both sides are missing or when a missing event leaves nothing to search from.
    if (candidate.flat2_before == -1 || candidate.flat2_after == -1) {
      if (has_toe_off && candidate.flat2_before == -1) {
        candidate.flat2_before =
            within(last_below(fallback_flats, candidate.toe_off), candidate.toe_off, reach);
      }
      if (has_heel_strike && candidate.flat2_after == -1) {
        candidate.flat2_after =
            within(first_above(fallback_flats, candidate.heel_strike), candidate.heel_strike, reach);
      }
      ++fallbacks;
    }
    if (fallbacks > kMaxFallbackPeaks) {
      fallback_used = true;
    }
  }
  return candidates;
}

// Places up to one rest before the first swing, one between each two neighbouring swings and one
// after the last. Strict flats are preferred to loose ones, and a gap without a matching pair of
// flats gets no rest.
std::list<int> FindMotionLess(const std::list<gait_foot_cycle_tmp>& candidates, int signal_length) {
  std::list<int> rests;
  // The calls to front, back and next below need at least one candidate.
  if (candidates.empty()) {
    return rests;
  }
  const gait_foot_cycle_tmp& first = candidates.front();
  const int before = first.flat1_before != -1 ? first.flat1_before : first.flat2_before;
  if (before != -1) {
    // A flat at 100 puts the rest at 60; one at 40 or less puts it at sample 1.
    rests.push_back(before > kRestOffsetSamples ? before - kRestOffsetSamples : 1);
  }

  const auto between = [](int flat_end, int flat_start) {
    // A flat ending at 200 and the next starting at 303 give 200 + 41.2, rounded down to 241.
    return static_cast<int>(std::floor(static_cast<double>(flat_start - flat_end) * kRestShare + flat_end));
  };
  for (auto prev = candidates.begin(), cur = std::next(prev); cur != candidates.end(); prev = cur++) {
    // Both ends must come from the same kind of flat: a strict end is not paired with a loose
    // start.
    if (cur->flat1_before != -1 && prev->flat1_after != -1) {
      rests.push_back(between(prev->flat1_after, cur->flat1_before));
    } else if (cur->flat2_before != -1 && prev->flat2_after != -1) {
      rests.push_back(between(prev->flat2_after, cur->flat2_before));
    }
  }

  const gait_foot_cycle_tmp& last = candidates.back();
  if (last.flat1_after != -1) {
    // In a window of 1000 samples a flat at 950 gives 990, and one at 970 gives the last sample,
    // 999.
    rests.push_back(last.flat1_after + kRestOffsetSamples < signal_length
                        ? last.flat1_after + kRestOffsetSamples
                        : signal_length - 1);
  } else if (last.flat2_after != -1) {
    rests.push_back(signal_length - 1);
  }
  return rests;
}

// Makes one record per pair of successive heel strikes of foot A, which should be the foot that
// strikes first. Within a stride the expected order is A's heel strike, B's toe-off, B's heel
// strike, A's toe-off, and an event out of that order becomes -1. The last cycle of A only closes
// the stride before it.
std::list<gait_feet_cycle> BiTemporal(double fs, const gait_foot_result& foot_a,
                                      const gait_foot_result& foot_b) {
  std::list<gait_feet_cycle> records;
  const Cycles& a = foot_a.cycles;
  const Cycles& b = foot_b.cycles;
  if (a.size() < 2) {
    return records;
  }
  const auto members = [](const Cycles& cycles, int gait_foot_cycle::*member) {
    IndexList values;
    values.reserve(cycles.size());
    std::transform(cycles.begin(), cycles.end(), std::back_inserter(values),
                   [member](const gait_foot_cycle& cycle) { return cycle.*member; });
    return values;
  };
  const footfall::FirstInRange a_toe_offs(members(a, &gait_foot_cycle::toe_off));
  const footfall::FirstInRange b_toe_offs(members(b, &gait_foot_cycle::toe_off));
  const footfall::FirstInRange b_heel_strikes(members(b, &gait_foot_cycle::heel_strike));
  constexpr int kNoUpperBound = std::numeric_limits<int>::max();
  // The first cycle's value at or after `from`, when the last cycle's is beyond it.
  const auto first_from = [](const Cycles& cycles, const footfall::FirstInRange& values,
                             int gait_foot_cycle::*member, int from) {
    // A start of -1 means the event before it was not found, so the one after it is not searched
    // for either.
    if (from == -1 || cycles.empty() || cycles.back().*member <= from) {
      return -1;
    }
    return values(from - 1, kNoUpperBound);
  };

  for (auto cur = a.begin(), nxt = std::next(cur); nxt != a.end(); cur = nxt++) {
    gait_feet_cycle& record = records.emplace_back();
    const int strike = cur->heel_strike;
    record.heel_strike_a = strike;
    record.toe_off_a = first_from(a, a_toe_offs, &gait_foot_cycle::toe_off, strike);
    // The toe-off must fall strictly inside the stride: between strikes at 100 and 300 one at 220
    // is kept, one at 300 is not.
    if (record.toe_off_a == strike || record.toe_off_a >= nxt->heel_strike) {
      record.toe_off_a = -1;
    }
    record.toe_off_b = first_from(b, b_toe_offs, &gait_foot_cycle::toe_off, strike);
    // This also clears B's toe-off when A's is missing, since a found index is greater than -1.
    // B's heel strike then goes too, and the record holds only A's heel strikes.
    if (record.toe_off_b > record.toe_off_a) {
      record.toe_off_b = -1;
    }
    record.heel_strike_b = first_from(b, b_heel_strikes, &gait_foot_cycle::heel_strike, record.toe_off_b);
    if (record.heel_strike_b == record.toe_off_b || record.heel_strike_b > record.toe_off_a) {
      record.heel_strike_b = -1;
    }
    // Equal strikes would make a stride of zero samples; -1 makes the percentage loop pass over
    // the record, so nothing is divided by zero.
    record.next_heel_strike_a = nxt->heel_strike == strike ? -1 : nxt->heel_strike;
  }

  // Two or more cycles of A guarantee a record here. The last one is dropped when it holds nothing
  // but A's heel strikes.
  const gait_feet_cycle& last = records.back();
  if (last.toe_off_a == -1 && last.toe_off_b == -1 && last.heel_strike_b == -1) {
    records.pop_back();
  }
  // Of neighbours that share foot A's toe-off only the later stays.
  for (auto it = records.begin(); it != records.end();) {
    // Neighbours that both lack the toe-off compare equal at -1, so they too are reduced to the
    // later one. The following iterator is taken first because erase invalidates the current one.
    const auto following = std::next(it);
    it = following != records.end() && following->toe_off_a == it->toe_off_a ? records.erase(it) : following;
  }

  for (gait_feet_cycle& record : records) {
    if (record.next_heel_strike_a == -1) {
      continue;
    }
    // For strikes of A at 100 and 300, B's toe-off at 120 and heel strike at 200, and A's toe-off
    // at 220, both shares are 10 percent and ds is 20. At 200 Hz gct is 1 s.
    const auto stride = static_cast<double>(record.next_heel_strike_a - record.heel_strike_a);
    if (record.heel_strike_a != -1 && record.toe_off_b != -1) {
      record.initial_ds = static_cast<double>(record.toe_off_b - record.heel_strike_a) * 100.0 / stride;
    }
    if (record.toe_off_a != -1 && record.heel_strike_b != -1) {
      record.terminal_ds = static_cast<double>(record.toe_off_a - record.heel_strike_b) * 100.0 / stride;
    }
    if (record.initial_ds != -1.0 && record.terminal_ds != -1.0) {
      record.ds = record.initial_ds + record.terminal_ds;
    }
    // Needs only the two heel strikes of A, so it is set even when the double support shares are
    // not.
    record.gct = stride / fs;
  }
  return records;
}
