#include "gait/temporal_steps.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <footfall/gait/gait_signal.h>
#include <footfall/gait/gait_temporal.h>
#include <footfall/toolkit/toolkit.h>

#include "gait/first_in_range.h"

namespace footfall::gait_internal {
namespace {

using IndexList = std::vector<int>;

// The least distance between peaks: `thirds` thirds of the stride period, rounded half up.
int stride_thirds(int stride_period, int thirds) {
  return static_cast<int>(std::floor(static_cast<double>(thirds * stride_period) / 3.0 + 0.5));
}

// Samples of the smoothed pitch rate in [low, high] above the flat rate, or failing that above the
// loose one: the first from low upwards (forward) or from high downwards (backward).
class RateSearch {
 public:
  explicit RateSearch(const Eigen::VectorXd& rate) : rate_(rate) {}

  void forward(int low, int high, int& member) const { search(low, high, true, member); }
  void backward(int low, int high, int& member) const { search(low, high, false, member); }

 private:
  void search(int low, int high, bool forward, int& member) const {
    low = std::max(low, 0);
    high = std::min(high, static_cast<int>(rate_.size()) - 1);
    for (const double limit : {kFlatRateDegPerS, kLooseFlatRateDegPerS}) {
      for (int k = 0; k <= high - low; ++k) {
        const int i = forward ? low + k : high - k;
        if (rate_[i] > limit) {
          member = i;
          return;
        }
      }
    }
  }

  const Eigen::VectorXd& rate_;
};

// The sample of the largest acceleration norm around a toe-off candidate: the foot leaves the
// ground with its push.
int refine_toe_off(const Eigen::VectorXd& acceleration_norm, int toe_off) {
  const int low = std::max(toe_off - kToeOffBeforeSamples, 0);
  int best = low;
  for (int i = low + 1; i <= toe_off + kToeOffAfterSamples; ++i) {
    if (acceleration_norm[i] > acceleration_norm[best]) {
      best = i;
    }
  }
  return best;
}

}  // namespace

int stride_period_samples(double fs, const Eigen::VectorXd& pitch_rate) {
  SpectrumScratch scratch;
  return stride_period_samples(fs, pitch_rate, scratch);
}

int stride_period_samples(double fs, const Eigen::VectorXd& pitch_rate, SpectrumScratch& scratch) {
  std::vector<double> frequencies = spectral_cadence(fs, pitch_rate, scratch);
  frequencies.push_back(kDefaultStrideFrequencyHz);
  double stride_frequency = frequencies.front();
  if (stride_frequency > kMaxStrideFrequencyHz || stride_frequency < kMinStrideFrequencyHz) {
    stride_frequency = kDefaultStrideFrequencyHz;
  }
  return static_cast<int>(std::min(std::floor((1.0 / stride_frequency) * fs + 0.5),
                                   static_cast<double>(kMaxStridePeriodSamples)));
}

FootEvents foot_events(const Eigen::VectorXd& pitch_rate, const Eigen::VectorXd& gyroscope_norm,
                       int stride_period) {
  TemporalScratch scratch;
  return foot_events(pitch_rate, gyroscope_norm, stride_period, scratch);
}

FootEvents foot_events(const Eigen::VectorXd& pitch_rate, const Eigen::VectorXd& gyroscope_norm,
                       int stride_period, TemporalScratch& scratch) {
  FootEvents events;
  const double rate_spread = pitch_rate.std(1.0);
  Eigen::Smooth(pitch_rate, kMidSwingTaps, scratch.first, scratch.extended);
  events.mid_swings =
      Peaks(scratch.first, rate_spread / kMidSwingSpreads, stride_thirds(stride_period, kMidSwingThirds));
  scratch.first = -pitch_rate;
  events.negative_peaks = Peaks(scratch.first, rate_spread / kNegativePeakSpreads,
                                stride_thirds(stride_period, kNegativePeakThirds));

  Eigen::Smooth(pitch_rate, kZeroTaps, scratch.second, scratch.extended);
  const Eigen::VectorXd& level_rate = scratch.second;
  const IndexList crossings = FindZeros(level_rate);
  IndexList near_zero;
  for (Eigen::Index k = 0; k < level_rate.size(); ++k) {
    if (std::abs(level_rate[k]) < kNearZeroRateDegPerS) {
      near_zero.push_back(static_cast<int>(k));
    }
  }
  events.zeros.reserve(crossings.size() + near_zero.size());
  std::merge(crossings.begin(), crossings.end(), near_zero.begin(), near_zero.end(),
             std::back_inserter(events.zeros));

  const double norm_spread = gyroscope_norm.std(1.0);
  events.strict_flats = Flats2(gyroscope_norm, kStrictFlatShare * norm_spread, kStrictFlatSamples);
  events.loose_flats = Flats2(gyroscope_norm, kLooseFlatShare * norm_spread, kLooseFlatSamples);
  const double ceiling = stance_rate_ceiling(pitch_rate, events.mid_swings, events.negative_peaks);
  events.fallback_flats = Flats2(level_rate, ceiling, kFallbackFlatSamples);
  return events;
}

double stance_rate_ceiling(const Eigen::VectorXd& pitch_rate, const IndexList& mid_swings,
                           const IndexList& negative_peaks) {
  double ceiling = 0.0;
  if (mid_swings.empty()) {
    return ceiling;
  }
  auto pair = std::upper_bound(negative_peaks.begin(), negative_peaks.end(), mid_swings.front());
  for (; std::distance(pair, negative_peaks.end()) >= 2; pair += 2) {
    const int length = *std::next(pair) - *pair + 1;
    if (length < min_smoothed_samples(kStanceTaps)) {
      continue;
    }
    const Eigen::VectorXd stance = Eigen::Smooth(pitch_rate.segment(*pair, length), kStanceTaps);
    ceiling = std::min(ceiling, stance.maxCoeff());
  }
  return ceiling;
}

std::list<gait_foot_cycle> cycles_between_rests(const std::list<int>& rests,
                                                const std::list<gait_foot_cycle_tmp>& candidates, double fs) {
  IndexList toe_offs;
  IndexList mid_swings;
  IndexList heel_strikes;
  for (const gait_foot_cycle_tmp& candidate : candidates) {
    toe_offs.push_back(candidate.toe_off);
    mid_swings.push_back(candidate.mid_swing);
    heel_strikes.push_back(candidate.heel_strike);
  }
  const FirstInRange first_toe_off(toe_offs);
  const FirstInRange first_mid_swing(mid_swings);
  const FirstInRange first_heel_strike(heel_strikes);

  std::list<gait_foot_cycle> cycles;
  for (auto p = rests.begin(), q = std::next(p); p != rests.end() && q != rests.end(); p = q++) {
    const int toe_off = first_toe_off(*p, *q);
    const int mid_swing = first_mid_swing(*p, *q);
    const int heel_strike = first_heel_strike(*p, *q);
    if (toe_off == -1 || mid_swing == -1 || heel_strike == -1 || toe_off > mid_swing ||
        mid_swing > heel_strike) {
      continue;
    }
    gait_foot_cycle& cycle = cycles.emplace_back();
    cycle.start = *p;
    cycle.heel_off = *p;
    cycle.toe_off = toe_off;
    cycle.mid_swing = mid_swing;
    cycle.heel_strike = heel_strike;
    cycle.foot_flat = *q;
    cycle.end = *q;
    cycle.hs_time = static_cast<double>(heel_strike) / fs;
    cycle.cycle_number = static_cast<int>(cycles.size()) - 1;
  }
  return cycles;
}

void complete_cycles(std::list<gait_foot_cycle>& cycles, const Eigen::VectorXd& pitch_rate,
                     const Eigen::VectorXd& acceleration_norm, double fs) {
  TemporalScratch scratch;
  complete_cycles(cycles, pitch_rate, acceleration_norm, fs, scratch);
}

void complete_cycles(std::list<gait_foot_cycle>& cycles, const Eigen::VectorXd& pitch_rate,
                     const Eigen::VectorXd& acceleration_norm, double fs, TemporalScratch& scratch) {
  Eigen::Smooth(pitch_rate, kEventTaps, scratch.first, scratch.extended);
  Eigen::Smooth(acceleration_norm, kEventTaps, scratch.second, scratch.extended);
  const Eigen::VectorXd& rate = scratch.first;
  const Eigen::VectorXd& push = scratch.second;
  const RateSearch search(rate);
  const int n = static_cast<int>(pitch_rate.size());

  gait_foot_cycle& first = cycles.front();
  int lead = first.toe_off - first.start - kHeelOffLeadSamples;
  if (lead < 0) {
    lead = first.toe_off - first.start - kHeelOffShortLeadSamples;
  }
  if (first.toe_off != -1 && first.start != -1 && lead >= 0) {
    search.backward(first.start, first.start + lead, first.heel_off);
  }

  gait_foot_cycle& last = cycles.back();
  if (last.end != -1 && last.heel_strike != -1 && last.end >= last.heel_strike + kHeelStrikeSettleSamples) {
    search.forward(last.heel_strike + kHeelStrikeSettleSamples, last.end, last.foot_flat);
  }

  for (auto prev = cycles.begin(), next = std::next(prev); next != cycles.end(); prev = next++) {
    if (next->toe_off != -1 && prev->heel_strike != -1 &&
        next->toe_off - prev->heel_strike >= kMinStanceSamples) {
      search.forward(prev->heel_strike + kHeelStrikeSettleSamples, next->toe_off - kFootFlatLeadSamples,
                     prev->foot_flat);
      search.backward(prev->heel_strike + kHeelOffSettleSamples, next->toe_off - kHeelOffLeadSamples,
                      next->heel_off);
    }
    if (next->toe_off != -1 && n > next->toe_off + kToeOffAfterSamples + 1) {
      next->toe_off = refine_toe_off(push, next->toe_off);
    }

    const int previous_strike = prev->heel_strike;
    const int strike = next->heel_strike;
    const int toe_off = next->toe_off;
    if (previous_strike >= 0 && strike >= 0) {
      const auto stride = static_cast<double>(strike - previous_strike);
      if (toe_off >= 0) {
        next->swing = static_cast<double>(strike - toe_off) * 100.0 / stride;
        next->stance_ms = static_cast<double>(toe_off - previous_strike) / fs * 1000.0;
        next->stance = static_cast<double>(toe_off - previous_strike) * 100.0 / stride;
      }
      next->gct = stride / fs;
      next->cadence = kStepsPerStrideMinute / next->gct;
    }
    if (toe_off >= 0 && previous_strike >= 0) {
      const auto stance = static_cast<double>(toe_off - previous_strike);
      const int foot_flat = prev->foot_flat;
      const int heel_off = next->heel_off;
      if (foot_flat >= 0) {
        next->ldr = static_cast<double>(foot_flat - previous_strike) * 100.0 / stance;
        if (heel_off >= 0) {
          next->ffr = static_cast<double>(heel_off - foot_flat) * 100.0 / stance;
        }
      }
      if (heel_off >= 0) {
        next->pur = static_cast<double>(toe_off - heel_off) * 100.0 / stance;
      }
    }
  }

  if (first.heel_strike >= 0 && first.start >= 0) {
    first.gct = static_cast<double>(first.heel_strike - first.start) / fs;
    first.cadence = kStepsPerStrideMinute / first.gct;
  }
}

}  // namespace footfall::gait_internal
