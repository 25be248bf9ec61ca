// Members that footfall adds to Eigen::DenseBase. This file is included inside the body of
// Eigen::DenseBase<Derived> through EIGEN_DENSEBASE_PLUGIN, which the footfall target defines for
// every translation unit that links it, so it holds member declarations only and includes nothing.
//
// Every vector expression gains:
//   x.percentile(p)        Hazen percentiles of the values, p in percent
//   x.std(ddof)            standard deviation with divisor (size - ddof)
//   quicksort_range(a, lo, hi)   (static) the in-place ascending sort behind percentile
//
// NaN values are allowed everywhere: they give an unspecified order and unspecified percentiles,
// never an access outside the vector.

// Result type of percentile(p): one Scalar per requested percentage, as a column array of p's
// compile-time length (so Array2d for a pair, Array<Scalar, 1, 1> for one value, ArrayX for a
// dynamic list), or a plain Scalar when p is a single arithmetic value.
template <typename Percentages, bool = std::is_arithmetic<Percentages>::value>
struct percentile_return_type {
  typedef Scalar type;
};
template <typename Percentages>
struct percentile_return_type<Percentages, false> {
  typedef Array<Scalar, Percentages::SizeAtCompileTime, 1> type;
};

// Percentiles of the values of this vector (a vector, a column of a matrix, any vector
// expression), with the Hazen plotting positions: sorted value i, counted from 0, sits at
// 100 * (i + 0.5) / n percent. Between positions the percentile is interpolated linearly; below
// the first it is the smallest value, above the last the largest. A percentage within 1e-12 of 50
// gives the exact median (the middle value, or the mean of the two middle values). An interpolation
// weight below 1e-12 counts as 0, so a percentage on a position returns that value exactly.
//
// `p` holds the percentages, in percent (0 to 100): a fixed-size vector or array (entry i of the
// result belongs to p(i)) or a single number. The values are not changed; a sorted copy is made.
// One value gives that value for every percentage; no values give NaN for every percentage.
template <typename Percentages>
typename percentile_return_type<Percentages>::type percentile(const Percentages& p) const {
  EIGEN_STATIC_ASSERT_VECTOR_ONLY(Derived)
  if constexpr (std::is_arithmetic<Percentages>::value) {
    return percentile(Array<Scalar, 1, 1>::Constant(static_cast<Scalar>(p)))(0);
  } else {
    typedef typename percentile_return_type<Percentages>::type Result;
    const Index n = size();
    if (n == 0) return Result::Constant(p.size(), std::numeric_limits<Scalar>::quiet_NaN());
    if (n == 1) return Result::Constant(p.size(), coeff(0));

    Matrix<Scalar, Dynamic, 1> sorted = derived();
    quicksort_range(sorted, Index(0), n - 1);

    const Scalar median =
        n % 2 == 1 ? sorted(n / 2) : (sorted(n / 2) + sorted(n / 2 - 1)) * static_cast<Scalar>(0.5);
    const double count = static_cast<double>(n);
    const double first_position = 50.0 / count;
    const double last_position = ((count + 0.5) - 1.0) * 100.0 / count;
    constexpr double kTolerance = 1e-12;

    const auto& percentages = p.derived();
    bool all_median = true;
    bool all_first = true;
    bool all_last = true;
    for (Index i = 0; i < percentages.size(); ++i) {
      const double q = static_cast<double>(percentages(i));
      all_median = all_median && std::abs(q - 50.0) <= kTolerance * (std::min)(50.0, std::abs(q));
      all_first = all_first && q <= first_position;
      all_last = all_last && q >= last_position;
    }
    if (all_median) return Result::Constant(p.size(), median);
    if (all_first) return Result::Constant(p.size(), sorted(0));
    if (all_last) return Result::Constant(p.size(), sorted(n - 1));

    Result result = Result::Constant(p.size(), Scalar(0));
    for (Index i = 0; i < percentages.size(); ++i) {
      const double q = static_cast<double>(percentages(i));
      if (std::abs(q - 50.0) < kTolerance) {
        result(i) = median;
      } else if (q <= first_position) {
        result(i) = sorted(0);
      } else if (q >= last_position) {
        result(i) = sorted(n - 1);
      } else {
        const double rank = (q / 100.0) * count - 0.5;
        // A NaN rank gives 0 here and a NaN result below. Rounding can put a rank just inside the
        // last position onto it; the interval is then held to the last one.
        const double floor_rank = std::floor((std::max)(0.0, rank));
        const Index k = (std::min)(static_cast<Index>(floor_rank), n - 2);
        if (rank - floor_rank < kTolerance) {
          result(i) = sorted(static_cast<Index>(floor_rank));
        } else {
          const double weight = (q - (static_cast<double>(k) + 0.5) * 100.0 / count) * (count / 100.0);
          result(i) = sorted(k) + (sorted(k + 1) - sorted(k)) * static_cast<Scalar>(weight);
        }
      }
    }
    return result;
  }
}

// Standard deviation of the coefficients with the divisor (size - ddof): ddof = 1 gives the sample
// standard deviation. The mean is formed first, then the sum of squared deviations from it. Fewer
// than two coefficients give 0; a NaN coefficient gives NaN.
double std(double ddof) const {
  const Index m = size();
  if (m < 2) return 0.0;
  const double mean = derived().template cast<double>().sum() / static_cast<double>(m);
  const double squares = (derived().template cast<double>().array() - mean).square().sum();
  return std::sqrt(squares / (static_cast<double>(m) - ddof));
}

// Sorts a(lo) ... a(hi), both bounds included, in place into ascending order with a Hoare-partition
// quicksort around the middle element. `a` is any vector (or object indexed by a(i)); `I` is its
// signed index type. lo > hi sorts nothing; the bounds are the caller's to keep inside `a`.
//
// The shorter part is sorted recursively and the longer one in the loop, so the stack stays
// logarithmic; a range that keeps partitioning badly (more than 2 log2 n rounds deep) is finished by
// heap sort, so the cost is O(n log n). The one exception is a range holding both +0 and -0: they
// compare equal, so their places among each other, which percentile can return, depend on the
// algorithm, and such a range is finished by partitions alone to keep the quicksort's arrangement.
// Only strict comparisons are made and every index stays inside [lo, hi] whatever they return, so
// NaN values cannot lead outside the range.
template <typename Values, typename I>
static void quicksort_range(Values& a, I lo, I hi) {
  int depth_budget = 0;
  for (I span = hi - lo + 1; span > 1; span /= 2) depth_budget += 2;
  quicksort_range_within(a, lo, hi, depth_budget);
}

template <typename Values, typename I>
static void quicksort_range_within(Values& a, I lo, I hi, int depth_budget) {
  using std::swap;
  constexpr int kNoLimit = -1;
  while (lo < hi) {
    if (depth_budget == 0) {
      if (!holds_zeros_of_both_signs(a, lo, hi)) {
        heap_sort_range(a, lo, hi);
        return;
      }
      depth_budget = kNoLimit;
    }
    if (depth_budget > 0) --depth_budget;
    const auto pivot = a(lo + (hi - lo) / 2);
    I i = lo;
    I j = hi;
    while (i <= j) {
      while (a(i) < pivot) ++i;
      while (a(j) > pivot) --j;
      if (i <= j) {
        swap(a(i), a(j));
        ++i;
        --j;
      }
    }
    if (j - lo < hi - i) {
      if (j > lo) quicksort_range_within(a, lo, j, depth_budget);
      lo = i;
    } else {
      if (i < hi) quicksort_range_within(a, i, hi, depth_budget);
      hi = j;
    }
  }
}

template <typename Values, typename I>
static bool holds_zeros_of_both_signs(const Values& a, I lo, I hi) {
  bool positive = false;
  bool negative = false;
  for (I i = lo; i <= hi; ++i) {
    if (a(i) == 0) (std::signbit(a(i)) ? negative : positive) = true;
  }
  return positive && negative;
}

template <typename Values, typename I>
static void heap_sort_range(Values& a, I lo, I hi) {
  using std::swap;
  const I count = hi - lo + 1;
  // Max-heap over the offsets 0 .. end - 1 from lo.
  const auto sift_down = [&a, lo](I root, I end) {
    for (I child = 2 * root + 1; child < end; child = 2 * root + 1) {
      if (child + 1 < end && a(lo + child) < a(lo + child + 1)) ++child;
      if (!(a(lo + root) < a(lo + child))) return;
      swap(a(lo + root), a(lo + child));
      root = child;
    }
  };
  for (I start = count / 2; start-- > 0;) sift_down(start, count);
  for (I end = count - 1; end > 0; --end) {
    swap(a(lo), a(lo + end));
    sift_down(I(0), end);
  }
}
