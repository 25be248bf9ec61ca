#include <footfall/gait/gait_signal.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

namespace {

// Nearest whole number, halves towards +infinity. x - floor(x) is exact for every finite double.
double round_half_up(double x) {
  const double below = std::floor(x);
  return x - below >= 0.5 ? below + 1.0 : below;
}

// Widest span of rounded values that mode() counts in a table: 8 bytes per whole number in it.
constexpr double kMaxCountedSpan = 65536.0;

}  // namespace

double mode(const Eigen::VectorXd& x) {
  // The rounded values are whole numbers, so they are counted in a table over their span when it
  // is narrow (as for rates in deg/s), and as runs of a sorted copy otherwise. Rounding keeps the
  // order, so the span's ends are the rounded extremes.
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (const double value : x) {
    if (!std::isfinite(value)) continue;
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  if (lowest > highest) return std::numeric_limits<double>::quiet_NaN();
  lowest = round_half_up(lowest);
  highest = round_half_up(highest);

  double best = std::numeric_limits<double>::quiet_NaN();
  std::size_t best_count = 0;
  // Candidates come in ascending order: only a larger count replaces the best, so the smallest
  // value wins a tie.
  const auto consider = [&](double value, std::size_t count) {
    if (count > best_count) {
      best = value;
      best_count = count;
    }
  };
  if (highest - lowest < kMaxCountedSpan) {
    // The difference of two whole numbers this close is exact, and so is the index.
    std::vector<std::size_t> counts(static_cast<std::size_t>(highest - lowest) + 1, 0);
    for (const double value : x) {
      if (std::isfinite(value)) ++counts[static_cast<std::size_t>(round_half_up(value) - lowest)];
    }
    for (std::size_t i = 0; i < counts.size(); ++i) consider(lowest + static_cast<double>(i), counts[i]);
  } else {
    std::vector<double> sorted;
    sorted.reserve(static_cast<std::size_t>(x.size()));
    for (const double value : x) {
      if (std::isfinite(value)) sorted.push_back(round_half_up(value));
    }
    std::sort(sorted.begin(), sorted.end());
    for (auto run = sorted.begin(); run != sorted.end();) {
      const auto end = std::upper_bound(run, sorted.end(), *run);
      consider(*run, static_cast<std::size_t>(end - run));
      run = end;
    }
  }
  if (best != 0.0) return best;
  // The two zeros count together, under the sign of the first one met.
  for (const double value : x) {
    if (std::isfinite(value) && round_half_up(value) == 0.0) return round_half_up(value);
  }
  return best;
}

std::vector<int> Peaks(const Eigen::VectorXd& x, double threshold, int min_distance) {
  std::vector<int> candidates;
  for (Eigen::Index i = 1; i + 1 < x.size(); ++i) {
    if (x[i] > x[i - 1] && x[i] >= x[i + 1] && x[i] > threshold) {
      candidates.push_back(static_cast<int>(i));
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [&x](int a, int b) { return x[a] > x[b]; });

  // A candidate still stands when no higher one kept before it lies within min_distance, since
  // only kept peaks remove others.
  std::set<int> kept;
  for (const int candidate : candidates) {
    const auto after = kept.lower_bound(candidate);
    const bool near_after = after != kept.end() && *after - candidate < min_distance;
    const bool near_before = after != kept.begin() && candidate - *std::prev(after) < min_distance;
    if (!near_after && !near_before) {
      kept.insert(candidate);
    }
  }
  return {kept.begin(), kept.end()};
}

std::vector<int> Flats2(const Eigen::VectorXd& x, double threshold, int min_length) {
  std::vector<int> flats;
  // Room for every index, of which only the pages written are touched: no copies as it grows.
  flats.reserve(static_cast<std::size_t>(x.size()));
  Eigen::Index run_start = 0;
  const auto close_run = [&](Eigen::Index run_end) {
    if (run_end - run_start >= min_length) {
      for (Eigen::Index i = run_start; i < run_end; ++i) {
        flats.push_back(static_cast<int>(i));
      }
    }
  };
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    if (!(x[i] < threshold)) {
      close_run(i);
      run_start = i + 1;
    }
  }
  close_run(x.size());
  return flats;
}

std::vector<int> FindZeros(const Eigen::VectorXd& x) {
  std::vector<int> zeros;
  int sign = 0;
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    const int here = x[i] > 0.0 ? 1 : (x[i] < 0.0 ? -1 : 0);
    if (here == 0) {
      continue;
    }
    if (sign != 0 && here != sign) {
      zeros.push_back(static_cast<int>(i));
    }
    sign = here;
  }
  return zeros;
}
