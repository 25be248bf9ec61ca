// Direct-form and zero-phase filtering by a rational transfer function b(z) / a(z), and the
// moving-average smoothing built on it.
//
// Coefficient convention: element i of b and of a multiplies z^-i. With n = max(length b,
// length a) both are used as copies padded with zeros to n elements; a 1 x 1 matrix counts as one
// coefficient. The state of a filter is the n - 1 values of the delay line of the direct form II
// transposed structure. A filter of one coefficient in b and in a is a plain gain b[0] / a[0], which
// `filtfilt` applies in both of its passes.
#pragma once

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <type_traits>

#include <Eigen/Core>
#include <Eigen/LU>

namespace Eigen {

// One causal pass of the filter b / a over x, in direct form II transposed, starting from the state
// `zi` and returning y as long as x; `zf` receives the state after the last sample (`zi` itself
// for an empty x). The state has n - 1 values: a longer `zi` is cut to them and a shorter one is
// padded with zeros, so `zf` always has n - 1 values.
//
// When |a[0] - 1| > DBL_EPSILON, b and a are first divided by a[0]. When a[0] is exactly
// 0, the line "Impossible to filter the signal, the first element of the denominator is equal to
// 0." goes to the standard error stream, x is returned unchanged and `zf` is not touched.
//
// Used with B, A, X, Z all VectorXd.
template <typename B, typename A, typename X, typename Z>
X filter(const B& b, const A& a, const X& x, const Z& zi, X& zf);

// Zero-phase filtering of x by b / a: x is extended at both ends by its point reflection about the
// end samples (3 (n - 1) samples at each end, or length - 1 when x is not longer than that),
// filtered forwards from the filter's steady state scaled by the first extended sample, reversed,
// filtered again the same way, reversed back and cut to the length of x. The magnitude response is
// that of the filter squared, and there is no phase shift. An empty x comes back empty.
//
// b and a are first divided by a[0] when |a[0] - 1| >= DBL_EPSILON (one epsilon more than `filter`
// lets pass). A zero a[0] is reported as `filter` reports it, and x comes back unchanged.
//
// x is a dense vector or matrix; each column of a matrix is one signal, a row vector is one
// signal. A writable Map (for instance the N x 3 map of an accelerometer dataset) is filtered in
// place: the caller's storage changes and a Map over the same storage is returned. Anything else
// (VectorXd, a block, a read-only map, an expression) gives a new plain object and leaves x as it
// was. The steady state is solved once per call, for all columns.
template <typename B, typename A, typename X>
auto filtfilt(const B& b, const A& a, const X& x);

// Zero-phase moving average: `filtfilt` with the `n` equal weights 1/n over the denominator [1],
// that is a symmetric triangular average of 2n - 1 samples, returned as a new vector of the length
// of x. Constants and straight lines come back unchanged, ends included. A signal of at most
// 3 (n - 1) samples gets the shorter end extension of `filtfilt`. n < 2 returns x unchanged.
inline VectorXd Smooth(const VectorXd& x, int n);

namespace internal {

// A Map over storage that may be written: the one kind of signal that filtfilt filters in place.
template <typename T>
struct is_writable_map : std::false_type {};
template <typename Plain, int Options, typename Stride>
struct is_writable_map<Map<Plain, Options, Stride>> : std::bool_constant<!std::is_const_v<Plain>> {};

// Coefficients c copied into a column of `length` values, padded with zeros.
template <typename Coefficients>
VectorXd padded_coefficients(const DenseBase<Coefficients>& c, Index length) {
  VectorXd padded = VectorXd::Zero(length);
  padded.head(c.size()) = c.reshaped();
  return padded;
}

inline void report_zero_denominator() {
  std::cerr << "Impossible to filter the signal, the first element of the denominator is equal to 0."
            << std::endl;
}

// Divides bb, then aa, by aa[0].
inline void normalize_leading(VectorXd& bb, VectorXd& aa) {
  const double a0 = aa(0);
  bb /= a0;
  aa /= a0;
}

// The pass of direct_form_pass without feedback, where the output does not enter the state. The
// delay line then holds, for output k, b[n-1] x[k-n+1] + b[n-2] x[k-n+2] + ... + b[1] x[k-1] summed
// from the oldest term on, and from output n - 1 on nothing of the initial state: those outputs
// are formed a block at a time with the same sums in the same order, the last block first so that
// the inputs a block needs are still in place. The values are those of the general loop, whose a
// terms add only zeros.
template <typename Signal>
void fir_pass(const VectorXd& bb, VectorXd& z, Signal& signal) {
  const Index n = bb.size();
  const Index last = n - 2;
  const Index length = signal.size();
  const auto step = [&](VectorXd& state, Index k) {
    const double input = signal(k);
    const double output = bb(0) * input + state(0);
    for (Index i = 0; i < last; ++i) state(i) = state(i + 1) + bb(i + 1) * input;
    state(last) = bb(n - 1) * input;
    return output;
  };
  const Index settled = n - 1;  // first output free of the initial state
  if (length < 2 * n) {
    for (Index k = 0; k < length; ++k) signal(k) = step(z, k);
    return;
  }
  // The final state depends on the last n - 1 inputs only.
  VectorXd final_state = z;
  for (Index k = length - settled; k < length; ++k) step(final_state, k);

  constexpr Index kBlock = 512;
  Array<double, kBlock, 1> sums;
  for (Index end = length; end > settled;) {
    const Index begin = std::max(settled, end - kBlock);
    const Index count = end - begin;
    for (Index i = 0; i < count; ++i) sums(i) = bb(n - 1) * signal(begin - settled + i);
    for (Index j = n - 2; j >= 1; --j) {
      for (Index i = 0; i < count; ++i) sums(i) += bb(j) * signal(begin - j + i);
    }
    for (Index i = 0; i < count; ++i) signal(begin + i) = bb(0) * signal(begin + i) + sums(i);
    end = begin;
  }
  for (Index k = 0; k < settled; ++k) signal(k) = step(z, k);
  z = final_state;
}

// One direct form II transposed pass over `signal`, in place, with normalised, equally long bb and
// aa and the state z of bb.size() - 1 values, which it leaves at the state after the last sample.
template <typename Signal>
void direct_form_pass(const VectorXd& bb, const VectorXd& aa, VectorXd& z, Signal&& signal) {
  const Index n = bb.size();
  if (n == 1) {
    signal *= bb(0);
    return;
  }
  const Index last = n - 2;
  if ((aa.tail(n - 1).array() == 0.0).all()) {
    fir_pass(bb, z, signal);
    return;
  }
  for (Index k = 0; k < signal.size(); ++k) {
    const double input = signal(k);
    const double output = bb(0) * input + z(0);
    for (Index i = 0; i < last; ++i) z(i) = (z(i + 1) - aa(i + 1) * output) + bb(i + 1) * input;
    z(last) = bb(n - 1) * input - aa(n - 1) * output;
    signal(k) = output;
  }
}

// The state that a unit constant input settles to: zi solves (I - companion(aa)^T) zi = B with
// B[i] = bb[i+1] - bb[0] aa[i+1]. A filter with a pole at z = 1 gives non-finite values.
inline VectorXd steady_state(const VectorXd& bb, const VectorXd& aa) {
  const Index n = bb.size();
  if (n <= 1) return {};
  if (n == 2) return VectorXd::Constant(1, (bb(1) - bb(0) * aa(1)) / (aa(1) + 1.0));
  const Index order = n - 1;
  MatrixXd system = MatrixXd::Zero(order, order);
  system.col(0) = aa.tail(order);
  system(0, 0) += 1.0;
  system.diagonal().tail(order - 1).setOnes();
  system.diagonal(1).setConstant(-1.0);
  const VectorXd rhs = bb.tail(order) - bb(0) * aa.tail(order);
  return PartialPivLU<MatrixXd>(system).solve(rhs);
}

// Zero-phase filtering of one signal into `out` (which may be `in` itself).
template <typename In, typename Out>
void filtfilt_signal(const VectorXd& bb, const VectorXd& aa, const VectorXd& zi, const In& in, Out&& out) {
  const Index length = in.size();
  if (length == 0) return;
  const Index edge = std::min<Index>(3 * (bb.size() - 1), length - 1);

  VectorXd extended(length + 2 * edge);
  extended.head(edge) = (-in.segment(1, edge).reverse()).array() + 2.0 * in(0);
  extended.segment(edge, length) = in;
  extended.tail(edge) = (-in.segment(length - 1 - edge, edge).reverse()).array() + 2.0 * in(length - 1);

  VectorXd state = zi * extended(0);
  direct_form_pass(bb, aa, state, extended);
  extended.reverseInPlace();
  state = zi * extended(0);
  direct_form_pass(bb, aa, state, extended);
  extended.reverseInPlace();
  out = extended.segment(edge, length);
}

}  // namespace internal

template <typename B, typename A, typename X, typename Z>
X filter(const B& b, const A& a, const X& x, const Z& zi, X& zf) {
  const Index n = std::max(b.size(), a.size());
  X y = x;
  if (n == 0) return y;
  VectorXd bb = internal::padded_coefficients(b, n);
  VectorXd aa = internal::padded_coefficients(a, n);
  if (aa(0) == 0.0) {
    internal::report_zero_denominator();
    return y;
  }
  if (std::abs(aa(0) - 1.0) > std::numeric_limits<double>::epsilon()) internal::normalize_leading(bb, aa);

  VectorXd state = VectorXd::Zero(n - 1);
  const Index given = std::min<Index>(zi.size(), n - 1);
  state.head(given) = zi.reshaped().head(given);
  internal::direct_form_pass(bb, aa, state, y);
  zf = state;
  return y;
}

template <typename B, typename A, typename X>
auto filtfilt(const B& b, const A& a, const X& x) {
  using Result = std::conditional_t<internal::is_writable_map<X>::value, X, typename X::PlainObject>;
  Result result = x;

  const Index n = std::max(b.size(), a.size());
  if (n == 0 || x.size() == 0) return result;
  VectorXd bb = internal::padded_coefficients(b, n);
  VectorXd aa = internal::padded_coefficients(a, n);
  if (aa(0) == 0.0) {
    internal::report_zero_denominator();
    return result;
  }
  if (std::abs(aa(0) - 1.0) >= std::numeric_limits<double>::epsilon()) internal::normalize_leading(bb, aa);
  const VectorXd zi = internal::steady_state(bb, aa);

  if constexpr (X::IsVectorAtCompileTime) {
    internal::filtfilt_signal(bb, aa, zi, result, result);
  } else {
    for (Index column = 0; column < result.cols(); ++column) {
      internal::filtfilt_signal(bb, aa, zi, result.col(column), result.col(column));
    }
  }
  return result;
}

inline VectorXd Smooth(const VectorXd& x, int n) {
  if (n < 2) return x;
  const VectorXd weights = VectorXd::Constant(n, 1.0 / n);
  const Matrix<double, 1, 1> unit_denominator(1.0);
  return filtfilt(weights, unit_denominator, x);
}

}  // namespace Eigen
