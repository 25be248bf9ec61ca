#include "simulator/foot_trajectory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <footfall/toolkit/units.h>

namespace footfall::sim {

template <class T>
Quintic<T> Quintic<T>::through(double start_s, double duration_s, const T& value0, const T& rate0,
                               const T& acceleration0, const T& value1, const T& rate1,
                               const T& acceleration1) {
  // Hermite conditions in u = (t - start) / D: derivatives scale by D and D^2.
  const double d = duration_s;
  const T v0 = rate0 * d;
  const T v1 = rate1 * d;
  const T a0 = acceleration0 * (d * d);
  const T a1 = acceleration1 * (d * d);
  const T rise = value1 - value0;
  Quintic q;
  q.start_s = start_s;
  q.duration_s = duration_s;
  q.coefficients = {value0,
                    v0,
                    a0 * 0.5,
                    rise * 10.0 - v0 * 6.0 - v1 * 4.0 - a0 * 1.5 + a1 * 0.5,
                    rise * -15.0 + v0 * 8.0 + v1 * 7.0 + a0 * 1.5 - a1,
                    rise * 6.0 - v0 * 3.0 - v1 * 3.0 - a0 * 0.5 + a1 * 0.5};
  return q;
}

template <class T>
void Quintic<T>::evaluate(double t, T& value, T& rate, T& acceleration) const {
  const double u = std::clamp((t - start_s) / duration_s, 0.0, 1.0);
  const auto& c = coefficients;
  value = c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * c[5]))));
  rate = (c[1] + u * (c[2] * 2.0 + u * (c[3] * 3.0 + u * (c[4] * 4.0 + u * c[5] * 5.0)))) / duration_s;
  acceleration =
      (c[2] * 2.0 + u * (c[3] * 6.0 + u * (c[4] * 12.0 + u * c[5] * 20.0))) / (duration_s * duration_s);
}

template struct Quintic<double>;
template struct Quintic<Eigen::Vector3d>;

namespace {

// Heading psi about world z and pitch e (nose up) about the foot's lateral axis, with their first
// and second time derivatives.
struct Attitude {
  double heading = 0.0, heading_rate = 0.0, heading_acceleration = 0.0;
  double pitch = 0.0, pitch_rate = 0.0, pitch_acceleration = 0.0;
};

struct Rotation {
  Eigen::Quaterniond orientation;
  Eigen::Vector3d angular_velocity;      // rad/s, world
  Eigen::Vector3d angular_acceleration;  // rad/s^2, world
};

// The foot frame is Rz(heading) * Ry(-pitch): nose up is a negative turn about the foot's left axis.
Rotation rotation_of(const Attitude& a) {
  const Eigen::Vector3d up = Eigen::Vector3d::UnitZ();
  const Eigen::Vector3d lateral(-std::sin(a.heading), std::cos(a.heading), 0.0);
  Rotation r;
  r.orientation = Eigen::AngleAxisd(a.heading, up) * Eigen::AngleAxisd(-a.pitch, Eigen::Vector3d::UnitY());
  r.angular_velocity = a.heading_rate * up - a.pitch_rate * lateral;
  r.angular_acceleration = a.heading_acceleration * up - a.pitch_acceleration * lateral -
                           a.pitch_rate * a.heading_rate * up.cross(lateral);
  return r;
}

// The sensor point of a rigid foot turning about a fixed pivot.
FootPose pivoted(const Eigen::Vector3d& pivot, const Eigen::Vector3d& pivot_to_sensor, const Attitude& a) {
  const Rotation r = rotation_of(a);
  const Eigen::Vector3d arm = r.orientation * pivot_to_sensor;
  const Eigen::Vector3d& w = r.angular_velocity;
  FootPose pose;
  pose.position = pivot + arm;
  pose.velocity = w.cross(arm);
  pose.acceleration = r.angular_acceleration.cross(arm) + w.cross(w.cross(arm));
  pose.orientation = r.orientation;
  pose.angular_velocity = w;
  return pose;
}

// A smooth step of the pitch over [0, D] that starts with its largest rate and no angular
// acceleration: the rate is a cubic smooth step, so it peaks at `2 * rise / D`.
Quintic<double> strike_rocker_pitch(double start_s, double duration_s, double from, double to) {
  return Quintic<double>::through(start_s, duration_s, from, 2.0 * (to - from) / duration_s, 0.0, to, 0.0,
                                  0.0);
}

// The push-off: the heel rises from rest ever faster until the toe leaves the ground, as the calf
// drives the foot round its toes; the rate and the sensor's acceleration are largest as the toe
// leaves, as on a real foot (about 600 deg/s and 4 g in a brisk walk). With the rate at the end
// `kToeOffRateShare * rise / D` and the angular acceleration `kToeOffAccelerationShare * rise / D^2`
// the rate grows monotonically.
constexpr double kToeOffRateShare = 4.0;
constexpr double kToeOffAccelerationShare = 20.0;
Quintic<double> toe_rocker_pitch(double start_s, double duration_s, double from, double to) {
  const double rise = to - from;
  return Quintic<double>::through(start_s, duration_s, from, 0.0, 0.0, to,
                                  kToeOffRateShare * rise / duration_s,
                                  kToeOffAccelerationShare * rise / (duration_s * duration_s));
}

// 64 u^3 (1 - u)^3: one at mid-swing, zero with its first two derivatives at both ends.
void bump(double u, double duration_s, double& value, double& rate, double& acceleration) {
  const double v = 1.0 - u;
  value = 64.0 * u * u * u * v * v * v;
  rate = 192.0 * u * u * v * v * (v - u) / duration_s;
  acceleration = 192.0 * u * v * (2.0 * v * v - 6.0 * u * v + 2.0 * u * u) / (duration_s * duration_s);
}

// The strike transient, a compression d(tau) = -v tau (1 - tau / T)^3 of the shoe: it takes up
// the foot's downward speed v at the strike (tau = 0) and dies out with its first two derivatives
// at tau = T. The sole stays on the ground throughout.
struct Impact {
  double depth_m = 0.0;                // d(tau), negative: the sole pressed in
  double rate_m_per_s = 0.0;           // d'(tau)
  double acceleration_m_per_s2 = 0.0;  // d''(tau)
};
Impact impact(double tau, double speed_m_per_s, double duration_s) {
  if (!(tau >= 0.0 && tau < duration_s) || speed_m_per_s == 0.0) return {};
  const double u = tau / duration_s;
  const double w = 1.0 - u;
  return {-speed_m_per_s * tau * w * w * w, -speed_m_per_s * w * w * (1.0 - 4.0 * u),
          -speed_m_per_s * w * (12.0 * u - 6.0) / duration_s};
}
void add_impact(double tau, const StrideShape& shape, FootPose& pose) {
  const Impact i = impact(tau, shape.impact_m_per_s, shape.impact_s);
  pose.position.z() += i.depth_m;
  pose.velocity.z() += i.rate_m_per_s;
  pose.acceleration.z() += i.acceleration_m_per_s2;
}

double degrees_to_radians(double degrees) {
  return degrees * kRadiansPerDegree;
}

// Angular accelerations of the early swing just after toe-off and through the swing's lowest
// pitch, times the early swing's duration, as shares of the toe-off rate.
constexpr double kToeOffReleaseShare = 2.0;
constexpr double kLowPitchCrossingShare = 1.5;

}  // namespace

FootTrajectory::FootTrajectory(std::vector<Stance> stances, const StrideShape& shape,
                               const FootGeometry& geometry)
    : stances_(std::move(stances)), shape_(shape), geometry_(geometry) {
  if (stances_.empty()) throw std::invalid_argument("a foot trajectory needs a stance");
  for (std::size_t k = 0; k < stances_.size(); ++k) {
    const Stance& s = stances_[k];
    const bool ordered = s.strike_s <= s.foot_flat_s && s.foot_flat_s <= s.heel_off_s &&
                         s.heel_off_s <= s.toe_off_s &&
                         (k + 1 == stances_.size() || s.toe_off_s < stances_[k + 1].strike_s);
    if (!ordered) throw std::invalid_argument("stances out of order");
  }
  for (std::size_t k = 0; k + 1 < stances_.size(); ++k) {
    const Stance& from = stances_[k];
    const Stance& to = stances_[k + 1];
    const FootPose lift = stance_pose(from, from.toe_off_s);
    // The swing meets the ground with the foot's speed; the shoe's push starts only then.
    FootPose land = stance_pose(to, to.strike_s);
    land.acceleration.z() -= impact(0.0, shape_.impact_m_per_s, shape_.impact_s).acceleration_m_per_s2;
    Swing swing;
    swing.toe_off_s = from.toe_off_s;
    swing.strike_s = to.strike_s;
    const double duration = swing.strike_s - swing.toe_off_s;
    swing.position =
        Quintic<Eigen::Vector3d>::through(swing.toe_off_s, duration, lift.position, lift.velocity,
                                          lift.acceleration, land.position, land.velocity, land.acceleration);
    Eigen::Vector3d travel = to.sensor_position - from.sensor_position;
    travel.z() = 0.0;
    const Eigen::Vector3d forward =
        travel.norm() > 0.0 ? travel.normalized()
                            : Eigen::Vector3d(std::cos(from.heading_rad), std::sin(from.heading_rad), 0.0);
    swing.swing_out_direction = Eigen::Vector3d::UnitZ().cross(forward);
    swing.heading = Quintic<double>::through(swing.toe_off_s, duration, from.heading_rad, 0.0, 0.0,
                                             to.heading_rad, 0.0, 0.0);
    // The toe-off and strike rates come from the rockers. Once the toe is off the ground nothing
    // drives the foot round its toes any more, and the leg folds it back: through the early swing
    // the rate is the cubic Hermite from the toe-off rate, slowing at once by `release`, to zero at
    // the lowest pitch, which it crosses with the angular acceleration `cross`. Both, times the
    // early swing's duration, stay shares of the toe-off rate whose squares sum to less than 9, so
    // the rate rises monotonically and never passes its toe-off value; crossing zero briskly leaves
    // no still-looking stretch in the swing.
    const double toe_off_pitch = degrees_to_radians(shape_.toe_off_pitch_deg);
    const double strike_pitch = degrees_to_radians(shape_.strike_pitch_deg);
    const double toe_off_rate = kToeOffRateShare * toe_off_pitch / (from.toe_off_s - from.heel_off_s);
    const double strike_rate = -2.0 * strike_pitch / (to.foot_flat_s - to.strike_s);
    const double early = shape_.swing_low_fraction * duration;
    const double release = kToeOffReleaseShare * std::abs(toe_off_rate) / early;
    const double cross = kLowPitchCrossingShare * std::abs(toe_off_rate) / early;
    const double low_pitch = toe_off_pitch + early * (0.5 * toe_off_rate + (release - cross) * early / 12.0);
    swing.early_pitch = Quintic<double>::through(swing.toe_off_s, early, toe_off_pitch, toe_off_rate, release,
                                                 low_pitch, 0.0, cross);
    swing.late_pitch = Quintic<double>::through(swing.toe_off_s + early, duration - early, low_pitch, 0.0,
                                                cross, strike_pitch, strike_rate, 0.0);
    swings_.push_back(swing);
  }
}

FootPose FootTrajectory::stance_pose(const Stance& stance, double t) const {
  Attitude attitude;
  attitude.heading = stance.heading_rad;
  const Eigen::Quaterniond flat(Eigen::AngleAxisd(stance.heading_rad, Eigen::Vector3d::UnitZ()));
  const Eigen::Vector3d heel = stance.sensor_position - flat * geometry_.sensor;
  const double strike_pitch = degrees_to_radians(shape_.strike_pitch_deg);
  if (t < stance.foot_flat_s) {
    // A forefoot strike lands on the toe joint and lowers the heel.
    const Eigen::Vector3d& pivot_point =
        strike_pitch >= 0.0 ? Eigen::Vector3d::Zero().eval() : geometry_.toe_joint;
    strike_rocker_pitch(stance.strike_s, stance.foot_flat_s - stance.strike_s, strike_pitch, 0.0)
        .evaluate(t, attitude.pitch, attitude.pitch_rate, attitude.pitch_acceleration);
    FootPose pose = pivoted(heel + flat * pivot_point, geometry_.sensor - pivot_point, attitude);
    add_impact(t - stance.strike_s, shape_, pose);
    return pose;
  }
  if (t <= stance.heel_off_s) {
    FootPose pose = pivoted(heel, geometry_.sensor, attitude);
    add_impact(t - stance.strike_s, shape_, pose);
    return pose;
  }
  toe_rocker_pitch(stance.heel_off_s, stance.toe_off_s - stance.heel_off_s, 0.0,
                   degrees_to_radians(shape_.toe_off_pitch_deg))
      .evaluate(t, attitude.pitch, attitude.pitch_rate, attitude.pitch_acceleration);
  return pivoted(heel + flat * geometry_.toe_joint, geometry_.sensor - geometry_.toe_joint, attitude);
}

FootPose FootTrajectory::swing_pose(const Swing& swing, double t) const {
  FootPose pose;
  swing.position.evaluate(t, pose.position, pose.velocity, pose.acceleration);
  const double duration = swing.strike_s - swing.toe_off_s;
  double b = 0.0, db = 0.0, ddb = 0.0;
  bump((t - swing.toe_off_s) / duration, duration, b, db, ddb);
  const Eigen::Vector3d offset =
      shape_.swing_out_m * swing.swing_out_direction + shape_.clearance_m * Eigen::Vector3d::UnitZ();
  pose.position += b * offset;
  pose.velocity += db * offset;
  pose.acceleration += ddb * offset;
  Attitude attitude;
  swing.heading.evaluate(t, attitude.heading, attitude.heading_rate, attitude.heading_acceleration);
  const Quintic<double>& pitch = t < swing.late_pitch.start_s ? swing.early_pitch : swing.late_pitch;
  pitch.evaluate(t, attitude.pitch, attitude.pitch_rate, attitude.pitch_acceleration);
  const Rotation r = rotation_of(attitude);
  pose.orientation = r.orientation;
  pose.angular_velocity = r.angular_velocity;
  return pose;
}

FootPose FootTrajectory::pose(double t) const {
  // The stance or swing holding t: the last stance whose strike is not after t.
  const auto later = std::upper_bound(stances_.begin() + 1, stances_.end(), t,
                                      [](double time, const Stance& s) { return time < s.strike_s; });
  const auto k = static_cast<std::size_t>(later - stances_.begin()) - 1;
  if (t <= stances_[k].toe_off_s || k == swings_.size()) return stance_pose(stances_[k], t);
  return swing_pose(swings_[k], t);
}

double FootTrajectory::mid_swing_s(std::size_t swing) const {
  const Swing& s = swings_.at(swing);
  // The late pitch rate is a quartic in time; a scan in steps well below a millisecond finds its
  // largest value.
  constexpr int kScanPoints = 2000;
  const double step = s.late_pitch.duration_s / kScanPoints;
  double best_t = s.late_pitch.start_s;
  double best = -std::numeric_limits<double>::infinity();
  for (int i = 0; i <= kScanPoints; ++i) {
    const double t = s.late_pitch.start_s + i * step;
    double e = 0.0, de = 0.0, dde = 0.0;
    s.late_pitch.evaluate(t, e, de, dde);
    if (de > best) {
      best = de;
      best_t = t;
    }
  }
  return best_t;
}

double FootTrajectory::sole_height_m(std::size_t stance, double t) const {
  const FootPose p = pose(t);
  const Eigen::Vector3d heel = p.position - p.orientation * geometry_.sensor;
  const Eigen::Vector3d toe = heel + p.orientation * geometry_.toe_joint;
  const double ground = stances_.at(stance).sensor_position.z() - geometry_.sensor.z();
  return std::min(heel.z(), toe.z()) - ground;
}

namespace {

// The first instant in [from, to] at which `touching` changes from its value at `from`, found by
// steps of a millisecond and then bisection to a microsecond; `to` when it never changes.
template <class Touching>
double first_change_s(double from, double to, const Touching& touching) {
  constexpr double kStepS = 1e-3;
  constexpr double kResolutionS = 1e-6;
  const bool start = touching(from);
  double before = from;
  for (double t = from + kStepS; before < to; t = std::min(to, t + kStepS)) {
    if (touching(t) != start) {
      double after = t;
      while (after - before > kResolutionS) {
        const double middle = 0.5 * (before + after);
        (touching(middle) == start ? before : after) = middle;
      }
      return after;
    }
    before = t;
  }
  return to;
}

}  // namespace

double FootTrajectory::lift_off_s(std::size_t swing) const {
  const Stance& from = stances_.at(swing);
  return first_change_s(from.heel_off_s, mid_swing_s(swing),
                        [&](double t) { return sole_height_m(swing, t) <= kContactGapM; });
}

double FootTrajectory::contact_s(std::size_t swing) const {
  return first_change_s(mid_swing_s(swing), stances_.at(swing + 1).foot_flat_s,
                        [&](double t) { return sole_height_m(swing + 1, t) <= kContactGapM; });
}

}  // namespace footfall::sim
