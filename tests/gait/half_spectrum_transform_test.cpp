#include "gait/half_spectrum_transform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

namespace {

using Complex = std::complex<double>;
using footfall::gait_internal::HalfSpectrumTransform;

// `length` values random over twelve decades and of either sign.
std::vector<double> signal_of(std::size_t length, std::mt19937& random) {
  std::uniform_real_distribution<double> exponent(-6.0, 6.0);
  std::bernoulli_distribution negative(0.5);
  std::vector<double> values(length);
  for (double& value : values) value = (negative(random) ? -1.0 : 1.0) * std::pow(10.0, exponent(random));
  return values;
}

// Eigen's half spectrum of the signal padded with zeros to `points` values, the model.
std::vector<Complex> eigen_half_spectrum(const std::vector<double>& signal, std::size_t points) {
  std::vector<double> padded(points, 0.0);
  std::copy(signal.begin(), signal.end(), padded.begin());
  Eigen::FFT<double> fft;
  fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
  std::vector<Complex> spectrum;
  fft.fwd(spectrum, padded);
  return spectrum;
}

// The bins and one value past them, which the transform must leave alone. The signal is followed
// by NaNs in its storage, so that a value read past its end spoils the bins.
std::vector<Complex> transformed(HalfSpectrumTransform& transform, const std::vector<double>& signal,
                                 std::size_t points) {
  std::vector<double> storage(signal.size() + points + 2, std::numeric_limits<double>::quiet_NaN());
  std::copy(signal.begin(), signal.end(), storage.begin());
  const Complex untouched(-7.0, 7.0);
  std::vector<Complex> spectrum(points / 2 + 2, untouched);
  transform.forward(storage.data(), signal.size(), points, spectrum.data());
  EXPECT_EQ(spectrum.back(), untouched) << points << " points";
  spectrum.pop_back();
  return spectrum;
}

// Every part the same to the bit, but a NaN, whose sign and payload follow the order in which the
// compiler takes the operands, in Eigen's code as in ours: any NaN equals any NaN.
bool same_bits(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  if (a.size() != b.size()) return false;
  const auto same = [](double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof(double)) == 0;
  };
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (!same(a[k].real(), b[k].real()) || !same(a[k].imag(), b[k].imag())) return false;
  }
  return true;
}

TEST(HalfSpectrumTransform, EqualsEigensTransformToTheBit) {
  std::mt19937 random(20270104);
  // Powers of two with an even and an odd number of radix-4 stages, with and without a radix-2
  // stage, up to tiles on both sides and a middle of several stages; and the lengths left to Eigen.
  // Each signal fills a random share of its transform, odd or even, so that the zeros start
  // inside a tile, inside a pair of samples or at the transform's end.
  std::vector<std::size_t> points;
  for (std::size_t n = 2; n <= (std::size_t{1} << 21); n *= 2) points.push_back(n);
  for (const std::size_t n : {3U, 5U, 6U, 12U, 20U, 24U, 100U, 1000U, 4100U}) points.push_back(n);
  for (const std::size_t n : points) {
    std::uniform_int_distribution<std::size_t> filled(0, n);
    std::vector<std::size_t> lengths{filled(random), n - 1};
    if (n <= (std::size_t{1} << 16)) lengths.insert(lengths.end(), {filled(random), n, n / 2 + 1, 0});
    for (const std::size_t length : lengths) {
      const std::vector<double> signal = signal_of(length, random);
      HalfSpectrumTransform transform;
      EXPECT_TRUE(same_bits(transformed(transform, signal, n), eigen_half_spectrum(signal, n)))
          << length << " samples in " << n << " points";
    }
  }
}

TEST(HalfSpectrumTransform, KeepsItsTablesRightAcrossLengths) {
  std::mt19937 random(7);
  HalfSpectrumTransform transform;
  for (const std::size_t n : {1024U, 4096U, 8U, 1024U, 4096U, 4096U, 12U, 2048U}) {
    const std::vector<double> signal = signal_of(n - 3, random);
    EXPECT_TRUE(same_bits(transformed(transform, signal, n), eigen_half_spectrum(signal, n)))
        << n << " points";
  }
}

TEST(HalfSpectrumTransform, OnePointIsItsOwnTransform) {
  HalfSpectrumTransform transform;
  EXPECT_EQ(transformed(transform, {-2.5}, 1), std::vector<Complex>{Complex(-2.5, 0.0)});
  EXPECT_EQ(transformed(transform, {}, 1), std::vector<Complex>{Complex(0.0, 0.0)});
}

TEST(HalfSpectrumTransform, CarriesInfinitiesAndNaNsAsEigenDoes) {
  std::mt19937 random(11);
  std::vector<double> signal = signal_of(200, random);
  signal[3] = std::numeric_limits<double>::infinity();
  signal[130] = std::numeric_limits<double>::quiet_NaN();
  HalfSpectrumTransform transform;
  EXPECT_TRUE(same_bits(transformed(transform, signal, 256), eigen_half_spectrum(signal, 256)));
}

TEST(HalfSpectrumTransform, RefusesWhatItCannotTransform) {
  HalfSpectrumTransform transform;
  const std::vector<double> signal(9, 1.0);
  std::vector<Complex> spectrum(5);
  EXPECT_THROW(transform.forward(signal.data(), signal.size(), 8, spectrum.data()), std::invalid_argument);
  // Beyond Eigen's int length: refused before the signal or the spectrum is read or written.
  EXPECT_THROW(transform.forward(nullptr, 0, std::size_t{1} << 31, nullptr), std::length_error);
}

}  // namespace
