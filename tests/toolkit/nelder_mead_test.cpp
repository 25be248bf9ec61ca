#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/toolkit/toolkit.h>

namespace {

using Point1 = Eigen::Matrix<double, 1, 1>;
using Point2 = Eigen::Matrix<double, 1, 2>;
using Point3 = Eigen::Matrix<double, 1, 3>;

// Cost data that records every point the minimiser asks about.
template <typename T>
struct Trace {
  std::vector<T> points;
};

template <typename T>
double constant_cost(const T& p, void* data) {
  static_cast<Trace<T>*>(data)->points.push_back(p);
  return 1.0;
}

double parabola(const Point1& p, void* data) {
  static_cast<Trace<Point1>*>(data)->points.push_back(p);
  return (p(0) - 3.0) * (p(0) - 3.0);
}

TEST(NelderMead, StartSimplexScalesEachComponentOrStepsOffZero) {
  Trace<Point3> trace;
  Point3 x(0.0, -0.0, 2.0);
  EXPECT_FALSE(Eigen::NM(constant_cost<Point3>, &x, &trace, 1e-4, 1e-4, 0));
  EXPECT_EQ(x, Point3(0.0, -0.0, 2.0));
  ASSERT_EQ(trace.points.size(), 4u);
  EXPECT_EQ(trace.points[0], Point3(0.0, 0.0, 2.0));
  EXPECT_EQ(trace.points[1], Point3(0.00025, 0.0, 2.0));
  EXPECT_EQ(trace.points[2], Point3(0.0, 0.00025, 2.0));
  EXPECT_EQ(trace.points[3], Point3(0.0, 0.0, 2.0 * 1.05));
}

TEST(NelderMead, FlatCostConvergesAtOnceWhenTheSimplexIsSmallEnough) {
  struct Case {
    Point3 start;
    double tol_x;
    bool at_once;
  };
  const Case cases[] = {
      {Point3(0.0, 0.0, 0.0), 0.00025, true},  // point spread 0.00025, equality passes
      {Point3(0.0, 0.0, 0.0), 0.0002, false},
      {Point3(2.0, 0.0, 1.0), 0.11, true},  // 2.1 - 2 is the largest spread
      {Point3(2.0, 0.0, 1.0), 0.09, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " tolX " << c.tol_x);
    Trace<Point3> trace;
    Point3 x = c.start;
    const bool converged = Eigen::NM(constant_cost<Point3>, &x, &trace, 1e-4, c.tol_x, 250);
    if (c.at_once) {
      EXPECT_TRUE(converged);
      EXPECT_EQ(trace.points.size(), 4u);
      EXPECT_EQ(x, c.start);
    } else {
      EXPECT_GT(trace.points.size(), 4u);
    }
  }
}

TEST(NelderMead, StepLimitReturnsTheBestRankedVertex) {
  Trace<Point1> trace;
  Point1 x(1.0);
  EXPECT_FALSE(Eigen::NM(parabola, &x, &trace, 1e-4, 1e-4, 1));
  // The start simplex is {1, 1.05}; 1.05 ranks best. The step itself moved to a better point.
  EXPECT_EQ(x(0), 1.05);
  EXPECT_GT(trace.points.size(), 2u);
}

TEST(NelderMead, FindsKnownMinima) {
  Trace<Point1> trace;
  Point1 x(1.0);
  EXPECT_TRUE(Eigen::NM(parabola, &x, &trace, 1e-4, 1e-4, 250));
  EXPECT_NEAR(x(0), 3.0, 1e-4);
  // The first step reflects 1 through 1.05 to 1.1, beyond the better vertex, so it tries the
  // expansion 1.15.
  ASSERT_GE(trace.points.size(), 4u);
  EXPECT_DOUBLE_EQ(trace.points[2](0), 1.1);
  EXPECT_DOUBLE_EQ(trace.points[3](0), 1.15);

  // A tilted bowl with its minimum at (1, -2, 0.5), from a start with a zero component.
  const auto bowl = [](const Point3& p, void* data) {
    ++*static_cast<int*>(data);
    const Point3 d = p - Point3(1.0, -2.0, 0.5);
    return d(0) * d(0) + 2.0 * d(1) * d(1) + 3.0 * d(2) * d(2) + d(0) * d(1);
  };
  int evaluations = 0;
  constexpr int kSteps = 2000;
  Point3 y(0.0, 1.0, -1.0);
  EXPECT_TRUE(Eigen::NM(bowl, &y, &evaluations, 1e-14, 1e-9, kSteps));
  EXPECT_LT((y - Point3(1.0, -2.0, 0.5)).cwiseAbs().maxCoeff(), 1e-6);
  EXPECT_LE(evaluations, 4 + kSteps * 5);

  // Rosenbrock's valley, minimum at (1, 1).
  const auto rosenbrock = [](const Point2& p, void*) {
    return 100.0 * std::pow(p(1) - p(0) * p(0), 2) + std::pow(1.0 - p(0), 2);
  };
  Point2 z(-1.2, 1.0);
  EXPECT_TRUE(Eigen::NM(rosenbrock, &z, nullptr, 1e-16, 1e-10, 5000));
  EXPECT_LT((z - Point2(1.0, 1.0)).cwiseAbs().maxCoeff(), 1e-6);
}

TEST(NelderMead, NaNCostsAreNeverAccepted) {
  // Undefined above 2; the minimum at 1.5 lies just below the edge.
  const auto cost = [](const Point1& p, void*) {
    return p(0) > 2.0 ? std::numeric_limits<double>::quiet_NaN() : (p(0) - 1.5) * (p(0) - 1.5);
  };
  Point1 x(1.95);
  EXPECT_TRUE(Eigen::NM(cost, &x, nullptr, 1e-10, 1e-8, 250));
  EXPECT_NEAR(x(0), 1.5, 1e-4);
}

}  // namespace
