#include <array>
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
    double tol_f;
    double tol_x;
    bool at_once;
  };
  const Case cases[] = {
      {Point3(0.0, 0.0, 0.0), 1e-4, 0.00025, true},  // point spread 0.00025, equality passes
      {Point3(0.0, 0.0, 0.0), 0.0, 0.00025, true},   // value spread 0, equality passes
      {Point3(0.0, 0.0, 0.0), 1e-4, 0.0002, false},
      {Point3(2.0, 0.0, 1.0), 1e-4, 0.11, true},  // 2.1 - 2 is the largest spread
      {Point3(2.0, 0.0, 1.0), 1e-4, 0.09, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " tolF " << c.tol_f << " tolX " << c.tol_x);
    Trace<Point3> trace;
    Point3 x = c.start;
    const bool converged = Eigen::NM(constant_cost<Point3>, &x, &trace, c.tol_f, c.tol_x, 250);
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

// The minimiser written out step by step, on plain arrays: start simplex, ranking by a stable
// exchange sort from row order, both tolerances, centroid, trial points and the step rules, with
// every trial point formed component by component as the method defines it. `steps` counts the
// kinds of step taken, so that a test can show which rules its costs reach.
enum Step { kExpanded, kReflectedBeyondBest, kReflected, kOutside, kInside, kShrunk, kStepKinds };

template <typename T, typename Cost>
bool written_out_minimiser(Cost cost, T* x, void* data, double tol_f, double tol_x, int max_iter,
                           std::array<int, kStepKinds>& steps) {
  const int n = static_cast<int>(x->size());
  std::vector<T> vertex(static_cast<std::size_t>(n + 1), *x);
  std::vector<double> value(static_cast<std::size_t>(n + 1));
  for (int i = 1; i <= n; ++i) {
    double& c = vertex[i](i - 1);
    c = c == 0.0 ? 0.00025 : c * 1.05;
  }
  for (int i = 0; i <= n; ++i) value[i] = cost(vertex[i], data);
  if (max_iter < 1) return false;
  int best = 0;
  for (int iteration = 0; iteration < max_iter; ++iteration) {
    std::vector<int> rank(static_cast<std::size_t>(n + 1));
    for (int i = 0; i <= n; ++i) rank[i] = i;
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int i = 0; i < n; ++i) {
        if (value[rank[i]] > value[rank[i + 1]]) {
          std::swap(rank[i], rank[i + 1]);
          swapped = true;
        }
      }
    }
    best = rank[0];
    const int worst = rank[n];
    const int second_worst = rank[n - 1 >= 0 ? n - 1 : 0];
    bool values_close = true;
    bool points_close = true;
    for (int i = 0; i <= n; ++i) {
      values_close = values_close && std::abs(value[i] - value[best]) <= tol_f;
      for (int j = 0; j < n; ++j)
        points_close = points_close && std::abs(vertex[i](j) - vertex[best](j)) <= tol_x;
    }
    if (values_close && points_close) {
      *x = vertex[best];
      return true;
    }
    T c = *x;
    for (int j = 0; j < n; ++j) {
      c(j) = 0.0;
      for (int i = 0; i <= n; ++i) {
        if (i != worst) c(j) += vertex[i](j);
      }
      c(j) /= n;
    }
    const T w = vertex[worst];
    T r = c, e = c, o = c, in = c;
    for (int j = 0; j < n; ++j) {
      r(j) = (c(j) + c(j)) - w(j);
      e(j) = 3.0 * c(j) - (w(j) + w(j));
      o(j) = 1.5 * c(j) - 0.5 * w(j);
      in(j) = 0.5 * c(j) + 0.5 * w(j);
    }
    const double fr = cost(r, data);
    bool shrink = false;
    if (fr < value[best]) {
      const double fe = cost(e, data);
      const bool expand = fe < fr;
      vertex[worst] = expand ? e : r;
      value[worst] = expand ? fe : fr;
      ++steps[expand ? kExpanded : kReflectedBeyondBest];
    } else if (fr < value[second_worst]) {
      vertex[worst] = r;
      value[worst] = fr;
      ++steps[kReflected];
    } else if (fr < value[worst]) {
      const double fo = cost(o, data);
      if (fo < fr) {
        vertex[worst] = o;
        value[worst] = fo;
        ++steps[kOutside];
      } else {
        shrink = true;
      }
    } else {
      const double fi = cost(in, data);
      if (fi < value[worst]) {
        vertex[worst] = in;
        value[worst] = fi;
        ++steps[kInside];
      } else {
        shrink = true;
      }
    }
    if (shrink) {
      ++steps[kShrunk];
      for (int i = 0; i <= n; ++i) {
        if (i == best) continue;
        for (int j = 0; j < n; ++j) vertex[i](j) = 0.5 * vertex[i](j) + 0.5 * vertex[best](j);
        value[i] = cost(vertex[i], data);
      }
    }
  }
  *x = vertex[best];
  return false;
}

// Costs with plateaus and ties (whole-number steps of a bowl), with a NaN region, a flat cost,
// and smooth ones; each records the points it is asked about.
template <typename T>
double terraced(const T& p, void* data) {
  static_cast<Trace<T>*>(data)->points.push_back(p);
  return std::floor(4.0 * (p.array() - 0.7).square().sum());
}

template <typename T>
double holed_bowl(const T& p, void* data) {
  static_cast<Trace<T>*>(data)->points.push_back(p);
  if (p(0) > 2.2) return std::numeric_limits<double>::quiet_NaN();
  return (p.array() - 2.0).square().sum() + 0.3 * p(0) * p(p.size() - 1);
}

template <typename T>
double valley(const T& p, void* data) {
  static_cast<Trace<T>*>(data)->points.push_back(p);
  return 100.0 * std::pow(p(p.size() - 1) - p(0) * p(0), 2) + std::pow(1.0 - p(0), 2) + std::abs(p(0) - 0.9);
}

template <typename T>
void expect_same_run(double (*cost)(const T&, void*), const T& start, double tol_f, double tol_x,
                     int max_iter, std::array<int, kStepKinds>& steps) {
  SCOPED_TRACE(testing::Message() << "start " << start << " tolF " << tol_f << " tolX " << tol_x << " steps "
                                  << max_iter);
  Trace<T> trace;
  T x = start;
  const bool converged = Eigen::NM(cost, &x, &trace, tol_f, tol_x, max_iter);
  Trace<T> expected_trace;
  T expected_x = start;
  const bool expected =
      written_out_minimiser(cost, &expected_x, &expected_trace, tol_f, tol_x, max_iter, steps);
  EXPECT_EQ(converged, expected);
  EXPECT_EQ(x, expected_x);
  ASSERT_EQ(trace.points.size(), expected_trace.points.size());
  for (std::size_t i = 0; i < trace.points.size(); ++i) {
    ASSERT_EQ(trace.points[i], expected_trace.points[i]) << "evaluation " << i;
  }
}

TEST(NelderMead, EveryStepFollowsTheMethodAsWrittenOut) {
  std::array<int, kStepKinds> steps{};
  for (int max_iter : {1, 2, 7, 40, 250}) {
    expect_same_run<Point1>(terraced<Point1>, Point1(3.0), 1e-4, 1e-4, max_iter, steps);
    expect_same_run<Point2>(terraced<Point2>, Point2(0.0, 2.5), 1e-4, 1e-4, max_iter, steps);
    expect_same_run<Point3>(terraced<Point3>, Point3(-1.0, 0.0, 2.0), 1e-4, 1e-4, max_iter, steps);
    expect_same_run<Point1>(holed_bowl<Point1>, Point1(1.95), 1e-8, 1e-8, max_iter, steps);
    expect_same_run<Point3>(holed_bowl<Point3>, Point3(2.1, 0.0, 1.0), 1e-8, 1e-8, max_iter, steps);
    expect_same_run<Point2>(valley<Point2>, Point2(-1.2, 1.0), 1e-10, 1e-10, max_iter, steps);
    expect_same_run<Point3>(constant_cost<Point3>, Point3(2.0, 0.0, 1.0), 1e-4, 1e-3, max_iter, steps);
  }
  expect_same_run<Point3>(terraced<Point3>, Point3(-1.0, 0.0, 2.0), 1e-4, 1e-4, 0, steps);
  // The costs above reach every rule of a step.
  for (int kind = 0; kind < kStepKinds; ++kind) EXPECT_GT(steps[kind], 0) << kind;
}

TEST(NelderMead, TiesRankTheLowerRowFirstAndAFlatCostShrinks) {
  // n = 1 on a flat cost from 2: the vertices 2 and 2.1 tie, so row 0 is the best and row 1 the
  // worst. The reflection 2 + 2 - 2.1 = 1.9 is no better than any vertex, so the inside
  // contraction 0.5 * 2 + 0.5 * 2.1 = 2.05 is tried; no better than the worst either, so the
  // simplex shrinks: row 1 becomes 0.5 * 2.1 + 0.5 * 2 = 2.05 and is evaluated. The spread 0.05
  // now passes tolX = 0.09, and x is row 0.
  Trace<Point1> trace;
  Point1 x(2.0);
  EXPECT_TRUE(Eigen::NM(constant_cost<Point1>, &x, &trace, 1e-4, 0.09, 250));
  EXPECT_EQ(x(0), 2.0);
  ASSERT_EQ(trace.points.size(), 5u);
  const double expected[] = {2.0, 2.1, 1.9, 2.05, 2.05};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(trace.points[i](0), expected[i]) << i;

  // n = 2, flat again: rows 0, 1, 2 tie, so row 2 = (0, 0.00025) is the worst and the centroid is
  // the mean of rows 0 and 1, (0.00025 / 2, 0). After the reflection and the inside contraction
  // the shrink moves rows 1 and 2, in that order, half-way to row 0.
  Trace<Point2> flat;
  Point2 y(0.0, 0.0);
  EXPECT_FALSE(Eigen::NM(constant_cost<Point2>, &y, &flat, 1e-4, 1e-9, 1));
  ASSERT_EQ(flat.points.size(), 7u);
  EXPECT_EQ(flat.points[3], Point2(0.00025, -0.00025));    // (c + c) - w
  EXPECT_EQ(flat.points[4], Point2(0.0000625, 0.000125));  // 0.5 c + 0.5 w
  EXPECT_EQ(flat.points[5], Point2(0.000125, 0.0));        // row 1 shrunk
  EXPECT_EQ(flat.points[6], Point2(0.0, 0.000125));        // row 2 shrunk
  EXPECT_EQ(y, Point2(0.0, 0.0));
}

TEST(NelderMead, OutsideContractionMustBeatTheReflection) {
  // n = 1 from 1: vertex 1.05 is the worst. The reflection 0.95 beats it but not the best, so the
  // outside contraction 1.5 - 0.525 = 0.975 is tried: equal to the reflection's cost it is refused
  // and the simplex shrinks (row 1 to 1.025); strictly lower it takes row 1's place.
  struct Case {
    double outside_cost;
    double last_point;
  };
  const Case cases[] = {{5.0, 1.025}, {4.0, 0.975}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outside_cost);
    struct Data {
      Trace<Point1> trace;
      double outside_cost;
    } data{{}, c.outside_cost};
    const auto cost = [](const Point1& p, void* d) {
      auto& data = *static_cast<Data*>(d);
      data.trace.points.push_back(p);
      if (p(0) == 1.0) return 0.0;
      if (p(0) < 0.96) return 5.0;  // the reflection
      if (p(0) < 1.0) return data.outside_cost;
      return 7.0;
    };
    Point1 x(1.0);
    EXPECT_FALSE(Eigen::NM(cost, &x, &data, 1e-4, 1e-4, 1));
    EXPECT_EQ(x(0), 1.0);
    ASSERT_EQ(data.trace.points.size(), c.outside_cost == 5.0 ? 5u : 4u);
    EXPECT_DOUBLE_EQ(data.trace.points[2](0), 0.95);
    EXPECT_DOUBLE_EQ(data.trace.points[3](0), 0.975);
    EXPECT_DOUBLE_EQ(data.trace.points.back()(0), c.last_point);
  }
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
