// The walking spatial stage: from a foot's calibrated accelerometer and gyroscope to its track in
// the walking frame, and from the track to the spatial parameters of every cycle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

#include <footfall/gait/gait_spatial.h>
#include <footfall/input/recording.h>
#include <footfall/input/tri_axial.h>
#include <footfall/toolkit/toolkit.h>
#include <footfall/toolkit/units.h>

#include "gait/spatial_track.h"

namespace {

using footfall::kAccelerometerKey;
using footfall::kGyroscopeKey;
using footfall::TrackView;

constexpr double kStandardGravity = 9.81;  // m/s² per g

// Zero-phase low-pass of the accelerometer: first-order Butterworth at 40 Hz for 500 Hz, that is
// at 0.08 fs for every fs.
constexpr int kLowPassOrder = 1;
constexpr double kLowPassHz = 40.0;
constexpr double kLowPassReferenceHz = 500.0;
constexpr double kNoSecondEdge = -1.0;

// Impacts are read in a window from 20 samples before heel strike to 20 after it.
constexpr Eigen::Index kImpactLeadSamples = 20;
constexpr Eigen::Index kImpactWindowSamples = 40;
constexpr std::int64_t kImpactPeakIndex = 20;    // x(19): the sample before heel strike
constexpr std::int64_t kVerticalPeakReach = 10;  // samples
constexpr std::int64_t kBrakingPeakReach = 15;   // samples
constexpr Eigen::Index kMinVerticalWindow = 31;  // samples
constexpr Eigen::Index kMinBrakingWindow = 36;   // samples

// The recordings' signals of one foot, both count x 3 (x, y, z).
struct FootSignals {
  Eigen::Map<Eigen::MatrixX3d> accelerometer;    // g
  Eigen::Map<const Eigen::MatrixX3d> gyroscope;  // deg/s
  double fs = 0.0;                               // Hz
  Eigen::Index samples = 0;                      // analysed: the shorter of the two
};

FootSignals foot_signals(qx_IMU& imu) {
  const qx_Dataset& gyroscope = imu.datasets.at(kGyroscopeKey);
  qx_Dataset& accelerometer = imu.datasets.at(kAccelerometerKey);
  auto gyro = footfall::tri_axial(gyroscope);
  auto acc = footfall::tri_axial(accelerometer);
  const Eigen::Index samples = std::min(gyro.rows(), acc.rows());
  return {acc, gyro, static_cast<double>(imu.config.base_frequency), samples};
}

// The tilt that turns Z onto the mean acceleration at rest. The mean counts every rest index
// inside the signals once per occurrence in the list.
Eigen::Matrix3d inclination_at_rest(const Eigen::Ref<const Eigen::MatrixX3d>& accelerometer,
                                    const std::list<int>& rest, Eigen::Index samples) {
  Eigen::Vector3d mean_acc = Eigen::Vector3d::Zero();
  int occurrences = 0;
  for (const int index : rest) {
    if (index < 0 || index >= samples) continue;
    mean_acc += accelerometer.row(index).transpose();
    ++occurrences;
  }
  mean_acc /= static_cast<double>(occurrences);
  Eigen::Matrix<double, 1, 3> angles = Eigen::Matrix<double, 1, 3>::Zero();
  Eigen::NM(&InclinationGoal, &angles, &mean_acc, footfall::kSearchTolerance, footfall::kSearchTolerance,
            footfall::kSearchIterations);
  return footfall::tilt_of_angles(angles).toRotationMatrix();
}

// The stage's working buffers, shared by its feet and sized once for the longest of them.
struct StageBuffers {
  footfall::GrowingStorage pitch;        // deg, per gyroscope sample
  footfall::GrowingStorage orientation;  // x, y, z, w per gyroscope sample
  footfall::GrowingStorage velocity;     // m/s per sample analysed
  footfall::GrowingStorage position;     // m per sample analysed; first the acceleration's integrals
  footfall::DriftScratch drift;          // shared by the drift corrections of every foot
  footfall::ClearanceScratch clearance;
  std::vector<int> rest;

  // Room for every foot that has both signals, so that none of them grows the buffers again.
  StageBuffers(const std::vector<gait_foot_result>& feet, bool with_clearance) {
    Eigen::Index gyroscope_rows = 0;
    Eigen::Index samples = 0;
    for (const gait_foot_result& foot : feet) {
      if (foot.imu == nullptr) continue;
      const auto gyroscope = foot.imu->datasets.find(kGyroscopeKey);
      const auto accelerometer = foot.imu->datasets.find(kAccelerometerKey);
      if (gyroscope == foot.imu->datasets.end() || accelerometer == foot.imu->datasets.end()) continue;
      try {
        const Eigen::Index rows = footfall::tri_axial(gyroscope->second).rows();
        gyroscope_rows = std::max(gyroscope_rows, rows);
        samples = std::max(samples, std::min(rows, footfall::tri_axial(accelerometer->second).rows()));
      } catch (const std::out_of_range&) {
        // The foot's own turn reports it.
      }
    }
    pitch.data(gyroscope_rows);
    orientation.data(4 * gyroscope_rows);
    velocity.data(3 * samples);
    position.data(3 * samples);
    footfall::reserve_with_large_pages(drift.knots, static_cast<std::size_t>(gyroscope_rows));
    if (with_clearance) clearance.heel_height.data(gyroscope_rows);
  }
};

// Orientation, velocity and position of one foot, drift removed at rest; pitch from the
// gyroscope's Y channel alone, in the stage's buffers.
footfall::TrackView reconstruct(gait_foot_result& foot, FootSignals& signals, const std::vector<int>& rest,
                                StageBuffers& buffers) {
  const double fs = signals.fs;
  const Eigen::Index n = signals.samples;
  const Eigen::Index gyroscope_rows = signals.gyroscope.rows();

  // Each integral is corrected where it lies.
  auto pitch = buffers.pitch.view<1>(gyroscope_rows);
  Eigen::cumtrapz(pitch, signals.gyroscope.col(1));
  pitch /= fs;
  footfall::lin_cor(pitch, pitch, rest, buffers.drift);

  // The raw accelerometer: it is low-passed only at the end.
  const auto& raw_acc = signals.accelerometer;
  const Eigen::Matrix3d inclination = inclination_at_rest(raw_acc, foot.motionless, n);
  auto orientation = buffers.orientation.view<4>(gyroscope_rows);
  orientation.setZero();
  orientation.col(3).setOnes();
  footfall::orientation_3d(orientation, foot.imu, inclination, rest);

  // Walking-frame acceleration (g), then its integrals, in the position's buffer.
  auto integral = buffers.position.view<3>(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    const Eigen::Quaterniond q(orientation(k, 3), orientation(k, 0), orientation(k, 1), orientation(k, 2));
    integral.row(k) = (q * raw_acc.row(k).transpose()).transpose();
    integral(k, 2) -= 1.0;
  }
  Eigen::cumtrapz(integral, integral);
  integral *= kStandardGravity / fs;
  auto velocity = buffers.velocity.view<3>(n);
  footfall::speed_cor(velocity, integral, rest, foot.cycle_candidates, buffers.drift);

  Eigen::cumtrapz(integral, velocity);
  integral /= fs;
  footfall::ground_cor(integral, rest, foot.cycle_candidates, buffers.drift);
  footfall::last_cor(integral, rest);
  return {pitch, orientation, velocity, integral};
}

// Low-passes the recording's accelerometer in place, so that the impacts are read from the
// filtered signal.
void low_pass_accelerometer(FootSignals& signals) {
  const double fs = signals.fs;
  const double cutoff = 2.0 * (kLowPassHz / (kLowPassReferenceHz / fs)) / fs;
  const double band[2] = {cutoff, kNoSecondEdge};
  Eigen::VectorXd b;
  Eigen::VectorXd a;
  Eigen::iirfilter(&b, &a, kLowPassOrder, band, nullptr, nullptr, Eigen::LowPass, Eigen::Butterworth);
  // On a writable map the filter works in the recording's own samples.
  Eigen::filtfilt(b, a, signals.accelerometer);
}

// The indices that the per-cycle parameters read lie inside the signals.
bool inside_signals(const gait_foot_cycle& cycle, Eigen::Index samples) {
  const auto inside = [samples](int index) { return index >= 0 && index < samples; };
  return inside(cycle.start) && inside(cycle.end) && inside(cycle.heel_strike) && cycle.start <= cycle.end &&
         (cycle.toe_off == -1 || inside(cycle.toe_off));
}

// Roll of the foot at heel strike, right-foot sign, degrees.
double heel_strike_roll(const Eigen::Ref<const Eigen::MatrixX4d>& orientation, Eigen::Index strike) {
  const double qx = orientation(strike, 0);
  const double qy = orientation(strike, 1);
  const double qz = orientation(strike, 2);
  const double qw = orientation(strike, 3);
  const double roll = std::atan2(2.0 * (qy * qz - qx * qw), qw * qw - qx * qx - qy * qy + qz * qz);
  return roll * footfall::kDegreesPerRadian;
}

void stride_geometry(gait_foot_cycle& cycle, const TrackView& track) {
  const Eigen::Index s = cycle.start;
  const Eigen::Index e = cycle.end;
  const Eigen::Index count = e - s + 1;
  const auto stride = track.position.middleRows(s, count);
  const Eigen::RowVector3d d = stride.row(count - 1) - stride.row(0);
  cycle.slength = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());

  // The stride frame: X along the displacement, Y to the left of it.
  const double theta = std::acos(d.x() / cycle.slength);
  const double heading = d.y() > 0.0 ? theta : -theta;
  const Eigen::Matrix3d turn = Eigen::AngleAxisd(heading, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::ArrayXd lateral = (stride.col(0).array() - stride(0, 0)) * turn(0, 1) +
                                 (stride.col(1).array() - stride(0, 1)) * turn(1, 1) +
                                 (stride.col(2).array() - stride(0, 2)) * turn(2, 1);
  const double widest_left = lateral.maxCoeff();
  const double widest_right = lateral.minCoeff();
  cycle.swidth = widest_left > -widest_right ? widest_left : widest_right;

  // Sums in time order.
  const Eigen::VectorXd steps = (stride.bottomRows(count - 1) - stride.topRows(count - 1)).rowwise().norm();
  cycle.pathlength = std::accumulate(steps.begin(), steps.end(), 0.0) * 100.0 / cycle.slength;

  const Eigen::VectorXd horizontal_speed = track.velocity.middleRows(s, count).leftCols<2>().rowwise().norm();
  cycle.speed =
      std::accumulate(horizontal_speed.begin(), horizontal_speed.end(), 0.0) / static_cast<double>(count);
}

// The vertical and braking acceleration peaks around heel strike, in a frame pitched by the
// heel-strike pitch.
void heel_strike_impacts(gait_foot_cycle& cycle, const Eigen::Map<Eigen::MatrixX3d>& acc_filtered) {
  const Eigen::Index strike = cycle.heel_strike;
  const Eigen::Index first = std::max(strike, kImpactLeadSamples) - kImpactLeadSamples;
  const Eigen::Index count = std::min(acc_filtered.rows() - strike, kImpactWindowSamples);
  const double beta = cycle.hsp * footfall::kRadiansPerDegree;
  const Eigen::Matrix3d pitch = Eigen::AngleAxisd(beta, Eigen::Vector3d::UnitY()).toRotationMatrix();
  const Eigen::MatrixX3d turned = acc_filtered.middleRows(first, count) * pitch;
  const Eigen::VectorXd vertical = turned.col(2);
  const Eigen::VectorXd braking = -turned.col(0);
  cycle.impact_vert = count < kMinVerticalWindow
                          ? -1.0
                          : gait_find_nearest_peak(vertical, kImpactPeakIndex, kVerticalPeakReach);
  cycle.impact_break =
      count < kMinBrakingWindow ? -1.0 : gait_find_nearest_peak(braking, kImpactPeakIndex, kBrakingPeakReach);
}

void cycle_parameters(gait_foot_cycle& cycle, const TrackView& track, const FootSignals& signals,
                      qx_IMU* imu) {
  const Eigen::Index s = cycle.start;
  const Eigen::Index count = cycle.end - cycle.start + 1;
  stride_geometry(cycle, track);
  cycle.ta = MatAzError(track.orientation.row(s), track.orientation.row(cycle.end), imu);
  cycle.peakswing = signals.gyroscope.col(1).segment(s, count).maxCoeff();
  cycle.top = track.pitch.segment(s, count).minCoeff();
  cycle.hsp = track.pitch.segment(s, count).maxCoeff();
  heel_strike_impacts(cycle, signals.accelerometer);
  cycle.pronation = heel_strike_roll(track.orientation, cycle.heel_strike);
}

}  // namespace

double gait_find_nearest_peak(const Eigen::VectorXd& x, std::int64_t i, std::int64_t n) {
  const std::int64_t length = x.size();
  // Fewer than i + n + 1 samples, n counted as 0 when negative since x(i - 1) is read anyway;
  // written so that no sum can overflow.
  if (i < 1 || i > length - 1 - std::max<std::int64_t>(n, 0)) return -1.0;
  const auto is_peak = [&](std::int64_t p) {
    return p >= 1 && p + 1 < length && x(p) > x(p - 1) && x(p) > x(p + 1);
  };
  const std::int64_t centre = i - 1;
  std::int64_t ahead = -1;
  for (std::int64_t j = 0; j < n && ahead < 0; ++j) {
    if (is_peak(centre + j)) ahead = j;
  }
  std::int64_t behind = -1;
  for (std::int64_t k = 0; k < n && behind < 0; ++k) {
    if (is_peak(centre - k)) behind = k;
  }
  if (ahead < 0 && behind < 0) return x(centre);
  if (ahead >= 0 && (behind < 0 || ahead <= behind)) return x(centre + ahead);
  return x(centre - behind);
}

bool gait_analyze_spatial(gait_result& result, const gait_analyze_spatial_settings& settings) {
  // Without two feet nothing decides the sides: the foot the host called left keeps the mirrored
  // roll sign.
  gait_foot_result* const left_foot_before = result.left_foot;
  const bool two_feet = result.feet.size() == 2;
  footfall::MeasuredCycles measured;
  const bool with_clearance = !(settings.foot_length <= 0.0F);
  StageBuffers buffers(result.feet, with_clearance);

  for (gait_foot_result& foot : result.feet) {
    if (foot.motionless.empty()) throw gait_error("Error4");
    if (foot.imu == nullptr) throw std::out_of_range("the foot has no recording");
    FootSignals signals = foot_signals(*foot.imu);
    std::vector<int>& rest = buffers.rest;
    footfall::usable_rest(rest, foot.motionless, signals.samples);
    if (rest.empty()) throw gait_error("Error4");

    const TrackView track = reconstruct(foot, signals, rest, buffers);
    low_pass_accelerometer(signals);
    for (gait_foot_cycle& cycle : foot.cycles) {
      if (!inside_signals(cycle, signals.samples)) continue;
      cycle_parameters(cycle, track, signals, foot.imu);
      measured.insert(&cycle);
    }
    if (with_clearance) {
      footfall::foot_clearance(foot.cycles, track, settings.foot_length, buffers.clearance);
    }
  }

  // The host's pointer is only compared: it may point anywhere.
  const auto mirror_roll = [&](const gait_foot_result* left) {
    for (gait_foot_result& foot : result.feet) {
      if (&foot != left) continue;
      for (gait_foot_cycle& cycle : foot.cycles) {
        if (measured.contains(&cycle)) cycle.pronation = -cycle.pronation;
      }
    }
  };
  if (!two_feet) {
    mirror_roll(left_foot_before);
    return true;
  }
  footfall::assign_sides(result, settings);
  mirror_roll(result.left_foot);
  footfall::link_bilateral_steps(result, measured);
  return true;
}
