// What the files of the walking spatial stage share: the reconstructed track of one foot and the
// steps that run on it after the per-cycle parameters.
#pragma once

#include <list>
#include <unordered_set>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <footfall/gait/gait_records.h>
#include <footfall/toolkit/large_pages.h>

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

// A foot's track as its readers see it, whoever holds the samples.
struct TrackView {
  explicit TrackView(const FootTrack& track)
      : TrackView(track.pitch, track.orientation, track.velocity, track.position) {}
  // Each signal must bind without a copy: a vector, a matrix or a contiguous map of its shape.
  template <typename Pitch, typename Orientation, typename Velocity, typename Position>
  TrackView(const Pitch& pitch_deg, const Orientation& orientation_xyzw, const Velocity& velocity_m_per_s,
            const Position& position_m)
      : pitch(pitch_deg), orientation(orientation_xyzw), velocity(velocity_m_per_s), position(position_m) {}

  Eigen::Ref<const Eigen::VectorXd> pitch;         // deg
  Eigen::Ref<const Eigen::MatrixX4d> orientation;  // x, y, z, w
  Eigen::Ref<const Eigen::MatrixX3d> velocity;     // m/s
  Eigen::Ref<const Eigen::MatrixX3d> position;     // m
};

// Storage for a full-length signal whose length changes from foot to foot: it only grows, so that
// the feet of a stage share one allocation, and at the length of a long recording fresh memory
// costs more than the arithmetic. A view has the layout a fresh matrix of its shape would have.
// Growing invalidates the views given before.
class GrowingStorage {
 public:
  // Room for at least `values` values, 16-byte aligned as a fresh matrix's.
  double* data(Eigen::Index values) {
    if (values > values_.size()) footfall::resize_with_large_pages(values_, values);
    return values_.data();
  }

  template <int Cols>
  Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Cols>, Eigen::Aligned16> view(Eigen::Index rows) {
    return {data(rows * Cols), rows, Cols};
  }

 private:
  Eigen::VectorXd values_;
};

// Working buffers of the drift corrections, kept from one correction to the next and from one
// foot to the next.
struct DriftScratch {
  std::vector<double> knots;        // sample indices
  std::vector<double> knot_values;  // the signal at the knots
};

// Working buffers of the clearance, kept from one foot to the next. The toe height is smoothed
// whole, and so has the foot's exact length.
struct ClearanceScratch {
  GrowingStorage heel_height;  // m, one value per gyroscope sample
  Eigen::VectorXd toe_height;  // m, one value per gyroscope sample
  Eigen::VectorXd smoothed;    // the toe height smoothed
  Eigen::VectorXd extended;    // the smoothing's padded signal
};

// LINCor, SpeedCor, GroundCor, LastCor and Orientation3D on the rest indices that the signal can
// use (usable_rest of the rest list for its length), the first three working in `scratch`. Each
// writes a result of the signal's shape into storage of that shape; ground_cor and last_cor
// correct the position where it lies, lin_cor may be given the same vector twice.
void lin_cor(Eigen::Ref<Eigen::VectorXd> corrected, const Eigen::Ref<const Eigen::VectorXd>& signal,
             const std::vector<int>& stances, DriftScratch& scratch);
void speed_cor(Eigen::Ref<Eigen::MatrixX3d> corrected, const Eigen::Ref<const Eigen::MatrixX3d>& velocity,
               const std::vector<int>& stances, const std::list<gait_foot_cycle_tmp>& candidates,
               DriftScratch& scratch);
void ground_cor(Eigen::Ref<Eigen::MatrixX3d> position, const std::vector<int>& stances,
                const std::list<gait_foot_cycle_tmp>& candidates, DriftScratch& scratch);
void last_cor(Eigen::Ref<Eigen::MatrixX3d> position, const std::vector<int>& stances);
void orientation_3d(Eigen::Ref<Eigen::MatrixX4d> orientation, qx_IMU* imu, const Eigen::Matrix3d& inclination,
                    const std::vector<int>& stances);

// The rest indices that can be used on a signal of `samples` samples: those in 0 ... samples - 1
// that are above the index kept before them, in list order; the second form writes them into
// `usable`, whose room is kept.
std::vector<int> usable_rest(const std::list<int>& rest, Eigen::Index samples);
void usable_rest(std::vector<int>& usable, const std::list<int>& rest, Eigen::Index samples);

// Heel and toe clearance of every cycle of one foot (maxhc, mintc, maxtc1, maxtc2, mtcs).
// foot_length in cm. The second form works in `scratch`.
void foot_clearance(std::list<gait_foot_cycle>& cycles, const FootTrack& track, double foot_length);
void foot_clearance(std::list<gait_foot_cycle>& cycles, const TrackView& track, double foot_length,
                    ClearanceScratch& scratch);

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
