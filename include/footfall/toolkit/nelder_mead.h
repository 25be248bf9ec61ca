// Derivative-free local minimisation by the Nelder-Mead simplex method.
#pragma once

#include <utility>

#include <Eigen/Core>

namespace Eigen {

// Looks for a local minimum of `cost` near *x by the Nelder-Mead simplex method with the standard
// coefficients: reflection 1, expansion 2, contraction 0.5, shrink 0.5.
//
//   cost     callable as cost(const T& point, void* data) -> double, typically a plain function
//            pointer; called on the caller's thread with a copy of each trial point
//   x        in: the start point; out: the best vertex found (always a meaningful point)
//   data     passed unchanged to every call of `cost`, never read here
//   tolF     absolute bound on the spread of the cost over the simplex
//   tolX     absolute bound on the spread of the vertices, per component
//   maxIter  the largest number of steps
//
// T is a row vector of n doubles (the analyses use 1 x 3 and 1 x 1). The start simplex is *x and
// n copies of it with component i - 1 of copy i scaled by 1.05, or set to 0.00025 where it is zero.
// Each step ranks the vertices by cost (ties go to the lower vertex index), stops when every cost
// lies within tolF of the best and every component within tolX of the best vertex's (equality
// passes), and otherwise replaces the worst vertex by the reflected, expanded or contracted point,
// or shrinks the simplex towards the best vertex. A trial point is accepted only when its cost is
// strictly lower than the one it must beat, so a NaN cost is never accepted; an outside
// contraction must be strictly better than the reflection.
//
// Returns true when the tolerances were met within maxIter steps, with *x the best vertex.
// Otherwise returns false with *x the vertex ranked best at the start of the last step (the start
// point itself when maxIter < 1; the n + 1 start costs are evaluated in any case). The cost is
// evaluated n + 1 times for the start simplex and at most n + 2 times per step.
template <typename T, typename Cost>
bool NM(Cost cost, T* x, void* data, double tolF, double tolX, int maxIter) {
  constexpr int kDimension = T::SizeAtCompileTime;
  constexpr int kVertices = kDimension == Dynamic ? Dynamic : kDimension + 1;
  constexpr double kZeroStep = 0.00025;
  constexpr double kStepFactor = 1.05;
  static_assert(T::RowsAtCompileTime == 1, "NM works on row vectors");

  const Index n = x->size();
  Matrix<double, kVertices, kDimension> simplex(n + 1, n);
  Matrix<double, kVertices, 1> values(n + 1);
  Matrix<Index, kVertices, 1> ranking(n + 1);

  const auto evaluate = [&](Index vertex) {
    const T point = simplex.row(vertex);
    values(vertex) = cost(point, data);
  };

  simplex.row(0) = *x;
  for (Index i = 1; i <= n; ++i) {
    simplex.row(i) = *x;
    double& component = simplex(i, i - 1);
    component = component == 0.0 ? kZeroStep : component * kStepFactor;
  }
  for (Index i = 0; i <= n; ++i) evaluate(i);
  if (maxIter < 1) return false;

  Index best = 0;
  for (int iteration = 0; iteration < maxIter; ++iteration) {
    // A stable exchange sort from row order, so that equal costs keep their row order.
    for (Index i = 0; i <= n; ++i) ranking(i) = i;
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (Index i = 0; i < n; ++i) {
        if (values(ranking(i)) > values(ranking(i + 1))) {
          std::swap(ranking(i), ranking(i + 1));
          swapped = true;
        }
      }
    }
    best = ranking(0);
    const Index worst = ranking(n);
    const Index second_worst = ranking(n > 0 ? n - 1 : 0);

    if (((values.array() - values(best)).abs() <= tolF).all() &&
        ((simplex.rowwise() - simplex.row(best)).array().abs() <= tolX).all()) {
      *x = simplex.row(best);
      return true;
    }

    T centroid = T::Zero(n);
    for (Index i = 0; i <= n; ++i) {
      if (i != worst) centroid += simplex.row(i);
    }
    centroid /= static_cast<double>(n);
    const T worst_vertex = simplex.row(worst);

    const auto replace_worst = [&](const T& point, double value) {
      simplex.row(worst) = point;
      values(worst) = value;
    };
    const auto shrink = [&] {
      for (Index i = 0; i <= n; ++i) {
        if (i == best) continue;
        simplex.row(i) = 0.5 * simplex.row(i) + 0.5 * simplex.row(best);
        evaluate(i);
      }
    };

    const T reflection = (centroid + centroid) - worst_vertex;
    const double reflection_value = cost(reflection, data);
    if (reflection_value < values(best)) {
      const T expansion = 3.0 * centroid - (worst_vertex + worst_vertex);
      const double expansion_value = cost(expansion, data);
      if (expansion_value < reflection_value) {
        replace_worst(expansion, expansion_value);
      } else {
        replace_worst(reflection, reflection_value);
      }
    } else if (reflection_value < values(second_worst)) {
      replace_worst(reflection, reflection_value);
    } else if (reflection_value < values(worst)) {
      const T outside = 1.5 * centroid - 0.5 * worst_vertex;
      const double outside_value = cost(outside, data);
      if (outside_value < reflection_value) {
        replace_worst(outside, outside_value);
      } else {
        shrink();
      }
    } else {
      const T inside = 0.5 * centroid + 0.5 * worst_vertex;
      const double inside_value = cost(inside, data);
      if (inside_value < values(worst)) {
        replace_worst(inside, inside_value);
      } else {
        shrink();
      }
    }
  }
  *x = simplex.row(best);
  return false;
}

}  // namespace Eigen
