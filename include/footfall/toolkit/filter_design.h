// Digital Butterworth filter design in transfer-function form.
//
// The design takes the classical analog route: Butterworth prototype (poles on the left half of
// the unit circle) -> polynomials -> analog frequency transformation (low-pass, high-pass,
// band-pass, band-stop) -> bilinear transform with pre-warped frequencies. The design sampling
// frequency is 2, so every frequency is a fraction of the Nyquist frequency (1.0 = half the
// sampling rate).
//
// Coefficient convention: element i of the digital b (numerator) and a (denominator) multiplies
// z^-i, and a[0] is 1 after a design. Analog polynomials are complex vectors with the highest power
// of s first. Binomial coefficients are formed in floating point through the log-gamma function,
// so they are close to, not always exactly, the integers; the transformations follow a fixed order
// of arithmetic so that a design is reproducible to the last bit.
#pragma once

#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <numbers>
#include <utility>

#include <Eigen/Core>

// Natural logarithm of the gamma function, ln |Γ(x)| for x > 0, after W. J. Cody's rational
// Chebyshev approximation (routine ALGAMA of the SPECFUN package), accurate to about 1e-15.
// x == 0 gives +infinity; 0 < x <= DBL_EPSILON gives -ln x; negative x gives NaN (the routine is
// meant for positive arguments); NaN gives 0. Used with T = double.
template <typename T>
T _gammaln(T x);

namespace Eigen {

// Frequency band of a design. The values are part of the interface: callers may pass any int.
enum BandType : int { LowPass = 0, HighPass = 1, BandPass = 2, BandStop = 3 };

// Filter family. Only Butterworth is designed.
enum FilterType : int { Butterworth = 1 };

// Designs a digital Butterworth filter of order N and writes its coefficients to *b and *a.
//
//   Wn   two frequencies, fractions of the Nyquist frequency; both are always read.
//        LowPass, HighPass: Wn[0] the cut-off (-3 dB), Wn[1] exactly -1.0 (no second edge).
//        BandPass, BandStop: Wn[0] the lower and Wn[1] the upper band edge.
//   rp, rs   never read (no ripple in the Butterworth family); pass nullptr.
//
// Lengths on success: N + 1 coefficients in b and in a for LowPass and HighPass, 2N + 1 for
// BandPass and BandStop. Order 0 gives b = a = [1].
//
// Returns false, leaving *b and *a untouched, when bt is LowPass or HighPass and Wn[1] is not
// exactly -1.0 (NaN included), when bt is none of the four bands, or when ft is not Butterworth.
// Frequencies are not validated: an edge outside (0, 1) or an empty band gives whatever the
// formulas give (a zero band width divides by zero), and the result is still true.
// A negative N throws std::bad_alloc, leaving *b and *a untouched. The cost grows as N^3 and the
// transfer-function form loses accuracy quickly above order 10; the analyses use orders 1 and 2.
inline bool iirfilter(VectorXd* b, VectorXd* a, int N, const double* Wn, const double* rp, const double* rs,
                      BandType bt, FilterType ft);

namespace internal {

// Analog Butterworth prototype of order N with unit cut-off: *p receives the N poles
// j e^(j theta_k), theta_k = ((2k - 1) / (2N)) pi for k = 1..N, from near +j to near -j; *k receives
// the gain 1.0; *z (no zeros) is not touched. For odd N the real pole keeps the rounding residue of
// cos(pi/2) as its imaginary part. Throws std::bad_alloc for a negative N.
inline void buttap(VectorXcd* z, VectorXcd* p, double* k, int N);

// *c receives the monic polynomial, highest power first, whose roots are `roots`: n roots give
// n + 1 coefficients, no roots give [1]. The roots are multiplied in the order r[0], r[n-1], ...,
// r[1].
template <typename Coefficients, typename Roots>
void poly(Coefficients* c, const Roots& roots);

// Analog frequency transformations of H(s) = b(s) / a(s), in place, each ending with the
// normalisation a[0] = 1 (leading exact zeros of a removed first; b is never trimmed):
//   lp2lp: H(s / wo), low-pass of cut-off wo (rad/s);
//   lp2hp: H(wo / s), high-pass of cut-off wo;
//   lp2bp: H((s^2 + wo^2) / (s bw)), band-pass of centre wo and width bw;
//   lp2bs: H(s bw / (s^2 + wo^2)), band-stop of centre wo and width bw.
// lp2bp and lp2bs double the degree.
inline void lp2lp(VectorXcd* b, VectorXcd* a, double wo);
inline void lp2hp(VectorXcd* b, VectorXcd* a, double wo);
inline void lp2bp(VectorXcd* b, VectorXcd* a, double wo, double bw);
inline void lp2bs(VectorXcd* b, VectorXcd* a, double wo, double bw);

// Digital b and a from the analog bs and as by the bilinear transform
// s = 2 fs (1 - z^-1) / (1 + z^-1), then normalised. Only the real parts of the analog
// coefficients enter; b and a get max(degree bs, degree as) + 1 coefficients.
inline void bilinear(VectorXd* b, VectorXd* a, const VectorXcd& bs, const VectorXcd& as, double fs);

// Removes the exact leading zeros of *a (keeping at least one element) and divides *b, then *a,
// by a[0]. No tolerance and no trimming of b: a = [0] gives non-finite values.
template <typename Vector>
void normalize(Vector* b, Vector* a);

// Binomial coefficient C(n, k) for whole numbers held as doubles, through the log-gamma function;
// 0 when k > n.
inline double binomial(double n, double k);

// Divides every element of b, then of a, by a[0] after removing the exact complex zeros that lead a.
inline void normalize_complex(VectorXcd* b, VectorXcd* a);

}  // namespace internal
}  // namespace Eigen

// ---------------------------------------------------------------------------------------------
// Implementation.

template <typename T>
T _gammaln(T x) {
  // Cody's coefficients, in Horner order.
  constexpr double kD1 = -0.5772156649015329;
  constexpr double kP1[8] = {4.945235359296727,  201.8112620856775,  2290.8383738313464, 11319.672059033808,
                             28557.246356716354, 38484.962284437934, 26377.487876241954, 7225.813979700288};
  constexpr double kQ1[8] = {67.48212550303778,  1113.3323938571993, 7738.757056935398, 27639.870744033407,
                             54993.102062261576, 61611.22180066002,  36351.2759150194,  8785.536302431014};
  constexpr double kD2 = 0.42278433509846713;
  constexpr double kP2[8] = {4.974607845568932,  542.4138599891071, 15506.93864978365, 184793.29044456323,
                             1088204.7694688288, 3338152.96798703,  5106661.678927353, 3074109.0548505397};
  constexpr double kQ2[8] = {183.03283993705926, 7765.049321445006,  133190.38279660742, 1136705.8213219696,
                             5267964.117437947,  13467014.543111017, 17827365.303532742, 9533095.591844354};
  constexpr double kD4 = 1.791759469228055;
  constexpr double kP4[8] = {14745.0216605994,  2426813.3694867045, 121475557.40450932, 2663432449.630977,
                             29403789566.34554, 170266573776.5399,  492612579337.7431,  560625185622.3951};
  constexpr double kQ4[8] = {2690.5301758708993, 639388.5654300093,  41355999.30241388,  1120872109.616148,
                             14886137286.788137, 101680358627.24382, 341747634550.73773, 446315818741.9713};
  constexpr double kC[7] = {-0.001910444077728,    0.00084171387781295,    -0.0005952379913043012,
                            0.0007936507935003503, -0.0027777777777776816, 0.08333333333333333,
                            0.0057083835261};
  constexpr double kHalfLogTwoPi = 0.9189385332046728;
  constexpr double kSmall = 2.220446049250313e-16;
  constexpr double kPivot = 0.6796875;

  // Rational function num/den of Cody's sets, Horner's rule from the given starting denominator.
  const auto rational = [](const double(&num)[8], const double(&den)[8], T t, T den_start) {
    T xnum = 0;
    T xden = den_start;
    for (int i = 0; i < 8; ++i) {
      xnum = xnum * t + static_cast<T>(num[i]);
      xden = xden * t + static_cast<T>(den[i]);
    }
    return xnum / xden;
  };

  if (std::isnan(x)) return T(0);
  if (x == T(0)) return std::numeric_limits<T>::infinity();
  if (x <= static_cast<T>(kSmall)) return -std::log(x);
  if (x <= T(1.5)) {
    const bool below_pivot = x < static_cast<T>(kPivot);
    const T corr = below_pivot ? -std::log(x) : T(0);
    const T xm = below_pivot ? x : x - T(1);
    if (x <= T(0.5) || x >= static_cast<T>(kPivot)) {
      return corr + xm * (static_cast<T>(kD1) + xm * rational(kP1, kQ1, xm, T(1)));
    }
    const T xm2 = x - T(1);
    return corr + xm2 * (static_cast<T>(kD2) + xm2 * rational(kP2, kQ2, xm2, T(1)));
  }
  if (x <= T(4)) {
    const T xm2 = x - T(2);
    return xm2 * (static_cast<T>(kD2) + xm2 * rational(kP2, kQ2, xm2, T(1)));
  }
  if (x <= T(12)) {
    const T xm4 = x - T(4);
    return static_cast<T>(kD4) + xm4 * rational(kP4, kQ4, xm4, T(-1));
  }
  // Asymptotic (Stirling) series in 1/x^2.
  const T xsq = x * x;
  T r = static_cast<T>(kC[6]);
  for (int i = 0; i < 6; ++i) r = r / xsq + static_cast<T>(kC[i]);
  r = r / x;
  const T log_x = std::log(x);
  return (log_x - T(1)) * x + (T(-0.5) * log_x + (r + static_cast<T>(kHalfLogTwoPi)));
}

namespace Eigen {
namespace internal {

inline double binomial(double n, double k) {
  if (!(n >= k)) return 0.0;
  return std::exp(_gammaln(n + 1.0) - _gammaln(n - k + 1.0) - _gammaln(k + 1.0));
}

inline double integer_power(double base, Index exponent) {
  return std::pow(base, static_cast<double>(exponent));
}

inline void buttap(VectorXcd* /*z*/, VectorXcd* p, double* k, int N) {
  // A negative order is reported the same way in every build type, before anything is written.
  if (N < 0) throw std::bad_alloc();
  VectorXcd poles(N);
  for (int i = 1; i <= N; ++i) {
    // Formed in double, where 2k - 1 and 2N are exact for every int order.
    const double theta = ((2.0 * i - 1.0) / (2.0 * N)) * std::numbers::pi;
    poles(i - 1) = std::complex<double>(-std::sin(theta), std::cos(theta));
  }
  *p = std::move(poles);
  *k = 1.0;
}

template <typename Coefficients, typename Roots>
void poly(Coefficients* c, const Roots& roots) {
  using Complex = typename Coefficients::Scalar;
  const Index n = roots.size();
  Coefficients result = Coefficients::Zero(n + 1);
  if (n == 0) {
    result(0) = Complex(1);
    *c = std::move(result);
    return;
  }
  result(n - 1) = Complex(1);
  result(n) = -roots(0);
  for (Index m = n - 1; m >= 1; --m) {
    for (Index idx = m - 1; idx <= n - 1; ++idx) result(idx) = result(idx + 1) - roots(m) * result(idx);
    result(n) = (-roots(m)) * result(n);
  }
  *c = std::move(result);
}

inline void normalize_complex(VectorXcd* b, VectorXcd* a) {
  Index leading_zeros = 0;
  while (a->size() - leading_zeros >= 2 && (*a)(leading_zeros).real() == 0.0 &&
         (*a)(leading_zeros).imag() == 0.0) {
    ++leading_zeros;
  }
  if (leading_zeros > 0) *a = a->tail(a->size() - leading_zeros).eval();
  // x / a0 as x conj(a0) / |a0|^2, the naive complex quotient.
  const std::complex<double> a0 = (*a)(0);
  const std::complex<double> a0_conj = std::conj(a0);
  const double a0_norm = a0.real() * a0.real() + a0.imag() * a0.imag();
  for (auto& coefficient : *b) coefficient = coefficient * a0_conj / a0_norm;
  for (auto& coefficient : *a) coefficient = coefficient * a0_conj / a0_norm;
}

inline void lp2lp(VectorXcd* b, VectorXcd* a, double wo) {
  const Index P = b->size() - 1;
  const Index Q = a->size() - 1;
  const Index M = std::max(P, Q) + 1;
  VectorXd pwo(M);
  for (Index i = 0; i < M; ++i) pwo(i) = integer_power(wo, M - 1 - i);
  const Index s1 = std::max<Index>(P - Q, 0);
  const Index s2 = std::max<Index>(Q - P, 0);
  for (Index i = 0; i <= P; ++i) (*b)(i) = ((*b)(i)*pwo(s1)) / pwo(s2 + i);
  for (Index i = 0; i <= Q; ++i) (*a)(i) = ((*a)(i)*pwo(s1)) / pwo(s1 + i);
  normalize_complex(b, a);
}

inline void lp2hp(VectorXcd* b, VectorXcd* a, double wo) {
  const Index P = b->size() - 1;
  const Index Q = a->size() - 1;
  const Index M = std::max(P, Q) + 1;
  VectorXd pwo(M);
  for (Index i = 0; i < M; ++i) pwo(i) = integer_power(wo, i);
  VectorXcd b_new = VectorXcd::Zero(M);
  VectorXcd a_new = VectorXcd::Zero(M);
  if (a->size() >= b->size()) {
    for (Index i = 0; i < M; ++i) a_new(i) = (*a)(M - 1 - i) * pwo(i);
    for (Index i = 0; i <= P; ++i) b_new(i) = pwo(i) * (*b)(P - i);
  } else {
    for (Index i = 0; i < M; ++i) b_new(i) = (*b)(M - 1 - i) * pwo(i);
    for (Index i = 0; i <= Q; ++i) a_new(i) = pwo(i) * (*a)(Q - i);
  }
  *b = std::move(b_new);
  *a = std::move(a_new);
  normalize_complex(b, a);
}

// Band-pass coefficients of one polynomial of degree `degree` (highest power first), for
// lp2bp: out[out_degree - j] = sum over i, k with ma - i + 2k = j of
// (wo^2)^(i - k) (C(i, k) c[degree - i]) / bw^i.
inline VectorXcd band_pass_polynomial(const VectorXcd& c, Index degree, Index ma, double wosq, double bw) {
  const Index out_degree = degree + ma;
  VectorXcd out = VectorXcd::Zero(out_degree + 1);
  for (Index i = 0; i <= degree; ++i) {
    for (Index k = 0; k <= i; ++k) {
      const Index j = ma - i + 2 * k;
      out(out_degree - j) += (integer_power(wosq, i - k) *
                              (binomial(static_cast<double>(i), static_cast<double>(k)) * c(degree - i))) /
                             integer_power(bw, i);
    }
  }
  return out;
}

// Replaces b and a by transform(polynomial, its degree) of each, then normalises them.
template <typename Transform>
void transform_pair(VectorXcd* b, VectorXcd* a, Transform transform) {
  VectorXcd b_new = transform(*b, b->size() - 1);
  VectorXcd a_new = transform(*a, a->size() - 1);
  *b = std::move(b_new);
  *a = std::move(a_new);
  normalize_complex(b, a);
}

inline void lp2bp(VectorXcd* b, VectorXcd* a, double wo, double bw) {
  const Index ma = std::max(b->size(), a->size()) - 1;
  const double wosq = wo * wo;
  transform_pair(
      b, a, [&](const VectorXcd& c, Index degree) { return band_pass_polynomial(c, degree, ma, wosq, bw); });
}

// Band-stop coefficients of one polynomial of degree `degree` for lp2bs:
// out[2M - j] = sum over i, k with i + 2k = j of (wo^2)^(M - i - k) (C(M - i, k) c[degree - i]) bw^i.
inline VectorXcd band_stop_polynomial(const VectorXcd& c, Index degree, Index M, double wosq, double bw) {
  VectorXcd out = VectorXcd::Zero(2 * M + 1);
  for (Index i = 0; i <= degree; ++i) {
    for (Index k = 0; k <= M - i; ++k) {
      const Index j = i + 2 * k;
      out(2 * M - j) += (integer_power(wosq, M - i - k) *
                         (binomial(static_cast<double>(M - i), static_cast<double>(k)) * c(degree - i))) *
                        integer_power(bw, i);
    }
  }
  return out;
}

inline void lp2bs(VectorXcd* b, VectorXcd* a, double wo, double bw) {
  const Index M = std::max(b->size(), a->size()) - 1;
  const double wosq = wo * wo;
  transform_pair(
      b, a, [&](const VectorXcd& c, Index degree) { return band_stop_polynomial(c, degree, M, wosq, bw); });
}

// Digital coefficients of one analog polynomial of degree `degree` under the bilinear transform:
// out[j] = sum over i, k, l with k + l = j of C(i, k) C(M - i, l) re(c[degree - i]) (2 fs)^i (-1)^k.
inline VectorXd bilinear_polynomial(const VectorXcd& c, Index degree, Index M, double fs) {
  VectorXd out = VectorXd::Zero(M + 1);
  for (Index i = 0; i <= degree; ++i) {
    for (Index k = 0; k <= i; ++k) {
      for (Index l = 0; l <= M - i; ++l) {
        out(k + l) += binomial(static_cast<double>(i), static_cast<double>(k)) *
                      binomial(static_cast<double>(M - i), static_cast<double>(l)) * c(degree - i).real() *
                      integer_power(2.0 * fs, i) * integer_power(-1.0, k);
      }
    }
  }
  return out;
}

inline void bilinear(VectorXd* b, VectorXd* a, const VectorXcd& bs, const VectorXcd& as, double fs) {
  const Index P = bs.size() - 1;
  const Index Q = as.size() - 1;
  const Index M = std::max(P, Q);
  VectorXd b_new = bilinear_polynomial(bs, P, M, fs);
  VectorXd a_new = bilinear_polynomial(as, Q, M, fs);
  normalize(&b_new, &a_new);
  *b = std::move(b_new);
  *a = std::move(a_new);
}

template <typename Vector>
void normalize(Vector* b, Vector* a) {
  Index leading_zeros = 0;
  while (a->size() - leading_zeros >= 2 && (*a)(leading_zeros) == 0.0) ++leading_zeros;
  if (leading_zeros > 0) *a = a->tail(a->size() - leading_zeros).eval();
  const auto a0 = (*a)(0);
  *b /= a0;
  *a /= a0;
}

}  // namespace internal

inline bool iirfilter(VectorXd* b, VectorXd* a, int N, const double* Wn, const double* /*rp*/,
                      const double* /*rs*/, BandType bt, FilterType ft) {
  // The design sampling frequency; frequencies are then fractions of the Nyquist frequency.
  constexpr double kDesignRate = 2.0;
  constexpr double kNoSecondEdge = -1.0;

  const bool one_edge = bt == LowPass || bt == HighPass;
  if (one_edge && !(Wn[1] == kNoSecondEdge)) return false;
  if (!one_edge && bt != BandPass && bt != BandStop) return false;

  const double w0 = 2.0 * kDesignRate * std::tan(Wn[0] * std::numbers::pi * 0.5);
  double wo = w0;
  double bw = 0.0;
  if (!one_edge) {
    const double w1 = 2.0 * kDesignRate * std::tan(Wn[1] * std::numbers::pi * 0.5);
    bw = w1 - w0;
    wo = std::sqrt(w1 * w0);
  }
  if (ft != Butterworth) return false;

  VectorXcd zeros;
  VectorXcd poles;
  double gain = 0.0;
  internal::buttap(&zeros, &poles, &gain, N);

  VectorXcd bs;
  VectorXcd as;
  internal::poly(&bs, zeros);
  bs *= std::complex<double>(gain, 0.0);
  internal::poly(&as, poles);

  switch (bt) {
    case LowPass:
      internal::lp2lp(&bs, &as, wo);
      break;
    case HighPass:
      internal::lp2hp(&bs, &as, wo);
      break;
    case BandPass:
      internal::lp2bp(&bs, &as, wo, bw);
      break;
    case BandStop:
      internal::lp2bs(&bs, &as, wo, bw);
      break;
  }
  internal::bilinear(b, a, bs, as, kDesignRate);
  return true;
}

}  // namespace Eigen
