// One-dimensional interpolation of a sampled curve at new abscissae: piecewise linear, and
// shape-preserving piecewise cubic Hermite (the slopes of Fritsch and Carlson in the
// weighted-harmonic-mean form of Fritsch and Butland, with a three-point end formula clamped so
// that the ends keep the shape of the data).
//
// Outside the range of the abscissae the first or last interval's line or cubic is extended; values
// are never clamped to the end ordinates.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Core>

namespace Eigen {
namespace Interp1 {

// yi(i) = the piecewise linear interpolant of the points (x(k), y(k)), k < n = x.size(), at xi(i),
// for every i; *yi is resized to the length of xi. x is monotonic, ascending or descending (the
// direction is read from its first and last point); y holds at least n values, of which the first
// n are read (a shorter y shortens the curve to its length instead). On an interval of zero width the value
// is its left ordinate. One point gives y(0) everywhere; no points give NaN everywhere.
template <typename ResultVector, typename XVector, typename YVector, typename QueryVector>
void linear(ResultVector* yi, const XVector& x, const YVector& y, const QueryVector& xi);

// yi(i) = the shape-preserving cubic Hermite interpolant of the points at xi(i), for every i; *yi
// is resized to the length of xi. x is strictly monotonic, ascending or descending; y as for
// `linear`. The curve passes through every point, is monotonic wherever the data are and does not
// overshoot their local extrema. Two points give the straight line through them, one point y(0)
// everywhere, no points NaN everywhere. A repeated abscissa (outside the contract) counts as a
// flat interval: its value is its left ordinate and the slopes beside it are 0. A NaN ordinate
// gives NaN on the intervals that end at it and the slope 0 at its neighbours, except that a flat
// end interval next to it gets a NaN end slope, and so NaN values too.
template <typename ResultVector, typename XVector, typename YVector, typename QueryVector>
void cubic(ResultVector* yi, const XVector& x, const YVector& y, const QueryVector& xi);

}  // namespace Interp1

namespace internal {

// Interval search shared by the interpolators: a query is located by bisection, or, when the last
// two look-ups were close, by a hunt outwards from the last interval, which makes ordered queries
// cost O(1) each. Both give the last interval start j in 0 .. n - 2 such that the query is at or
// past x(j) (v >= x(j) for ascending abscissae, v < x(j) for descending ones), or 0 when none is.
//
// The points are the first n = min(length of x, length of y) elements of both vectors. The
// interpolator only points at the caller's vectors: it must not outlive them, and they must not
// change while it is in use. It needs at least two points.
template <typename XVector, typename YVector>
class Interp1Base {
 public:
  Interp1Base(const XVector* abscissae, const YVector* ordinates)
      : point_count(std::min<Index>(abscissae->size(), ordinates->size())),
        correlation_span(
            std::min<Index>(1, static_cast<Index>(std::pow(static_cast<double>(point_count), 0.25)))),
        x(abscissae),
        y(ordinates),
        ascending_(point_count < 1 || (*abscissae)(point_count - 1) >= (*abscissae)(0)) {}

  // Start of the interval of v, by bisection over the whole range.
  Index bisect_interval(double v) { return finish(bisect(v, 0, point_count - 1)); }

  // Start of the interval of v, by a hunt outwards from the last interval found.
  Index hunt(double v) {
    Index lower = last_interval;
    Index upper = point_count - 1;
    if (lower < 0 || lower >= point_count) {
      lower = 0;
    } else if (at_or_past(v, lower)) {
      for (Index step = 1;; step *= 2) {
        upper = lower + step;
        if (upper >= point_count - 1) {
          upper = point_count - 1;
          break;
        }
        if (!at_or_past(v, upper)) break;
        lower = upper;
      }
    } else {
      upper = lower;
      for (Index step = 1;; step *= 2) {
        lower = upper - step;
        if (lower <= 0) {
          lower = 0;
          break;
        }
        if (at_or_past(v, lower)) break;
        upper = lower;
      }
    }
    return finish(bisect(v, lower, upper));
  }

  // The interval of v by whichever search the last look-ups call for.
  Index locate(double v) { return correlated != 0 ? hunt(v) : bisect_interval(v); }

  // True when the abscissae never turn back (and hold no NaN): each query then has one interval
  // whatever the search, the last start it is at or past.
  bool monotonic() const {
    for (Index k = 0; k + 1 < point_count; ++k) {
      if (!(ascending_ ? (*x)(k) <= (*x)(k + 1) : (*x)(k) >= (*x)(k + 1))) return false;
    }
    return true;
  }

  // The interval of v on monotonic abscissae, tried first as `guess` and the one after it, so that
  // ordered queries that step through the intervals find theirs without a search; the same one
  // as `locate` gives.
  Index locate_from(double v, Index guess) {
    const Index last = point_count - 2;
    if (interval_points == 2 && guess >= 0) {
      for (Index j = guess; j <= std::min(guess + 1, last); ++j) {
        if (at_or_past(v, j) && (j == last || !at_or_past(v, j + 1))) return j;
      }
    }
    return locate(v);
  }

  Index point_count = 0;
  Index interval_points = 2;
  Index last_interval = 0;
  Index correlated = 0;
  Index correlation_span = 1;
  const XVector* x = nullptr;
  const YVector* y = nullptr;

 private:
  bool at_or_past(double v, Index k) const { return ascending_ ? v >= (*x)(k) : v < (*x)(k); }

  Index bisect(double v, Index lower, Index upper) const {
    while (upper - lower > 1) {
      const Index middle = (upper + lower) / 2;
      if (at_or_past(v, middle)) {
        lower = middle;
      } else {
        upper = middle;
      }
    }
    return lower;
  }

  Index finish(Index lower) {
    correlated = std::abs(lower - last_interval) <= correlation_span ? 1 : 0;
    last_interval = lower;
    return std::clamp<Index>(lower - (interval_points - 2) / 2, 0, point_count - interval_points);
  }

  bool ascending_ = true;
};

// Piecewise linear interpolant.
template <typename XVector, typename YVector>
class Interp1Linear : public Interp1Base<XVector, YVector> {
 public:
  using Interp1Base<XVector, YVector>::Interp1Base;

  // Value at v of the line through the ends of interval j; its left ordinate when it has no width.
  double rawinterp(Index j, double v) const {
    const double left = (*this->x)(j);
    const double right = (*this->x)(j + 1);
    if (left == right) return (*this->y)(j);
    const double t = (v - left) / (right - left);
    return (*this->y)(j) + ((*this->y)(j + 1) - (*this->y)(j)) * t;
  }
};

// Shape-preserving cubic Hermite interpolant; `setinternals` computes the slopes at the points
// and must run before `rawinterp`. It needs at least three points.
template <typename XVector, typename YVector>
class Interp1Cubic : public Interp1Base<XVector, YVector> {
 public:
  using Interp1Base<XVector, YVector>::Interp1Base;

  // Slope d(k) at every point. Interior points: 0 where the secants on either side differ in sign
  // or one is flat, else the weighted harmonic mean of the two secants. Ends: the three-point
  // formula, set to 0 when its sign differs from that of the end secant, and held at 3 times the
  // end secant when the data turn in the next interval and it would exceed that.
  void setinternals(const XVector* abscissae, const YVector* ordinates) {
    const auto& xs = *abscissae;
    const auto& ys = *ordinates;
    const Index n = this->point_count;
    // Widths and secants are formed where they are needed rather than stored: for a curve through
    // most samples of a long recording the buffers would cost more than the arithmetic.
    const auto width = [&xs](Index i) -> double { return xs(i + 1) - xs(i); };
    // A zero-width interval counts as flat rather than giving an infinite secant.
    const auto secant = [&ys, &width](Index i) -> double {
      const double w = width(i);
      return w == 0.0 ? 0.0 : (ys(i + 1) - ys(i)) / w;
    };
    slopes.resize(n);
    double width_before = width(0);
    double secant_before = secant(0);
    for (Index k = 1; k + 1 < n; ++k) {
      const double width_after = width(k);
      const double secant_after = secant(k);
      if (sign(secant_before) * sign(secant_after) <= 0.0) {
        slopes(k) = 0.0;
      } else {
        const double span = width_after + width_before;
        const double left_weight = (width_before + span) / (3.0 * span);
        const double right_weight = (width_after + span) / (3.0 * span);
        const double larger = std::max(std::abs(secant_before), std::abs(secant_after));
        const double smaller = std::min(std::abs(secant_before), std::abs(secant_after));
        slopes(k) = smaller / ((right_weight * secant_after + left_weight * secant_before) / larger);
      }
      width_before = width_after;
      secant_before = secant_after;
    }
    slopes(0) = end_slope(width(0), width(1), secant(0), secant(1));
    slopes(n - 1) = end_slope(width(n - 2), width(n - 3), secant(n - 2), secant(n - 3));
  }

  // Cubic Hermite value at v on interval j.
  double rawinterp(Index j, double v) const {
    const double left = (*this->x)(j);
    const double h = (*this->x)(j + 1) - left;
    if (h == 0.0) return (*this->y)(j);
    const double t = (v - left) / h;
    const double h00 = 2.0 * t * t * t - 3.0 * t * t + 1.0;
    const double h10 = t * t * t - 2.0 * t * t + t;
    const double h01 = 3.0 * t * t - 2.0 * t * t * t;
    const double h11 = t * t * t - t * t;
    return h01 * (*this->y)(j + 1) + (h * slopes(j) * h10 + h00 * (*this->y)(j)) + h * slopes(j + 1) * h11;
  }

  VectorXd slopes;

 private:
  // +1, -1 or 0; 0 for NaN as well.
  static double sign(double value) { return value > 0.0 ? 1.0 : (value < 0.0 ? -1.0 : 0.0); }

  // Three-point slope at an end point, from the end interval (width h0, secant del0) and its
  // neighbour (h1, del1). A NaN secant (from a NaN ordinate) gives a NaN slope, and so NaN on the
  // end interval, even beside a flat one; a zero-width end interval has the slope 0, as every point
  // beside a repeated abscissa has.
  static double end_slope(double h0, double h1, double del0, double del1) {
    if (h0 == 0.0) return 0.0;
    const double s = ((h0 + h0 + h1) * del0 - h0 * del1) / (h0 + h1);
    if (sign(s) != sign(del0)) return 0.0;
    if (sign(s) != sign(del1) && std::abs(s) > std::abs(3.0 * del0)) return 3.0 * del0;
    return s;
  }
};

// Evaluates `interpolator` at every query, in query order, so that ordered queries hunt.
template <typename Interpolator, typename ResultVector, typename QueryVector>
void interpolate_queries(Interpolator& interpolator, ResultVector* yi, const QueryVector& xi) {
  yi->resize(xi.size());
  const bool monotonic = interpolator.monotonic();
  Index interval = 0;
  for (Index i = 0; i < xi.size(); ++i) {
    const double v = xi(i);
    interval = monotonic ? interpolator.locate_from(v, interval) : interpolator.locate(v);
    (*yi)(i) = interpolator.rawinterp(interval, v);
  }
}

// The outcome with too few points for an interval: y(0) everywhere, or NaN without points.
template <typename ResultVector, typename YVector, typename QueryVector>
void interpolate_degenerate(ResultVector* yi, Index point_count, const YVector& y, const QueryVector& xi) {
  const double value =
      point_count == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(y(0));
  yi->setConstant(xi.size(), value);
}

}  // namespace internal

namespace Interp1 {

template <typename ResultVector, typename XVector, typename YVector, typename QueryVector>
void linear(ResultVector* yi, const XVector& x, const YVector& y, const QueryVector& xi) {
  const Index point_count = std::min<Index>(x.size(), y.size());
  if (point_count < 2) {
    internal::interpolate_degenerate(yi, point_count, y, xi);
    return;
  }
  internal::Interp1Linear<XVector, YVector> interpolator(&x, &y);
  internal::interpolate_queries(interpolator, yi, xi);
}

template <typename ResultVector, typename XVector, typename YVector, typename QueryVector>
void cubic(ResultVector* yi, const XVector& x, const YVector& y, const QueryVector& xi) {
  if (std::min<Index>(x.size(), y.size()) < 3) {
    linear(yi, x, y, xi);
    return;
  }
  internal::Interp1Cubic<XVector, YVector> interpolator(&x, &y);
  interpolator.setinternals(&x, &y);
  internal::interpolate_queries(interpolator, yi, xi);
}

}  // namespace Interp1
}  // namespace Eigen
