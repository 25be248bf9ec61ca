// Cumulative trapezoidal integration with unit sample spacing.
#pragma once

#include <Eigen/Core>

namespace Eigen {

// out(0) = 0 and out(i) = out(i - 1) + 0.5 (in(i - 1) + in(i)), accumulated in ascending order,
// for each column of `in` on its own: the running integral with a sample spacing of 1, which the
// caller scales by the sample period (in s). `in` is a column vector (a view of one is fine) or an
// N x k matrix; `out` is a plain, resizable vector or matrix that is resized to the shape of `in`
// and completely overwritten. Zero rows leave `out` empty; one row gives the single value 0.
// `out` may be `in` itself.
template <typename Out, typename In>
void cumtrapz(Out& out, const In& in) {
  const Index rows = in.rows();
  out.resize(rows, in.cols());
  for (Index column = 0; column < in.cols(); ++column) {
    if (rows == 0) break;
    // The previous input is kept aside so that out may overwrite in.
    double previous = in(0, column);
    out(0, column) = 0.0;
    if (rows < 2) continue;
    const double second = in(1, column);
    out(1, column) = (previous + second) * 0.5;
    previous = second;
    for (Index i = 2; i < rows; ++i) {
      const double current = in(i, column);
      out(i, column) = out(i - 1, column) + (previous + current) * 0.5;
      previous = current;
    }
  }
}

}  // namespace Eigen
