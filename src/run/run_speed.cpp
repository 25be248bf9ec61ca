// Running speed stage: the speed-model inputs of each stride, a fixed linear model of running
// speed, and the stride amplitude.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/QR>

#include <footfall/input/input.h>
#include <footfall/run/run.h>
#include <footfall/toolkit/toolkit.h>

#include "run/run_signal_internal.h"

namespace {

using Eigen::Index;
using Eigen::VectorXd;

constexpr double kGravityMPerS2 = 9.81;
constexpr int kPressureFilterOrder = 2;
constexpr double kPressureCutoffHz = 0.25;
// The pressure window opens this long before the stride's first mid-swing.
constexpr double kPressureLeadSeconds = 4.0;
// The trend of a window's velocity is fixed by its first two and last two samples, so a window
// spans at least this many sample steps (four samples).
constexpr Index kMinVelocityWindowSteps = 3;

// The linear speed model, in the order its terms are summed.
struct SpeedTerm {
  double coefficient;
  double (*value)(const run_foot_cycle&, double covariate);
};
constexpr std::array<SpeedTerm, 11> kSpeedModel = {{
    {1.14606408206868, [](const run_foot_cycle&, double) { return 1.0; }},
    {0.000851189712664389, [](const run_foot_cycle&, double covariate) { return covariate; }},
    {7.0380687259754,
     [](const run_foot_cycle& c, double) { return c.contact_time * c.contact_time - c.contact_time; }},
    {0.254437715970782, [](const run_foot_cycle& c, double) { return c.stride_time; }},
    {-1.89189307592917, [](const run_foot_cycle& c, double) { return c.flight_time; }},
    {0.415747321538232, [](const run_foot_cycle& c, double) { return c.forward_velocity_peak; }},
    {0.00961184948308947, [](const run_foot_cycle& c, double) { return c.peak_acceleration_norm; }},
    {-0.000403259869139025, [](const run_foot_cycle& c, double) { return c.peak_swing; }},
    {-0.000266413237907482, [](const run_foot_cycle& c, double) { return c.boundary_gyro_rms; }},
    {9.50665876306451e-07, [](const run_foot_cycle& c, double) { return c.boundary_gyro_mean_square; }},
    {1061.45390302855, [](const run_foot_cycle& c, double) { return c.pressure_slope; }},
}};

double component_frequency(const auto* component) {
  return component != nullptr ? component->frequency : 0.0;
}

// The foot's recording, seen as the speed stage needs it.
struct FootSignals {
  Eigen::Map<const Eigen::MatrixX3d> accel;
  Eigen::Map<const Eigen::MatrixX3d> gyro;
  Index samples;           // rows shared by both
  double accel_frequency;  // Hz
  double gyro_frequency;   // Hz
};

// Peak fore-aft velocity of the foot between two mid-stances, in the frame of those mid-stances,
// after removing the smooth trend that integration drift leaves. `carried` is the velocity at the
// window's start and becomes that at its end.
class ForwardVelocity {
 public:
  double peak(const FootSignals& foot, Index first, Index span, double& carried) {
    orientation_.compute(foot.gyro.middleRows(first, span + 1), foot.gyro_frequency);
    forward_.resize(span + 1);
    for (Index i = 0; i <= span; ++i) {
      const Eigen::Quaterniond& q = orientation_[static_cast<std::size_t>(i)];
      const Eigen::Vector3d a = foot.accel.row(first + i).transpose();
      const Eigen::Quaterniond turned = q * Eigen::Quaterniond(0.0, a.x(), a.y(), a.z()) * q.conjugate();
      forward_[i] = turned.x() * kGravityMPerS2;
    }
    Eigen::cumtrapz(velocity_, forward_);
    velocity_ = velocity_ * (1.0 / foot.accel_frequency) + VectorXd::Constant(span + 1, carried);
    const Eigen::Vector4d knots(0.0, 1.0, static_cast<double>(span - 1), static_cast<double>(span));
    const Eigen::Vector4d knot_values(velocity_[0], velocity_[1], velocity_[span - 1], velocity_[span]);
    Eigen::Interp1::cubic(&trend_, knots, knot_values,
                          VectorXd::LinSpaced(span + 1, 0.0, static_cast<double>(span)));
    carried = velocity_[span];
    return (velocity_ - trend_).maxCoeff();
  }

 private:
  footfall::run_internal::StrideOrientation orientation_;
  VectorXd forward_;
  VectorXd velocity_;
  VectorXd trend_;
};

// The low-pass filtered pressure and its sample mapping, when the barometer is usable.
struct Pressure {
  bool present = false;
  const double* filtered = nullptr;  // channel 0 of the barometer dataset, filtered in place
  Index count = 0;
  // Barometer samples per gyroscope sample; not finite when the gyroscope has no frequency.
  double per_gyro_sample = 0.0;
  std::int64_t lead = 0;  // kPressureLeadSeconds in barometer samples
};

Pressure filter_pressure(qx_IMU& imu, double gyro_frequency) {
  const auto found = imu.datasets.find(footfall::kBarometerKey);
  if (found == imu.datasets.end()) return {};
  qx_Dataset& baro = found->second;
  const double frequency = component_frequency(imu.config.baro);
  // The zero-phase filter needs more samples than it extends the signal by at each end, and a
  // cut-off below half the barometer's frequency.
  const auto count = static_cast<Index>(std::min(baro.count, baro.data.size()));
  if (baro.channels < 1 || count <= 3 * kPressureFilterOrder || !(frequency > 2.0 * kPressureCutoffHz)) {
    return {};
  }
  VectorXd b;
  VectorXd a;
  double wn[2] = {kPressureCutoffHz / (0.5 * frequency), -1.0};
  Eigen::iirfilter(&b, &a, kPressureFilterOrder, wn, nullptr, nullptr, Eigen::LowPass, Eigen::Butterworth);
  Eigen::Map<VectorXd> pressure(baro.data.data(), count);
  Eigen::filtfilt(b, a, pressure);
  return {true, baro.data.data(), count, frequency / gyro_frequency,
          static_cast<std::int64_t>(kPressureLeadSeconds * frequency)};
}

// Slope of the filtered pressure per barometer sample from kPressureLeadSeconds before the
// barometer sample of the first mid-swing to that of the second; the window is cut to the dataset.
double pressure_slope(const Pressure& pressure, std::int64_t first_midswing, std::int64_t second_midswing) {
  if (!pressure.present) return 0.0;
  if (!std::isfinite(pressure.per_gyro_sample)) return footfall::kRunNotComputed;
  const auto start = std::max<std::int64_t>(
      0,
      static_cast<std::int64_t>(std::floor(static_cast<double>(first_midswing) * pressure.per_gyro_sample)) -
          pressure.lead);
  const auto end = std::min<std::int64_t>(
      pressure.count - 1,
      static_cast<std::int64_t>(std::floor(static_cast<double>(second_midswing) * pressure.per_gyro_sample)));
  if (end < start) return footfall::kRunNotComputed;
  const Index length = end - start + 1;
  return polyfit(VectorXd::LinSpaced(length, 0.0, static_cast<double>(length - 1)),
                 Eigen::Map<const VectorXd>(pressure.filtered + start, length), 1)[0];
}

void set_speed_inputs(run_foot_cycle& cycle, const run_foot_cycle& next, const FootSignals& foot,
                      const Pressure& pressure) {
  const std::int64_t first = cycle.midswing_index;
  const std::int64_t last = next.midswing_index;
  if (first < 0 || last < first || last >= foot.samples) return;
  const double rate_first = foot.gyro.row(first).norm();
  const double rate_last = foot.gyro.row(last).norm();
  cycle.boundary_gyro_mean_square = 0.5 * (rate_first * rate_first + rate_last * rate_last);
  cycle.boundary_gyro_rms = std::sqrt(cycle.boundary_gyro_mean_square);
  cycle.peak_acceleration_norm = foot.accel.middleRows(first, last - first + 1).rowwise().norm().maxCoeff();
  cycle.pressure_slope = pressure_slope(pressure, first, last);
}

}  // namespace

double footfall::run_speed_model(const run_foot_cycle& cycle, double speed_covariate) {
  double speed = 0.0;
  for (const SpeedTerm& term : kSpeedModel) speed += term.coefficient * term.value(cycle, speed_covariate);
  return speed;
}

Eigen::VectorXd polyfit(const Eigen::VectorXd& x, const Eigen::VectorXd& y, std::uint32_t degree) {
  const Index rows = std::min(x.size(), y.size());
  const Index columns = static_cast<std::uint32_t>(degree + 1U);
  if (rows == 0 || columns == 0) return VectorXd::Zero(columns);
  Eigen::MatrixXd vandermonde = Eigen::MatrixXd::Ones(rows, columns);
  for (Index j = 1; j < columns; ++j) vandermonde.col(j) = vandermonde.col(j - 1).cwiseProduct(x.head(rows));
  const VectorXd ascending = vandermonde.householderQr().solve(y.head(rows));
  return ascending.reverse();
}

bool run_analyze_speed(run_result& result, run_analyze_speed_settings& settings) {
  ForwardVelocity forward_velocity;
  for (run_foot_result& foot_result : result.feet) {
    if (foot_result.imu == nullptr) throw std::out_of_range("foot without a recording");
    qx_IMU& imu = *foot_result.imu;
    const auto gyro = footfall::tri_axial(std::as_const(imu.datasets.at(footfall::kGyroscopeKey)));
    const auto accel = footfall::tri_axial(std::as_const(imu.datasets.at(footfall::kAccelerometerKey)));
    const FootSignals foot{accel, gyro, std::min(accel.rows(), gyro.rows()),
                           component_frequency(imu.config.accel), component_frequency(imu.config.gyro)};
    auto& cycles = foot_result.cycles;

    if (cycles.size() >= 2 && foot.accel_frequency > 0.0 && foot.gyro_frequency > 0.0) {
      double carried = 0.0;
      for (auto cycle = cycles.begin(), next = std::next(cycle); next != cycles.end(); ++cycle, ++next) {
        const Index first = cycle->mid_stance_index;
        const Index span = Index{next->mid_stance_index} - first;
        if (first < 0 || span < kMinVelocityWindowSteps || first + span >= foot.samples) continue;
        cycle->forward_velocity_peak = forward_velocity.peak(foot, first, span, carried);
      }
    }

    const Pressure pressure = filter_pressure(imu, foot.gyro_frequency);

    if (cycles.size() < 2) continue;
    for (auto cycle = cycles.begin(), next = std::next(cycle); next != cycles.end(); ++cycle, ++next) {
      set_speed_inputs(*cycle, *next, foot, pressure);
      cycle->speed = footfall::run_speed_model(*cycle, settings.speed_covariate);
      cycle->amplitude = cycle->speed * cycle->stride_time * 0.5;
    }
  }
  return true;
}
