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

#include <footfall/toolkit/large_pages.h>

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
// Once an output is infinite or NaN (an infinite or NaN input, or a sum beyond the largest
// double), every later output and the final state are not finite either, also without feedback:
// the delay line takes a[i] y even where a[i] is 0, and 0 times such a y is NaN.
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
// b and a are first divided by a[0] when |a[0] - 1| >= DBL_EPSILON (so a[0] = 1 + DBL_EPSILON is
// divided by here, not in `filter`). A zero a[0] is reported as `filter` reports it, and x comes
// back unchanged. A signal with one infinite or NaN sample comes back without a finite value: the
// forward pass makes every output after it non-finite, and the backward pass starts from the last.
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
// 3 (n - 1) samples gets the shorter end extension of `filtfilt`, and one with an infinite or NaN
// sample comes back all NaN. n < 2 returns x unchanged.
inline VectorXd Smooth(const VectorXd& x, int n);

// The same average written into `out` (resized to the length of x; it may not be x itself), with
// `extended` as the working copy of the extended signal, which only grows: buffers kept between
// calls spare a long recording a fresh allocation for each.
inline void Smooth(const VectorXd& x, int n, VectorXd& out, VectorXd& extended);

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

// One sample of the direct form II transposed recurrence, with normalised, equally long bb and aa
// and the delay line z of bb.size() - 1 values: returns the output for `input` and moves z on.
inline double recurrence_step(const VectorXd& bb, const VectorXd& aa, VectorXd& z, double input) {
  const Index last = bb.size() - 2;
  const double output = bb(0) * input + z(0);
  for (Index i = 0; i < last; ++i) z(i) = (z(i + 1) - aa(i + 1) * output) + bb(i + 1) * input;
  z(last) = bb(last + 1) * input - aa(last + 1) * output;
  return output;
}

// A filter without feedback (aa[1..] all zero) adds only signed zeros aa[i] y to its delay line, so
// once the initial state has left the line an output is the convolution
//   y[k] = bb[0] x[k] + (((bb[n-1] x[k-n+1] + bb[n-2] x[k-n+2]) + ...) + bb[1] x[k-1]),
// which runs over many samples at once. It equals the recurrence bit for bit while
//   - every output so far is finite: 0 times an infinite or NaN output is NaN, which fills the
//     delay line and so turns every later output into NaN;
//   - no partial sum in the line is -0, the one value that subtracting a zero can change. That holds
//     when every bb[i], i >= 1, is at least DBL_EPSILON and none of x[k-n+1 .. k-1] is -0 or a
//     negative number of magnitude below DBL_MIN, since then no product bb[i] x is -0.
// The pass below takes the convolution wherever both hold and the recurrence everywhere else.
inline bool feedforward_weights(const VectorXd& bb, const VectorXd& aa) {
  const Index history = bb.size() - 1;
  return (aa.tail(history).array() == 0.0).all() &&
         (bb.tail(history).array() >= std::numeric_limits<double>::epsilon()).all();
}

// An input whose products with the weights of `feedforward_weights` may round to -0: -0 itself
// and the negative numbers of magnitude below DBL_MIN.
inline bool may_give_negative_zero(double input) {
  return std::signbit(input) && input > -std::numeric_limits<double>::min();
}

// Offset of the first of `count` (at least one) inputs from `first` that may give -0, or `count`.
template <typename Input>
Index first_negative_zero_risk(const Input& input, Index first, Index count) {
  const auto inputs = input.segment(first, count);
  // Nearly every block holds no magnitude below DBL_MIN; a NaN sends the block to the search too.
  if (inputs.cwiseAbs().template minCoeff<PropagateNaN>() >= std::numeric_limits<double>::min()) return count;
  Index offset = 0;
  while (offset < count && !may_give_negative_zero(inputs(offset))) ++offset;
  return offset;
}

// Whether every value is finite, by one vectorised sum: x - x is NaN exactly for infinite and NaN x.
template <typename Values>
bool all_finite(const Values& values) {
  return !std::isnan((values.array() - values.array()).sum());
}

// The delay line after sample k - 1 of a filter without feedback from `recent`, the inputs
// x[k-n+1 .. k-1] alone: their products, summed in the recurrence's order (exact under the
// conditions above).
template <typename Recent>
void feedforward_delay_line(const VectorXd& bb, VectorXd& z, const Recent& recent) {
  const Index history = bb.size() - 1;
  const Index last = history - 1;
  z.setZero();
  for (const double x : recent) {
    for (Index i = 0; i < last; ++i) z(i) = z(i + 1) + bb(i + 1) * x;
    z(last) = bb(history) * x;
  }
}

// One pass of a filter without feedback over `signal`, in place, leaving z at the state after the
// last sample: the values of the recurrence, most of them by convolution.
template <typename Signal>
void feedforward_pass(const VectorXd& bb, const VectorXd& aa, VectorXd& z, Signal& signal) {
  constexpr Index kBlockSamples = 256;
  const Index history = bb.size() - 1;
  const Index length = signal.size();
  // The inputs x[k-n+1 .. k-1] before the next sample k, followed by those of the block being
  // convolved: the outputs take the inputs' places in `signal` as the pass goes.
  VectorXd window(history + kBlockSamples);
  VectorXd sums(kBlockSamples);
  // Equal weights, as a moving average has, make equal products of each input: formed once per
  // block, they serve every tap.
  const bool equal_weights = (bb.array() == bb(0)).all();
  VectorXd products(equal_weights ? history + kBlockSamples : 0);
  const auto slide_window = [&window, history](Index samples) {
    if (samples > 0) std::copy(window.data() + samples, window.data() + samples + history, window.data());
  };

  Index k = 0;
  Index clean_behind = 0;  // inputs just before k whose products cannot be -0
  bool finite = true;
  while (k < length) {
    // The recurrence, until the delay line holds only the products of such inputs, or to the end
    // once an output is not finite.
    while (k < length && (clean_behind < history || !finite)) {
      const double input = signal(k);
      signal(k) = recurrence_step(bb, aa, z, input);
      finite = finite && std::isfinite(signal(k));
      clean_behind = may_give_negative_zero(input) ? 0 : clean_behind + 1;
      window(history) = input;
      slide_window(1);
      ++k;
    }
    if (k == length) return;

    // The convolution, up to the next input that may give -0 or the first output that is not
    // finite; the recurrence takes over there with the delay line rebuilt from the inputs.
    while (k < length) {
      const Index block_samples = std::min(kBlockSamples, length - k);
      const Index count = first_negative_zero_risk(signal, k, block_samples);
      if (count == 0) break;
      auto inputs = window.segment(history, count);
      inputs = signal.segment(k, count);
      auto sum = sums.head(count);
      auto outputs = signal.segment(k, count);
      if (equal_weights) {
        auto product = products.head(history + count);
        product = bb(0) * window.head(history + count);
        sum = product.head(count);
        Index tap = history - 1;
        for (; tap >= 4; tap -= 4) {
          sum = (((sum + product.segment(history - tap, count)) + product.segment(history - tap + 1, count)) +
                 product.segment(history - tap + 2, count)) +
                product.segment(history - tap + 3, count);
        }
        for (; tap >= 1; --tap) sum += product.segment(history - tap, count);
        outputs = product.segment(history, count) + sum;
      } else {
        sum = bb(history) * window.head(count);
        Index tap = history - 1;
        // Four taps per sweep over the block, still added one after the other.
        for (; tap >= 4; tap -= 4) {
          sum = (((sum + bb(tap) * window.segment(history - tap, count)) +
                  bb(tap - 1) * window.segment(history - tap + 1, count)) +
                 bb(tap - 2) * window.segment(history - tap + 2, count)) +
                bb(tap - 3) * window.segment(history - tap + 3, count);
        }
        for (; tap >= 1; --tap) sum += bb(tap) * window.segment(history - tap, count);
        outputs = bb(0) * inputs + sum;
      }
      Index done = count;
      if (!all_finite(outputs)) {
        done = 0;
        while (std::isfinite(outputs(done))) ++done;
        outputs.tail(count - done) = inputs.tail(count - done);
      }
      slide_window(done);
      k += done;
      if (done < block_samples) break;
    }
    feedforward_delay_line(bb, z, window.head(history));
    clean_behind = 0;
  }
}

// The direct form II transposed recurrence over `signal`, in place, leaving z at the state after
// the last sample.
template <typename Signal>
void direct_form_recurrence(const VectorXd& bb, const VectorXd& aa, VectorXd& z, Signal& signal) {
  for (Index k = 0; k < signal.size(); ++k) signal(k) = recurrence_step(bb, aa, z, signal(k));
}

// One direct form II transposed pass over `signal`, in place, with normalised, equally long bb and
// aa and the state z of bb.size() - 1 values, which it leaves at the state after the last sample.
template <typename Signal>
void direct_form_pass(const VectorXd& bb, const VectorXd& aa, VectorXd& z, Signal& signal) {
  if (bb.size() == 1) {
    signal *= bb(0);
  } else if (feedforward_weights(bb, aa)) {
    feedforward_pass(bb, aa, z, signal);
  } else {
    direct_form_recurrence(bb, aa, z, signal);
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
void filtfilt_signal(const VectorXd& bb, const VectorXd& aa, const VectorXd& zi, const In& in, Out&& out,
                     VectorXd& extended) {
  const Index length = in.size();
  if (length == 0) return;
  const Index edge = std::min<Index>(3 * (bb.size() - 1), length - 1);

  // `extended` only grows: Eigen allocates afresh at every change of size, and signals of
  // different lengths or filters of different orders share it.
  const Index extended_length = length + 2 * edge;
  if (extended.size() < extended_length) footfall::resize_with_large_pages(extended, extended_length);
  auto signal = extended.head(extended_length);
  signal.head(edge) = (-in.segment(1, edge).reverse()).array() + 2.0 * in(0);
  signal.segment(edge, length) = in;
  signal.tail(edge) = (-in.segment(length - 1 - edge, edge).reverse()).array() + 2.0 * in(length - 1);

  VectorXd state = zi * signal(0);
  direct_form_pass(bb, aa, state, signal);
  // The backward pass reads the forward outputs from the last one through a reversed view, in
  // place, which spares reversing the signal and reversing it back.
  auto backward = signal.reverse();
  state = zi * backward(0);
  direct_form_pass(bb, aa, state, backward);
  out = signal.segment(edge, length);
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

  // The columns share one extended signal: at the length of a long recording a fresh one for each
  // costs more than the arithmetic.
  VectorXd extended;
  if constexpr (X::IsVectorAtCompileTime) {
    internal::filtfilt_signal(bb, aa, zi, result, result, extended);
  } else {
    for (Index column = 0; column < result.cols(); ++column) {
      internal::filtfilt_signal(bb, aa, zi, result.col(column), result.col(column), extended);
    }
  }
  return result;
}

inline void Smooth(const VectorXd& x, int n, VectorXd& out, VectorXd& extended) {
  if (n < 2 || x.size() == 0) {
    out = x;
    return;
  }
  const VectorXd bb = VectorXd::Constant(n, 1.0 / n);
  VectorXd aa = VectorXd::Zero(n);
  aa(0) = 1.0;
  footfall::resize_with_large_pages(out, x.size());
  internal::filtfilt_signal(bb, aa, internal::steady_state(bb, aa), x, out, extended);
}

inline VectorXd Smooth(const VectorXd& x, int n) {
  VectorXd out;
  VectorXd extended;
  Smooth(x, n, out, extended);
  return out;
}

}  // namespace Eigen
