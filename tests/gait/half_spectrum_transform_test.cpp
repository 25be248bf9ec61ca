#include "gait/half_spectrum_transform.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

namespace {

using Complex = std::complex<double>;
using footfall::gait_internal::HalfSpectrumTransform;

// A signal of `length` values, the first `filled` of them random over twelve decades and of either
// sign, the rest zero as in a padded recording.
std::vector<double> signal_of(std::size_t length, std::size_t filled, std::mt19937& random) {
  std::uniform_real_distribution<double> exponent(-6.0, 6.0);
  std::bernoulli_distribution negative(0.5);
  std::vector<double> values(length, 0.0);
  for (std::size_t i = 0; i < filled && i < length; ++i)
    values[i] = (negative(random) ? -1.0 : 1.0) * std::pow(10.0, exponent(random));
  return values;
}

// Eigen's half spectrum, the model.
std::vector<Complex> eigen_half_spectrum(const std::vector<double>& signal) {
  Eigen::FFT<double> fft;
  fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
  std::vector<Complex> spectrum;
  fft.fwd(spectrum, signal);
  return spectrum;
}

// The bins and one value past them, which the transform must leave alone.
std::vector<Complex> transformed(HalfSpectrumTransform& transform, const std::vector<double>& signal) {
  const Complex untouched(-7.0, 7.0);
  std::vector<Complex> spectrum(signal.size() / 2 + 2, untouched);
  transform.forward(signal.data(), signal.size(), spectrum.data());
  EXPECT_EQ(spectrum.back(), untouched) << signal.size() << " points";
  spectrum.pop_back();
  return spectrum;
}

bool same_bits(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

TEST(HalfSpectrumTransform, EqualsEigensTransformToTheBit) {
  std::mt19937 random(20270104);
  // Powers of two with an even and an odd number of radix-4 stages, with and without a radix-2
  // stage, up to tiles on both sides and a middle of several stages; and the lengths left to Eigen.
  std::vector<std::size_t> lengths;
  for (std::size_t length = 2; length <= (std::size_t{1} << 21); length *= 2) lengths.push_back(length);
  for (const std::size_t length : {3U, 5U, 6U, 12U, 20U, 24U, 100U, 1000U, 4100U}) lengths.push_back(length);
  std::uniform_real_distribution<double> share(0.5, 1.0);
  for (const std::size_t length : lengths) {
    const auto filled = static_cast<std::size_t>(share(random) * static_cast<double>(length)) + 1;
    const std::vector<double> signal = signal_of(length, filled, random);
    HalfSpectrumTransform transform;
    EXPECT_TRUE(same_bits(transformed(transform, signal), eigen_half_spectrum(signal)))
        << length << " points";
  }
}

TEST(HalfSpectrumTransform, KeepsItsTablesRightAcrossLengths) {
  std::mt19937 random(7);
  HalfSpectrumTransform transform;
  for (const std::size_t length : {1024U, 4096U, 8U, 1024U, 4096U, 4096U, 12U, 2048U}) {
    const std::vector<double> signal = signal_of(length, length, random);
    EXPECT_TRUE(same_bits(transformed(transform, signal), eigen_half_spectrum(signal)))
        << length << " points";
  }
}

TEST(HalfSpectrumTransform, OnePointIsItsOwnTransform) {
  HalfSpectrumTransform transform;
  const double value = -2.5;
  Complex bin(9.0, 9.0);
  transform.forward(&value, 1, &bin);
  EXPECT_EQ(bin, Complex(-2.5, 0.0));
}

TEST(HalfSpectrumTransform, CarriesInfinitiesAndNaNsAsEigenDoes) {
  std::mt19937 random(11);
  std::vector<double> signal = signal_of(256, 200, random);
  signal[3] = std::numeric_limits<double>::infinity();
  signal[130] = std::numeric_limits<double>::quiet_NaN();
  HalfSpectrumTransform transform;
  EXPECT_TRUE(same_bits(transformed(transform, signal), eigen_half_spectrum(signal)));
}

}  // namespace
