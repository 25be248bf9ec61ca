/*
 * Checks the running trapezoidal integral at unit spacing against hand-worked sums that doubles
 * hold exactly, so results are compared without a tolerance.
 */
#include <gtest/gtest.h>

#include <footfall/toolkit/toolkit.h>

namespace {

using Eigen::VectorXd;
using Matrix3Columns = Eigen::Matrix<double, Eigen::Dynamic, 3>;

VectorXd vec(std::initializer_list<double> values) {
  VectorXd v(static_cast<Eigen::Index>(values.size()));
  Eigen::Index i = 0;
  for (double value : values) v(i++) = value;
  return v;
}

TEST(CumTrapz, VectorHandValues) {
  struct Case {
    VectorXd in, out;
  };
  // Each step adds the mean of two neighbours: -3, 1, 0.5 gives 0, then (-3 + 1) / 2 = -1, then -1
  // + 0.75 = -0.25.
  const Case cases[] = {
      {vec({1, 1, 1, 1}), vec({0, 1, 2, 3})},
      {vec({0, 2, 4}), vec({0, 1, 4})},
      {vec({-3, 1, 0.5}), vec({0, -1, -0.25})},
      {vec({2, 6}), vec({0, 4})},
      {vec({1, 3, -2, 5}), vec({0, 2, 2.5, 4})},
      {vec({7}), vec({0})},
      {VectorXd(), VectorXd()},
  };
  for (const Case& c : cases) {
    // Longer than every case, so the output must also shrink.
    VectorXd out = VectorXd::Constant(9, 42.0);  // whatever was there goes
    Eigen::cumtrapz(out, c.in);
    EXPECT_EQ(out, c.out) << c.in.transpose();
  }
}

TEST(CumTrapz, MatrixColumnsAreIntegratedSeparately) {
  Matrix3Columns in(3, 3);
  in << 1, 0, 2, 1, 2, 2, 1, 4, 2;
  Matrix3Columns out;
  Eigen::cumtrapz(out, in);
  Matrix3Columns expected(3, 3);
  expected << 0, 0, 0, 1, 1, 2, 2, 4, 4;
  EXPECT_EQ(out, expected);

  // A read-only view of one column into a vector, and the output written over its own input.
  VectorXd column;
  Eigen::cumtrapz(column, Eigen::Map<const VectorXd>(in.col(1).data(), in.rows()));
  EXPECT_EQ(column, vec({0, 1, 4}));
  // Must come last, since it overwrites the input; each sum still needs the previous row's
  // original sample, whose place the output shares.
  Eigen::cumtrapz(in, in);
  EXPECT_EQ(in, expected);
}

}  // namespace
