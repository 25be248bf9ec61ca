#include <footfall/gait/gait_calibration.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include <Eigen/Geometry>

#include <footfall/gait/gait_signal.h>
#include <footfall/input/input.h>
#include <footfall/toolkit/toolkit.h>

#include "gait/blockwise_sum.h"
#include "gait/calibration_steps.h"
#include "gait/gait_window.h"

namespace {

using footfall::kAccelerometerKey;
using footfall::kGyroscopeKey;

constexpr double kSearchTolCost = 0.0001;
constexpr double kSearchTolAngleRad = 0.0001;
constexpr int kSearchMaxIterations = 250;

// Flip test: flat stretches of the smoothed pitch rate, and the sample after a flat end whose
// sign votes.
constexpr int kFlipSmoothingTaps = 10;
constexpr double kFlipFlatRateDegPerS = 25.0;
constexpr int kFlipFlatSamples = 10;
constexpr int kLongMovementSamples = 61;
constexpr int kFlipVoteDelaySamples = 20;
// Smooth with kFlipSmoothingTaps reflects 3 (taps - 1) samples at each end.
constexpr std::size_t kMinWindowSamples = 3 * (kFlipSmoothingTaps - 1) + 1;

// The double nearest to sin(pi): the fixed half turns are written out with it.
constexpr double kSinPi = 1.2246467991473532e-16;

using footfall::gait_internal::kNoStaticPeriod;

// Rx(a) Ry(b) Rz(c), formed as a product of unit quaternions.
Eigen::Matrix3d rotation_xyz(double a, double b, double c) {
  const Eigen::Quaterniond q = Eigen::Quaterniond(Eigen::AngleAxisd(a, Eigen::Vector3d::UnitX())) *
                               Eigen::Quaterniond(Eigen::AngleAxisd(b, Eigen::Vector3d::UnitY())) *
                               Eigen::Quaterniond(Eigen::AngleAxisd(c, Eigen::Vector3d::UnitZ()));
  return q.toRotationMatrix();
}

Eigen::Matrix3d rotation_z(double angle) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ())).toRotationMatrix();
}

Eigen::Matrix3d half_turn_y() {
  Eigen::Matrix3d r;
  r << -1.0, 0.0, kSinPi, 0.0, 1.0, 0.0, -kSinPi, 0.0, -1.0;
  return r;
}

Eigen::Matrix3d half_turn_z() {
  Eigen::Matrix3d r;
  r << -1.0, -kSinPi, 0.0, kSinPi, -1.0, 0.0, 0.0, 0.0, 1.0;
  return r;
}

// The sensor's axes as the foot's, before any fitted rotation: accelerometer (x, y, z) becomes
// (-z, -x, y), gyroscope (x, y, z) becomes (z, x, -y). Row by row, so that no column is copied.
void reaxe_accelerometer(qx_Dataset& dataset) {
  auto samples = footfall::tri_axial(dataset);
  for (Eigen::Index i = 0; i < samples.rows(); ++i) {
    const double x = samples(i, 0);
    samples(i, 0) = -samples(i, 2);
    samples(i, 2) = samples(i, 1);
    samples(i, 1) = -x;
  }
}

void reaxe_gyroscope(qx_Dataset& dataset) {
  auto samples = footfall::tri_axial(dataset);
  for (Eigen::Index i = 0; i < samples.rows(); ++i) {
    const double x = samples(i, 0);
    samples(i, 0) = samples(i, 2);
    samples(i, 2) = -samples(i, 1);
    samples(i, 1) = x;
  }
}

bool window_inside(const GyroAzMaxAlignData& gyroscope) {
  const auto rows = static_cast<std::size_t>(gyroscope.samples.rows());
  return gyroscope.start <= rows && gyroscope.length <= rows - gyroscope.start;
}

// The costs of the two searches turn every sample and sum the turned values as they are made: at
// full recording length the turned samples written out and read back cost more than the
// arithmetic. Each value is formed as Eigen's product of the N x 3 samples and the axis forms it,
// by packets where a whole packet fits from the first row and one by one after the last, and the
// sums follow the order of Eigen's sum of the whole vector, so the costs equal, to the bit, those
// of the plain expressions.
using footfall::gait_internal::BlockwiseSum;
using Packet = BlockwiseSum::Packet;

// The three columns of N x 3 samples from `first_row`, turned onto one axis. An axis without Z,
// such as Rz(angle)'s Y column (whose Z entry is an exact zero), adds z * 0 to each value: with no
// infinite or NaN z (`finite_z`) that zero can change no more than the sign of a zero value, which
// neither cost can tell, and the Z column is not read.
class TurnedSamples {
 public:
  template <typename Samples>
  TurnedSamples(const Samples& samples, Eigen::Index first_row, const Eigen::Vector3d& axis, bool finite_z)
      : x_(samples.col(0).data() + first_row),
        y_(samples.col(1).data() + first_row),
        z_(samples.col(2).data() + first_row),
        with_z_(axis(2) != 0.0 || !finite_z),
        axis_(axis),
        axis_x_(Eigen::internal::pset1<Packet>(axis(0))),
        axis_y_(Eigen::internal::pset1<Packet>(axis(1))),
        axis_z_(Eigen::internal::pset1<Packet>(axis(2))) {}

  // The turned values of rows i to i + kLanes - 1, as the product's packets.
  Packet packet(Eigen::Index i) const {
    using Eigen::internal::ploadu;
    using Eigen::internal::pmadd;
    Packet turned = Eigen::internal::pmul(ploadu<Packet>(x_ + i), axis_x_);
    turned = pmadd(ploadu<Packet>(y_ + i), axis_y_, turned);
    return with_z_ ? pmadd(ploadu<Packet>(z_ + i), axis_z_, turned) : turned;
  }

  // The turned value of row i, as the product's coefficient.
  double value(Eigen::Index i) const {
    return with_z_ ? x_[i] * axis_(0) + (y_[i] * axis_(1) + z_[i] * axis_(2))
                   : x_[i] * axis_(0) + y_[i] * axis_(1);
  }

 private:
  const double* x_;
  const double* y_;
  const double* z_;
  bool with_z_;
  Eigen::Vector3d axis_;
  Packet axis_x_;
  Packet axis_y_;
  Packet axis_z_;
};

double gravity_cost(const Eigen::RowVector3d& angles, const Eigen::MatrixX3d& at_rest) {
  // Every sample is turned before the mean is taken: the search compares costs, so a mean turned
  // instead would round differently and could lead it to other angles. Only the Z column of the
  // turned samples is formed, each element the same sum of products as in the whole product.
  const TurnedSamples vertical(at_rest, 0, rotation_xyz(angles(0), angles(1), angles(2)).col(2), false);
  const Eigen::Index rows = at_rest.rows();
  BlockwiseSum sum(rows);
  sum.add(
      rows, [&vertical](Eigen::Index i) { return vertical.packet(i); },
      [&vertical](Eigen::Index i) { return vertical.value(i); });
  return std::abs(1.0 / (sum.result() / static_cast<double>(rows)));
}

// The Z column of the window holds no infinite or NaN value.
bool finite_z(const GyroAzMaxAlignData& gyroscope) {
  return gyroscope.samples.col(2)
      .segment(static_cast<Eigen::Index>(gyroscope.start), static_cast<Eigen::Index>(gyroscope.length))
      .allFinite();
}

double azimuth_cost(const Eigen::Matrix<double, 1, 1>& angle, const GyroAzMaxAlignData& gyroscope,
                    bool finite_z) {
  if (!window_inside(gyroscope)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const auto rows = static_cast<Eigen::Index>(gyroscope.length);
  if (rows < 2) {
    return std::numeric_limits<double>::infinity();  // no spread
  }
  // Column 1 of window * Rz(angle), without forming the other two, and 1 / its sample standard
  // deviation: the mean, then the squared deviations from it, each summed over the whole window.
  // The column is formed again for the deviations: reading the samples once more costs less than
  // writing the column out and reading it back.
  const TurnedSamples turned(gyroscope.samples, static_cast<Eigen::Index>(gyroscope.start),
                             rotation_z(angle(0)).col(1), finite_z);
  BlockwiseSum sum(rows);
  sum.add(
      rows, [&turned](Eigen::Index i) { return turned.packet(i); },
      [&turned](Eigen::Index i) { return turned.value(i); });
  const double mean = sum.result() / static_cast<double>(rows);
  const Packet means = Eigen::internal::pset1<Packet>(mean);
  BlockwiseSum squares(rows);
  squares.add(
      rows,
      [&turned, means](Eigen::Index i) {
        const Packet deviation = Eigen::internal::psub(turned.packet(i), means);
        return Eigen::internal::pmul(deviation, deviation);
      },
      [&turned, mean](Eigen::Index i) {
        const double deviation = turned.value(i) - mean;
        return deviation * deviation;
      });
  return 1.0 / std::sqrt(squares.result() / (static_cast<double>(rows) - 1.0));
}

// Buffers of the stage, kept from one search and one recording to the next.
struct CalibrationScratch {
  // One value per window sample: the gyroscope norm, then the pitch rate.
  Eigen::VectorXd window_signal;
  Eigen::MatrixX3d at_rest;  // g, the accelerometer samples at rest
  Eigen::VectorXd smoothed;  // the smoothed pitch rate of the flip test, and its working copy
  Eigen::VectorXd extended;
};

double gravity_search_cost(const Eigen::RowVector3d& angles, void* data) {
  auto& scratch = *static_cast<CalibrationScratch*>(data);
  return gravity_cost(angles, scratch.at_rest);
}

void zero_g_max_align(qx_IMU& imu, const std::vector<int>& static_indices, CalibrationScratch& scratch) {
  if (static_indices.empty()) {
    return;  // no samples to align
  }
  const auto accelerometer = footfall::tri_axial(imu.datasets.at(kAccelerometerKey));
  footfall::resize_with_large_pages(scratch.at_rest, static_cast<Eigen::Index>(static_indices.size()), 3);
  Eigen::Index row = 0;
  for (const int i : static_indices) {
    if (i < 0 || i >= accelerometer.rows()) {
      throw std::out_of_range("static index outside the accelerometer samples");
    }
    scratch.at_rest.row(row++) = accelerometer.row(i);
  }
  Eigen::RowVector3d angles = Eigen::RowVector3d::Zero();
  if (Eigen::NM(&gravity_search_cost, &angles, &scratch, kSearchTolCost, kSearchTolAngleRad,
                kSearchMaxIterations)) {
    imu_rotate(imu, rotation_xyz(angles(0), angles(1), angles(2)));
  }
}

struct AzimuthSearch {
  GyroAzMaxAlignData gyroscope;
  bool finite_z = false;
  // The last costs evaluated, by the bits of their angle: the simplex comes back to angles it
  // tried a few steps before (about one evaluation in ten on a walk), and each evaluation reads the
  // whole window.
  std::array<std::pair<std::uint64_t, double>, 8> recent{};
  std::size_t evaluated = 0;
};

double azimuth_search_cost(const Eigen::Matrix<double, 1, 1>& angle, void* data) {
  auto& search = *static_cast<AzimuthSearch*>(data);
  const auto bits = std::bit_cast<std::uint64_t>(angle(0));
  const std::size_t kept = std::min(search.evaluated, search.recent.size());
  for (std::size_t i = 0; i < kept; ++i) {
    if (search.recent[i].first == bits) return search.recent[i].second;
  }
  const double cost = azimuth_cost(angle, search.gyroscope, search.finite_z);
  search.recent[search.evaluated++ % search.recent.size()] = {bits, cost};
  return cost;
}

void gyro_az_max_align(qx_IMU& imu, std::size_t start, std::size_t length) {
  AzimuthSearch search{{footfall::tri_axial(std::as_const(imu.datasets.at(kGyroscopeKey))), start, length}};
  if (!window_inside(search.gyroscope)) {
    throw std::out_of_range("azimuth window outside the gyroscope samples");
  }
  search.finite_z = finite_z(search.gyroscope);
  Eigen::Matrix<double, 1, 1> angle;
  angle(0) = std::numbers::pi / 2.0;
  if (Eigen::NM(&azimuth_search_cost, &angle, &search, kSearchTolCost, kSearchTolAngleRad,
                kSearchMaxIterations)) {
    imu_rotate(imu, rotation_z(angle(0)));
  }
}

// FlipRequired with the smoothed rate in `smoothed` and its working copy in `extended`.
bool flip_required(const Eigen::VectorXd& y, Eigen::VectorXd& smoothed, Eigen::VectorXd& extended) {
  if (static_cast<std::size_t>(y.size()) < kMinWindowSamples) {
    return false;
  }
  Eigen::Smooth(y, kFlipSmoothingTaps, smoothed, extended);
  smoothed = smoothed.cwiseAbs();
  const std::vector<int> flats = Flats2(smoothed, kFlipFlatRateDegPerS, kFlipFlatSamples);
  int vote = 0;
  for (std::size_t i = 0; i + 1 < flats.size(); ++i) {
    if (flats[i + 1] - flats[i] >= kLongMovementSamples) {
      vote += y[flats[i] + kFlipVoteDelaySamples] > 0.0 ? 1 : -1;
    }
  }
  return vote > 0;
}

void calibrate(qx_IMU& imu, const gait_calibrate_settings& settings, CalibrationScratch& scratch) {
  reaxe_accelerometer(imu.datasets.at(kAccelerometerKey));
  reaxe_gyroscope(imu.datasets.at(kGyroscopeKey));
  const qx_Dataset& gyroscope_dataset = imu.datasets.at(kGyroscopeKey);
  const std::size_t count = std::min(imu.datasets.at(kAccelerometerKey).count, gyroscope_dataset.count);
  const footfall::Window window =
      footfall::analysis_window(gyroscope_dataset, count, static_cast<double>(imu.config.base_frequency),
                                settings.start_time, settings.end_time);
  if (window.length < kMinWindowSamples) {
    throw gait_error(kNoStaticPeriod);
  }
  const auto rows = [&window](const auto& samples) {
    return samples.middleRows(static_cast<Eigen::Index>(window.start),
                              static_cast<Eigen::Index>(window.length));
  };
  Eigen::VectorXd& gyroscope_norm = scratch.window_signal;
  footfall::resize_with_large_pages(gyroscope_norm, static_cast<Eigen::Index>(window.length));
  gyroscope_norm = rows(footfall::tri_axial(gyroscope_dataset)).rowwise().norm();
  const std::vector<int> at_rest =
      footfall::gait_internal::static_period_indices(gyroscope_norm, window.start);

  // One search can stall far from gravity and still report convergence; a second one started
  // from its result does not.
  zero_g_max_align(imu, at_rest, scratch);
  zero_g_max_align(imu, at_rest, scratch);

  const auto accelerometer = footfall::tri_axial(imu.datasets.at(kAccelerometerKey));
  double vertical_sum = 0.0;
  for (const int i : at_rest) {
    vertical_sum += accelerometer(i, 2);
  }
  if (vertical_sum / static_cast<double>(at_rest.size()) < 0.0) {
    imu_rotate(imu, half_turn_y());
  }

  gyro_az_max_align(imu, window.start, window.length);

  Eigen::VectorXd& pitch_rate = scratch.window_signal;
  pitch_rate = rows(footfall::tri_axial(imu.datasets.at(kGyroscopeKey))).col(1);
  if (flip_required(pitch_rate, scratch.smoothed, scratch.extended)) {
    imu_rotate(imu, half_turn_z());
  }
}

}  // namespace

bool gait_calibrate(std::vector<qx_IMU>& imus, const gait_calibrate_settings& settings) {
  CalibrationScratch scratch;
  for (qx_IMU& imu : imus) {
    calibrate(imu, settings, scratch);
  }
  return true;
}

void ZeroGMaxAlign(qx_IMU& imu, const std::vector<int>& static_indices) {
  CalibrationScratch scratch;
  zero_g_max_align(imu, static_indices, scratch);
}

double ZeroGMaxAlignGoal(const Eigen::RowVector3d& angles, void* data) {
  return gravity_cost(angles, *static_cast<const Eigen::MatrixX3d*>(data));
}

void GyroAzMaxAlign(qx_IMU& imu, std::size_t start, std::size_t length) {
  gyro_az_max_align(imu, start, length);
}

double GyroAzMaxAlignGoal(const Eigen::Matrix<double, 1, 1>& angle, void* data) {
  const auto& gyroscope = *static_cast<const GyroAzMaxAlignData*>(data);
  return azimuth_cost(angle, gyroscope, window_inside(gyroscope) && finite_z(gyroscope));
}

bool FlipRequired(const Eigen::VectorXd& y) {
  Eigen::VectorXd smoothed;
  Eigen::VectorXd extended;
  return flip_required(y, smoothed, extended);
}

void imu_rotate(qx_IMU& imu, const Eigen::Matrix3d& rotation) {
  // Block by block, so that a long recording needs no second copy of its samples. Eigen forms the
  // product of a block of whole packets of rows by packets in every column; such blocks are turned
  // here in place in that same form, which spares the product's copy and its copying back. The
  // last block, whose columns may start within a packet, is left to Eigen, and so is every block
  // where Eigen does not vectorise (it then forms each value as x r0 + (y r1 + z r2)).
  constexpr Eigen::Index kBlockRows = 4096;
  constexpr bool kInPlace = BlockwiseSum::kLanes > 1;
  static_assert(kBlockRows % BlockwiseSum::kLanes == 0);
  using Eigen::internal::ploadu;
  using Eigen::internal::pmadd;
  using Eigen::internal::pmul;
  using Eigen::internal::pstoreu;
  // Plain arrays: a packet loses its alignment attribute as a template argument.
  Packet entries[3][3];
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) entries[k][j] = Eigen::internal::pset1<Packet>(rotation(k, j));
  }
  for (const int key : {kAccelerometerKey, kGyroscopeKey}) {
    auto samples = footfall::tri_axial(imu.datasets.at(key));
    double* const x = samples.col(0).data();
    double* const y = samples.col(1).data();
    double* const z = samples.col(2).data();
    Eigen::Index first = 0;
    for (; kInPlace && first + kBlockRows <= samples.rows(); first += kBlockRows) {
      for (Eigen::Index i = first; i < first + kBlockRows; i += BlockwiseSum::kLanes) {
        const Packet a = ploadu<Packet>(x + i);
        const Packet b = ploadu<Packet>(y + i);
        const Packet c = ploadu<Packet>(z + i);
        Packet turned[3];
        for (int j = 0; j < 3; ++j) {
          turned[j] = pmadd(c, entries[2][j], pmadd(b, entries[1][j], pmul(a, entries[0][j])));
        }
        pstoreu(x + i, turned[0]);
        pstoreu(y + i, turned[1]);
        pstoreu(z + i, turned[2]);
      }
    }
    for (; first < samples.rows(); first += kBlockRows) {
      auto block = samples.middleRows(first, std::min(kBlockRows, samples.rows() - first));
      block = block * rotation;
    }
  }
}
