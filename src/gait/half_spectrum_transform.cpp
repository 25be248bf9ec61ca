#include "gait/half_spectrum_transform.h"

#include <bit>
#include <limits>
#include <stdexcept>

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

DigitOffsets digit_offsets(const std::vector<int>& radices, const std::vector<int>& remainders,
                           const std::vector<std::size_t>& input_steps, std::size_t first, std::size_t last) {
  DigitOffsets offsets;
  for (std::size_t stage = first; stage < last; ++stage) {
    DigitOffsets next;
    next.input.clear();
    next.output.clear();
    for (std::size_t digit = 0; digit < static_cast<std::size_t>(radices[stage]); ++digit) {
      for (std::size_t j = 0; j < offsets.input.size(); ++j) {
        next.input.push_back(offsets.input[j] + digit * input_steps[stage]);
        next.output.push_back(offsets.output[j] + digit * static_cast<std::size_t>(remainders[stage]));
      }
    }
    offsets = std::move(next);
  }
  return offsets;
}

// Tiles of at most this many points a side: 16 x 16 values of 16 bytes stay in the first-level
// cache, and each side's run of 16 fills whole cache lines.
constexpr std::size_t kTileSide = 16;

}  // namespace

void HalfSpectrumTransform::forward(const double* signal, std::size_t length, Complex* spectrum) {
  if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("transform longer than the FFT's int length");
  }
  const int nfft = static_cast<int>(length);
  if (length == 1) {
    spectrum[0] = Complex(signal[0], 0.0);  // Eigen's own cannot factor one point
    return;
  }
  if (length % 4 != 0 || !std::has_single_bit(length)) {
    fwd(spectrum, signal, nfft);  // Eigen's own, for the lengths the faster order is not made for
    return;
  }
  // Eigen's real transform of a multiple of four points: a complex transform of the even and odd
  // samples as one signal of half the length, then the bins untangled in the same arithmetic.
  const int ncfft = nfft >> 1;
  const int ncfft2 = nfft >> 2;
  const Complex* const real_twiddle = real_twiddles(ncfft2);
  complex_forward(reinterpret_cast<const Complex*>(signal), ncfft, spectrum);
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

void HalfSpectrumTransform::complex_forward(const Complex* input, int ncfft, Complex* output) {
  Plan& plan = get_plan(ncfft, false);
  if (packed_for_ != ncfft) {
    // Stage s reads twiddle k F_s for k up to (radix - 1)(m_s - 1); packed, it reads twiddle k.
    stage_twiddles_.clear();
    std::size_t step = 1;
    for (std::size_t stage = 0; stage < plan.m_stageRadix.size(); ++stage) {
      const auto radix = static_cast<std::size_t>(plan.m_stageRadix[stage]);
      const auto remainder = static_cast<std::size_t>(plan.m_stageRemainder[stage]);
      if (stage > 0) {
        Plan& packed = stage_twiddles_.emplace_back();
        packed.m_inverse = plan.m_inverse;
        packed.m_twiddles.resize((radix - 1) * (remainder - 1) + 1);
        for (std::size_t k = 0; k < packed.m_twiddles.size(); ++k) {
          packed.m_twiddles[k] = plan.m_twiddles[k * step];
        }
      }
      step *= radix;
    }
    packed_for_ = ncfft;
  }
  put_in_order(plan, input, output);
  butterflies(plan, 0, output);
}

// Every input value where Eigen's depth-first walk copies it before the first butterfly, tile by
// tile: the first stages' digits vary the input within a run, the last stages' the output.
void HalfSpectrumTransform::put_in_order(const Plan& plan, const Complex* input, Complex* output) const {
  const std::vector<int>& radices = plan.m_stageRadix;
  const std::size_t stages = radices.size();
  std::vector<std::size_t> input_steps(stages);
  std::size_t step = 1;
  for (std::size_t stage = 0; stage < stages; ++stage) {
    input_steps[stage] = step;
    step *= static_cast<std::size_t>(radices[stage]);
  }
  std::size_t tile_stages = 0;
  std::size_t low_side = 1;
  std::size_t high_side = 1;
  while (2 * (tile_stages + 1) <= stages &&
         low_side * static_cast<std::size_t>(radices[tile_stages]) <= kTileSide &&
         high_side * static_cast<std::size_t>(radices[stages - 1 - tile_stages]) <= kTileSide) {
    low_side *= static_cast<std::size_t>(radices[tile_stages]);
    high_side *= static_cast<std::size_t>(radices[stages - 1 - tile_stages]);
    ++tile_stages;
  }
  const std::vector<int>& remainders = plan.m_stageRemainder;
  const DigitOffsets low = digit_offsets(radices, remainders, input_steps, 0, tile_stages);
  const DigitOffsets middle =
      digit_offsets(radices, remainders, input_steps, tile_stages, stages - tile_stages);
  const DigitOffsets high = digit_offsets(radices, remainders, input_steps, stages - tile_stages, stages);
  for (std::size_t tile = 0; tile < middle.input.size(); ++tile) {
    const Complex* const from = input + middle.input[tile];
    Complex* const to = output + middle.output[tile];
    for (std::size_t h = 0; h < high.input.size(); ++h) {
      for (std::size_t l = 0; l < low.input.size(); ++l) {
        to[low.output[l] + high.output[h]] = from[low.input[l] + high.input[h]];
      }
    }
  }
}

// Eigen's butterflies of `stage` and of every stage after it, in place, each with the twiddles it
// reads in Eigen's own walk.
void HalfSpectrumTransform::butterflies(Plan& plan, std::size_t stage, Complex* values) {
  const int radix = plan.m_stageRadix[stage];
  const int remainder = plan.m_stageRemainder[stage];
  if (remainder > 1) {
    for (int digit = 0; digit < radix; ++digit) butterflies(plan, stage + 1, values + digit * remainder);
  }
  Plan& twiddles = stage == 0 ? plan : stage_twiddles_[stage - 1];
  if (radix == 4) {
    twiddles.bfly4(values, 1, static_cast<std::size_t>(remainder));
  } else {
    twiddles.bfly2(values, 1, remainder);
  }
}

}  // namespace footfall::gait_internal
