#pragma once
// The summary of one parameter's sample, shared by the walking and the running statistics.

#include <span>

namespace footfall {

// The statistics of a sample of per-cycle values. Every member holds -1.0 when it is absent: all of
// them for an empty sample, and cv when it is not computed.
struct SampleSummary {
  double mean = -1.0;
  double median = -1.0;
  double std = -1.0;  // sample standard deviation, divisor m - 1; 0 for a single value
  double iqr = -1.0;  // 75th minus 25th percentile
  double min = -1.0;
  double max = -1.0;
  double cv = -1.0;  // coefficient of variation in percent, signed like the mean
};

// Below this many values a coefficient of variation is not computed.
inline constexpr int kMinValuesForCv = 10;

// Summarises `sample`, the values of the cycles that have one, in cycle order. The percentiles are
// the toolkit's (Hazen positions, exact median); mean and std are accumulated in sample order.
// `with_cv` asks for the coefficient of variation 100 * std / mean, which is computed only with at
// least kMinValuesForCv values and |mean| above the double-precision machine epsilon, else -1.0.
//
// A NaN in the sample propagates: mean, std, median, iqr, min and max are then NaN, and cv is -1.0.
// An empty sample gives -1.0 everywhere. Cannot fail.
SampleSummary summarize_sample(std::span<const double> sample, bool with_cv);

// Copies the seven statistics into a walking or running statistics record, whose members carry
// the same names.
template <class Record>
void assign_summary(Record& record, const SampleSummary& summary) {
  record.mean = summary.mean;
  record.median = summary.median;
  record.std = summary.std;
  record.iqr = summary.iqr;
  record.min = summary.min;
  record.max = summary.max;
  record.cv = summary.cv;
}

}  // namespace footfall
