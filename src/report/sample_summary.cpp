#include "report/sample_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <Eigen/Core>

namespace footfall {

SampleSummary summarize_sample(std::span<const double> sample, bool with_cv) {
  SampleSummary summary;
  if (sample.empty()) return summary;
  const auto m = static_cast<double>(sample.size());
  const Eigen::Map<const Eigen::VectorXd> values(sample.data(), static_cast<Eigen::Index>(sample.size()));

  summary.mean = std::accumulate(sample.begin(), sample.end(), 0.0) / m;
  if (sample.size() >= 2) {
    const double squares = std::accumulate(sample.begin(), sample.end(), 0.0, [&](double sum, double v) {
      const double d = v - summary.mean;
      return sum + d * d;
    });
    summary.std = std::sqrt(squares / (m - 1.0));
  } else {
    summary.std = 0.0;
  }

  // The sort behind the percentiles and the extrema has no order for NaN; it carries through instead.
  if (std::any_of(sample.begin(), sample.end(), [](double v) { return std::isnan(v); })) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    summary.median = summary.iqr = summary.min = summary.max = nan;
  } else {
    // One sorted copy for all three: for two values or more the request of 25 and 75 alone ends in the
    // same per-percentage rules, so adding 50 changes none of the three results.
    const Eigen::Array3d quartiles = values.percentile(Eigen::Array3d(25.0, 50.0, 75.0));
    summary.iqr = quartiles(2) - quartiles(0);
    summary.median = quartiles(1);
    summary.min = values.minCoeff();
    summary.max = values.maxCoeff();
  }

  if (with_cv && sample.size() >= static_cast<std::size_t>(kMinValuesForCv) &&
      std::abs(summary.mean) > std::numeric_limits<double>::epsilon()) {
    summary.cv = 100.0 * summary.std / summary.mean;
  }
  return summary;
}

}  // namespace footfall
