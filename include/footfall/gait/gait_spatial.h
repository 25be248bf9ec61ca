// Walking spatial stage: orientation, trajectory and the per-cycle spatial, clearance and step
// parameters of every foot, and the left/right assignment of two feet.
//
// Call gait_analyze_spatial once per result, after gait_calibrate and gait_analyze_temporal. The
// other functions are its inner steps; a host may call them on its own signals, within the
// contracts given below.
//
// Frames and conventions used throughout:
//   sensor frame   the calibrated axes: +Z up while the foot rests flat, Y the pitch axis.
//   walking frame  Z up, X and Y horizontal; the heading of X is that of the first reset.
//   stride frame   the walking frame turned about Z so that X follows one cycle's displacement;
//                  Y points to the left of the direction of travel.
//   Quaternions are Eigen's (Hamilton product), exchanged as rows of coefficients x, y, z, w.
//   An orientation maps sensor-frame vectors into the walking frame.
//   Orientation series are Eigen::MatrixX4d, one row (x, y, z, w) per gyroscope sample;
//   walking-frame signals are Eigen::MatrixX3d, one row (x, y, z) per sample.
//   Rest lists are a foot's `motionless` sample indices, ascending.
#pragma once

#include <cstdint>
#include <list>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <footfall/gait/gait_records.h>

// Fills, for every foot of `result` in turn, each cycle's
//   slength (m)       distance between the positions at start and end
//   swidth (m)        lateral excursion of larger magnitude in the stride frame, + to the left
//   pathlength (%)    3D path from start to end, in % of slength
//   speed (m/s)       mean horizontal speed from start to end
//   ta (deg)          heading change from start to end, within -180 ... 180
//   peakswing (deg/s) largest pitch rate; top, hsp (deg) smallest and largest pitch
//   impact_vert, impact_break (g)  vertical and braking acceleration peaks at heel strike, in a
//                     frame pitched by hsp; -1.0 with fewer than 31 (36) samples from heel strike
//                     to the end of the recording
//   pronation (deg)   roll at heel strike, negated for the left foot
// and, when settings.foot_length (cm) is not <= 0 (NaN runs it, and finds no sensor placement),
// maxhc, mintc, maxtc1, maxtc2 (m) and mtcs (m/s).
//
// With exactly two feet it then decides the sides: both settings indices given (they must be 0
// and 1), else fixed_foot_order (first recording left), else the foot whose median swing width is
// positive is the left one. It negates the left foot's pronation, puts the right foot's events
// into the A members of every bilateral record, links right_cycle and left_cycle, and fills
// steptime (s, from the other foot's heel strike to this one's) and steplength (steptime * speed,
// m). In the first record with both heel strikes, the foot that struck first takes its gct and
// slength instead. After a record that lacks a heel strike, the next complete record leaves the
// leading foot's steptime and steplength at -1.0, since the other foot's heel strike before it is
// not known. With any other number of feet, left_foot and right_foot are not touched and the foot
// that left_foot already designates gets the negated pronation.
//
// Replaces each analysed recording's accelerometer samples (key 1) by their zero-phase low-passed
// values (first-order Butterworth, cut-off 0.08 fs): a second call sees the filtered signal.
//
// Returns true. Throws
//   gait_error "Error4"               a foot without a usable rest index; the feet before it keep
//                                     their results, it and the feet after it are untouched;
//   std::out_of_range                 a foot without a recording, or a recording without
//                                     accelerometer or gyroscope dataset;
//   gait_error "Error3"               the sides cannot be decided: the swing-width medians do not
//                                     have opposite strict signs, or the two foot indices of the
//                                     settings are not 0 and 1 in some order;
//   gait_error "Right foot cycle not found!" / "Left foot cycle not found!"
//                                     a bilateral record names a heel strike that the foot lacks.
// The side and link failures come after all feet have their spatial parameters.
//
// Robustness: rest indices outside the signals are not used; the mean acceleration at rest counts
// each of the others once per occurrence, the integration and the drift corrections only those
// above the rest index before them. A cycle whose start, heel strike or end (or toe-off, unless
// -1) lies outside the signals, or whose end lies before its start, keeps its spatial, pronation,
// impact and step fields (-1.0 as the temporal stage made it); its clearance follows the rules for
// an absent heel strike or toe-off when those are -1 and the others lie inside. A cycle of fewer
// than 22 samples gets no toe height and so no toe clearance.
bool gait_analyze_spatial(gait_result& result, const gait_analyze_spatial_settings& settings);

// The value of the local maximum of `x` (strictly above both neighbours) nearest to x(i - 1)
// within n samples on either side; the one ahead wins a tie. x(i - 1) itself when there is none
// (always so for n <= 0), and -1.0 when x has fewer than i + max(n, 0) + 1 samples or i < 1. A
// sample without two neighbours is no local maximum.
double gait_find_nearest_peak(const Eigen::VectorXd& x, std::int64_t i, std::int64_t n);

// Median (Hazen percentile 50) of the foot's `swidth` values that are not -1.0. NaN when no cycle
// has one, so that automatic side assignment then fails with "Error3".
double ComputeSwingWidthMedian(const gait_foot_result* foot);

// Replaces the toe heights of one cycle, toe_height(start ... end), by `heights` minus a
// shape-preserving cubic baseline through its first ten and last twelve samples and, for cycles
// of 24 samples or more, through -0.02 m at the middle. `heights` holds end - start + 1 values
// (m). A cycle of fewer than 22 samples, or one that does not fit in `toe_height`, changes nothing.
void BIMCor(Eigen::VectorXd* toe_height, const Eigen::VectorXd& heights, const gait_foot_cycle* cycle);

// ---------------------------------------------------------------------------------------------
// Orientation reconstruction

// Cost whose minimum over (a0, a1, a2) (radians) turns the Z axis of Rx(a0)·Ry(a1)·Rz(a2) onto
// the mean acceleration at rest: 1 / (m · third column). `data` points at an Eigen::Vector3d m
// (g, sensor frame). Infinite for a zero projection. For Eigen::NM.
double InclinationGoal(const Eigen::Matrix<double, 1, 3>& angles, void* data);

// Data of AzimuthTrackGoal. Both quaternions belong to the caller and must outlive the search.
struct AzimuthTrackData {
  const Eigen::Quaterniond* tilt = nullptr;       // the orientation whose heading is varied
  const Eigen::Quaterniond* reference = nullptr;  // conjugate of the orientation to be matched
};

// Residual rotation angle, in degrees (0 ... 180), of tilt ⊗ qZ(θ) ⊗ conj(reference), with θ the
// heading angle in degrees. `data` points at an AzimuthTrackData. For Eigen::NM.
double AzimuthTrackGoal(const Eigen::Matrix<double, 1, 1>& angle, void* data);

// The orientation of tilt and heading, (R(tilt)·Rz(φ))ᵀ, whose heading φ brings
// tilt ⊗ qZ(φ) ⊗ conj(reference) closest to the identity; with reference = conj(q) it is the
// orientation of that family nearest to q. `imu` is not read.
void AzimuthTrack(Eigen::Quaterniond* matched, const Eigen::Quaterniond& tilt,
                  const Eigen::Quaterniond& reference, qx_IMU* imu);

// Integrates the recording's gyroscope (key 2, deg/s, at base_frequency) into `orientation`
// from each rest index to the next, resetting the tilt at every rest index that starts a pair to
// the inverse of `inclination` and keeping the heading reached there. Rows before the first rest
// index take its reset orientation, rows after the last take the orientation integrated up to it.
// `orientation` arrives with one identity row per gyroscope sample and is never resized. Rest
// indices outside the rows or the gyroscope samples, or not above the one before, are not used;
// with fewer than two left, nothing is integrated and every row takes the row of the one rest
// index (or nothing changes when there is none). Throws std::out_of_range without a gyroscope.
void Orientation3D(Eigen::MatrixX4d* orientation, qx_IMU* imu, const Eigen::Matrix3d& inclination,
                   const std::list<int>& rest);

// The heading change from `from` to `to` (rows x, y, z, w), in degrees, wrapped once towards
// -180 ... 180: the rotation about the walking-frame Z axis that, applied on the left of `from`,
// comes closest to `to`. `imu` is not read.
double MatAzError(const Eigen::Matrix<double, 1, 4>& from, const Eigen::Matrix<double, 1, 4>& to,
                  qx_IMU* imu);

// ---------------------------------------------------------------------------------------------
// Drift corrections. Each subtracts from a signal an interpolant through its own values at a
// list of knots (sample indices) that starts at 0 and ends at N - 1, so the result is zero at
// every knot. With two knots the interpolant is a straight line, with one a constant.

// Pitch (deg) brought to zero before the first rest index, at every rest index and at the last
// sample, with straight lines in between. `corrected` is resized to the signal's length; it may be
// `signal` itself.
void LINCor(Eigen::VectorXd* corrected, const Eigen::VectorXd& signal, const std::list<int>& rest);

// Walking-frame velocity (m/s) brought to zero on three axes on windows inside every stance,
// with a shape-preserving cubic correction in between. `corrected` arrives with the rows and
// columns of `velocity`; every element is written.
void SpeedCor(Eigen::MatrixX3d* corrected, const Eigen::MatrixX3d& velocity, const std::list<int>& rest,
              const std::list<gait_foot_cycle_tmp>& candidates);

// The vertical column of the walking-frame position (m) brought to zero on windows inside every
// stance and after the last one; the horizontal columns are copied unchanged. `corrected` may be
// `position` itself.
void GroundCor(Eigen::MatrixX3d* corrected, const Eigen::MatrixX3d& position, const std::list<int>& rest,
               const std::list<gait_foot_cycle_tmp>& candidates);

// Holds the position from two samples before the last rest index to the end of the recording.
void LastCor(Eigen::MatrixX3d* position, const std::list<int>& rest);
