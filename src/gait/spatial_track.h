// What the files of the walking spatial stage share: the reconstructed track of one foot and the
// steps that run on it after the per-cycle parameters.
#pragma once

#include <list>
#include <unordered_set>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <footfall/gait/gait_records.h>

struct qx_IMU;

namespace footfall {

// Every angle search of the stage (inclination, heading) runs Nelder-Mead with these limits and
// uses the best point found, converged or not.
inline constexpr double kSearchTolerance = 0.0001;  // on the cost and on the angles
inline constexpr int kSearchIterations = 250;

// qX(a0) ⊗ qY(a1) ⊗ qZ(a2), angles in rad: the tilt whose rotation matrix Rx(a0)·Ry(a1)·Rz(a2)
// turns the Z axis onto the mean acceleration at rest.
inline Eigen::Quaterniond tilt_of_angles(const Eigen::Matrix<double, 1, 3>& angles) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(angles(0), Eigen::Vector3d::UnitX())) *
         Eigen::Quaterniond(Eigen::AngleAxisd(angles(1), Eigen::Vector3d::UnitY())) *
         Eigen::Quaterniond(Eigen::AngleAxisd(angles(2), Eigen::Vector3d::UnitZ()));
}

// The working signals of one foot, in the walking frame (Z up), built once per foot.
struct FootTrack {
  Eigen::VectorXd pitch;          // deg, one value per gyroscope sample
  Eigen::MatrixX4d orientation;   // x, y, z, w per gyroscope sample; sensor to walking frame
  Eigen::MatrixX3d velocity;      // m/s, one row per sample analysed
  Eigen::MatrixX3d position;      // m, one row per sample analysed; 0 at rest
  Eigen::MatrixX3d acc_filtered;  // g, sensor frame, low-passed, one row per accelerometer sample
};

// Working buffers of the drift corrections, kept from one correction of a foot to the next: at the
// length of a long recording fresh ones cost more than the arithmetic.
struct DriftScratch {
  std::vector<double> knots;        // sample indices
  std::vector<double> knot_values;  // the signal at the knots
  Eigen::VectorXd curve;            // one value per sample
};

// LINCor, SpeedCor, GroundCor, LastCor and Orientation3D on the rest indices that the signal can
// use (usable_rest of the rest list for its length), the first three working in `scratch`.
void lin_cor(Eigen::VectorXd* corrected, const Eigen::VectorXd& signal, const std::vector<int>& stances,
             DriftScratch& scratch);
void speed_cor(Eigen::MatrixX3d* corrected, const Eigen::MatrixX3d& velocity, const std::vector<int>& stances,
               const std::list<gait_foot_cycle_tmp>& candidates, DriftScratch& scratch);
void ground_cor(Eigen::MatrixX3d* corrected, const Eigen::MatrixX3d& position,
                const std::vector<int>& stances, const std::list<gait_foot_cycle_tmp>& candidates,
                DriftScratch& scratch);
void last_cor(Eigen::MatrixX3d* position, const std::vector<int>& stances);
void orientation_3d(Eigen::MatrixX4d* orientation, qx_IMU* imu, const Eigen::Matrix3d& inclination,
                    const std::vector<int>& stances);

// The rest indices that can be used on a signal of `samples` samples: those in 0 ... samples - 1
// that are above the index kept before them, in list order.
std::vector<int> usable_rest(const std::list<int>& rest, Eigen::Index samples);

// Heel and toe clearance of every cycle of one foot (maxhc, mintc, maxtc1, maxtc2, mtcs).
// foot_length in cm.
void foot_clearance(std::list<gait_foot_cycle>& cycles, const FootTrack& track, double foot_length);

// Sets left_foot and right_foot of a result with exactly two feet. Throws gait_error "Error3"
// when the settings' indices are not 0 and 1, or when the automatic rule cannot decide.
void assign_sides(gait_result& result, const gait_analyze_spatial_settings& settings);

// The cycles that received their spatial parameters; the others keep -1.0 in every field the
// stage writes, the step fields included.
using MeasuredCycles = std::unordered_set<const gait_foot_cycle*>;

// Puts the right foot's events into the A members of the bilateral records, links each record
// to its right and left cycle and fills steptime and steplength of the `measured` cycles. Needs
// assign_sides first.
void link_bilateral_steps(gait_result& result, const MeasuredCycles& measured);

}  // namespace footfall
