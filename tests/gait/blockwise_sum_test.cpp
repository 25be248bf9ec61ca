#include "gait/blockwise_sum.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Eigen::Index;
using Eigen::VectorXd;
using footfall::gait_internal::BlockwiseSum;

constexpr Index kLanes = BlockwiseSum::kLanes;

// Values whose sum depends on the order of the additions: magnitudes from 1e-6 to 1e6 of either sign.
VectorXd scattered_values(Index size, std::mt19937& random) {
  std::uniform_real_distribution<double> exponent(-6.0, 6.0);
  std::bernoulli_distribution negative(0.5);
  VectorXd values(size);
  for (Index i = 0; i < size; ++i)
    values(i) = (negative(random) ? -1.0 : 1.0) * std::pow(10.0, exponent(random));
  return values;
}

// The sum of `values` added in blocks of random lengths, each a whole number of packet pairs but the last.
double sum_in_random_blocks(const VectorXd& values, std::mt19937& random) {
  std::uniform_int_distribution<Index> pairs(0, 5);
  BlockwiseSum sum(values.size());
  Index first = 0;
  while (first < values.size()) {
    const Index count = std::min(pairs(random) * BlockwiseSum::kBlockMultiple, values.size() - first);
    sum.add(values.segment(first, count));
    first += count;
  }
  return sum.result();
}

TEST(BlockwiseSum, EqualsEigensSumToTheBitForEveryLengthAndSplit) {
  std::mt19937 random(4012027);
  std::vector<Index> sizes;
  for (Index size = 0; size <= 8 * kLanes + 3; ++size) sizes.push_back(size);
  for (const Index size : {1000, 1001, 1002, 1003, 65537}) sizes.push_back(size);
  for (const Index size : sizes) {
    for (int trial = 0; trial < 20; ++trial) {
      const VectorXd values = scattered_values(size, random);
      const double expected = values.sum();
      const double actual = sum_in_random_blocks(values, random);
      ASSERT_EQ(std::signbit(actual), std::signbit(expected)) << size << " values, trial " << trial;
      ASSERT_EQ(actual, expected) << size << " values, trial " << trial;
      // The expression path of a sum of squared deviations reads the values in the same order.
      const double mean = expected / static_cast<double>(std::max<Index>(size, 1));
      const VectorXd squares = (values.array() - mean).square();
      ASSERT_EQ(sum_in_random_blocks(squares, random), (values.array() - mean).square().sum())
          << size << " values, trial " << trial;
    }
  }
}

TEST(BlockwiseSum, NegativeZerosSumToNegativeZeroAsEigensDo) {
  // Nothing but -0 sums to -0: an addition of a +0 that Eigen does not make would show.
  for (Index size = 1; size <= 3 * BlockwiseSum::kBlockMultiple + 1; ++size) {
    const VectorXd zeros = VectorXd::Constant(size, -0.0);
    ASSERT_TRUE(std::signbit(zeros.sum())) << size;
    BlockwiseSum sum(size);
    sum.add(zeros);
    EXPECT_TRUE(std::signbit(sum.result())) << size;
  }
  EXPECT_EQ(BlockwiseSum(0).result(), 0.0);
}

}  // namespace
