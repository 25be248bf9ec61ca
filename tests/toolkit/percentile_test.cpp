#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/toolkit/toolkit.h>

namespace {

using Eigen::Array2d;
using Eigen::Index;
using Eigen::VectorXd;
using One = Eigen::Matrix<double, 1, 1>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

VectorXd vec(std::initializer_list<double> values) {
  VectorXd v(static_cast<Index>(values.size()));
  Index i = 0;
  for (double value : values) v(i++) = value;
  return v;
}

TEST(Percentile, HazenPositionsWithClampsAndExactMedian) {
  struct Case {
    VectorXd values;
    double percentage;
    double expected;
  };
  const Case cases[] = {
      {vec({3, 1, 2}), 50, 2},
      {vec({3, 1, 2}), 25, 1.25},  // position 0.25 * 3 - 0.5 = 0.25
      {vec({3, 1, 2}), 10, 1},     // at or below 50 / 3
      {vec({3, 1, 2}), 90, 3},     // at or above 250 / 3
      {vec({4, 1, 3, 2}), 50, 2.5},
      {vec({4, 1, 3, 2}), 37.5, 2},  // exactly on sorted value 1
      {vec({4, 1, 3, 2}), 60, 2.9},
      {vec({4, 1, 3, 2}), 0, 1},
      {vec({4, 1, 3, 2}), 100, 4},
      {vec({5, -1}), 50 + 1e-11, 2},  // within 1e-12 * 50 of 50
      {vec({9}), 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.values.transpose() << " at " << c.percentage);
    EXPECT_DOUBLE_EQ(c.values.percentile(One(c.percentage))(0), c.expected);
    EXPECT_DOUBLE_EQ(c.values.percentile(c.percentage), c.expected);
  }
}

TEST(Percentile, SeveralPercentagesInOneCall) {
  struct Case {
    double first, second;
    double expected_first, expected_second;
  };
  const VectorXd values = vec({1, 2, 3, 4});
  const Case cases[] = {
      {25, 75, 1.5, 3.5}, {50, 50, 2.5, 2.5}, {50, 10, 2.5, 1},
      {5, 10, 1, 1},      {99, 90, 4, 4},     {62.5, 10, 3, 1},  // 62.5 sits on sorted value 2
  };
  for (const Case& c : cases) {
    const Array2d result = values.percentile(Array2d(c.first, c.second));
    EXPECT_DOUBLE_EQ(result(0), c.expected_first) << c.first << " " << c.second;
    EXPECT_DOUBLE_EQ(result(1), c.expected_second) << c.first << " " << c.second;
  }
  // A dynamic list gives a dynamic array.
  const Eigen::ArrayXd many = values.percentile(Eigen::ArrayXd::LinSpaced(3, 25, 75));
  EXPECT_EQ(many.size(), 3);
  EXPECT_DOUBLE_EQ(many(1), 2.5);
}

TEST(Percentile, WorksOnViewsAndLeavesTheValuesAlone) {
  Eigen::MatrixXd m(4, 2);
  m << 4, 0, 1, 0, 3, 0, 2, 0;
  const Eigen::MatrixXd before = m;
  EXPECT_DOUBLE_EQ(m.col(0).percentile(50.0), 2.5);
  EXPECT_DOUBLE_EQ(m.col(0).transpose().percentile(75.0), 3.5);
  EXPECT_DOUBLE_EQ((m.col(0) * 2.0).percentile(25.0), 3.0);
  EXPECT_EQ(m, before);
}

TEST(Percentile, NoValuesGiveNaN) {
  const VectorXd empty;
  EXPECT_TRUE(std::isnan(empty.percentile(50.0)));
  EXPECT_TRUE(empty.percentile(Array2d(25, 75)).isNaN().all());
}

TEST(Percentile, AgreesWithTheDefinitionOnRandomSamples) {
  std::mt19937 random(3);
  std::normal_distribution<double> value(10.0, 4.0);
  std::uniform_real_distribution<double> percentage(0.0, 100.0);
  for (Index n : {2, 3, 7, 50, 301}) {
    VectorXd sample(n);
    for (double& v : sample) v = value(random);
    std::vector<double> sorted(sample.begin(), sample.end());
    std::sort(sorted.begin(), sorted.end());
    for (int trial = 0; trial < 40; ++trial) {
      const double p = percentage(random);
      // Linear interpolation between the points (100 (i + 0.5) / n, s_i), flat beyond them.
      const double position = p / 100.0 * static_cast<double>(n) - 0.5;
      double expected = 0.0;
      if (position <= 0.0) {
        expected = sorted.front();
      } else if (position >= static_cast<double>(n - 1)) {
        expected = sorted.back();
      } else {
        const auto k = static_cast<std::size_t>(position);
        expected = sorted[k] + (sorted[k + 1] - sorted[k]) * (position - static_cast<double>(k));
      }
      EXPECT_NEAR(sample.percentile(p), expected, 1e-12) << n << " " << p;
    }
  }
}

TEST(Percentile, NaNValuesStayInsideTheVector) {
  // Any order is allowed; the point is that the sort and the look-up stay in bounds.
  VectorXd sample = vec({kNaN, 3, kNaN, 1, 2, kNaN, kNaN, 0, kNaN});
  const Array2d quartiles = sample.percentile(Array2d(25, 75));
  EXPECT_EQ(quartiles.size(), 2);
  EXPECT_TRUE(std::isnan(vec({1, 2, 3}).percentile(kNaN)));
  EXPECT_EQ(vec({1, 2, 3}).percentile(std::numeric_limits<double>::infinity()), 3.0);
}

TEST(QuicksortRange, SortsTheRangeAndOnlyTheRange) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> small(0, 5);
  std::vector<VectorXd> inputs;
  VectorXd random_values(1000);
  for (double& v : random_values) v = std::uniform_real_distribution<double>(-1, 1)(random);
  inputs.push_back(random_values);
  VectorXd duplicates(500);
  for (double& v : duplicates) v = small(random);
  inputs.push_back(duplicates);
  inputs.push_back(VectorXd::LinSpaced(777, 0, 776));
  inputs.push_back(VectorXd::LinSpaced(777, 776, 0));
  inputs.push_back(VectorXd::Constant(64, 2.0));
  // Organ pipe and saw tooth: patterns that make a middle pivot split badly.
  VectorXd organ(2001);
  for (Index i = 0; i < organ.size(); ++i) organ(i) = static_cast<double>(std::min(i, organ.size() - 1 - i));
  inputs.push_back(organ);
  VectorXd saw(2000);
  for (Index i = 0; i < saw.size(); ++i) saw(i) = static_cast<double>(i % 37);
  inputs.push_back(saw);

  for (const VectorXd& input : inputs) {
    VectorXd values = input;
    const Index lo = 3;
    const Index hi = values.size() - 5;
    Eigen::quicksort_range(values, lo, hi);
    std::vector<double> expected(input.begin(), input.end());
    std::sort(expected.begin() + lo, expected.begin() + hi + 1);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin())) << input.size();
  }
  VectorXd one = vec({5});
  Eigen::quicksort_range(one, Index(0), Index(0));
  EXPECT_EQ(one, vec({5}));
}

// 0 .. n - 1 arranged so that every round's middle element is the largest of its range: each
// partition splits off only that element, which without a fallback is quadratic and, sorted
// naively, n levels deep. Built by replaying such a sort backwards: the element at the middle of
// 0 .. hi is given the value hi, then swapped to the end of the range as the partition would.
VectorXd defeats_the_middle_pivot(Index n) {
  std::vector<Index> slot(static_cast<std::size_t>(n));
  for (Index i = 0; i < n; ++i) slot[static_cast<std::size_t>(i)] = i;
  VectorXd values = VectorXd::Zero(n);
  for (Index hi = n - 1; hi >= 1; --hi) {
    const auto middle = static_cast<std::size_t>(hi / 2);
    values(slot[middle]) = static_cast<double>(hi);
    std::swap(slot[middle], slot[static_cast<std::size_t>(hi)]);
  }
  return values;
}

// The Hoare-partition quicksort around the middle element, recursing on the left part.
void plain_quicksort(VectorXd& a, Index lo, Index hi) {
  while (lo < hi) {
    const double pivot = a((lo + hi) / 2);
    Index i = lo;
    Index j = hi;
    while (i <= j) {
      while (a(i) < pivot) ++i;
      while (a(j) > pivot) --j;
      if (i <= j) std::swap(a(i++), a(j--));
    }
    if (j > lo) plain_quicksort(a, lo, j);
    lo = i;
  }
}

TEST(QuicksortRange, PatternsThatDefeatTheMiddlePivotStayFast) {
  const Index n = 200000;
  VectorXd values = defeats_the_middle_pivot(n);
  Eigen::quicksort_range(values, Index(0), n - 1);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values(0), 0.0);
  EXPECT_EQ(values(n - 1), static_cast<double>(n - 1));
}

TEST(QuicksortRange, KeepsThePlainQuicksortsPlacesOfPlusAndMinusZero) {
  // +0 and -0 compare equal, so only the algorithm decides which of them a percentile returns.
  // The small values of a pattern that sends the sort to its fallback become zeros of both signs.
  VectorXd values = defeats_the_middle_pivot(3000);
  for (double& v : values) {
    if (v < 40) v = static_cast<int>(v) % 2 == 0 ? 0.0 : -0.0;
  }
  VectorXd expected = values;
  plain_quicksort(expected, 0, expected.size() - 1);
  Eigen::quicksort_range(values, Index(0), values.size() - 1);
  ASSERT_TRUE(std::is_sorted(values.begin(), values.end()));
  for (Index i = 0; i < values.size(); ++i) {
    EXPECT_EQ(std::signbit(values(i)), std::signbit(expected(i))) << i;
  }
}

TEST(StandardDeviation, SampleDivisorAndSmallSizes) {
  EXPECT_DOUBLE_EQ(vec({1, 2, 3, 4}).std(1.0), std::sqrt(5.0 / 3.0));
  EXPECT_DOUBLE_EQ(vec({1, 2, 3, 4}).std(0.0), std::sqrt(5.0 / 4.0));
  EXPECT_EQ(vec({2.5, 2.5, 2.5}).std(1.0), 0.0);
  EXPECT_EQ(vec({7}).std(1.0), 0.0);
  EXPECT_EQ(VectorXd().std(1.0), 0.0);
  EXPECT_TRUE(std::isnan(vec({1, kNaN, 3}).std(1.0)));

  // On a mapped read-only vector and on one column of a product.
  const VectorXd data = vec({1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(Eigen::Map<const VectorXd>(data.data(), 4).std(1.0), std::sqrt(5.0 / 3.0));
  Eigen::MatrixXd m(4, 2);
  m << 1, 0, 2, 0, 3, 0, 4, 0;
  EXPECT_DOUBLE_EQ((m * Eigen::Matrix2d::Identity() * 3.0).col(0).std(1.0), 3.0 * std::sqrt(5.0 / 3.0));
  // Large offsets do not swamp the spread: the mean is taken out first.
  EXPECT_NEAR((vec({1, 2, 3, 4}).array() + 1e9).matrix().std(1.0), std::sqrt(5.0 / 3.0), 1e-6);
}

}  // namespace
