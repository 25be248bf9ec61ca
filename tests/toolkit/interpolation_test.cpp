#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include <footfall/toolkit/toolkit.h>

namespace {

using Eigen::Index;
using Eigen::VectorXd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

VectorXd vec(std::initializer_list<double> values) {
  VectorXd v(static_cast<Index>(values.size()));
  Index i = 0;
  for (double value : values) v(i++) = value;
  return v;
}

VectorXd linear(const VectorXd& x, const VectorXd& y, const VectorXd& xi) {
  VectorXd yi;
  Eigen::Interp1::linear(&yi, x, y, xi);
  return yi;
}

VectorXd cubic(const VectorXd& x, const VectorXd& y, const VectorXd& xi) {
  VectorXd yi;
  Eigen::Interp1::cubic(&yi, x, y, xi);
  return yi;
}

VectorXd cubic_slopes(const VectorXd& x, const VectorXd& y) {
  Eigen::internal::Interp1Cubic<VectorXd, VectorXd> interpolator(&x, &y);
  interpolator.setinternals(&x, &y);
  return interpolator.slopes;
}

TEST(Interpolation, StraightLineInsideAndOutsideTheRange) {
  const VectorXd x = vec({0, 1, 2});
  const VectorXd y = vec({0, 10, 20});
  const VectorXd queries = vec({-1, 0.5, 2, 3});
  const VectorXd expected = vec({-10, 5, 20, 30});
  EXPECT_EQ(linear(x, y, queries), expected);
  EXPECT_TRUE(cubic(x, y, queries).isApprox(expected, 1e-15));

  // Uneven spacing: every cubic slope is exactly the line's, inside and outside the range.
  const VectorXd xs = vec({0, 1, 3, 4});
  const VectorXd line = (2.0 * xs).array() + 1.0;
  EXPECT_EQ(cubic_slopes(xs, line), VectorXd::Constant(4, 2.0));
  const VectorXd dense = VectorXd::LinSpaced(25, -2.0, 6.0);
  EXPECT_LT((cubic(xs, line, dense) - ((2.0 * dense).array() + 1.0).matrix()).cwiseAbs().maxCoeff(), 1e-13);
}

TEST(Interpolation, LinearZeroWidthIntervalGivesItsLeftOrdinate) {
  const VectorXd x = vec({0, 1, 1});
  const VectorXd y = vec({0, 5, 9});
  EXPECT_EQ(linear(x, y, vec({0.5, 1, 2})), vec({2.5, 5, 5}));
  // A query on a repeated abscissa inside the range is past both points: the right-hand line.
  EXPECT_EQ(linear(vec({0, 1, 1, 2}), vec({0, 5, 9, 10}), vec({0.5, 1, 1.5})), vec({2.5, 9, 9.5}));
  EXPECT_EQ(linear(vec({2, 1, 1, 0}), vec({10, 9, 5, 0}), vec({0.5, 1, 1.5})), vec({2.5, 9, 9.5}));
  // Equal first and last abscissae count as ascending: at or past x(0) means the last interval.
  EXPECT_EQ(linear(vec({1, 1, 1}), vec({0, 5, 9}), vec({0, 2})), vec({0, 5}));
  // The direction comes from the last abscissa, not from the one before it.
  EXPECT_EQ(linear(vec({1, 1, 0}), vec({5, 9, 0}), vec({0.5})), vec({4.5}));
}

TEST(Interpolation, CubicKeepsTheShapeOfTheData) {
  const VectorXd x = vec({0, 1, 2, 3, 4});
  const VectorXd y = vec({0, 1, 3, 1, 0});
  const VectorXd expected_slopes = vec({0.5, 4.0 / 3.0, 0, -4.0 / 3.0, -0.5});
  EXPECT_LT((cubic_slopes(x, y) - expected_slopes).cwiseAbs().maxCoeff(), 1e-15);

  // Hermite values by hand: at 0.5, 0.5 * 1 + 0.125 * 0.5 - 0.125 * 4/3; at 1.5, 0.5 * 3 + 0.5 * 1 +
  // 0.125 * 4/3.
  const VectorXd values = cubic(x, y, vec({0.5, 1.5, 2, 2.5}));
  EXPECT_NEAR(values(0), 0.5 + 0.0625 - 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(values(1), 2.0 + 1.0 / 6.0, 1e-15);
  EXPECT_EQ(values(2), 3.0);
  EXPECT_NEAR(values(3), 2.0 + 1.0 / 6.0, 1e-15);

  const VectorXd dense = cubic(x, y, VectorXd::LinSpaced(401, 0.0, 4.0));
  EXPECT_LE(dense.maxCoeff(), 3.0);
  EXPECT_GE(dense.minCoeff(), 0.0);

  // Monotonic data on uneven abscissae give a monotonic curve, with a flat step kept flat.
  const VectorXd xm = vec({0, 0.3, 1.7, 2, 5, 5.2, 9});
  const VectorXd ym = vec({-1, -0.9, 4, 4, 4.1, 20, 21});
  const VectorXd curve = cubic(xm, ym, VectorXd::LinSpaced(2000, 0.0, 9.0));
  for (Index i = 1; i < curve.size(); ++i) EXPECT_GE(curve(i), curve(i - 1)) << i;
  EXPECT_EQ(cubic(xm, ym, vec({1.8, 1.9})), vec({4, 4}));
}

TEST(Interpolation, InteriorSlopesAreWeightedHarmonicMeansOnUnevenSpacing) {
  // x = 0, 1, 3, 6 and y = 0, 1, 2, 5: widths 1, 2, 3 and secants 1, 0.5, 1. At an interior point
  // with widths hl, hr, secants dl, dr of one sign and hs = hl + hr, the slope d satisfies
  //   1 / d = ((hl + hs) / (3 hs)) / dr + ((hr + hs) / (3 hs)) / dl,
  // so d(1) = 1 / ((4/9) / 0.5 + (5/9) / 1) = 9/13 and d(2) = 1 / ((7/15) / 1 + (8/15) / 0.5) = 15/23.
  // The ends take the three-point formula ((2 h0 + h1) del0 - h0 del1) / (h0 + h1):
  // d(0) = (4 - 0.5) / 3 = 7/6 and d(3) = (8 - 1.5) / 5 = 1.3.
  const VectorXd x = vec({0, 1, 3, 6});
  const VectorXd y = vec({0, 1, 2, 5});
  const VectorXd expected = vec({7.0 / 6.0, 9.0 / 13.0, 15.0 / 23.0, 1.3});
  EXPECT_LT((cubic_slopes(x, y) - expected).cwiseAbs().maxCoeff(), 1e-15) << cubic_slopes(x, y).transpose();
  // Falling data: every slope changes sign with the data.
  EXPECT_LT((cubic_slopes(x, -y) + expected).cwiseAbs().maxCoeff(), 1e-15);

  // Hermite values: at 2, the middle of interval 1 (h = 2, t = 1/2), 1/2 (1 + 2) + 2 (1/8) (9/13 - 15/23)
  // = 3/2 + 3/299; at 4.5, the middle of interval 2 (h = 3), 1/2 (2 + 5) + 3 (1/8) (15/23 - 1.3).
  const VectorXd values = cubic(x, y, vec({2, 4.5, 1, 6}));
  EXPECT_NEAR(values(0), 1.5 + 3.0 / 299.0, 1e-14);
  EXPECT_NEAR(values(1), 3.5 + 0.375 * (15.0 / 23.0 - 1.3), 1e-14);
  EXPECT_EQ(values(2), 1.0);
  EXPECT_EQ(values(3), 5.0);
  // Outside the range the end cubics go on: at -1 (t = -1 on interval 0, h = 1),
  // h00 = -4, h10 = -4, h01 = 5, h11 = -2, so 5 - 4 (7/6) - 2 (9/13).
  EXPECT_NEAR(cubic(x, y, vec({-1}))(0), 5.0 - 4.0 * 7.0 / 6.0 - 2.0 * 9.0 / 13.0, 1e-14);
}

TEST(Interpolation, EndSlopesAreClampedAtBothEnds) {
  // The first-end slope of each data set; the mirror image (x -> -x, order reversed) has the
  // negated value as its last-end slope.
  struct Case {
    VectorXd x, y;
    double first_slope;
  };
  const Case cases[] = {
      // The three-point formula would point against the end secant: 0.
      {vec({0, 1, 2}), vec({0, 1, 10}), 0.0},
      // It has the end secant's sign but exceeds three times it where the data turn: held there
      // (the formula gives 6.5).
      {vec({0, 1, 2}), vec({0, 1, -9}), 3.0},
      // Just beyond: (3 - (-4)) / 2 = 3.5 is held at 3.
      {vec({0, 1, 2}), vec({0, 1, -3}), 3.0},
      // The data turn but the formula, (3 - (-2)) / 2, stays below three times the secant.
      {vec({0, 1, 2}), vec({0, 1, -1}), 2.5},
      // The formula on uneven widths: (4 * 2 - 0.5) / 3.
      {vec({0, 1, 3}), vec({0, 2, 3}), 7.5 / 3.0},
      // Uneven widths and a turn: (4 * 3 - 1 * (-1)) / 3 = 13/3 stays below 9.
      {vec({0, 1, 3, 5}), vec({0, 3, 1, 8}), 13.0 / 3.0},
      // Uneven widths and a turn beyond three times the secant: (5 * 1 - 2 * (-12)) / 3 held at 3.
      {vec({0, 2, 3}), vec({0, 2, -10}), 3.0},
      // A flat end interval: the formula gives -2, against the flat secant's sign 0, so 0.
      {vec({0, 2, 3}), vec({4, 4, 7}), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x.transpose() << " y " << c.y.transpose());
    EXPECT_NEAR(cubic_slopes(c.x, c.y)(0), c.first_slope, 1e-15);
    const VectorXd mirrored_x = -c.x.reverse();
    const VectorXd mirrored_y = c.y.reverse();
    const VectorXd mirrored = cubic_slopes(mirrored_x, mirrored_y);
    EXPECT_NEAR(mirrored(mirrored.size() - 1), -c.first_slope, 1e-15);
  }
}

TEST(Interpolation, NaNOrdinateNextToAFlatEndGivesNaNThere) {
  // y = 0, 0, NaN, 1, 2: the end secant is flat and the next one NaN, so the three-point end slope
  // is NaN, and with it every value on the first interval and its extension.
  const VectorXd x = vec({0, 1, 2, 3, 4});
  const VectorXd values = cubic(x, vec({0, 0, kNaN, 1, 2}), vec({-0.5, 0.5, 0.9}));
  EXPECT_TRUE(values.array().isNaN().all()) << values.transpose();
  // The mirror image at the last end.
  const VectorXd last = cubic(x, vec({2, 1, kNaN, 0, 0}), vec({3.1, 3.5, 4.5}));
  EXPECT_TRUE(last.array().isNaN().all()) << last.transpose();
  // A rising end interval turns the NaN slope into 0 instead (its sign differs from the secant's):
  // on interval 0, h00 * 0 + h01 * 1 + h11 * d(1) with d(1) = 0, that is 3t^2 - 2t^3.
  EXPECT_EQ(cubic(x, vec({0, 1, kNaN, 1, 2}), vec({0.5}))(0), 0.5);
}

TEST(Interpolation, DescendingAbscissaeMirrorAscendingOnes) {
  const VectorXd x = vec({0, 0.5, 2, 2.5, 4, 7});
  const VectorXd y = vec({3, -1, 2, 2.5, 0, 1});
  const VectorXd queries = VectorXd::LinSpaced(60, -1.0, 8.0);
  const VectorXd x_down = x.reverse();
  const VectorXd y_down = y.reverse();
  EXPECT_LT((linear(x_down, y_down, queries) - linear(x, y, queries)).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT((cubic(x_down, y_down, queries) - cubic(x, y, queries)).cwiseAbs().maxCoeff(), 1e-13);
}

TEST(Interpolation, HuntAndNeighbourFindTheSameIntervalAsBisection) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> spacing(0.01, 1.0);
  VectorXd x(40);
  x(0) = 0.0;
  for (Index i = 1; i < x.size(); ++i) x(i) = x(i - 1) + spacing(random);
  const VectorXd y = x.array().sin();
  // The last j in 0 .. n - 2 with v >= x(j), or 0.
  const auto interval_of = [&x](double v) {
    Index j = 0;
    for (Index k = 0; k + 1 < x.size(); ++k) {
      if (v >= x(k)) j = k;
    }
    return j;
  };

  std::uniform_real_distribution<double> query(-2.0, x(x.size() - 1) + 2.0);
  Eigen::internal::Interp1Linear<VectorXd, VectorXd> search(&x, &y);
  for (Index start :
       {Index(-5), Index(-1), Index(0), Index(13), Index(38), Index(39), Index(40), Index(100)}) {
    for (int trial = 0; trial < 50; ++trial) {
      const double v = query(random);
      search.last_interval = start;
      EXPECT_EQ(search.hunt(v), interval_of(v)) << "from " << start << " to " << v;
      EXPECT_EQ(search.bisect_interval(v), interval_of(v)) << v;
      EXPECT_EQ(search.locate_from(v, start), interval_of(v)) << "next to " << start << ": " << v;
    }
  }
  // Queries on the points themselves, looked for from the interval before and from their own.
  for (Index k = 0; k < x.size(); ++k) {
    for (const Index guess : {k - 1, k}) {
      EXPECT_EQ(search.locate_from(x(k), guess), interval_of(x(k))) << k << " from " << guess;
    }
  }

  // Queries in any order give the values of the same queries in ascending order.
  VectorXd ascending = VectorXd::LinSpaced(300, -1.0, x(x.size() - 1) + 1.0);
  VectorXd shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  const VectorXd from_ascending = cubic(x, y, ascending);
  const VectorXd from_shuffled = cubic(x, y, shuffled);
  for (Index i = 0; i < shuffled.size(); ++i) {
    const Index at = std::find(ascending.begin(), ascending.end(), shuffled(i)) - ascending.begin();
    EXPECT_EQ(from_shuffled(i), from_ascending(at));
  }
}

TEST(Interpolation, TooFewPoints) {
  const VectorXd queries = vec({-1, 0.25, 3});
  // Two points: both forms are the line through them.
  EXPECT_EQ(cubic(vec({0, 1}), vec({2, 4}), queries), vec({0, 2.5, 8}));
  EXPECT_EQ(linear(vec({0, 1}), vec({2, 4}), queries), vec({0, 2.5, 8}));
  // Three points are enough for the cubic: on 0, 1, 10 the slopes are 0, 1.8 and 13, and at 0.5
  // the value is 0.5 * 1 - 0.125 * 1.8.
  EXPECT_NEAR(cubic(vec({0, 1, 2}), vec({0, 1, 10}), vec({0.5}))(0), 0.275, 1e-15);
  // One point: its ordinate everywhere.
  EXPECT_EQ(cubic(vec({1}), vec({6}), queries), VectorXd::Constant(3, 6.0));
  EXPECT_EQ(linear(vec({1}), vec({6}), queries), VectorXd::Constant(3, 6.0));
  // None: NaN.
  EXPECT_TRUE(cubic(VectorXd(), VectorXd(), queries).array().isNaN().all());
  EXPECT_TRUE(linear(VectorXd(), VectorXd(), queries).array().isNaN().all());
  // Fewer ordinates than abscissae: the curve ends with the ordinates.
  EXPECT_EQ(linear(vec({0, 1, 2}), vec({0, 10}), vec({1.5})), vec({15}));
  EXPECT_EQ(cubic(vec({0, 1, 2, 3}), vec({0, 10}), vec({1.5})), vec({15}));
  // No queries: no values.
  EXPECT_EQ(cubic(vec({0, 1, 2}), vec({0, 1, 4}), VectorXd()).size(), 0);
}

TEST(Interpolation, RepeatedAbscissaStaysFinite) {
  const VectorXd values =
      cubic(vec({0, 1, 1, 2, 3}), vec({0, 1, 2, 3, 5}), VectorXd::LinSpaced(31, -0.5, 3.5));
  EXPECT_TRUE(values.allFinite());
  // The zero-width interval is flat: the points beside it have the slope 0, and its value is its
  // left ordinate; at the ends too, even beside a NaN ordinate.
  const VectorXd slopes = cubic_slopes(vec({0, 1, 1, 2, 3}), vec({0, 1, 2, 3, 5}));
  EXPECT_EQ(slopes(1), 0.0);
  EXPECT_EQ(slopes(2), 0.0);
  EXPECT_EQ(cubic_slopes(vec({0, 0, 1, 2}), vec({5, 1, kNaN, 3}))(0), 0.0);
  EXPECT_EQ(cubic_slopes(vec({0, 1, 2, 2}), vec({5, kNaN, 1, 3}))(3), 0.0);
  EXPECT_EQ(cubic(vec({0, 1, 2, 2}), vec({5, 7, 1, 3}), vec({2, 3})), vec({1, 1}));
}

}  // namespace
