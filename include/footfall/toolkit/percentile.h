// Percentiles and the sort behind them. `percentile` and `std` are members of every Eigen dense
// expression (see dense_base_plugin.h): values.percentile(Eigen::Array2d(25.0, 75.0)),
// values.percentile(50.0), values.std(1.0).
#pragma once

#include <Eigen/Core>

namespace Eigen {

// Sorts a(lo) ... a(hi), both bounds included, in place into ascending order (see
// DenseBase::quicksort_range). `a` is an Eigen vector; `I` a signed index type.
template <typename Values, typename I>
void quicksort_range(Values& a, I lo, I hi) {
  Values::quicksort_range(a, lo, hi);
}

}  // namespace Eigen
