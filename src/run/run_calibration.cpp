// Running calibration: turns each recording into the foot frame from its still samples, its
// horizontal angular rate and the direction of the rate just after the strides' impacts.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <Eigen/SVD>

#include <footfall/input/input.h>
#include <footfall/run/run.h>
#include <footfall/toolkit/toolkit.h>

#include "run/run_signal_internal.h"

namespace {

using Eigen::Index;
using Eigen::Matrix3d;
using Eigen::MatrixX3d;
using Eigen::Vector3d;
using Eigen::VectorXd;
using footfall::run_block_list;
using footfall::run_index_list;

constexpr int kLowpassOrder = 1;
constexpr double kStillRateDegPerS = 7.0;
constexpr double kStillAccelStrictG = 1.4;
constexpr double kStillAccelRelaxedG = 1.5;
constexpr double kStillStrictSeconds = 3.0;
constexpr double kStillRelaxedSeconds = 2.0;
constexpr double kStillStrictGapSeconds = 0.1;
// The stride signal |a| - |w| / kRatePerG (g) peaks at the impacts.
constexpr double kRatePerG = 100.0;
constexpr double kStridePeakFraction = 0.75;
constexpr double kStridePeakSpacingSeconds = 0.333;
constexpr std::size_t kMinStridePeaks = 4;
// Below this every T - k (k whole) is exact in double precision.
constexpr double kExactUnitSteps = 9007199254740992.0;  // 2^53
// The z rate this long after an impact is negative in the foot frame.
constexpr double kDirectionDelaySeconds = 0.15;
// sin(pi) in double precision, which the half turn about +y keeps.
constexpr double kSinPi = 1.2246467991473532e-16;
// Below this |a x b| for opposite a and b the rotation axis is taken perpendicular to a.
constexpr double kParallelCrossNorm = 1e-10;

// Full-length buffers of the stage, made for the first recording and reused for the next ones of
// the same length.
struct Scratch {
  VectorXd accel_norm;
  VectorXd rate_norm;
  VectorXd signal;       // the still mask, then the stride signal
  Eigen::MatrixXd rows;  // the horizontal rates, then one rotated dataset
  Eigen::JacobiSVD<Eigen::MatrixXd> svd;
};

// The analysed window as recording samples [first, first + length).
struct Window {
  Index first = 0;
  Index length = 0;
};

Window analysis_window(const qx_Dataset& gyro, Index samples, double fs,
                       const run_calibrate_settings& settings) {
  if (std::isnan(settings.start_time) || std::isnan(settings.end_time)) return {0, samples};
  if (gyro.time.empty()) throw run_error("E0001");
  const auto window =
      footfall::run_internal::sample_window(settings.start_time, settings.end_time, gyro.time[0], fs);
  if (!(window.first >= 0.0 && window.first <= window.last &&
        window.last <= static_cast<double>(samples - 1))) {
    throw run_error("E0001");
  }
  const auto first = static_cast<Index>(window.first);
  return {first, static_cast<Index>(window.last) - first + 1};
}

// First-order Butterworth low-pass, coefficients highest power first.
struct Lowpass {
  VectorXd b;
  VectorXd a;
};

Lowpass design_lowpass(double cutoff_hz, double fs) {
  Lowpass filter;
  double wn[2] = {2.0 * cutoff_hz / fs, -1.0};
  Eigen::iirfilter(&filter.b, &filter.a, kLowpassOrder, wn, nullptr, nullptr, Eigen::LowPass,
                   Eigen::Butterworth);
  return filter;
}

// Zero-phase low-pass of each channel in place. A channel too short for the filter's edge
// extension is left as recorded.
void lowpass_in_place(Eigen::Map<MatrixX3d> samples, const Lowpass& filter) {
  constexpr Index kEdge = 3 * kLowpassOrder;
  if (samples.rows() <= kEdge) return;
  Eigen::filtfilt(filter.b, filter.a, samples);
}

// samples = samples * rotation^T, through the scratch `product`.
void rotate_in_place(Eigen::Map<MatrixX3d> samples, const Matrix3d& rotation, Eigen::MatrixXd& product) {
  product.resize(samples.rows(), 3);
  Eigen::Map<MatrixX3d> rotated(product.data(), samples.rows(), 3);
  rotated.noalias() = samples * rotation.transpose();
  samples = rotated;
}

// Rotation that turns the mean acceleration of the still samples onto +y. A non-finite sample
// among them (a gap that the still blocks bridge may hold one) leaves no direction.
Matrix3d gravity_alignment(const Eigen::Ref<const MatrixX3d>& accel, const run_block_list& still) {
  Vector3d sum = Vector3d::Zero();
  Index count = 0;
  for (std::size_t b = 0; b + 2 < still.size(); b += 3) {
    const Index length = still[b + 1] - still[b] + 1;
    sum += accel.middleRows(still[b], length).colwise().sum().transpose();
    count += length;
  }
  Vector3d gravity = sum / static_cast<double>(count);
  if (!gravity.allFinite()) throw run_error("E0001");
  if (gravity.dot(gravity) > 0.0) gravity /= gravity.norm();
  return getRotationA2B(gravity, Vector3d::UnitY());
}

// Rotation about +y that takes the principal axis of the horizontal angular rate onto +z: the
// right singular vector of the largest singular value of the centred rates. The frame is defined
// with the Jacobi SVD's choice of its sign and, among equal singular values, of the axis; the
// eigenvectors of the scatter matrix may choose otherwise. A non-finite rate leaves no axis.
Matrix3d heading_alignment(const Eigen::Ref<const MatrixX3d>& gyro, const Matrix3d& level, Scratch& scratch) {
  Eigen::MatrixXd& horizontal = scratch.rows;
  horizontal.noalias() = gyro * level.transpose();
  horizontal.col(1).setZero();
  horizontal.rowwise() -= horizontal.colwise().mean();
  const Eigen::JacobiSVD<Eigen::MatrixXd>& svd = scratch.svd.compute(horizontal, Eigen::ComputeThinV);
  if (svd.info() != Eigen::Success || !svd.matrixV().allFinite()) throw run_error("E0001");
  const Vector3d axis = svd.matrixV().col(0).normalized();
  const double phi = -std::atan2(axis.x(), axis.z());
  Matrix3d turn;
  turn << std::cos(phi), 0.0, std::sin(phi), 0.0, 1.0, 0.0, -std::sin(phi), 0.0, std::cos(phi);
  return turn;
}

// The peaks of the stride signal at the first of the thresholds T, T - 1, T - 2, ... (T = 0.75 of
// its maximum, all positive) that yields at least four. Lowering the threshold only adds
// candidates below the old one, which the greedy thinning visits after every higher one, so the
// peaks at any of these thresholds are those at the lowest one that reach it: one search serves
// them all.
run_index_list stride_peaks(const VectorXd& stride_signal, double fs) {
  const double top = kStridePeakFraction * stride_signal.maxCoeff<Eigen::PropagateNumbers>();
  if (!std::isfinite(top) || !(top > 0.0)) throw run_error("E0001");
  // T - k is exact for every k while it stays positive, so the lowest threshold is T's fraction.
  const double fraction = top - std::floor(top);
  const double lowest = fraction > 0.0 ? fraction : 1.0;
  const auto spacing = static_cast<std::int64_t>(std::round(kStridePeakSpacingSeconds * fs));
  run_index_list peaks;
  run_find_peaks(peaks, stride_signal, lowest, spacing);
  if (peaks.size() < kMinStridePeaks) throw run_error("E0001");

  std::vector<double> heights;
  heights.reserve(peaks.size());
  for (const auto p : peaks) heights.push_back(stride_signal[p]);
  std::nth_element(heights.begin(), heights.begin() + (kMinStridePeaks - 1), heights.end(), std::greater<>());
  const double fourth = heights[kMinStridePeaks - 1];
  // From 2^53 on steps of 1 are lost to rounding: the fourth-highest peak is the threshold there.
  if (top >= kExactUnitSteps) {
    std::erase_if(peaks, [&](std::int64_t p) { return stride_signal[p] < fourth; });
    return peaks;
  }
  double steps = top <= fourth ? 0.0 : std::ceil(top - fourth);
  if (steps > 0.0 && top - (steps - 1.0) <= fourth) steps -= 1.0;
  if (top - steps > fourth) steps += 1.0;
  const double threshold = std::max(top - steps, lowest);
  std::erase_if(peaks, [&](std::int64_t p) { return stride_signal[p] < threshold; });
  return peaks;
}

}  // namespace

Matrix3d getRotationA2B(const Vector3d& a, const Vector3d& b) {
  const double a_norm = a.norm();
  const double b_norm = b.norm();
  if (!(a_norm > 0.0) || !(b_norm > 0.0)) return Matrix3d::Identity();
  const Vector3d from = a / a_norm;
  const Vector3d to = b / b_norm;
  const Vector3d axis = from.cross(to);
  const double cosine = from.dot(to);
  const double axis_squared = axis.squaredNorm();
  if (cosine < 0.0 && axis.norm() < kParallelCrossNorm) {
    // Opposite: a half turn about the axis perpendicular to `from` that lies closest to the
    // coordinate axis along which `from` is smallest.
    Index smallest = 0;
    from.cwiseAbs().minCoeff(&smallest);
    const Vector3d half_turn_axis = from.cross(Vector3d::Unit(smallest)).normalized();
    return 2.0 * half_turn_axis * half_turn_axis.transpose() - Matrix3d::Identity();
  }
  if (!(axis_squared > 0.0)) return Matrix3d::Identity();
  Matrix3d cross;
  cross << 0.0, -axis.z(), axis.y(), axis.z(), 0.0, -axis.x(), -axis.y(), axis.x(), 0.0;
  return Matrix3d::Identity() + cross + (cross * cross) * ((1.0 - cosine) / axis_squared);
}

bool run_calibrate(std::vector<qx_IMU>& imus, const run_calibrate_settings& settings) {
  Scratch scratch;
  for (qx_IMU& imu : imus) {
    qx_Dataset& accel_set = imu.datasets.at(footfall::kAccelerometerKey);
    qx_Dataset& gyro_set = imu.datasets.at(footfall::kGyroscopeKey);
    auto accel = footfall::tri_axial(accel_set);
    auto gyro = footfall::tri_axial(gyro_set);
    const double fs = imu.config.base_frequency;
    if (!(fs > 0.0)) throw run_error("E0001");
    if (settings.apply_lowpass && !(settings.lowpass_cutoff > 0.0 && settings.lowpass_cutoff < 0.5 * fs)) {
      throw run_error("E0001");
    }
    const Index samples = std::min(accel.rows(), gyro.rows());
    const Window window = samples >= 2 ? analysis_window(gyro_set, samples, fs, settings) : Window{};

    if (settings.apply_lowpass) {
      const Lowpass filter = design_lowpass(settings.lowpass_cutoff, fs);
      lowpass_in_place(accel, filter);
      lowpass_in_place(gyro, filter);
    }
    if (samples < 2) continue;

    const auto accel_window = accel.middleRows(window.first, window.length);
    const auto gyro_window = gyro.middleRows(window.first, window.length);
    VectorXd& accel_norm = scratch.accel_norm;
    VectorXd& rate_norm = scratch.rate_norm;
    footfall::run_internal::row_norms(accel_norm, accel_window);
    footfall::run_internal::row_norms(rate_norm, gyro_window);

    const double still_accel = settings.relaxed_static_detection ? kStillAccelRelaxedG : kStillAccelStrictG;
    VectorXd& still_mask = scratch.signal;
    still_mask =
        ((accel_norm.array() <= still_accel) && (rate_norm.array() <= kStillRateDegPerS)).cast<double>();
    run_block_list still;
    if (settings.relaxed_static_detection) {
      run_find_true_blocks(still, still_mask, kStillRelaxedSeconds * fs, 1.0);
    } else {
      run_find_true_blocks(still, still_mask, kStillStrictSeconds * fs,
                           std::round(kStillStrictGapSeconds * fs));
    }
    if (still.empty()) throw run_error("E0001");

    const Matrix3d level = gravity_alignment(accel_window, still);
    const Matrix3d frame = heading_alignment(gyro_window, level, scratch) * level;

    VectorXd& stride_signal = scratch.signal;
    stride_signal = accel_norm - rate_norm / kRatePerG;
    const run_index_list peaks = stride_peaks(stride_signal, fs);

    const auto delay = static_cast<Index>(std::round(kDirectionDelaySeconds * fs));
    std::vector<double> rate_after;
    for (const auto p : peaks) {
      if (p + delay < window.length) rate_after.push_back(frame.row(2).dot(gyro_window.row(p + delay)));
    }
    const double median_rate =
        Eigen::Map<const VectorXd>(rate_after.data(), static_cast<Index>(rate_after.size())).percentile(50.0);
    Matrix3d mounting = frame;
    if (median_rate > 0.0) {
      Matrix3d flip;
      flip << -1.0, 0.0, kSinPi, 0.0, 1.0, 0.0, -kSinPi, 0.0, -1.0;
      mounting = flip * frame;
    }

    rotate_in_place(accel, mounting, scratch.rows);
    rotate_in_place(gyro, mounting, scratch.rows);
  }
  return true;
}
