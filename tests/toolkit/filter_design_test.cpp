/*
 * Tests a digital IIR filter design routine from its smallest steps up to the whole call. The
 * early tests feed known inputs to the log-gamma function, the prototype poles, the polynomial
 * expansion, the normalisation and the analog transforms, and compare the results with values
 * worked out by hand or by the standard library. The later ones run complete designs through a
 * small wrapper and compare them with closed-form coefficients, or with a magnitude response
 * computed separately from the Butterworth formula. The last tests pin how bad requests are
 * refused and what then happens to the output vectors.
 */
#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/toolkit/toolkit.h>

namespace {

using Eigen::BandType;
using Eigen::FilterType;
using Eigen::VectorXcd;
using Eigen::VectorXd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Coefficients are in ascending powers of z^-1, so b(0) and a(0) are the undelayed terms. Check ok
// before indexing, because a refused design leaves both vectors empty.
struct Design {
  VectorXd b;
  VectorXd a;
  bool ok = false;
};

// Both edges are passed on for each band form. Low-pass and high-pass callers must give -1.0 as
// w1, since other values are refused for those forms.
Design design(int order, double w0, double w1, BandType band, FilterType family = Eigen::Butterworth) {
  Design d;
  const double wn[2] = {w0, w1};
  d.ok = Eigen::iirfilter(&d.b, &d.a, order, wn, nullptr, nullptr, band, family);
  return d;
}

// |H(e^jw)| of b / a at the digital frequency f, a fraction of the Nyquist frequency.
double magnitude(const VectorXd& b, const VectorXd& a, double f) {
  // f = 0 gives 1 (DC), f = 0.5 gives -j and f = 1 gives -1 (Nyquist), up to rounding.
  const std::complex<double> z_inv = std::polar(1.0, -kPi * f);
  std::complex<double> num = 0.0;
  std::complex<double> den = 0.0;
  std::complex<double> power = 1.0;
  for (Eigen::Index i = 0; i < std::max(b.size(), a.size()); ++i) {
    // power holds z^-i here. The size guards allow b and a to differ in length, the shorter one
    // counting as padded with zeros.
    if (i < b.size()) num += b(i) * power;
    if (i < a.size()) den += a(i) * power;
    power *= z_inv;
  }
  return std::abs(num / den);
}

// Analog frequency (rad/s) that the bilinear transform with design rate 2 maps f onto.
double prewarp(double f) {
  // The factor 4 is twice the design rate. For f = 0.5 the tangent is 1, so the result is 4 rad/s;
  // it grows without bound as f nears 1.
  return 4.0 * std::tan(kPi * f / 2.0);
}

// The Butterworth magnitude of each band form at the pre-warped frequency of f.
double butterworth_magnitude(int order, double f, double w0, double w1, BandType band) {
  // Each form is reduced to a low-pass ratio whose magnitude is 1 at an edge. f must be above 0,
  // as the high-pass and band forms divide by omega.
  const double omega = prewarp(f);
  const double lo = prewarp(w0);
  double ratio = 0.0;
  switch (band) {
    case Eigen::LowPass:
      ratio = omega / lo;
      break;
    case Eigen::HighPass:
      ratio = lo / omega;
      break;
    case Eigen::BandPass:
    case Eigen::BandStop: {
      const double hi = prewarp(w1);
      const double centre_sq = lo * hi;
      const double width = hi - lo;
      // At omega = lo this is (lo * lo - lo * hi) / (lo * (hi - lo)) = -1, and at omega = hi it is
      // +1. The even exponent below drops the sign, so both edges land on 1 / sqrt(2).
      ratio = (omega * omega - centre_sq) / (omega * width);
      if (band == Eigen::BandStop) ratio = 1.0 / ratio;
      break;
    }
  }
  return 1.0 / std::sqrt(1.0 + std::pow(ratio, 2.0 * order));
}

TEST(GammaLn, AgreesWithTheStandardLogGamma) {
  std::vector<double> arguments;
  for (double x = 0.05; x <= 50.0; x += 0.0137) arguments.push_back(x);
  // The edges between the approximation's ranges, and the asymptotic range far out.
  for (double x :
       {0.5, 0.6796875, 0.68, 1.0, 1.5, 1.5000001, 2.0, 4.0, 4.0000001, 12.0, 12.0000001, 171.5, 1e6, 1e15}) {
    arguments.push_back(x);
  }
  for (double x : arguments) {
    const double expected = std::lgamma(x);
    // The tolerance is relative for large results but absolute below 1, because ln(gamma) is zero
    // at x = 1 and x = 2, where a purely relative bound would shrink to nothing.
    EXPECT_NEAR(_gammaln(x), expected, 1e-14 * std::max(1.0, std::abs(expected))) << "x = " << x;
  }
}

TEST(GammaLn, SpecialArguments) {
  EXPECT_EQ(_gammaln(0.0), std::numeric_limits<double>::infinity());
  // Close to zero gamma(x) approaches 1 / x, so the logarithm reduces to -ln(x) and can be
  // compared exactly.
  EXPECT_EQ(_gammaln(1e-300), -std::log(1e-300));
  EXPECT_EQ(_gammaln(2.220446049250313e-16), -std::log(2.220446049250313e-16));
  EXPECT_TRUE(std::isnan(_gammaln(-2.5)));
  EXPECT_EQ(_gammaln(kNaN), 0.0);
  // Whole numbers, as the binomial coefficients use them: ln((n - 1)!).
  double log_factorial = 0.0;
  for (int n = 1; n <= 30; ++n) {
    EXPECT_NEAR(_gammaln(static_cast<double>(n)), log_factorial, 1e-13 * std::max(1.0, log_factorial)) << n;
    // Added after the check, so that iteration n compares against ln((n - 1)!); at n = 3 the sum
    // is ln(1) + ln(2).
    log_factorial += std::log(static_cast<double>(n));
  }
}

TEST(ButterworthPrototype, ThirdOrderPoles) {
  // Filled beforehand so that a resize by the call would show in the size check at the end.
  VectorXcd zeros(2);
  zeros << 7.0, 8.0;
  VectorXcd poles;
  double gain = 0.0;
  Eigen::internal::buttap(&zeros, &poles, &gain, 3);
  ASSERT_EQ(poles.size(), 3);
  // The poles lie on the left half of the unit circle at 120, 180 and 240 degrees, and are
  // expected in that order.
  EXPECT_NEAR(poles(0).real(), -0.5, 1e-15);
  EXPECT_NEAR(poles(0).imag(), std::sqrt(3.0) / 2.0, 1e-15);
  EXPECT_EQ(poles(1).real(), -1.0);
  EXPECT_EQ(poles(1).imag(), std::cos(kPi / 2.0));  // the rounding residue, not 0
  EXPECT_NEAR(poles(2).real(), -0.5, 1e-15);
  EXPECT_NEAR(poles(2).imag(), -std::sqrt(3.0) / 2.0, 1e-15);
  EXPECT_EQ(gain, 1.0);
  EXPECT_EQ(zeros.size(), 2);  // untouched
  EXPECT_THROW(Eigen::internal::buttap(&zeros, &poles, &gain, -1), std::bad_alloc);
}

TEST(Polynomial, FromRoots) {
  VectorXcd roots(3);
  roots << 1.0, 2.0, 3.0;
  VectorXcd c;
  Eigen::internal::poly(&c, roots);
  ASSERT_EQ(c.size(), 4);
  // Highest power first: (s - 1)(s - 2)(s - 3) = s^3 - 6s^2 + 11s - 6. Small whole numbers are
  // exact in double, hence the strict equality.
  const double expected[] = {1.0, -6.0, 11.0, -6.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c(i), std::complex<double>(expected[i], 0.0)) << i;

  // A conjugate pair gives s^2 + 2s + 2.
  VectorXcd pair(2);
  pair << std::complex<double>(-1.0, 1.0), std::complex<double>(-1.0, -1.0);
  Eigen::internal::poly(&c, pair);
  EXPECT_EQ(c, (VectorXcd(3) << 1.0, 2.0, 2.0).finished());

  // With no roots the product is empty, which leaves the constant polynomial 1.
  Eigen::internal::poly(&c, VectorXcd());
  EXPECT_EQ(c, VectorXcd::Ones(1));
}

TEST(Normalize, RemovesLeadingZerosOfTheDenominatorOnly) {
  VectorXd b(1);
  b << 2.0;
  VectorXd a(4);
  // Zeros of either sign are dropped, leaving 2, 4. Both vectors are then divided by the leading
  // 2, giving b = 1 and a = 1, 2.
  a << 0.0, -0.0, 2.0, 4.0;
  Eigen::internal::normalize(&b, &a);
  EXPECT_EQ(b, VectorXd::Ones(1));
  EXPECT_EQ(a, (VectorXd(2) << 1.0, 2.0).finished());

  VectorXd zero_b = VectorXd::Ones(1);
  // An all-zero denominator keeps its last entry instead of becoming empty, so the division by
  // zero shows up as non-finite coefficients.
  VectorXd zero_a = VectorXd::Zero(1);
  Eigen::internal::normalize(&zero_b, &zero_a);
  ASSERT_EQ(zero_a.size(), 1);
  EXPECT_FALSE(std::isfinite(zero_b(0)));
  EXPECT_FALSE(std::isfinite(zero_a(0)));
}

TEST(AnalogTransforms, NumeratorOfHigherDegreeThanTheDenominator) {
  // H(s) = s + 2 at wo = 3: H(s / 3) = s / 3 + 2, and H(3 / s) = (2 s + 3) / s.
  VectorXcd b(2);
  b << 1.0, 2.0;
  VectorXcd a = VectorXcd::Ones(1);
  Eigen::internal::lp2lp(&b, &a, 3.0);
  EXPECT_EQ(b, (VectorXcd(2) << 1.0 / 3.0, 2.0).finished());
  EXPECT_EQ(a, VectorXcd::Ones(1));

  // The transforms overwrite their arguments, so the inputs are set again before the second one.
  b << 1.0, 2.0;
  a = VectorXcd::Ones(1);
  Eigen::internal::lp2hp(&b, &a, 3.0);
  EXPECT_EQ(b, (VectorXcd(2) << 2.0, 3.0).finished());
  EXPECT_EQ(a, (VectorXcd(2) << 1.0, 0.0).finished());
}

TEST(IirFilter, ClosedFormLowAndHighPass) {
  for (double w : {0.05, 0.16, 0.5, 0.8}) {
    SCOPED_TRACE(w);
    // This is the pre-warped edge divided by 4. At w = 0.5 it is 1, and the first-order filter
    // becomes b = 0.5, 0.5 and a = 1, 0.
    const double c = std::tan(kPi * w / 2.0);
    const Design first = design(1, w, -1.0, Eigen::LowPass);
    ASSERT_TRUE(first.ok);
    const VectorXd b1 = (VectorXd(2) << c / (1 + c), c / (1 + c)).finished();
    const VectorXd a1 = (VectorXd(2) << 1.0, (c - 1) / (c + 1)).finished();
    EXPECT_TRUE(first.b.isApprox(b1, 1e-13)) << first.b.transpose();
    EXPECT_TRUE(first.a.isApprox(a1, 1e-13)) << first.a.transpose();

    const double d = 1 + std::sqrt(2.0) * c + c * c;
    // Low-pass and high-pass designs with the same edge share their poles, so one denominator
    // serves both checks.
    const VectorXd a2 =
        (VectorXd(3) << 1.0, 2 * (c * c - 1) / d, (1 - std::sqrt(2.0) * c + c * c) / d).finished();
    const Design low = design(2, w, -1.0, Eigen::LowPass);
    const Design high = design(2, w, -1.0, Eigen::HighPass);
    ASSERT_TRUE(low.ok && high.ok);
    EXPECT_TRUE(low.b.isApprox((VectorXd(3) << c * c, 2 * c * c, c * c).finished() / d, 1e-13));
    EXPECT_TRUE(low.a.isApprox(a2, 1e-13));
    EXPECT_TRUE(high.b.isApprox((VectorXd(3) << 1.0, -2.0, 1.0).finished() / d, 1e-13));
    EXPECT_TRUE(high.a.isApprox(a2, 1e-13));
    EXPECT_EQ(low.a(0), 1.0);
  }

  const Design third = design(3, 0.5, -1.0, Eigen::LowPass);
  ASSERT_TRUE(third.ok);
  // With c = 1 the third-order filter is (1 + z^-1)^3 / (6 + 2 z^-2). Dividing by 6 gives this
  // numerator and the denominator 1, 0, 1/3, 0, whose zero terms need absolute bounds.
  const VectorXd b3 = (VectorXd(4) << 1.0 / 6, 0.5, 0.5, 1.0 / 6).finished();
  EXPECT_LT((third.b - b3).cwiseAbs().maxCoeff(), 1e-15);
  EXPECT_EQ(third.a(0), 1.0);
  EXPECT_LT(std::abs(third.a(1)), 1e-15);
  EXPECT_NEAR(third.a(2), 1.0 / 3, 1e-15);
  EXPECT_LT(std::abs(third.a(3)), 1e-15);
}

TEST(IirFilter, FrequencyResponseIsButterworthAfterPrewarp) {
  struct Case {
    int order;
    double w0, w1;
    BandType band;
  };
  const Case cases[] = {
      {1, 0.16, -1.0, Eigen::LowPass}, {2, 0.16, -1.0, Eigen::LowPass}, {5, 0.3, -1.0, Eigen::LowPass},
      {8, 0.6, -1.0, Eigen::LowPass},  {1, 0.2, -1.0, Eigen::HighPass}, {4, 0.45, -1.0, Eigen::HighPass},
      {1, 0.2, 0.4, Eigen::BandPass},  {3, 0.1, 0.35, Eigen::BandPass}, {4, 0.3, 0.5, Eigen::BandPass},
      {1, 0.2, 0.4, Eigen::BandStop},  {2, 0.25, 0.6, Eigen::BandStop}, {4, 0.3, 0.5, Eigen::BandStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << " band " << c.band << " " << c.w0 << " "
                                    << c.w1);
    const Design d = design(c.order, c.w0, c.w1, c.band);
    ASSERT_TRUE(d.ok);
    const bool two_edges = c.band == Eigen::BandPass || c.band == Eigen::BandStop;
    // The band transforms double the degree: order 4 gives 9 coefficients for a band-pass, while
    // an order 5 low-pass gives 6.
    const Eigen::Index expected_length = two_edges ? 2 * c.order + 1 : c.order + 1;
    ASSERT_EQ(d.b.size(), expected_length);
    ASSERT_EQ(d.a.size(), expected_length);
    EXPECT_EQ(d.a(0), 1.0);
    // The sweep starts above 0 and stops below 1, staying clear of the division by omega at DC and
    // the unbounded tangent at Nyquist.
    for (double f = 0.01; f < 1.0; f += 0.0173) {
      EXPECT_NEAR(magnitude(d.b, d.a, f), butterworth_magnitude(c.order, f, c.w0, c.w1, c.band), 1e-9) << f;
    }
    // Half power at the edges.
    EXPECT_NEAR(magnitude(d.b, d.a, c.w0), std::sqrt(0.5), 1e-9);
    if (two_edges) {
      EXPECT_NEAR(magnitude(d.b, d.a, c.w1), std::sqrt(0.5), 1e-9);
    }
    if (c.band == Eigen::BandPass) {
      // A band-pass numerator is a multiple of (1 - z^-2)^order, with its zeros split between DC
      // and Nyquist, so odd powers vanish. For order 1 it has the form g, 0, -g.
      for (Eigen::Index i = 1; i < d.b.size(); i += 2) EXPECT_LT(std::abs(d.b(i)), 1e-12) << i;
    }
  }
}

TEST(IirFilter, OrderZeroIsTheIdentity) {
  const Design d = design(0, 0.3, -1.0, Eigen::LowPass);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.b, VectorXd::Ones(1));
  EXPECT_EQ(d.a, VectorXd::Ones(1));
}

TEST(IirFilter, RejectedRequestsLeaveTheCoefficientsAlone) {
  struct Case {
    double w1;
    // Plain integers, so that values outside the enumerations can be listed and cast at the call.
    int band;
    int family;
  };
  const Case cases[] = {
      {-0.999, Eigen::LowPass, Eigen::Butterworth},
      {kNaN, Eigen::LowPass, Eigen::Butterworth},
      {0.5, Eigen::HighPass, Eigen::Butterworth},
      {-1.0, 4, Eigen::Butterworth},
      {-1.0, -1, Eigen::Butterworth},
      {-1.0, Eigen::LowPass, 0},
      {0.5, Eigen::BandPass, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w1 << " " << c.band << " " << c.family);
    // Marker values and unequal lengths make a write or a resize visible after the refusal.
    VectorXd b = VectorXd::Constant(5, 7.0);
    VectorXd a = VectorXd::Constant(2, 9.0);
    const double wn[2] = {0.2, c.w1};
    EXPECT_FALSE(Eigen::iirfilter(&b, &a, 2, wn, nullptr, nullptr, static_cast<BandType>(c.band),
                                  static_cast<FilterType>(c.family)));
    EXPECT_EQ(b, VectorXd::Constant(5, 7.0));
    EXPECT_EQ(a, VectorXd::Constant(2, 9.0));
  }
  // Any second frequency is a band edge.
  EXPECT_TRUE(design(2, 0.2, kNaN, Eigen::BandPass).ok);
}

TEST(IirFilter, NegativeOrderThrowsBadAlloc) {
  VectorXd b = VectorXd::Constant(2, 7.0);
  VectorXd a = VectorXd::Constant(2, 9.0);
  const double wn[2] = {0.2, -1.0};
  // A negative order is reported by an exception, not by a false return, and it is thrown before
  // either output changes.
  EXPECT_THROW(Eigen::iirfilter(&b, &a, -3, wn, nullptr, nullptr, Eigen::LowPass, Eigen::Butterworth),
               std::bad_alloc);
  EXPECT_EQ(b, VectorXd::Constant(2, 7.0));
  EXPECT_EQ(a, VectorXd::Constant(2, 9.0));
}

}  // namespace
