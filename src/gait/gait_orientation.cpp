// Foot orientation: strapdown integration of the gyroscope from stance to stance, with the tilt
// reset to gravity at every stance and the heading kept continuous across the reset.
#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include <footfall/gait/gait_spatial.h>
#include <footfall/input/recording.h>
#include <footfall/input/tri_axial.h>
#include <footfall/toolkit/quaternion.h>
#include <footfall/toolkit/toolkit.h>

#include "gait/spatial_track.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Turns a rate in deg/s, times 1/fs, into minus half the rotation angle of one sample in rad:
// -pi / 360.
constexpr double kNegHalfRadiansPerDegree = -0.008726646259971648;

// Rotation about the vertical z axis, with the angle in degrees because the heading search works
// in degrees.
Eigen::Quaterniond heading_rotation(double degrees) {
  const double radians = (degrees * kPi) / 180.0;
  return Eigen::Quaterniond(Eigen::AngleAxisd(radians, Eigen::Vector3d::UnitZ()));
}

// ang(q) = 2 atan2(|q.v|, |q.w|), in [0, pi].
double rotation_angle(const Eigen::Quaterniond& q) {
  // The absolute value of w makes q and -q, which are the same rotation, give the same angle: w =
  // -1 with a zero vector part yields 0, not 2 pi.
  return 2.0 * std::atan2(q.vec().norm(), std::abs(q.w()));
}

// Rows are stored as x, y, z, w, the order of Eigen's coeffs(), whereas the constructor takes w
// first.
Eigen::Quaterniond quaternion_of_row(const Eigen::Matrix<double, 1, 4>& row) {
  return {row(3), row(0), row(1), row(2)};
}

// The heading angle in degrees that brings tilt ⊗ qZ(θ) ⊗ conj(reference) closest to the
// identity, searched from 0.
double heading_search(const Eigen::Quaterniond& tilt, const Eigen::Quaterniond& reference) {
  // Holds only pointers to the two arguments, which outlive the search that reads them through the
  // goal function.
  AzimuthTrackData data{&tilt, &reference};
  Eigen::Matrix<double, 1, 1> theta(0.0);
  Eigen::NM(&AzimuthTrackGoal, &theta, &data, footfall::kSearchTolerance, footfall::kSearchTolerance,
            footfall::kSearchIterations);
  return theta(0);
}

}  // namespace

// Falls as the mean acceleration projects more strongly on the z axis of the tilt, while that
// projection is positive: a unit vector along the axis gives 1, one at 60 degrees to it gives 2.
// The data must point to an Eigen::Vector3d.
double InclinationGoal(const Eigen::Matrix<double, 1, 3>& angles, void* data) {
  const Eigen::Vector3d& mean_acc = *static_cast<const Eigen::Vector3d*>(data);
  const Eigen::Vector3d z_axis = footfall::tilt_of_angles(angles).toRotationMatrix().col(2);
  return 1.0 / (mean_acc.x() * z_axis.x() + mean_acc.y() * z_axis.y() + mean_acc.z() * z_axis.z());
}

// Angle in degrees, from 0 to 180, left between the turned tilt and the reference. The data must
// point to an AzimuthTrackData.
double AzimuthTrackGoal(const Eigen::Matrix<double, 1, 1>& angle, void* data) {
  const auto& track = *static_cast<const AzimuthTrackData*>(data);
  const Eigen::Quaterniond residual = *track.tilt * heading_rotation(angle(0)) * track.reference->conjugate();
  return std::abs((180.0 * rotation_angle(residual)) / kPi);
}

void AzimuthTrack(Eigen::Quaterniond* matched, const Eigen::Quaterniond& tilt,
                  const Eigen::Quaterniond& reference, qx_IMU* /*imu*/) {
  const double heading = heading_search(tilt, reference);
  // The transpose inverts the rotation, so the result is the conjugate of the turned tilt. A
  // caller that wants to stay close to an orientation therefore passes its conjugate as the
  // reference.
  const Eigen::Matrix3d turned = tilt.toRotationMatrix() * heading_rotation(heading).toRotationMatrix();
  *matched = Eigen::Quaterniond(Eigen::Matrix3d(turned.transpose()));
}

void Orientation3D(Eigen::MatrixX4d* orientation, qx_IMU* imu, const Eigen::Matrix3d& inclination,
                   const std::list<int>& rest) {
  // Rest indices are limited to the shorter of the two row counts, as each one addresses both
  // matrices. The output is not resized here, so the caller sets its size.
  const auto rows = footfall::tri_axial(imu->datasets.at(footfall::kGyroscopeKey)).rows();
  footfall::orientation_3d(*orientation, imu, inclination,
                           footfall::usable_rest(rest, std::min(orientation->rows(), rows)));
}

void footfall::orientation_3d(Eigen::Ref<Eigen::MatrixX4d> orientation, qx_IMU* imu,
                              const Eigen::Matrix3d& inclination, const std::vector<int>& stances) {
  const auto gyroscope = footfall::tri_axial(imu->datasets.at(footfall::kGyroscopeKey));
  const double fs = static_cast<double>(imu->config.base_frequency);
  // Without a stance the output is left untouched.
  if (stances.empty()) return;

  const Eigen::Quaterniond inclination_q(inclination);
  const double k = kNegHalfRadiansPerDegree / fs;
  // The first stance has no earlier orientation to follow, so its heading is matched to the
  // identity.
  Eigen::Quaterniond reached = Eigen::Quaterniond::Identity();
  for (std::size_t pair = 0; pair + 1 < stances.size(); ++pair) {
    Eigen::Quaterniond q;
    AzimuthTrack(&q, inclination_q, reached.conjugate(), imu);
    // Overwrites the row the previous interval ended on. With stances 10, 50 and 90, row 50 is
    // first the integrated end of 10 to 50 and then the reset start of 50 to 90; row 90 keeps its
    // integrated value.
    orientation.row(stances[pair]) = q.coeffs().transpose();
    for (int i = stances[pair] + 1; i <= stances[pair + 1]; ++i) {
      // At 100 Hz a rate of 90 deg/s turns 0.9 degrees per sample and gives -0.00785 rad here.
      const Eigen::Vector3d half_turn = k * gyroscope.row(i).transpose();
      // The sample's rotation is taken in the sensor frame and turned into the walking frame.
      const Eigen::Quaterniond turned =
          q * Eigen::Quaterniond(0.0, half_turn.x(), half_turn.y(), half_turn.z()) * q.conjugate();
      // The increment is multiplied from the left because it has been expressed in the walking
      // frame.
      q = footfall::quaternion_exp(turned.vec(), turned.w()) * q;
      orientation.row(i) = q.coeffs().transpose();
    }
    // Carries the integrated heading into the next reset, which replaces the drifted tilt.
    reached = q;
  }
  const int first = stances.front();
  const int last = stances.back();
  // Rows outside the stances repeat the nearest stance's row. With 100 rows and a last stance at
  // 90, the second line fills the 9 rows from 91 on.
  orientation.topRows(first).rowwise() = Eigen::RowVector4d(orientation.row(first));
  orientation.bottomRows(orientation.rows() - 1 - last).rowwise() = Eigen::RowVector4d(orientation.row(last));
}

// Heading in degrees that, applied about z after the first orientation, comes closest to the
// second: pure headings of 10 and 30 give about 20.
double MatAzError(const Eigen::Matrix<double, 1, 4>& from, const Eigen::Matrix<double, 1, 4>& to,
                  qx_IMU* /*imu*/) {
  const Eigen::Quaterniond tilt = quaternion_of_row(to).conjugate();
  const Eigen::Quaterniond reference = quaternion_of_row(from).conjugate();
  double heading = heading_search(tilt, reference);
  // The search is unbounded, so one full turn is taken off when needed: 200 becomes -160 and -190
  // becomes 170.
  if (std::abs(heading) > 180.0) heading -= 360.0 * (heading > 0.0 ? 1.0 : -1.0);
  return heading;
}
