#pragma once
// Steps of the walking temporal stage that run on one foot's signals of the analysis window
// (window-relative indices), between the candidate search and the index shift, with the tuned
// values they work with. Call them in the order below: the stride period, the event lists, then,
// once the candidates and the rest samples are known, the cycles and their completion.

#include <complex>
#include <cstddef>
#include <list>
#include <vector>

#include <Eigen/Core>

#include <footfall/gait/gait_records.h>

#include "gait/half_spectrum_transform.h"

namespace footfall::gait_internal {

// A moving average of n taps applied forwards and backwards reflects 3 (n - 1) samples at each
// end, so it needs at least one more.
constexpr int min_smoothed_samples(int taps) {
  return 3 * (taps - 1) + 1;
}

// Stride frequency: the lowest spectral peak of the pitch rate above the lowest cadence.
inline constexpr double kSpectralPeakShare = 0.2;  // of the largest power
inline constexpr int kSpectralPeakDistanceBins = 10;
inline constexpr double kLowestCadenceHz = 0.4;  // peaks at or below it are not strides
inline constexpr double kMinStrideFrequencyHz = 0.1;
inline constexpr double kMaxStrideFrequencyHz = 2.0;
inline constexpr double kDefaultStrideFrequencyHz = 1.0;
// Bounds the stride period of absurd sampling frequencies, so that every distance derived from it
// fits an int.
inline constexpr int kMaxStridePeriodSamples = 1 << 28;

// The stride period in samples at fs Hz: fs / f rounded half up, f the first frequency of
// SpectralCadence (lowest peak above kLowestCadenceHz), or kDefaultStrideFrequencyHz when there is
// none or it lies outside kMinStrideFrequencyHz .. kMaxStrideFrequencyHz; at most
// kMaxStridePeriodSamples. pitch_rate in deg/s, fs > 0.
int stride_period_samples(double fs, const Eigen::VectorXd& pitch_rate);

// The transform of SpectValue and what it works in, kept from foot to foot: at the length of a long
// recording its tables and buffers cost more to make afresh than the transform itself.
struct SpectrumScratch {
  HalfSpectrumTransform transform;
  std::size_t transform_length = 0;  // the one transform has its tables for; 0 before the first
  std::vector<std::complex<double>> spectrum;
  Eigen::VectorXd power;
};

// The half spectrum of signal zero-padded to the smallest power of two above its length, into
// scratch.spectrum; returns that power of two.
std::size_t half_spectrum(const Eigen::VectorXd& signal, SpectrumScratch& scratch);

// SpectralCadence and stride_period_samples working in `scratch`.
std::vector<double> spectral_cadence(double fs, const Eigen::VectorXd& signal, SpectrumScratch& scratch);
int stride_period_samples(double fs, const Eigen::VectorXd& pitch_rate, SpectrumScratch& scratch);

// Events of the pitch rate y (deg/s). The least distance between peaks is a number of thirds of
// the stride period N, rounded half up: floor(thirds N / 3.0 + 0.5).
inline constexpr int kMidSwingTaps = 15;
inline constexpr double kMidSwingSpreads = 2.5;  // peak threshold = std(y) / this
inline constexpr int kMidSwingThirds = 2;
inline constexpr double kNegativePeakSpreads = 5.0;  // peak threshold = std(-y) / this
inline constexpr int kNegativePeakThirds = 1;
inline constexpr int kZeroTaps = 10;
inline constexpr double kNearZeroRateDegPerS = 5.0;

// Flat lists of the gyroscope norm g (thresholds as shares of std(g)) and of the pitch rate
// smoothed over kZeroTaps.
inline constexpr double kStrictFlatShare = 0.3;
inline constexpr int kStrictFlatSamples = 5;
inline constexpr double kLooseFlatShare = 0.5;
inline constexpr int kLooseFlatSamples = 2;
inline constexpr int kStanceTaps = 10;
inline constexpr int kFallbackFlatSamples = 5;

// The event lists of one foot, window-relative and ascending.
struct FootEvents {
  std::vector<int> mid_swings;      // peaks of the pitch rate smoothed over kMidSwingTaps
  std::vector<int> negative_peaks;  // peaks of the negated pitch rate: toe-off and heel-strike candidates
  std::vector<int> zeros;           // sign changes and near-zero samples of the rate smoothed over kZeroTaps
  std::vector<int> strict_flats;    // quiet runs of the gyroscope norm
  std::vector<int> loose_flats;
  std::vector<int> fallback_flats;  // stance-level runs of the rate smoothed over kZeroTaps
};

// The event lists from the pitch rate (deg/s), the gyroscope norm (deg/s) and the stride period in
// samples: mid-swings of the smoothed rate above std / kMidSwingSpreads at least kMidSwingThirds
// thirds of a stride apart, negative peaks above std / kNegativePeakSpreads at least
// kNegativePeakThirds apart, the zero list (crossings, then every sample below kNearZeroRateDegPerS, merged),
// strict flats below kStrictFlatShare std of the norm for kStrictFlatSamples or more, loose ones below
// kLooseFlatShare std for kLooseFlatSamples or more, and the fallback flats below the stance
// ceiling for kFallbackFlatSamples or more. The signals hold at least
// min_smoothed_samples(kMidSwingTaps) samples.
FootEvents foot_events(const Eigen::VectorXd& pitch_rate, const Eigen::VectorXd& gyroscope_norm,
                       int stride_period);

// Full-length buffers that the stage reuses from signal to signal and from foot to foot: at the
// length of a long recording a fresh vector costs more than the arithmetic done in it.
struct TemporalScratch {
  Eigen::VectorXd pitch_rate;
  Eigen::VectorXd norm;  // of the gyroscope, then of the accelerometer
  Eigen::VectorXd first;
  Eigen::VectorXd second;
  Eigen::VectorXd extended;
  SpectrumScratch spectrum;
};

// foot_events with its smoothed and negated signals in `scratch` (first, second, extended).
FootEvents foot_events(const Eigen::VectorXd& pitch_rate, const Eigen::VectorXd& gyroscope_norm,
                       int stride_period, TemporalScratch& scratch);

// The threshold of the fallback flat list: the lowest of the largest pitch rates (deg/s, smoothed
// over kStanceTaps) over disjoint pairs of negative peaks after the first mid-swing (heel strike
// to next toe-off), and 0. Pairs shorter than min_smoothed_samples(kStanceTaps) are left out.
double stance_rate_ceiling(const Eigen::VectorXd& pitch_rate, const std::vector<int>& mid_swings,
                           const std::vector<int>& negative_peaks);

// Cycles from rest sample to rest sample that hold a toe-off, a mid-swing and a heel strike in that
// order (the first of each among the candidates, independently, strictly between the two rests),
// numbered from 0 without gaps; heel_off = start, foot_flat = end, hs_time = heel_strike / fs.
std::list<gait_foot_cycle> cycles_between_rests(const std::list<int>& rests,
                                                const std::list<gait_foot_cycle_tmp>& candidates, double fs);

// Heel-off and foot-flat searches on the pitch rate smoothed over kEventTaps: the first sample
// above kFlatRateDegPerS (-1 rad/s), or failing that above kLooseFlatRateDegPerS (-2 rad/s).
inline constexpr int kEventTaps = 3;
inline constexpr double kFlatRateDegPerS = -57.29577951308232;
inline constexpr double kLooseFlatRateDegPerS = -114.59155902616465;
// Offsets (samples) of the search ranges from the events that bound them.
inline constexpr int kHeelStrikeSettleSamples = 10;  // foot-flat searched from heel strike + this
inline constexpr int kHeelOffLeadSamples = 10;       // heel-off searched up to toe-off - this
inline constexpr int kHeelOffShortLeadSamples = 5;   // for a first cycle that starts too late for it
inline constexpr int kMinStanceSamples = 50;         // heel strike to next toe-off, for both searches
inline constexpr int kFootFlatLeadSamples = 40;      // foot-flat searched up to toe-off - this
inline constexpr int kHeelOffSettleSamples = 40;     // heel-off searched from heel strike + this
// The toe-off moves to the largest acceleration norm (smoothed over kEventTaps) in this range.
inline constexpr int kToeOffBeforeSamples = 10;
inline constexpr int kToeOffAfterSamples = 20;
inline constexpr double kStepsPerStrideMinute = 120.0;  // cadence = this / stride time (s)

// Heel-off, foot-flat, refined toe-off and the temporal parameters of non-empty cycles, from the
// pitch rate (deg/s) and the acceleration norm (g) of the window, fs in Hz. Each cycle's parameters
// describe the stride from the previous heel strike to its own; the first cycle gets only a
// duration from its start. A toe-off is refined only with more than kToeOffAfterSamples + 1
// samples after it, the first one never.
void complete_cycles(std::list<gait_foot_cycle>& cycles, const Eigen::VectorXd& pitch_rate,
                     const Eigen::VectorXd& acceleration_norm, double fs);

// complete_cycles with its smoothed signals in `scratch` (first, second, extended).
void complete_cycles(std::list<gait_foot_cycle>& cycles, const Eigen::VectorXd& pitch_rate,
                     const Eigen::VectorXd& acceleration_norm, double fs, TemporalScratch& scratch);

}  // namespace footfall::gait_internal
