#include "gait/half_spectrum_transform.h"

#include <algorithm>
#include <bit>
#include <complex>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace footfall::gait_internal {

namespace {

// Input and output offsets of a set of the transform's digits. Stage s of the transform takes its
// p sub-transforms' inputs from steps of F_s (the product of the radices before s) and writes
// their outputs in steps of m_s (the product of those after it); a point's digit r_s at each stage
// places it at sum r_s F_s in the input and at sum r_s m_s in the output.
struct DigitOffsets {
  std::vector<std::size_t> input{0};
  std::vector<std::size_t> output{0};
};

template <typename Stages>
DigitOffsets digit_offsets(const Stages& stages, const std::vector<std::size_t>& input_steps,
                           std::size_t first, std::size_t last) {
  DigitOffsets offsets;
  for (std::size_t stage = first; stage < last; ++stage) {
    DigitOffsets next;
    next.input.clear();
    next.output.clear();
    for (std::size_t digit = 0; digit < static_cast<std::size_t>(stages[stage].radix); ++digit) {
      for (std::size_t j = 0; j < offsets.input.size(); ++j) {
        next.input.push_back(offsets.input[j] + digit * input_steps[stage]);
        next.output.push_back(offsets.output[j] + digit * static_cast<std::size_t>(stages[stage].remainder));
      }
    }
    offsets = std::move(next);
  }
  return offsets;
}

// Lengths made in the faster order: powers of two from 4, whose complex transform of half the
// length has only radix-4 and radix-2 stages. Eigen's own makes the others.
bool in_faster_order(std::size_t length) {
  return length >= 4 && std::has_single_bit(length);
}

// Tiles of at most this many points a side: 16 x 16 values of 16 bytes stay in the first-level
// cache, and each side's run of 16 fills whole cache lines.
constexpr std::size_t kTileSide = 16;

}  // namespace

void HalfSpectrumTransform::make_tables(std::size_t points) {
  if (!in_faster_order(points) || points == tables_for_) return;
  // Eigen's plan for the complex transform of half the points, whose table of twiddles the first
  // stage reads at a step of one. Stage s reads twiddle k F_s for k up to (radix - 1)(m_s - 1);
  // from its packed table, it reads twiddle k.
  const std::size_t half = points / 2;
  Plan& plan = get_plan(static_cast<int>(half), false);
  tables_for_ = 0;  // until every table is made: an allocation may fail on the way
  stages_.clear();
  std::size_t step = 1;
  for (std::size_t s = 0; s < plan.m_stageRadix.size(); ++s) {
    Stage& stage = stages_.emplace_back();
    stage.radix = plan.m_stageRadix[s];
    stage.remainder = plan.m_stageRemainder[s];
    stage.twiddles.m_inverse = false;
    if (s > 0) {
      const auto reads =
          (static_cast<std::size_t>(stage.radix) - 1) * (static_cast<std::size_t>(stage.remainder) - 1);
      std::vector<Complex>& twiddles = stage.twiddles.m_twiddles;
      twiddles.resize(reads + 1);
      for (std::size_t k = 0; k <= reads; ++k) twiddles[k] = plan.m_twiddles[k * step];
    }
    step *= static_cast<std::size_t>(stage.radix);
  }
  real_twiddles(static_cast<int>(points / 4));
  tables_for_ = points;
}

void HalfSpectrumTransform::forward(const double* signal, std::size_t length, std::size_t points,
                                    Complex* spectrum) {
  if (points > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("transform longer than the FFT's int length");
  }
  if (length > points) throw std::invalid_argument("signal longer than its transform");
  const int nfft = static_cast<int>(points);
  if (points == 1) {
    // Eigen's own makes no work buffer for one point, and writes through it.
    spectrum[0] = Complex(length == 1 ? signal[0] : 0.0, 0.0);
    return;
  }
  if (!in_faster_order(points)) {
    std::vector<double> padded(points, 0.0);
    std::copy(signal, signal + length, padded.begin());
    fwd(spectrum, padded.data(), nfft);
    return;
  }
  make_tables(points);
  // Eigen's real transform of a multiple of four points: a complex transform of the even and odd
  // samples as one signal of half the length, then the bins untangled in the same arithmetic.
  const int ncfft = nfft >> 1;
  const int ncfft2 = nfft >> 2;
  const Complex* const real_twiddle = real_twiddles(ncfft2);
  put_in_order(signal, length, spectrum);
  butterflies(get_plan(ncfft, false), 0, spectrum);
  const Complex dc(spectrum[0].real() + spectrum[0].imag());
  const Complex nyquist(spectrum[0].real() - spectrum[0].imag());
  for (int k = 1; k <= ncfft2; ++k) {
    const Complex fpk = spectrum[k];
    const Complex fpnk = std::conj(spectrum[ncfft - k]);
    const Complex f1k = fpk + fpnk;
    const Complex f2k = fpk - fpnk;
    const Complex tw = f2k * real_twiddle[k - 1];
    spectrum[k] = (f1k + tw) * 0.5;
    spectrum[ncfft - k] = std::conj(f1k - tw) * 0.5;
  }
  spectrum[0] = dc;
  spectrum[ncfft] = nyquist;
}

// Every input value where Eigen's depth-first walk copies it before the first butterfly, tile by
// tile: the first stages' digits vary the input within a run, the last stages' the output. Input
// value j is the pair of samples 2j and 2j + 1, a sample past the signal being zero.
void HalfSpectrumTransform::put_in_order(const double* signal, std::size_t length, Complex* output) const {
  const std::size_t stages = stages_.size();
  std::vector<std::size_t> input_steps(stages);
  std::size_t step = 1;
  for (std::size_t stage = 0; stage < stages; ++stage) {
    input_steps[stage] = step;
    step *= static_cast<std::size_t>(stages_[stage].radix);
  }
  std::size_t tile_stages = 0;
  std::size_t low_side = 1;
  std::size_t high_side = 1;
  while (2 * (tile_stages + 1) <= stages &&
         low_side * static_cast<std::size_t>(stages_[tile_stages].radix) <= kTileSide &&
         high_side * static_cast<std::size_t>(stages_[stages - 1 - tile_stages].radix) <= kTileSide) {
    low_side *= static_cast<std::size_t>(stages_[tile_stages].radix);
    high_side *= static_cast<std::size_t>(stages_[stages - 1 - tile_stages].radix);
    ++tile_stages;
  }
  const DigitOffsets low = digit_offsets(stages_, input_steps, 0, tile_stages);
  const DigitOffsets middle = digit_offsets(stages_, input_steps, tile_stages, stages - tile_stages);
  const DigitOffsets high = digit_offsets(stages_, input_steps, stages - tile_stages, stages);
  // The samples read in pairs, as Eigen reads the padded signal as complex values.
  const std::size_t whole_pairs = length / 2;
  const auto input = [&](std::size_t j) {
    if (j < whole_pairs) return Complex(signal[2 * j], signal[2 * j + 1]);
    return Complex(j == whole_pairs && length % 2 == 1 ? signal[length - 1] : 0.0, 0.0);
  };
  for (std::size_t tile = 0; tile < middle.input.size(); ++tile) {
    const std::size_t from = middle.input[tile];
    Complex* const to = output + middle.output[tile];
    for (std::size_t h = 0; h < high.input.size(); ++h) {
      for (std::size_t l = 0; l < low.input.size(); ++l) {
        to[low.output[l] + high.output[h]] = input(from + low.input[l] + high.input[h]);
      }
    }
  }
}

// Eigen's butterflies of `stage` and of every stage after it, in place, each reading the twiddles
// it reads in Eigen's own walk.
void HalfSpectrumTransform::butterflies(Plan& plan, std::size_t stage, Complex* values) {
  Stage& current = stages_[stage];
  Plan& twiddles = stage == 0 ? plan : current.twiddles;
  if (current.remainder > 1) {
    for (int digit = 0; digit < current.radix; ++digit) {
      butterflies(plan, stage + 1, values + static_cast<std::ptrdiff_t>(digit) * current.remainder);
    }
  }
  if (current.radix == 4) {
    twiddles.bfly4(values, 1, static_cast<std::size_t>(current.remainder));
  } else {
    twiddles.bfly2(values, 1, current.remainder);
  }
}

}  // namespace footfall::gait_internal
