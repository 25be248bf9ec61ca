#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/toolkit/toolkit.h>

namespace {

using Eigen::VectorXd;
using Matrix3Columns = Eigen::Matrix<double, Eigen::Dynamic, 3>;

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
const std::string kZeroDenominatorLine =
    "Impossible to filter the signal, the first element of the denominator is equal to 0.\n";

VectorXd vec(std::initializer_list<double> values) {
  VectorXd v(static_cast<Eigen::Index>(values.size()));
  Eigen::Index i = 0;
  for (double value : values) v(i++) = value;
  return v;
}

VectorXd padded(const VectorXd& c, Eigen::Index length) {
  VectorXd p = VectorXd::Zero(length);
  p.head(c.size()) = c;
  return p;
}

struct Coefficients {
  VectorXd b, a;
};

// The direct form II transposed recurrence as written, every a term included, from the state z:
// the values that every pass must give bit for bit, whatever shortcut it takes.
VectorXd reference_pass(const VectorXd& b, const VectorXd& a, const VectorXd& x, VectorXd& z) {
  const Eigen::Index n = b.size();
  VectorXd y(x.size());
  for (Eigen::Index k = 0; k < x.size(); ++k) {
    y(k) = b(0) * x(k) + z(0);
    for (Eigen::Index i = 0; i + 2 < n; ++i) z(i) = (z(i + 1) - a(i + 1) * y(k)) + b(i + 1) * x(k);
    z(n - 2) = b(n - 1) * x(k) - a(n - 1) * y(k);
  }
  return y;
}

// Equal values, zeros of the same sign, and NaN exactly where the other has NaN.
testing::AssertionResult same_bits(const VectorXd& actual, const VectorXd& expected) {
  if (actual.size() != expected.size()) return testing::AssertionFailure() << "sizes differ";
  for (Eigen::Index i = 0; i < actual.size(); ++i) {
    const bool both_nan = std::isnan(actual(i)) && std::isnan(expected(i));
    if (!both_nan && (actual(i) != expected(i) || std::signbit(actual(i)) != std::signbit(expected(i)))) {
      return testing::AssertionFailure() << "at " << i << ": " << actual(i) << " instead of " << expected(i);
    }
  }
  return testing::AssertionSuccess();
}

Coefficients design(int order, double cutoff, Eigen::BandType band) {
  Coefficients c;
  const double wn[2] = {cutoff, -1.0};
  Eigen::iirfilter(&c.b, &c.a, order, wn, nullptr, nullptr, band, Eigen::Butterworth);
  return c;
}

Coefficients low_pass(int order, double cutoff) {
  return design(order, cutoff, Eigen::LowPass);
}

// The state in which a unit constant input stays: the output is then the gain at zero frequency
// G = sum b / sum a, and each delay of the direct form II transposed holds
// z[i] = sum over j > i of (b[j] - a[j] G). b and a are normalised and equally long.
VectorXd steady_state_by_hand(const VectorXd& b, const VectorXd& a) {
  const double gain = b.sum() / a.sum();
  VectorXd z(b.size() - 1);
  double tail = 0.0;
  for (Eigen::Index i = b.size() - 2; i >= 0; --i) {
    tail += b(i + 1) - a(i + 1) * gain;
    z(i) = tail;
  }
  return z;
}

// Zero-phase filtering written out: x extended by `edge` point-reflected samples at each end, one
// pass from the steady state zi times the first extended sample, the same pass over the reversed
// result, reversed back and cut. b and a are normalised and equally long.
VectorXd filtfilt_by_hand(const VectorXd& b, const VectorXd& a, const VectorXd& x, Eigen::Index edge,
                          const VectorXd& zi) {
  const Eigen::Index length = x.size();
  VectorXd extended(length + 2 * edge);
  for (Eigen::Index i = 0; i < edge; ++i) {
    extended(i) = 2.0 * x(0) - x(edge - i);
    extended(edge + length + i) = 2.0 * x(length - 1) - x(length - 2 - i);
  }
  extended.segment(edge, length) = x;
  VectorXd state = zi * extended(0);
  const VectorXd forward = reference_pass(b, a, extended, state).reverse();
  state = zi * forward(0);
  const VectorXd backward = reference_pass(b, a, forward, state).reverse();
  return backward.segment(edge, length);
}

TEST(Filter, DirectFormPasses) {
  struct Case {
    VectorXd b, a, x, zi, y, zf;
  };
  const Case cases[] = {
      // An integrator, then a decaying pole.
      {vec({1}), vec({1, -1}), vec({1, 0, 0, 0}), vec({0}), vec({1, 1, 1, 1}), vec({1})},
      {vec({1}), vec({1, -0.5}), vec({1, 0, 0}), vec({0}), vec({1, 0.5, 0.25}), vec({0.125})},
      // b and a divided by a[0] = 2.
      {vec({2, 2}), vec({2, 0}), vec({1, 2, 3}), vec({0}), vec({1, 3, 5}), vec({3})},
      // The initial state enters the first output; b longer than a pads a with zeros.
      {vec({1, 1, 1}), vec({1}), vec({1, 1}), vec({5, 7}), vec({6, 9}), vec({2, 1})},
      // One coefficient each: a plain gain, without state.
      {vec({3}), vec({2}), vec({1, -2}), VectorXd(), vec({1.5, -3}), VectorXd()},
      // Feedback of second order from a state: y0 = 1 + 1; z = ((-1 - 0.5 * 2) + 2, 3 + 0.25 * 2);
      // y1 = 0 + 0; z = (3.5, 0); y2 = 2 + 3.5; z = ((0 - 0.5 * 5.5) + 4, 6 + 0.25 * 5.5).
      {vec({1, 2, 3}), vec({1, 0.5, -0.25}), vec({1, 0, 2}), vec({1, -1}), vec({2, 0, 5.5}),
       vec({1.25, 7.375})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "b " << c.b.transpose() << " a " << c.a.transpose());
    VectorXd zf;
    const VectorXd y = Eigen::filter(c.b, c.a, c.x, c.zi, zf);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(zf, c.zf);
  }
}

TEST(Filter, MovingAveragesGiveTheRecurrencesValuesBitForBit) {
  // Without feedback the a terms add only zeros, yet 0 times an infinite or NaN output is NaN and
  // fills the delay line, and subtracting a zero turns a -0 in it into +0.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Eigen::Index length = 1500;
  VectorXd wave(length);
  for (Eigen::Index i = 0; i < length; ++i) wave(i) = 40.0 * std::sin(0.05 * i) + 3.0 * std::cos(1.7 * i);
  std::vector<VectorXd> signals(6, wave);
  signals[1](700) = kInf;
  signals[2](301) = kNaN;
  signals[3].segment(400, 40).setConstant(-0.0);  // a run of -0 where the wave is negative
  signals[3].segment(900, 3) << -0.0, -1e-310, 0.0;
  for (int gap : {3, 10, 25}) signals[3](1100 + 10 * gap) = signals[3](1100 + 11 * gap) = -0.0;
  signals[4].segment(1000, 12).setConstant(1e308);  // sums beyond the largest double
  signals[5].setConstant(-0.0);

  for (int taps : {3, 10, 25}) {
    const VectorXd b = VectorXd::Constant(taps, 1.0 / taps);
    for (const VectorXd& a : {vec({1}), vec({1, -0.0, 0.0})}) {
      for (std::size_t s = 0; s < signals.size(); ++s) {
        SCOPED_TRACE(testing::Message() << taps << " taps, a " << a.transpose() << ", signal " << s);
        const VectorXd zi = VectorXd::LinSpaced(taps - 1, -2.0, 5.0);
        VectorXd reference_state = zi;
        const VectorXd expected = reference_pass(b, padded(a, taps), signals[s], reference_state);
        VectorXd zf;
        EXPECT_TRUE(same_bits(Eigen::filter(b, a, signals[s], zi, zf), expected));
        EXPECT_TRUE(same_bits(zf, reference_state));
      }
    }
  }
  // After the infinite sample every output is NaN, and so, after the backward pass, all of them.
  EXPECT_TRUE(Eigen::Smooth(signals[1], 10).array().isNaN().all());

  // A hand-worked case: -0 inputs with the state 5, -7; the recurrence's third output is +0.
  VectorXd zf;
  const VectorXd y =
      Eigen::filter(VectorXd::Constant(3, 1.0 / 3), vec({1}), vec({-0.0, -0.0, -0.0}), vec({5, -7}), zf);
  EXPECT_TRUE(same_bits(y, vec({5, -7, 0.0})));
  EXPECT_TRUE(same_bits(zf, vec({0.0, -0.0})));
}

TEST(Filter, StateOfTheWrongLengthIsPaddedOrCut) {
  VectorXd zf;
  // Two state values are needed; the missing one counts as 0, an extra one is ignored.
  EXPECT_EQ(Eigen::filter(vec({1, 1, 1}), vec({1}), vec({1}), vec({5}), zf), vec({6}));
  EXPECT_EQ(zf, vec({1, 1}));
  EXPECT_EQ(Eigen::filter(vec({1, 1, 1}), vec({1}), vec({1}), vec({5, 7, 9}), zf), vec({6}));
  EXPECT_EQ(zf, vec({8, 1}));
}

TEST(Filter, ZeroLeadingDenominatorIsReported) {
  VectorXd zf = vec({42});
  const VectorXd x = vec({1, 2, 3});
  testing::internal::CaptureStderr();
  const VectorXd y = Eigen::filter(vec({1}), vec({0, 1}), x, vec({0}), zf);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kZeroDenominatorLine);
  EXPECT_EQ(y, x);
  EXPECT_EQ(zf, vec({42}));

  // filtfilt reports it the same way and returns its input.
  testing::internal::CaptureStderr();
  const VectorXd z = Eigen::filtfilt(vec({1, 1}), vec({0, 1}), VectorXd::LinSpaced(10, 0, 9));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kZeroDenominatorLine);
  EXPECT_EQ(z, VectorXd::LinSpaced(10, 0, 9));
}

TEST(Filter, NormalisationThresholdsDifferBetweenTheTwoFilters) {
  // a[0] one epsilon above 1: filter leaves it, filtfilt divides by it (in both passes).
  const VectorXd a = vec({1 + kEpsilon, 0});
  const VectorXd ones = VectorXd::Ones(8);
  VectorXd zf;
  EXPECT_EQ(Eigen::filter(vec({1}), a, ones, vec({0}), zf), ones);
  const VectorXd twice = Eigen::filtfilt(vec({1}), a, ones);
  const double gain = 1.0 / (1 + kEpsilon);
  EXPECT_EQ(twice, VectorXd::Constant(8, gain * gain));
  // Half an epsilon below 1 (the next double down) is within both thresholds: no division.
  EXPECT_EQ(Eigen::filtfilt(vec({1}), vec({1 - kEpsilon / 2, 0}), ones), ones);
}

TEST(FiltFilt, ConstantsAndLinesPassUnchanged) {
  const VectorXd average = VectorXd::Constant(5, 1.0 / 5);
  const VectorXd unit = vec({1});
  const VectorXd constant = VectorXd::Constant(40, -3.25);
  EXPECT_LT((Eigen::filtfilt(average, unit, constant) - constant).cwiseAbs().maxCoeff(), 1e-14);
  for (int order : {1, 2}) {
    const Coefficients f = low_pass(order, 0.16);
    EXPECT_LT((Eigen::filtfilt(f.b, f.a, constant) - constant).cwiseAbs().maxCoeff(), 1e-13) << order;
  }

  // The moving average of 5 needs 13 samples for its full extension; a line of exactly 13 stays.
  const VectorXd line = VectorXd::LinSpaced(13, 2.0, 26.0);
  EXPECT_LT((Eigen::filtfilt(average, unit, line) - line).cwiseAbs().maxCoeff(), 1e-13);
}

TEST(FiltFilt, FeedbackFiltersFollowTheDefinitionUpToTheEnds) {
  // A slope, a wave and a step near the end, so that neither end is a reflection of the other.
  VectorXd x(40);
  for (Eigen::Index i = 0; i < x.size(); ++i) x(i) = 0.3 * i + 2.0 * std::sin(0.7 * i) + (i > 30 ? 3.0 : 0.0);
  std::vector<Coefficients> filters = {
      low_pass(1, 0.16),
      low_pass(2, 0.1),
      low_pass(4, 0.3),
      design(2, 0.2, Eigen::HighPass),
      design(3, 0.6, Eigen::HighPass),
      {VectorXd::Constant(5, 0.2), vec({1})},
  };
  // First order with unequal numerator weights, and not normalised (b and a divided by a[0] = 2).
  filters.push_back(design(1, 0.3, Eigen::HighPass));
  filters.push_back({vec({0.5, 0.2}), vec({1, -0.6})});
  filters.push_back({vec({1, 0.5, 0.25}), vec({2, -0.8, 0.3})});
  for (const Coefficients& f : filters) {
    SCOPED_TRACE(testing::Message() << "b " << f.b.transpose() << " a " << f.a.transpose());
    const Eigen::Index n = std::max(f.b.size(), f.a.size());
    const VectorXd b = padded(f.b, n) / f.a(0);
    const VectorXd a = padded(f.a, n) / f.a(0);
    EXPECT_LT((Eigen::internal::steady_state(b, a) - steady_state_by_hand(b, a)).cwiseAbs().maxCoeff(),
              1e-14);
    const VectorXd y = Eigen::filtfilt(f.b, f.a, x);
    EXPECT_LT((y - filtfilt_by_hand(b, a, x, 3 * (n - 1), steady_state_by_hand(b, a))).cwiseAbs().maxCoeff(),
              1e-12);
    // A signal no longer than the extension is extended by all but one of its samples.
    const VectorXd shorter = x.head(3 * (n - 1));
    const VectorXd y_short = Eigen::filtfilt(f.b, f.a, shorter);
    EXPECT_LT((y_short - filtfilt_by_hand(b, a, shorter, shorter.size() - 1, steady_state_by_hand(b, a)))
                  .cwiseAbs()
                  .maxCoeff(),
              1e-12);
  }
}

TEST(FiltFilt, SmoothingWithSharedBuffersGivesTheWrittenOutValuesBitForBit) {
  // One output and one working buffer go through a random run of signal lengths, growing and
  // shrinking, and of filter lengths, as a stage's signals share them; every result must be the
  // recurrence's, written out above with the library's own steady state, to the bit, for equal
  // weights and for unequal ones. Some signals
  // hold -0, negative subnormals and an infinite or NaN sample, which send both passes from the
  // convolution to the recurrence and back.
  std::mt19937 random(20270104);
  std::uniform_int_distribution<int> length_of(1, 3000);
  std::uniform_int_distribution<int> taps_of(2, 25);
  std::uniform_int_distribution<int> kind_of(0, 4);
  std::normal_distribution<double> noise(0.0, 30.0);
  VectorXd out;
  VectorXd extended;
  for (int trial = 0; trial < 120; ++trial) {
    const Eigen::Index length = trial < 3 ? trial + 1 : length_of(random);
    const int taps = taps_of(random);
    VectorXd x(length);
    for (Eigen::Index i = 0; i < length; ++i) x(i) = noise(random);
    std::uniform_int_distribution<Eigen::Index> place(0, length - 1);
    switch (kind_of(random)) {
      case 1:
        for (int k = 0; k < 20; ++k) x(place(random)) = -0.0;
        break;
      case 2:
        for (int k = 0; k < 20; ++k) x(place(random)) = -1e-310;
        break;
      case 3:
        x(place(random)) = trial % 2 == 0 ? std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::quiet_NaN();
        break;
      default:
        break;
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << length << " samples, " << taps
                                    << " taps");
    const VectorXd b = VectorXd::Constant(taps, 1.0 / taps);
    const VectorXd a = padded(vec({1}), taps);
    const Eigen::Index edge = std::min<Eigen::Index>(3 * (taps - 1), length - 1);
    Eigen::Smooth(x, taps, out, extended);
    ASSERT_TRUE(same_bits(out, filtfilt_by_hand(b, a, x, edge, Eigen::internal::steady_state(b, a))));
    // Unequal weights without feedback take the convolution too, with a product for each tap.
    const VectorXd unequal = VectorXd::LinSpaced(taps, 0.5, 2.0) / taps;
    ASSERT_TRUE(same_bits(Eigen::filtfilt(unequal, vec({1}), x),
                          filtfilt_by_hand(unequal, a, x, edge, Eigen::internal::steady_state(unequal, a))));
  }
}

TEST(FiltFilt, ZeroPhaseOnASinusoid) {
  // A tone well inside the pass band keeps its phase; its amplitude is the squared magnitude.
  const Coefficients f = low_pass(2, 0.3);
  constexpr double kTone = 0.05;  // fraction of the Nyquist frequency
  const Eigen::Index length = 2000;
  const VectorXd t = VectorXd::LinSpaced(length, 0.0, static_cast<double>(length - 1));
  const VectorXd x = (t * (std::numbers::pi * kTone)).array().sin();
  const double omega = 4.0 * std::tan(std::numbers::pi * kTone / 2.0);
  const double cutoff = 4.0 * std::tan(std::numbers::pi * 0.3 / 2.0);
  const double squared_magnitude = 1.0 / (1.0 + std::pow(omega / cutoff, 4.0));
  const VectorXd y = Eigen::filtfilt(f.b, f.a, x);
  // Away from the ends, where the extension's transients have died out.
  EXPECT_LT((y - squared_magnitude * x).segment(200, length - 400).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(FiltFilt, MapIsFilteredInPlaceColumnByColumn) {
  const Coefficients f = low_pass(1, 0.16);
  const VectorXd& b = f.b;
  const VectorXd& a = f.a;
  Matrix3Columns data(30, 3);
  for (Eigen::Index i = 0; i < 30; ++i) data.row(i) << std::sin(0.4 * i), i * 0.5, (i % 4 == 0 ? 1.0 : -1.0);
  const Matrix3Columns original = data;

  const Eigen::Map<Matrix3Columns> map(data.data(), data.rows(), 3);
  const auto result = Eigen::filtfilt(b, a, map);
  EXPECT_EQ(result.data(), data.data());
  EXPECT_EQ(result.rows(), 30);
  for (Eigen::Index column = 0; column < 3; ++column) {
    const VectorXd alone = Eigen::filtfilt(b, a, VectorXd(original.col(column)));
    EXPECT_EQ(VectorXd(data.col(column)), alone) << column;
  }
  EXPECT_NE(data, original);

  // A read-only view and a block of a matrix give a new vector and leave the data alone.
  const Matrix3Columns before = data;
  const VectorXd from_block = Eigen::filtfilt(b, a, data.col(1));
  const Eigen::Map<const VectorXd> read_only(data.col(2).data(), 30);
  const VectorXd from_map = Eigen::filtfilt(b, a, read_only);
  EXPECT_EQ(data, before);
  EXPECT_EQ(from_block, Eigen::filtfilt(b, a, VectorXd(before.col(1))));
  EXPECT_EQ(from_map, Eigen::filtfilt(b, a, VectorXd(before.col(2))));
}

TEST(FiltFilt, SignalsShorterThanTheExtension) {
  const VectorXd average = VectorXd::Constant(5, 1.0 / 5);
  const VectorXd unit = vec({1});
  EXPECT_EQ(Eigen::filtfilt(average, unit, VectorXd()).size(), 0);
  for (Eigen::Index length : {1, 2, 5, 12}) {
    SCOPED_TRACE(length);
    const VectorXd constant = VectorXd::Constant(length, 4.5);
    const VectorXd y = Eigen::filtfilt(average, unit, constant);
    ASSERT_EQ(y.size(), length);
    EXPECT_LT((y - constant).cwiseAbs().maxCoeff(), 1e-14);
  }
  // Still long enough (length - 1 >= taps - 1) for a line to come through.
  const VectorXd line = VectorXd::LinSpaced(6, 0.0, 5.0);
  EXPECT_LT((Eigen::filtfilt(average, unit, line) - line).cwiseAbs().maxCoeff(), 1e-13);
}

TEST(FiltFilt, OneCoefficientIsAGainInEachPass) {
  EXPECT_EQ(Eigen::filtfilt(vec({3}), vec({2}), vec({1, -2, 4})), vec({2.25, -4.5, 9}));
  // One sample is filtered too.
  EXPECT_EQ(Eigen::filtfilt(vec({3}), vec({2}), vec({4})), vec({9}));
}

TEST(Smooth, IsATriangularAverageWithoutPhaseShift) {
  const VectorXd ramp = VectorXd::LinSpaced(50, -7.0, 30.0);
  const VectorXd constant = VectorXd::Constant(50, 2.5);
  for (int taps : {3, 5, 10, 15, 25}) {
    SCOPED_TRACE(taps);
    EXPECT_LT((Eigen::Smooth(constant, taps) - constant).cwiseAbs().maxCoeff(), 1e-13);
    EXPECT_LT((Eigen::Smooth(ramp, taps) - ramp).cwiseAbs().maxCoeff(), 1e-12);
  }

  // Inside the signal the value is the moving average applied twice: weights (n - |k|) / n^2 for
  // |k| < n, computed here directly.
  VectorXd x(60);
  for (Eigen::Index i = 0; i < 60; ++i) x(i) = std::sin(0.3 * i) + 0.01 * i * i;
  for (int taps : {2, 5}) {
    const VectorXd y = Eigen::Smooth(x, taps);
    for (Eigen::Index i = 20; i < 40; ++i) {
      double expected = 0.0;
      for (int k = -(taps - 1); k <= taps - 1; ++k) expected += (taps - std::abs(k)) * x(i + k);
      expected /= taps * taps;
      EXPECT_NEAR(y(i), expected, 1e-13) << taps << " taps at " << i;
    }
  }

  EXPECT_EQ(Eigen::Smooth(x, 1), x);
  EXPECT_EQ(Eigen::Smooth(x, 0), x);
  EXPECT_EQ(Eigen::Smooth(VectorXd(), 5).size(), 0);
}

}  // namespace
