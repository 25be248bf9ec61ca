// A foot's trajectory through a sequence of stances: the kinematic model behind the simulated walk
// and run. Development support; not part of the library.
//
// Each stance is a strike rocker (the foot turns about its heel, or about its toe for a forefoot
// strike, from the strike pitch down to flat), a flat and still foot, and a toe rocker (the heel
// rises and the foot turns about the toe joint, ever faster, up to its toe-off pitch). Between two
// stances the foot swings freely: its position and heading are quintic in time, continuous with
// both rockers up to the second derivative; its pitch rate turns back at once when the toe leaves
// the ground, as a real foot's does once the ground no longer drives it, so that the pitch rate
// and the acceleration both peak at toe-off. The foot meets the ground moving down; a short
// vertical transient after each strike (the shoe compressing as it stops the foot, and springing
// back) gives the impact, and displaces the foot by nothing once it has died out.
//
// Pitch is positive nose up. The strike rocker's pitch rate is largest in magnitude at the instant
// of strike, and the toe rocker's at the instant of toe-off, so those instants are the pitch
// rate's negative peaks around the stance. The instants at which the foot meets and leaves the
// ground are found from the pose (contact_s and lift_off_s), not taken from the plan.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <Eigen/Core>

#include "simulator/foot_pose.h"

namespace footfall::sim {

// Points of the foot in the foot frame (heel contact point at the origin), in m.
struct FootGeometry {
  Eigen::Vector3d sensor{0.12, 0.0, 0.07};    // where the sensor sits on the shoe
  Eigen::Vector3d toe_joint{0.25, 0.0, 0.0};  // the toe rocker's pivot, under the shoe's front
  Eigen::Vector3d toe_tip{0.26, 0.0, 0.01};   // front of the shoe, for the clearance
};

// Nearer the ground than this, in m, the sole touches it.
inline constexpr double kContactGapM = 1e-9;

// One stance of one foot, with its times in s. The first stance of a trajectory has no strike (its
// strike and foot-flat times are -infinity), the last no toe-off (its heel-off and toe-off times are
// +infinity).
struct Stance {
  double strike_s = 0.0;
  double foot_flat_s = 0.0;
  double heel_off_s = 0.0;
  double toe_off_s = 0.0;
  Eigen::Vector3d sensor_position = Eigen::Vector3d::Zero();  // m, world, while the foot is flat
  double heading_rad = 0.0;  // of the foot's x axis, from world +x towards +y
};

// The shape of every stride of one foot.
struct StrideShape {
  double strike_pitch_deg = 18.0;    // at the strike; negative for a forefoot strike
  double toe_off_pitch_deg = -40.0;  // at toe-off
  // Share of the swing duration after which the pitch reaches its lowest value; the pitch rate
  // eases from its toe-off value to zero meanwhile, which sets how far below the toe-off pitch
  // that lowest value lies.
  double swing_low_fraction = 0.2;
  double swing_out_m = 0.03;     // lateral excursion at mid-swing, positive to the foot's left
  double clearance_m = 0.08;     // height added at mid-swing over the straight swing
  double impact_m_per_s = 0.15;  // the foot's downward speed as it meets the ground
  double impact_s = 0.03;        // time the shoe takes to stop it and spring back
};

// A quintic polynomial in time over [start, start + duration] that meets a value, a first and a
// second time derivative at both ends. T is double or a fixed-size Eigen vector.
template <class T>
struct Quintic {
  double start_s = 0.0;
  double duration_s = 1.0;
  std::array<T, 6> coefficients{};  // in powers of u = (t - start) / duration

  static Quintic through(double start_s, double duration_s, const T& value0, const T& rate0,
                         const T& acceleration0, const T& value1, const T& rate1, const T& acceleration1);

  // Value, first and second derivative with respect to time at t (clamped to the interval).
  void evaluate(double t, T& value, T& rate, T& acceleration) const;
};

class FootTrajectory {
 public:
  FootTrajectory() = default;
  // `stances` in time order, at least one. Throws std::invalid_argument for stances out of order.
  FootTrajectory(std::vector<Stance> stances, const StrideShape& shape, const FootGeometry& geometry);

  // The pose at time t in s; before the first and after the last swing the foot is flat and still.
  [[nodiscard]] FootPose pose(double t) const;

  [[nodiscard]] const std::vector<Stance>& stances() const { return stances_; }
  [[nodiscard]] const FootGeometry& geometry() const { return geometry_; }
  // Time of the largest nose-up pitch rate of swing k (from stance k to stance k + 1), in s.
  [[nodiscard]] double mid_swing_s(std::size_t swing) const;
  // Height of the foot's lowest point (heel or toe joint: the sole between them is straight) above
  // the ground of stance k, in m, at t.
  [[nodiscard]] double sole_height_m(std::size_t stance, double t) const;
  // The last instant of swing k before which the foot still touches the ground it leaves (its sole
  // within kContactGapM of it), and the first at which it touches the ground of the next stance,
  // in s, to within a microsecond.
  [[nodiscard]] double lift_off_s(std::size_t swing) const;
  [[nodiscard]] double contact_s(std::size_t swing) const;

 private:
  struct Swing {
    double toe_off_s = 0.0;
    double strike_s = 0.0;
    Quintic<Eigen::Vector3d> position;                              // m, world, without the two bumps below
    Eigen::Vector3d swing_out_direction = Eigen::Vector3d::Zero();  // horizontal unit vector
    Quintic<double> heading;                                        // rad
    Quintic<double> early_pitch;                                    // rad, toe-off to the lowest pitch
    Quintic<double> late_pitch;                                     // rad, lowest pitch to the strike
  };
  FootPose stance_pose(const Stance& stance, double t) const;
  FootPose swing_pose(const Swing& swing, double t) const;

  std::vector<Stance> stances_;
  std::vector<Swing> swings_;
  StrideShape shape_;
  FootGeometry geometry_;
};

}  // namespace footfall::sim
