// Block and peak detectors and strapdown integration, shared by the running stages.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include <footfall/run/run.h>
#include <footfall/toolkit/quaternion.h>

#include "run/run_signal_internal.h"

namespace {

using footfall::run_block_list;
using footfall::run_index_list;
// A mask step larger than this opens or closes a run.
constexpr double kEdgeStep = 0.5;

// Strapdown update q[k+1] = exp(q[k] (h w[k], 0) q[k]*) q[k] with h = 0.5 / fs: the half rotation
// vector of each sample is taken into the reference frame and applied on the left, which for a
// unit q[k] equals q[k] exp((h w[k], 0)). rate_at(k) gives sample k in rad/s; store(k, q) receives
// orientation k, from the identity at k = 0 to k = samples.
template <typename RateAt, typename Store>
void integrate_strapdown(std::int64_t samples, double fs, RateAt rate_at, Store store) {
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  store(0, q);
  if (samples < 1) return;
  const double h = 0.5 / fs;
  for (std::int64_t k = 0; k < samples; ++k) {
    const Eigen::Vector3d half_rotation = h * rate_at(k);
    const Eigen::Quaterniond pure(0.0, half_rotation.x(), half_rotation.y(), half_rotation.z());
    const Eigen::Quaterniond in_reference = q * pure * q.conjugate();
    q = footfall::quaternion_exp(in_reference.vec(), in_reference.w()) * q;
    store(k + 1, q);
  }
}

// Appends to `blocks` the leading run and the paired runs of `mask`, as triples.
void append_runs(run_block_list& blocks, const Eigen::VectorXd& mask) {
  const std::int64_t n = mask.size();
  std::vector<std::int64_t> drops;
  std::vector<std::int64_t> rises;
  drops.reserve(static_cast<std::size_t>(n - 1));
  rises.reserve(static_cast<std::size_t>(n - 1));
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    const double step = mask[i + 1] - mask[i];
    if (step < -kEdgeStep) {
      drops.push_back(i);
    } else if (step > kEdgeStep) {
      rises.push_back(i);
    }
  }
  // A run that starts on sample 0 has no rise.
  std::size_t first_drop = 0;
  if (mask[0] > kEdgeStep) {
    if (drops.empty()) {
      blocks.insert(blocks.end(), {0, n - 1, n});
    } else {
      blocks.insert(blocks.end(), {0, drops[0], drops[0] + 1});
      first_drop = 1;
    }
  }
  const std::size_t remaining_drops = drops.size() - first_drop;
  if (rises.empty()) return;
  // A run that reaches the last sample has no drop.
  if (remaining_drops < rises.size()) drops.push_back(n - 1);
  std::vector<std::int64_t> edges(drops.begin() + static_cast<std::ptrdiff_t>(first_drop), drops.end());
  for (const std::int64_t rise : rises) edges.push_back(rise + 1);
  if (edges.size() % 2 != 0) throw run_error("E0003");
  std::sort(edges.begin(), edges.end());
  blocks.reserve(blocks.size() + edges.size() / 2 * 3);
  for (std::size_t m = 0; m < edges.size(); m += 2) {
    blocks.insert(blocks.end(), {edges[m], edges[m + 1], edges[m + 1] - edges[m] + 1});
  }
}

// Merges neighbours closer than min_gap in one left-to-right pass: a merged block is compared
// again with its new successor, which gives the same blocks as restarting after every merge.
void merge_close_blocks(run_block_list& blocks, double min_gap) {
  if (blocks.size() < 6) return;
  std::size_t kept = 0;  // start of the last kept triple
  for (std::size_t next = 3; next + 2 < blocks.size(); next += 3) {
    if (static_cast<double>(blocks[next] - blocks[kept + 1]) < min_gap) {
      blocks[kept + 1] = blocks[next + 1];
      blocks[kept + 2] = blocks[next + 1] - blocks[kept] + 1;
    } else {
      kept += 3;
      std::copy_n(blocks.begin() + static_cast<std::ptrdiff_t>(next), 3,
                  blocks.begin() + static_cast<std::ptrdiff_t>(kept));
    }
  }
  blocks.resize(kept + 3);
}

void drop_short_blocks(run_block_list& blocks, double min_length) {
  std::size_t kept = 0;
  for (std::size_t next = 0; next + 2 < blocks.size(); next += 3) {
    if (static_cast<double>(blocks[next + 2]) < min_length) continue;
    std::copy_n(blocks.begin() + static_cast<std::ptrdiff_t>(next), 3,
                blocks.begin() + static_cast<std::ptrdiff_t>(kept));
    kept += 3;
  }
  blocks.resize(kept);
}

// Sign of a difference from its sign bit: +0.0 counts as rising, -0.0 as falling.
int slope_sign(double difference) {
  return std::signbit(difference) ? -1 : 1;
}

// Local maxima (the last sample of a flat top included) and the middles of flat tops that the
// signal rises into and falls out of.
std::vector<std::int64_t> peak_candidates(const Eigen::VectorXd& x) {
  const std::int64_t n = x.size();
  std::vector<std::int64_t> candidates;
  if (n < 2) return candidates;
  Eigen::VectorXd difference = x.tail(n - 1) - x.head(n - 1);
  for (std::int64_t j = 1; j + 1 < n; ++j) {
    if (slope_sign(difference[j]) - slope_sign(difference[j - 1]) == -2) candidates.push_back(j);
  }
  // The differences' storage, no longer needed as such, holds the mask of the flat steps.
  Eigen::VectorXd& flat = difference;
  flat = (difference.array() == 0.0).cast<double>();
  run_block_list flats;
  run_find_true_blocks(flats, flat, 1.0, 1.0);
  for (std::size_t b = 0; b + 2 < flats.size(); b += 3) {
    const std::int64_t start = flats[b];
    const std::int64_t end = flats[b + 1];
    if (start >= 1 && end + 2 <= n - 1 && x[start] > x[start - 1] && x[end + 1] > x[end + 2]) {
      candidates.push_back((start + end + 1) / 2);
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

}  // namespace

void run_find_true_blocks(run_block_list& blocks, const Eigen::VectorXd& mask, double min_length,
                          double min_gap) {
  if (mask.size() == 0) return;
  append_runs(blocks, mask);
  if (min_gap > 1.0) merge_close_blocks(blocks, min_gap);
  if (min_length > 1.0) drop_short_blocks(blocks, min_length);
}

void run_find_peaks(run_index_list& peaks, const Eigen::VectorXd& signal, double threshold,
                    std::int64_t min_distance) {
  std::vector<std::int64_t> candidates = peak_candidates(signal);
  // A NaN sample is never a peak: it can neither pass a threshold nor be the greatest.
  std::erase_if(candidates, [&](std::int64_t c) { return signal[c] < threshold || std::isnan(signal[c]); });

  // Greedy thinning, highest first and the lower index among equals: a candidate is kept unless a
  // kept candidate lies closer than min_distance. Candidates can only be removed by kept ones, so
  // visiting them in this order keeps exactly those that repeated selection of the maximum keeps.
  std::vector<std::int64_t> order = candidates;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int64_t a, std::int64_t b) { return signal[a] > signal[b]; });
  const std::int64_t reach = std::clamp<std::int64_t>(min_distance, 1, signal.size() + 1);
  std::set<std::int64_t> kept;
  for (const std::int64_t c : order) {
    const auto near = kept.lower_bound(c - reach + 1);
    if (near != kept.end() && *near < c + reach) continue;
    kept.insert(c);
  }
  peaks.assign(kept.begin(), kept.end());
}

void run_orientation_strapdown(Eigen::Matrix<double, Eigen::Dynamic, 4>& orientation,
                               const Eigen::Matrix<double, Eigen::Dynamic, 3>& angular_rate,
                               double sampling_frequency) {
  orientation.resize(angular_rate.rows() + 1, 4);
  integrate_strapdown(
      angular_rate.rows(), sampling_frequency,
      [&](std::int64_t k) -> Eigen::Vector3d { return angular_rate.row(k).transpose(); },
      [&](std::int64_t k, const Eigen::Quaterniond& q) { orientation.row(k) = q.coeffs().transpose(); });
}

namespace footfall::run_internal {

void StrideOrientation::compute(const Eigen::Ref<const Eigen::Matrix<double, Eigen::Dynamic, 3>>& gyro_deg_s,
                                double fs) {
  const std::int64_t h = gyro_deg_s.rows();
  const auto size = static_cast<std::size_t>(h) + 1;
  forward_.resize(size);
  backward_.resize(size);
  integrate_strapdown(
      h, fs,
      [&](std::int64_t k) -> Eigen::Vector3d { return gyro_deg_s.row(k).transpose() * kRadiansPerDegree; },
      [&](std::int64_t k, const Eigen::Quaterniond& q) { forward_[static_cast<std::size_t>(k)] = q; });
  // The reversed, negated rates, integrated from the window's last sample back to its first.
  integrate_strapdown(
      h, fs,
      [&](std::int64_t k) -> Eigen::Vector3d {
        return (gyro_deg_s.row(h - 1 - k).transpose() * kPi) / -180.0;
      },
      [&](std::int64_t k, const Eigen::Quaterniond& q) { backward_[static_cast<std::size_t>(k)] = q; });
  blended_.resize(static_cast<std::size_t>(h));
  const double step = h > 1 ? 1.0 / static_cast<double>(h - 1) : 0.0;
  for (std::int64_t j = 0; j < h; ++j) {
    const double weight = j == h - 1 ? 1.0 : static_cast<double>(j) * step;
    blended_[static_cast<std::size_t>(j)] =
        forward_[static_cast<std::size_t>(j)].slerp(weight, backward_[static_cast<std::size_t>(h - j)]);
  }
}

}  // namespace footfall::run_internal
