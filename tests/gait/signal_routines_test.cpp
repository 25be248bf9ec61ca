#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait_signal.h>

namespace {

Eigen::VectorXd vec(std::initializer_list<double> values) {
  Eigen::VectorXd x(static_cast<Eigen::Index>(values.size()));
  std::copy(values.begin(), values.end(), x.begin());
  return x;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SignalMode, RoundsHalvesUpAndTakesTheSmallestOnATie) {
  struct Case {
    Eigen::VectorXd x;
    double mode;
  };
  const std::vector<Case> cases = {
      {vec({2.5, 3.4, 7.0}), 3.0},                                    // 2.5 rounds up to 3 and joins 3.4
      {vec({-2.5, -1.6, 4.0}), -2.0},                                 // halves go up, also below zero
      {vec({9.0, 9.2, 1.0, 0.6}), 1.0},                               // two of each: the smaller wins
      {vec({0.49999999999999994, 1.0}), 0.0},                         // just below a half stays down
      {vec({kNaN, kInf, 5.2, -kInf}), 5.0},                           // non-finite values are left out
      {vec({4e9, -4e9, 3.0, -4e9, 4e9}), -4e9},                       // far apart: still the smaller on a tie
      {vec({1e20, 1e20 + 16384.0, 1e20 + 16384.0}), 1e20 + 16384.0},  // large but close together
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mode(c.x), c.mode) << c.x.transpose();
  }
  EXPECT_TRUE(std::isnan(mode(vec({kNaN, kInf}))));
  EXPECT_TRUE(std::isnan(mode(Eigen::VectorXd())));
  // The two zeros are one value, returned with the sign of the first one.
  EXPECT_TRUE(std::signbit(mode(vec({-0.0, 0.2, 7.0}))));
  EXPECT_FALSE(std::signbit(mode(vec({0.2, -0.0, 7.0}))));
}

TEST(SignalPeaks, KeepsTheHighestAndRemovesNeighboursCloserThanTheDistance) {
  //                       0  1  2  3  4  5  6  7  8  9 10
  const Eigen::VectorXd x = vec({0, 5, 0, 9, 0, 0, 7, 0, 0, 0, 6});
  EXPECT_EQ(Peaks(x, 0.0, 1), (std::vector<int>{1, 3, 6}));  // the last sample is no inner sample
  EXPECT_EQ(Peaks(x, 0.0, 3), (std::vector<int>{3, 6}));     // 1 is 2 from the kept 3; 6 is 3 away
  EXPECT_EQ(Peaks(x, 0.0, 4), (std::vector<int>{3}));
  EXPECT_EQ(Peaks(x, 6.0, 1), (std::vector<int>{3, 6}));  // strictly above the threshold
  EXPECT_EQ(Peaks(x, 7.0, 1), (std::vector<int>{3}));
  EXPECT_EQ(Peaks(vec({0, 1, 0, 3, 0}), 0.0, 1), (std::vector<int>{1, 3}));  // the last inner sample
}

TEST(SignalPeaks, OnlyStandingPeaksRemoveOthers) {
  // 5 removes 3; the removed 3 removes nothing, so 1 stays although it lies within 3 of it.
  const Eigen::VectorXd x = vec({0, 6, 0, 7, 0, 9, 0});
  EXPECT_EQ(Peaks(x, 0.0, 3), (std::vector<int>{1, 5}));
}

TEST(SignalPeaks, PlateausAndTies) {
  // A plateau peaks at its first sample (x[i] >= x[i + 1]); of two equal peaks the lower index wins.
  EXPECT_EQ(Peaks(vec({0, 4, 4, 4, 0}), 0.0, 1), (std::vector<int>{1}));
  EXPECT_EQ(Peaks(vec({0, 4, 0, 4, 0}), 0.0, 3), (std::vector<int>{1}));
  EXPECT_EQ(Peaks(vec({0, kNaN, 0, 3, 0}), 0.0, 1), (std::vector<int>{3}));
  EXPECT_TRUE(Peaks(vec({1, 2}), 0.0, 1).empty());
}

TEST(SignalFlats2, ListsEveryIndexOfLongEnoughRunsBelowTheThreshold) {
  //                        0  1  2  3  4  5  6  7  8
  const Eigen::VectorXd x = vec({1, 1, 5, 1, 1, 1, 5, 1, 1});
  EXPECT_EQ(Flats2(x, 2.0, 2), (std::vector<int>{0, 1, 3, 4, 5, 7, 8}));
  EXPECT_EQ(Flats2(x, 2.0, 3), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Flats2(x, 1.0, 1), std::vector<int>{});  // strictly below
  EXPECT_EQ(Flats2(vec({5, 1, 1, 5}), 2.0, 2), (std::vector<int>{1, 2}));
  // Signed: a threshold below zero selects runs of negative samples only.
  EXPECT_EQ(Flats2(vec({-3, -3, 2, -1, -4, -5, kNaN, -9}), -2.0, 2), (std::vector<int>{0, 1, 4, 5}));
}

TEST(SignalFindZeros, ReportsTheFirstSampleOfEachNewSign) {
  EXPECT_EQ(FindZeros(vec({1, 2, -1, -2, 3})), (std::vector<int>{2, 4}));
  EXPECT_EQ(FindZeros(vec({0, 0, -1, 0, 0, -2, 0, 4})), (std::vector<int>{7}));  // zeros have no sign
  EXPECT_EQ(FindZeros(vec({2, 0, 2, kNaN, -1})), (std::vector<int>{4}));
  EXPECT_EQ(FindZeros(vec({-1, 1, 1})), (std::vector<int>{1}));
  EXPECT_EQ(FindZeros(vec({0.25, -0.25, 0.25})), (std::vector<int>{1, 2}));  // any sign counts
  EXPECT_TRUE(FindZeros(vec({0, 0})).empty());
}

}  // namespace
