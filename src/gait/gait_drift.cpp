// Drift corrections of the integrated pitch, velocity and position: the foot is known to be
// still and on the ground at its rest samples and inside every stance, so the integrals are
// brought back to zero there.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include <footfall/gait/gait_spatial.h>
#include <footfall/toolkit/toolkit.h>

#include "gait/spatial_track.h"

namespace {

using footfall::DriftScratch;

// Knots of a correction: strictly increasing sample indices, as the interpolation's abscissae.
using Knots = std::vector<double>;

enum class Curve { kLinear, kCubic };

// Samples kept clear of each flat bound of a stance window, at most.
constexpr std::int64_t kFirstFlatCap = 20;
constexpr std::int64_t kSecondFlatCap = 30;
// Samples kept clear of the last heel strike's flat bound when the position is closed.
constexpr std::int64_t kClosingMargin = 20;
// The velocity is left free up to this many samples before the first toe-off's flat bound.
constexpr std::int64_t kLeadInSamples = 20;
// After the last stance the velocity is corrected from this many samples past its flat bound.
constexpr std::int64_t kTailSamples = 20;
// The height is held at zero this many samples past the first rest index.
constexpr std::int64_t kGroundLeadInSamples = 10;
// The position is held from this many samples before the last rest index.
constexpr int kHoldLeadSamples = 2;

constexpr int kAbsent = -1;

double last_knot(const Knots& knots) {
  return knots.back();
}

void append_range(Knots& knots, std::int64_t from, std::int64_t to) {
  for (std::int64_t k = from; k <= to; ++k) knots.push_back(static_cast<double>(k));
}

// Where an interpolant goes: each value is taken from the sample it belongs to as soon as it is
// formed, signal - interpolant into the same sample of `corrected`, so that no curve is stored.
// The interpolants size their result to the queries and then assign it value by value.
template <typename Signal, typename Corrected>
class CorrectionSink {
 public:
  CorrectionSink(const Signal& signal, Corrected& corrected) : signal_(signal), corrected_(corrected) {}

  class Sample {
   public:
    Sample(CorrectionSink& sink, Eigen::Index index) : sink_(sink), index_(index) {}
    // Writes the sample it stands for; the proxy itself is never assigned.
    void operator=(double interpolant) { sink_.corrected_(index_) = sink_.signal_(index_) - interpolant; }

   private:
    CorrectionSink& sink_;
    Eigen::Index index_;
  };

  void resize([[maybe_unused]] Eigen::Index samples) { eigen_assert(samples == signal_.size()); }
  Sample operator()(Eigen::Index index) { return {*this, index}; }
  void setConstant(Eigen::Index samples, double interpolant) {
    resize(samples);
    for (Eigen::Index k = 0; k < samples; ++k) (*this)(k) = interpolant;
  }

 private:
  const Signal& signal_;
  Corrected& corrected_;
};

// Subtracts from each column of `signal` the interpolant through its values at the knots,
// evaluated at every sample, into the same column of `corrected` (which may be `signal` itself:
// the knots' values are read first, and each sample only before it is written). The knots start
// at 0 and end at the last sample; with two of them the cubic is the straight line through them,
// with one it is a constant.
template <typename Signal, typename Corrected>
void remove_knot_curve(const Signal& signal, Corrected&& corrected, DriftScratch& scratch, Curve curve) {
  const Eigen::Index samples = signal.rows();
  const Eigen::Map<const Eigen::VectorXd> knots(scratch.knots.data(),
                                                static_cast<Eigen::Index>(scratch.knots.size()));
  // Every sample, as an expression: nothing is stored for it.
  const auto query = Eigen::VectorXd::LinSpaced(samples, 0.0, static_cast<double>(samples - 1));
  footfall::resize_with_large_pages(scratch.knot_values, scratch.knots.size());
  const Eigen::Map<const Eigen::VectorXd> values(scratch.knot_values.data(), knots.size());
  for (Eigen::Index column = 0; column < signal.cols(); ++column) {
    for (Eigen::Index j = 0; j < knots.size(); ++j)
      scratch.knot_values[static_cast<std::size_t>(j)] = signal(static_cast<Eigen::Index>(knots(j)), column);
    const auto signal_column = signal.col(column);
    auto corrected_column = corrected.col(column);
    CorrectionSink sink(signal_column, corrected_column);
    if (curve == Curve::kCubic) {
      Eigen::Interp1::cubic(&sink, knots, values, query);
    } else {
      Eigen::Interp1::linear(&sink, knots, values, query);
    }
  }
}

// The knots of a correction, built anew in the scratch's buffer: room for one per sample is
// reserved once, and only the pages written are ever touched.
Knots& fresh_knots(DriftScratch& scratch, std::int64_t samples) {
  scratch.knots.clear();
  footfall::reserve_with_large_pages(scratch.knots, static_cast<std::size_t>(samples));
  return scratch.knots;
}

// How far inside its flat bounds a stance window starts and ends.
enum class Margin {
  kHalfLessOne,  // floor((b - a) / 2 - 1), the velocity's
  kHalf,         // (b - a) / 2 truncated, the height's
};

std::int64_t window_margin(std::int64_t a, std::int64_t b, std::int64_t cap, Margin rule) {
  const std::int64_t half =
      rule == Margin::kHalfLessOne
          ? static_cast<std::int64_t>(std::floor(static_cast<double>(b - a) * 0.5 - 1.0))
          : (b - a) / 2;
  return std::min(half, cap);
}

// Appends the knots lo ... hi that lie after the last knot. False when the window reaches
// outside the signal, so that the caller may try other bounds.
bool append_window(Knots& knots, std::int64_t lo, std::int64_t hi, std::int64_t samples) {
  if (lo < 0 || hi < 0 || lo >= samples || hi >= samples) return false;
  const auto last = static_cast<std::int64_t>(last_knot(knots));
  if (hi > last) append_range(knots, std::max(last + 1, lo), hi);
  return true;
}

// The stance between the heel strike of `before` and the toe-off of `after`, from the strict flat
// bounds when both exist and fit, else from the loose ones.
void append_stance(Knots& knots, const gait_foot_cycle_tmp& before, const gait_foot_cycle_tmp& after,
                   Margin rule, std::int64_t samples) {
  const auto try_bounds = [&](std::int64_t a, std::int64_t b, std::int64_t cap) {
    if (a == kAbsent || b == kAbsent) return true;  // nothing to add, nothing to retry
    const std::int64_t margin = window_margin(a, b, cap, rule);
    return append_window(knots, a + margin, b - margin, samples);
  };
  if (before.flat1_after != kAbsent && after.flat1_before != kAbsent &&
      try_bounds(before.flat1_after, after.flat1_before, kFirstFlatCap)) {
    return;
  }
  try_bounds(before.flat2_after, after.flat2_before, kSecondFlatCap);
}

template <typename Visit>
void for_each_neighbour_pair(const std::list<gait_foot_cycle_tmp>& candidates, Visit visit) {
  if (candidates.empty()) return;
  for (auto before = candidates.begin(), after = std::next(before); after != candidates.end();
       ++before, ++after) {
    visit(*before, *after);
  }
}

}  // namespace

namespace footfall {

void usable_rest(std::vector<int>& usable, const std::list<int>& rest, Eigen::Index samples) {
  usable.clear();
  usable.reserve(rest.size());
  for (const int index : rest) {
    if (index < 0 || index >= samples) continue;
    if (!usable.empty() && index <= usable.back()) continue;
    usable.push_back(index);
  }
}

std::vector<int> usable_rest(const std::list<int>& rest, Eigen::Index samples) {
  std::vector<int> usable;
  usable_rest(usable, rest, samples);
  return usable;
}

void lin_cor(Eigen::Ref<Eigen::VectorXd> corrected, const Eigen::Ref<const Eigen::VectorXd>& signal,
             const std::vector<int>& stances, DriftScratch& scratch) {
  const Eigen::Index samples = signal.size();
  if (samples == 0) return;
  Knots& knots = fresh_knots(scratch, samples);
  const int first = stances.empty() ? 0 : stances.front();
  append_range(knots, 0, first - 1);
  for (const int index : stances) knots.push_back(index);
  if (knots.empty()) knots.push_back(0.0);
  if (last_knot(knots) != static_cast<double>(samples - 1)) {
    knots.push_back(static_cast<double>(samples - 1));
  }
  remove_knot_curve(signal, corrected, scratch, Curve::kLinear);
}

void speed_cor(Eigen::Ref<Eigen::MatrixX3d> corrected, const Eigen::Ref<const Eigen::MatrixX3d>& velocity,
               const std::vector<int>& stances, const std::list<gait_foot_cycle_tmp>& candidates,
               DriftScratch& scratch) {
  const std::int64_t samples = velocity.rows();
  if (samples == 0) return;

  Knots& knots = fresh_knots(scratch, samples);
  if (!candidates.empty() && candidates.front().flat1_before != kAbsent) {
    const std::int64_t lead_end =
        std::max<std::int64_t>(candidates.front().flat1_before, kLeadInSamples) - kLeadInSamples;
    append_range(knots, 0, std::min(lead_end, samples - 1));
  } else if (!stances.empty()) {
    append_range(knots, 0, stances.front() - 1);
  }
  if (knots.empty()) knots.push_back(0.0);

  for_each_neighbour_pair(candidates,
                          [&](const gait_foot_cycle_tmp& before, const gait_foot_cycle_tmp& after) {
                            append_stance(knots, before, after, Margin::kHalfLessOne, samples);
                          });

  const auto last = static_cast<std::int64_t>(last_knot(knots));
  if (last != samples - 1) {
    std::int64_t tail = stances.empty() ? samples - 1 : stances.back();
    if (!candidates.empty() && candidates.back().flat1_after != kAbsent) {
      tail = std::min<std::int64_t>(candidates.back().flat1_after + kTailSamples, samples - 1);
    }
    append_range(knots, std::max(tail, last + 1), samples - 1);
  }

  remove_knot_curve(velocity, corrected, scratch, Curve::kCubic);
}

void ground_cor(Eigen::Ref<Eigen::MatrixX3d> position, const std::vector<int>& stances,
                const std::list<gait_foot_cycle_tmp>& candidates, DriftScratch& scratch) {
  const std::int64_t samples = position.rows();
  if (samples == 0) return;

  Knots& knots = fresh_knots(scratch, samples);
  const std::int64_t first = stances.empty() ? 0 : stances.front();
  append_range(knots, 0, std::min(samples - 1, first + kGroundLeadInSamples));

  for_each_neighbour_pair(candidates,
                          [&](const gait_foot_cycle_tmp& before, const gait_foot_cycle_tmp& after) {
                            append_stance(knots, before, after, Margin::kHalf, samples);
                          });
  if (!candidates.empty()) {
    const gait_foot_cycle_tmp& last = candidates.back();
    const auto close_from = [&](std::int64_t flat) {
      return flat != kAbsent && append_window(knots, flat + kClosingMargin, samples - 1, samples);
    };
    if (!close_from(last.flat1_after != kAbsent ? last.flat1_after : last.flat2_after) &&
        last.flat1_after != kAbsent) {
      close_from(last.flat2_after);
    }
  }
  if (static_cast<std::int64_t>(last_knot(knots)) != samples - 1)
    knots.push_back(static_cast<double>(samples - 1));

  remove_knot_curve(position.rightCols<1>(), position.rightCols<1>(), scratch, Curve::kCubic);
}

void last_cor(Eigen::Ref<Eigen::MatrixX3d> position, const std::vector<int>& stances) {
  if (stances.empty()) return;
  const Eigen::Index hold = std::max(stances.back() - kHoldLeadSamples, 0);
  const Eigen::RowVector3d held = position.row(hold);
  position.bottomRows(position.rows() - hold).rowwise() = held;
}

}  // namespace footfall

void LINCor(Eigen::VectorXd* corrected, const Eigen::VectorXd& signal, const std::list<int>& rest) {
  footfall::DriftScratch scratch;
  const std::vector<int> stances = footfall::usable_rest(rest, signal.size());
  corrected->resize(signal.size());
  footfall::lin_cor(*corrected, signal, stances, scratch);
}

void SpeedCor(Eigen::MatrixX3d* corrected, const Eigen::MatrixX3d& velocity, const std::list<int>& rest,
              const std::list<gait_foot_cycle_tmp>& candidates) {
  footfall::DriftScratch scratch;
  const std::vector<int> stances = footfall::usable_rest(rest, velocity.rows());
  corrected->resize(velocity.rows(), 3);
  footfall::speed_cor(*corrected, velocity, stances, candidates, scratch);
}

void GroundCor(Eigen::MatrixX3d* corrected, const Eigen::MatrixX3d& position, const std::list<int>& rest,
               const std::list<gait_foot_cycle_tmp>& candidates) {
  footfall::DriftScratch scratch;
  *corrected = position;
  footfall::ground_cor(*corrected, footfall::usable_rest(rest, position.rows()), candidates, scratch);
}

void LastCor(Eigen::MatrixX3d* position, const std::list<int>& rest) {
  footfall::last_cor(*position, footfall::usable_rest(rest, position->rows()));
}
