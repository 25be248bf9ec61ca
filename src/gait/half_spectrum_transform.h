#pragma once
// The half spectrum of a real signal, equal to the bit to that of Eigen's FFT with its HalfSpectrum
// flag, made faster at the length of a long recording.
//
// Eigen's transform (kissfft) splits a transform of n points into radix-4 and radix-2 stages and
// walks them depth first: each sub-transform copies its inputs from strides across the whole
// signal, and each stage's butterflies read one table of n twiddles at the stage's stride. Once
// the signal outgrows the cache, most of that reading misses: at 2^23 points a transform takes
// more than twice as long per point as at 2^18. Here the inputs are read from the signal itself
// and put in their order in one blocked pass, and each stage after the first reads a table of its
// own twiddles, packed; every butterfly is Eigen's own, applied to the same values with the same
// twiddles, so every value is the same. Only a NaN's sign and payload may differ, as they may
// between two builds of Eigen's own code: they follow the order in which the compiler takes the
// operands.

#include <complex>
#include <cstddef>
#include <vector>

#include <unsupported/Eigen/FFT>

namespace footfall::gait_internal {

class HalfSpectrumTransform : private Eigen::internal::kissfft_impl<double> {
 public:
  using Complex = std::complex<double>;

  // The first points / 2 + 1 bins of the transform of signal[0 .. length) followed by zeros up to
  // `points` values, into spectrum, which must hold that many bins and not overlap the signal.
  // 0 < points. The zeros are read as they are needed: no padded copy of the signal is made.
  // Throws std::invalid_argument when length > points, and std::length_error when points is
  // beyond an int, before either is touched.
  void forward(const double* signal, std::size_t length, std::size_t points, Complex* spectrum);

 private:
  using Plan = Eigen::internal::kiss_cpx_fft<double>;

  // The tables for transforms of `points` points, unless they are made already.
  void make_tables(std::size_t points);

  // One stage of the complex transform, and, after the first, the twiddles its butterflies read,
  // packed: in a plan that holds only them.
  struct Stage {
    int radix = 0;
    int remainder = 0;
    Plan twiddles;
  };

  void put_in_order(const double* signal, std::size_t length, Complex* output) const;
  // `plan` is Eigen's own for the complex transform, kept in the base's plans.
  void butterflies(Plan& plan, std::size_t stage, Complex* values);

  std::size_t tables_for_ = 0;  // the length the stages are for; 0 before any
  std::vector<Stage> stages_;
};

}  // namespace footfall::gait_internal
