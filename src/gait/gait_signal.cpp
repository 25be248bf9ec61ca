#include <footfall/gait/gait_signal.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>

namespace {

// Nearest whole number, halves towards +infinity. x - floor(x) is exact for every finite double.
double round_half_up(double x) {
  const double below = std::floor(x);
  return x - below >= 0.5 ? below + 1.0 : below;
}

}  // namespace

double mode(const Eigen::VectorXd& x) {
  std::unordered_map<double, std::size_t> counts;
  for (const double value : x) {
    if (std::isfinite(value)) {
      ++counts[round_half_up(value)];
    }
  }
  double best = std::numeric_limits<double>::quiet_NaN();
  std::size_t best_count = 0;
  for (const auto& [value, count] : counts) {
    if (count > best_count || (count == best_count && value < best)) {
      best = value;
      best_count = count;
    }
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
