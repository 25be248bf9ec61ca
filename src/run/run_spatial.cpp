// Running spatial stage: foot sides, mid-stance, foot angles at contact and lift-off, pronation
// during stance and impacts around contact.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include <Eigen/Core>

#include <footfall/input/input.h>
#include <footfall/run/run.h>

#include "run/run_signal_internal.h"

namespace {

using Eigen::Index;
using footfall::kDegreesPerRadian;
using footfall::kRadiansPerDegree;
using footfall::run_internal::StrideOrientation;

// Impacts are sought this long either side of initial contact; pronation ignores as much after
// contact and before lift-off.
constexpr double kContactMarginSeconds = 0.01;

// The least side-signed roll of one stance, gathered from the window that ends at its mid-stance
// and the one that starts there. `known` is false for a foot's first stride, whose stance starts
// before the first window.
struct PronationCarry {
  bool known = false;
  bool any = false;
  double least = std::numeric_limits<double>::max();

  void add(double roll) {
    if (roll < least) {
      least = roll;
      any = true;
    }
  }
  double value() const { return known && any ? least : footfall::kRunNotComputed; }
};

// Largest |value| of a sample, NaN for no sample or only NaN values.
class LargestMagnitude {
 public:
  void add(double value) { largest_ = std::fmax(largest_, std::abs(value)); }
  double value() const { return largest_; }

 private:
  double largest_ = footfall::kRunNotComputed;
};

bool is_foot_index(std::int32_t index, std::size_t feet) {
  return index == -1 || (index >= 0 && static_cast<std::size_t>(index) < feet);
}

void assign_sides(run_result& result, const run_analyze_spatial_settings& settings) {
  const std::size_t feet = result.feet.size();
  if ((settings.left_foot_index == -1 && settings.right_foot_index == -1) ||
      !is_foot_index(settings.left_foot_index, feet) || !is_foot_index(settings.right_foot_index, feet)) {
    throw run_error("E0006");
  }
  if (settings.left_foot_index != -1)
    result.left_foot = &result.feet[static_cast<std::size_t>(settings.left_foot_index)];
  if (settings.right_foot_index != -1) {
    result.right_foot = &result.feet[static_cast<std::size_t>(settings.right_foot_index)];
  }
}

// The sample of least rotation rate between initial contact and lift-off, the earlier on ties.
void set_mid_stance(run_foot_cycle& cycle, const Eigen::VectorXd& rate, Index samples) {
  const std::int64_t contact = cycle.initial_contact_index;
  if (contact < 0 || contact >= samples) {
    cycle.mid_stance_index = -1;
    return;
  }
  const std::int64_t lift_off = std::min<std::int64_t>(cycle.lift_off_index, samples - 1);
  cycle.mid_stance_index = static_cast<std::int32_t>(
      lift_off - contact >= 1 ? footfall::run_internal::first_argmin(rate, contact, lift_off) : contact);
}

struct FootSignals {
  Eigen::Map<const Eigen::MatrixX3d> accel;
  Eigen::Map<const Eigen::MatrixX3d> gyro;
  Index samples;
  double fs;
  std::int64_t margin;  // kContactMarginSeconds in samples
  double side;          // +1 for the left foot, -1 otherwise
};

// Largest vertical and braking acceleration around initial contact, each sample turned about z by
// the strike angle so that a foot standing at that angle reads 1 g vertically.
void set_impacts(run_foot_cycle& cycle, const FootSignals& foot) {
  const std::int64_t first = std::int64_t{cycle.initial_contact_index} - foot.margin;
  const std::int64_t last = std::int64_t{cycle.initial_contact_index} + foot.margin - 1;
  if (first < 0 || last >= foot.samples || first > last) return;
  const double strike = cycle.strike_angle * kRadiansPerDegree;
  const double cs = std::cos(strike);
  const double sn = std::sin(strike);
  LargestMagnitude vertical;
  LargestMagnitude braking;
  for (std::int64_t i = first; i <= last; ++i) {
    const double ax = foot.accel(i, 0);
    const double ay = foot.accel(i, 1);
    vertical.add(ax * sn + ay * cs);
    braking.add(ax * cs - ay * sn);
  }
  cycle.impact_vertical = vertical.value();
  cycle.impact_braking = braking.value();
}

// Angles of one pair of consecutive strides from the orientation between their mid-stances:
// the earlier one's lift-off and the pronation after its mid-stance, the later one's contact,
// impacts and the pronation before its mid-stance (returned as the next carry).
PronationCarry analyse_pair(run_foot_cycle& earlier, run_foot_cycle& later, PronationCarry carry,
                            const FootSignals& foot, StrideOrientation& orientation) {
  // Window rows: samples first .. first + rows - 1, from one mid-stance to the next.
  const std::int64_t first = earlier.mid_stance_index;
  const std::int64_t rows = std::int64_t{later.mid_stance_index} - first + 1;
  if (first < 0 || rows < 1 || first + rows > foot.samples) {
    // The window is out of order or outside the recording: neither stride gets these values.
    return {};
  }
  orientation.compute(foot.gyro.middleRows(first, rows), foot.fs);
  const auto roll_at = [&](std::int64_t j) {
    return footfall::run_internal::roll_angle(orientation[static_cast<std::size_t>(j)]) * foot.side *
           kDegreesPerRadian;
  };

  const std::int64_t contact = std::int64_t{later.initial_contact_index} - first;
  const bool contact_inside = contact >= 0 && contact < rows;
  if (contact_inside) {
    const auto& q = orientation[static_cast<std::size_t>(contact)];
    later.strike_angle = footfall::run_internal::pitch_angle(q) * kDegreesPerRadian;
    later.strike_eversion = -footfall::run_internal::roll_angle(q) * foot.side * kDegreesPerRadian;
  }

  const std::int64_t lift_off = std::int64_t{earlier.lift_off_index} - first;
  if (lift_off >= 0 && lift_off < rows) {
    earlier.lift_off_angle =
        footfall::run_internal::pitch_angle(orientation[static_cast<std::size_t>(lift_off)]) *
        kDegreesPerRadian;
    for (std::int64_t j = 0; j < lift_off - foot.margin; ++j) carry.add(roll_at(j));
    earlier.max_pronation = carry.value();
  }

  PronationCarry next{.known = contact_inside};
  if (contact_inside) {
    for (std::int64_t j = contact + foot.margin; j < rows - 1; ++j) next.add(roll_at(j));
  }
  set_impacts(later, foot);
  return next;
}

}  // namespace

bool run_analyze_spatial(run_result& result, const run_analyze_spatial_settings& settings) {
  assign_sides(result, settings);
  StrideOrientation orientation;
  Eigen::VectorXd rate;  // rotation rate of a foot, its storage reused by the next one
  for (run_foot_result& foot_result : result.feet) {
    if (foot_result.imu == nullptr) throw std::out_of_range("foot without a recording");
    const qx_IMU& imu = *foot_result.imu;
    const auto accel = footfall::tri_axial(imu.datasets.at(footfall::kAccelerometerKey));
    const auto gyro = footfall::tri_axial(imu.datasets.at(footfall::kGyroscopeKey));
    const double fs = imu.config.base_frequency;
    const Index samples = std::min(accel.rows(), gyro.rows());
    rate = gyro.topRows(samples).rowwise().norm();

    for (run_foot_cycle& cycle : foot_result.cycles) set_mid_stance(cycle, rate, samples);
    if (foot_result.cycles.size() < 2 || !(fs > 0.0)) continue;

    const FootSignals foot{accel,
                           gyro,
                           samples,
                           fs,
                           static_cast<std::int64_t>(std::floor(fs * kContactMarginSeconds + 0.5)),
                           &foot_result == result.left_foot ? 1.0 : -1.0};
    PronationCarry carry;
    for (auto earlier = foot_result.cycles.begin(), later = std::next(earlier);
         later != foot_result.cycles.end(); ++earlier, ++later) {
      carry = analyse_pair(*earlier, *later, carry, foot, orientation);
    }
  }
  return true;
}
