#pragma once
// The half spectrum of a real signal, equal to the bit to that of Eigen's FFT with its HalfSpectrum
// flag, made faster at the length of a long recording.
//
// Eigen's transform (kissfft) splits a transform of n points into radix-4 and radix-2 stages and
// walks them depth first: each sub-transform copies its inputs from strides across the whole
// signal, and each stage's butterflies read one table of n twiddles at the stage's stride. Once
// the signal outgrows the cache, most of that reading misses: at 2^23 points a transform takes
// more than twice as long per point as at 2^18. Here the inputs are put in their order in one
// blocked pass, and each stage reads a table of its own twiddles, packed; every butterfly is
// Eigen's own, applied to the same values with the same twiddles, so every value is the same.

#include <complex>
#include <cstddef>
#include <vector>

#include <unsupported/Eigen/FFT>

namespace footfall::gait_internal {

class HalfSpectrumTransform : private Eigen::internal::kissfft_impl<double> {
 public:
  using Complex = std::complex<double>;

  // The first length / 2 + 1 bins of the transform of signal[0 .. length), into spectrum, which
  // must hold that many values. length > 0. The tables of every length asked for are kept.
  void forward(const double* signal, std::size_t length, Complex* spectrum);

 private:
  using Plan = Eigen::internal::kiss_cpx_fft<double>;

  // The complex transform of ncfft points at `input` into `output`, ncfft a power of two.
  void complex_forward(const Complex* input, int ncfft, Complex* output);
  void put_in_order(const Plan& plan, const Complex* input, Complex* output) const;
  void butterflies(Plan& plan, std::size_t stage, Complex* values);

  int packed_for_ = 0;  // the number of points the packed tables are for; 0 before any
  // For each stage after the first: its twiddles packed, in a plan that holds only them.
  std::vector<Plan> stage_twiddles_;
};

}  // namespace footfall::gait_internal
