#pragma once
// The running stages and the signal routines they share. A host calls, per test:
//   qx_read (and qx_sync for sensors recorded together)
//   run_calibrate(imus, ...)             turns each recording into the foot frame, in place
//   fill a run_result: one run_foot_result per foot, imu pointing at its recording
//   run_analyze_temporal(result, ...)    strides, their events and temporal values
//   run_analyze_spatial(result, ...)     foot sides, mid-stance, angles, impacts, pronation
//   run_analyze_speed(result, ...)       speed-model inputs, speed, amplitude
//   run_generate_statistics, run_report  (run_report/)
// Every stage returns true or throws run_error (run_result.h); a recording without a dataset a
// stage needs, a dataset shorter than its count, or a foot whose `imu` is null surfaces as
// std::out_of_range.
//
// The foot frame, after run_calibrate: +y along the mean acceleration of the still samples (a
// resting sensor reads +1 g on y), z along the foot's main axis of rotation (the principal axis
// of the horizontal angular rate), x the fore-aft axis completing a right-handed frame.
// Accelerations are in g and angular rates in deg/s, except where rad/s is stated.

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include <footfall/run/run_result.h>

namespace footfall {
// Runs of samples as flat triples (start, end, length), end inclusive.
using run_block_list = std::vector<std::int64_t>;
// Sample indices in ascending order.
using run_index_list = std::vector<std::int64_t>;
}  // namespace footfall

// ---- Shared signal routines ------------------------------------------------------------------

// Appends to `blocks` every maximal run of samples above 0.5 in `mask` (a rise of more than 0.5
// opens a run at the next sample, a drop of more than 0.5 closes it). Then, over the whole vector,
// earlier content included: when min_gap > 1, merges neighbours whose start - previous end is
// below min_gap (the merged length counts the gap); when min_length > 1, drops blocks shorter
// than min_length. Throws run_error "E0003" when the edges cannot be paired (only possible for a
// mask with values other than 0 and 1). An empty mask appends nothing.
void run_find_true_blocks(footfall::run_block_list& blocks, const Eigen::VectorXd& mask, double min_length,
                          double min_gap);

// Replaces `peaks` with the ascending indices of the local maxima of `signal` (including the
// middles of flat tops that the signal rises into and falls out of) that reach `threshold`,
// thinned greedily, highest first and the lower index on ties, so that no two lie closer than
// min_distance. The first and last samples are never peaks. NaN samples are never peaks.
void run_find_peaks(footfall::run_index_list& peaks, const Eigen::VectorXd& signal, double threshold,
                    std::int64_t min_distance);

// Integrates angular rates (N x 3, rad/s, sensor frame) at sampling_frequency (Hz, > 0) into
// N + 1 orientation quaternions, rows (x, y, z, w), row 0 the identity, by the strapdown update
// q[k+1] = q[k] * exp(w[k] / (2 fs)). The rows are not renormalised.
void run_orientation_strapdown(Eigen::Matrix<double, Eigen::Dynamic, 4>& orientation,
                               const Eigen::Matrix<double, Eigen::Dynamic, 3>& angular_rate,
                               double sampling_frequency);

// ---- Calibration -----------------------------------------------------------------------------

// The rotation that turns the direction of a onto the direction of b (neither need be of unit
// length): the identity when they are parallel or either is zero, a half turn about an axis
// perpendicular to a when they are opposite.
Eigen::Matrix3d getRotationA2B(const Eigen::Vector3d& a, const Eigen::Vector3d& b);

// Call first, after qx_read / qx_sync. For every recording in order: optionally low-pass filters
// its accelerometer (key 1) and gyroscope (key 2) channels in place, finds the still samples and
// the strides inside the window, and rotates every sample of both datasets into the foot frame.
// Recordings with fewer than 2 samples are skipped. Throws run_error "E0001", before it changes
// that recording, for a window outside it, a cut-off outside (0, fs/2) or a sampling frequency
// that is not positive; and "E0001" when no still period or fewer than 4 stride peaks are found,
// when an acceleration is infinite, or when a gyroscope sample of the window or an accelerometer
// sample of the still periods is not finite (the recording may then be low-pass filtered but is
// not rotated). Recordings before a failing one are calibrated, those after it untouched. A
// channel too short for the low-pass (3 samples or fewer) is left as recorded. The stride peaks
// are those at the first of the thresholds T, T - 1, T - 2, ... (T = 0.75 of the largest
// |a| - |w| / 100, NaN samples left out, all positive) that yields four; from T = 2^53 on, where
// such steps are lost to rounding, the fourth-highest peak is the threshold.
bool run_calibrate(std::vector<qx_IMU>& imus, const run_calibrate_settings& settings);

// ---- Temporal stage --------------------------------------------------------------------------

// Symmetric Hann weights: w[k] = 0.5 - 0.5 cos(2 pi k / (n - 1)); n = 1 gives (1), n <= 0 none.
Eigen::VectorXd hann_symmetric(int n);

// Replaces `midswings` with the mid-swings of one window of low-pass filtered z rate (deg/s):
// the peaks of at least 200 deg/s at least 0.6 of the stride period apart, the period being the
// lag of the largest autocorrelation of the Hann-weighted window after its initial decrease.
// Indices are relative to the window's first sample. An empty signal yields none. The spacing is
// 0.6 of the period in samples whatever sampling_frequency is, zero or not finite included.
void run_detect_midswing(footfall::run_index_list& midswings, const Eigen::VectorXd& signal,
                         double sampling_frequency);

// Appends one stride record per pair of consecutive mid-swings (ascending sample indices of
// `imu`) that has two zero crossings of the z rate between them, then completes stride time,
// swing share, contact time and cadence of every record of the foot from its successor. Pairs out
// of order or outside the recording yield no record. Throws run_error "E0004" for a recording
// whose sampling frequency is not positive, before anything is appended.
void run_detect_temporal_parameters(run_foot_result& foot, const footfall::run_index_list& midswings,
                                    const qx_IMU& imu);

// Call after run_calibrate and after filling `result.feet`. For every foot finds the mid-swings
// (settings.midswing_method 0: thresholded blocks of the filtered z rate; 1: autocorrelation in
// overlapping 5 s windows) and appends its strides; with two or more feet gives every stride of
// the first two feet the flight time to the next initial contact of either foot (among equal
// contacts the first foot's strides, in list order, come first). Throws
// run_error "E0004" for a window outside the recording, an unknown method, a signal too short
// to filter, a sampling frequency that is not positive, no block above the threshold, or fewer
// than four mid-swings for a foot; the feet before it keep their records and no flight time is
// written.
bool run_analyze_temporal(run_result& result, const run_analyze_temporal_settings& settings);

// ---- Spatial stage ---------------------------------------------------------------------------

// Call after run_analyze_temporal. Points result.left_foot / right_foot at the feet named in the
// settings (an index of -1 leaves that pointer as it was), sets every stride's mid-stance sample
// and, from the foot orientation integrated forward and backward between consecutive mid-stances,
// its strike and lift-off angles, strike eversion, maximum pronation and impacts. Throws
// run_error "E0006" before anything is written when both indices are -1 or one lies outside
// `feet`. A stride whose window is out of order or outside the recording keeps NaN in the
// values that need it (a contact outside the recording gives mid_stance_index -1); so do the
// angles of a recording whose sampling frequency is not positive, and the impacts below 50 Hz,
// where the 10 ms window around contact holds no sample. max_pronation is NaN for a foot's first
// stride and for a stance with no sample 10 ms inside both of its ends. The vertical impact is
// a_x sin t + a_y cos t and the braking impact a_x cos t - a_y sin t of each sample, t the
// strike angle, so that a foot standing at the strike angle reads 1 g vertically.
bool run_analyze_spatial(run_result& result, const run_analyze_spatial_settings& settings);

// ---- Speed stage -----------------------------------------------------------------------------

// Least-squares polynomial of the given degree through (x, y), coefficients highest power first.
// With fewer points than coefficients the leading coefficients are 0.
Eigen::VectorXd polyfit(const Eigen::VectorXd& x, const Eigen::VectorXd& y, std::uint32_t degree);

namespace footfall {
// The linear speed model of one stride (m/s) from its contact, stride and flight times, its peak
// swing rate and its speed-model inputs, with the host's covariate. NaN in any input gives NaN.
double run_speed_model(const run_foot_cycle& cycle, double speed_covariate);
}  // namespace footfall

// Call after run_analyze_spatial. For every foot and every pair of consecutive strides derives the
// speed-model inputs, the speed and the amplitude of the earlier stride; the last stride of a foot
// keeps NaN. Overwrites the pressure channel of the barometer dataset (key 3), when present, with
// its 0.25 Hz low-pass copy. With one foot there is no flight time and hence no speed: speed and
// amplitude stay NaN while the inputs are written. A barometer with too few samples (7 or more
// are needed) or no frequency counts as absent (pressure_slope 0, dataset untouched); a pressure
// window is cut to the dataset, and one left empty gives NaN. A mid-stance window of fewer than 4
// samples or outside the recording gives no forward_velocity_peak (the velocity carried to the
// next window stays as it was), a mid-swing window out of order or outside it no other input.
// Inertial component frequencies that are not positive give no forward_velocity_peak; without a
// gyroscope frequency the pressure is still filtered but gives no pressure_slope (NaN).
bool run_analyze_speed(run_result& result, run_analyze_speed_settings& settings);
