#pragma once
// Running result model: the records in which the running stages deliver their results, the
// settings record of each stage, and the exception with which every running stage fails.
//
// The host owns every record here. It creates one run_result per test, puts one run_foot_result
// per analysed recording into `feet` and points each at its qx_IMU; then, in this order:
//   run_analyze_temporal  appends the strides and their temporal values (and flight times),
//   run_analyze_spatial   sets the foot pointers, the mid-stance samples, angles and impacts,
//   run_analyze_speed     adds the speed-model inputs, speed and amplitude,
//   run_generate_statistics  fills `statistics` and `warnings`.
// The stages append to the lists and never clear them: each runs once per result.
//
// Sample indices are 32-bit and count samples of the foot's recording at its sampling frequency
// (the recording's base_frequency). -1 marks an absent index and a quiet NaN an uncomputed value.

#include <cstdint>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <footfall/input/input.h>

namespace footfall {
// An uncomputed running value.
inline constexpr double kRunNotComputed = std::numeric_limits<double>::quiet_NaN();
}  // namespace footfall

// One stride of one foot, from one mid-swing to the next. A record a stage makes starts as below;
// the comment of each field names the stage that writes it.
struct run_foot_cycle {
  // Mid-swing that closes the stride (the later of the two it was built from). Temporal stage.
  std::int32_t midswing_index = -1;
  // Initial contact of the stride. Temporal stage.
  std::int32_t initial_contact_index = -1;
  // First sample of least angular-rate magnitude from initial contact to lift-off. Temporal
  // stage; read by no stage.
  std::int32_t min_rotation_index = -1;
  // Lift-off of the stride. Temporal stage.
  std::int32_t lift_off_index = -1;
  // Sample of least rotation rate in stance; -1 until the spatial stage sets it.
  std::int32_t mid_stance_index = -1;

  double initial_contact_time = footfall::kRunNotComputed;  // s, initial_contact_index / fs. Temporal.
  double stride_time = footfall::kRunNotComputed;    // s, to the next record's initial contact. Temporal.
  double swing_percent = footfall::kRunNotComputed;  // %, lift-off to next initial contact. Temporal.
  double contact_time = footfall::kRunNotComputed;   // s, initial contact to lift-off. Temporal.
  double cadence = footfall::kRunNotComputed;        // steps/min, 120 / stride_time. Temporal.
  // s, lift-off to the next initial contact of either foot. Temporal, two feet only.
  double flight_time = footfall::kRunNotComputed;
  double strike_angle = footfall::kRunNotComputed;     // deg, pitch at initial contact. Spatial.
  double strike_eversion = footfall::kRunNotComputed;  // deg, negated side-signed roll at contact. Spatial.
  // g, largest |vertical| acceleration around initial contact, turned by the strike angle. Spatial.
  double impact_vertical = footfall::kRunNotComputed;
  // g, largest |fore-aft| acceleration around initial contact, turned likewise. Spatial.
  double impact_braking = footfall::kRunNotComputed;
  // deg/s, largest z rate around the closing mid-swing. Temporal.
  double peak_swing = footfall::kRunNotComputed;
  double lift_off_angle = footfall::kRunNotComputed;  // deg, pitch at lift-off. Spatial.
  // deg, least side-signed roll during stance; NaN when the stance has no pronation sample.
  // Spatial.
  double max_pronation = footfall::kRunNotComputed;
  // m/s, peak drift-corrected fore-aft foot velocity between two mid-stances. Speed stage.
  double forward_velocity_peak = footfall::kRunNotComputed;
  double peak_acceleration_norm = footfall::kRunNotComputed;  // g, speed-model input. Speed stage.
  double boundary_gyro_rms = footfall::kRunNotComputed;       // deg/s, speed-model input. Speed stage.
  // (deg/s)^2, speed-model input. Speed stage.
  double boundary_gyro_mean_square = footfall::kRunNotComputed;
  // Pressure unit per barometer sample, speed-model input; 0 without a barometer. Speed stage.
  double pressure_slope = footfall::kRunNotComputed;
  // m/s, running speed of the stride. Speed stage. With one foot there is no flight time and
  // hence no speed: it stays NaN.
  double speed = footfall::kRunNotComputed;
  double vertical_stiffness = footfall::kRunNotComputed;  // N/m, computed by no stage: the host's.
  double leg_stiffness = footfall::kRunNotComputed;       // N/m, computed by no stage: the host's.
  double amplitude = footfall::kRunNotComputed;           // m, speed * stride_time * 0.5. Speed stage.
  // m, computed by no stage; the merged two-foot records of the statistics carry the mean of
  // both feet.
  double altitude = footfall::kRunNotComputed;
};

// One foot of a running test.
struct run_foot_result {
  // The foot's strides, in ascending closing mid-swing, owned by value.
  std::list<run_foot_cycle> cycles;
  // Non-owning: the foot's recording, set by the host before the temporal stage.
  qx_IMU* imu = nullptr;
};

// The statistics of one parameter of one foot. A default record is what a lookup with insertion
// yields for a missing key; the statistics builder stores -1 in the seven statistics when a
// parameter has no value.
struct run_statistics_parameter {
  bool valid = false;                  // at least one value entered the statistics
  std::string label;                   // display name, not written to the report
  std::string unit;                    // unit text
  std::int32_t significant_digit = 0;  // decimals the report shows
  std::vector<double> cycles;          // one value per stride of the stride list used
  double mean = footfall::kRunNotComputed;
  double median = footfall::kRunNotComputed;
  double std = footfall::kRunNotComputed;  // sample standard deviation
  double iqr = footfall::kRunNotComputed;  // inter-quartile range
  double min = footfall::kRunNotComputed;
  double max = footfall::kRunNotComputed;
  double cv = footfall::kRunNotComputed;  // coefficient of variation in %, -1 when not computed
};

// Statistics block of a result, filled by run_generate_statistics.
struct run_statistics {
  double test_time = 0.0;         // s, duration of the analysed test
  std::int32_t test_strides = 0;  // number of strides of the test
  // Keyed by parameter, with the suffix "_L" or "_R" when two feet are analysed, except
  // "Altitude", "Cycle_ind", "asymmetry" and "regularity". An existing key is never replaced.
  std::unordered_map<std::string, run_statistics_parameter> parameters;
};

// The result of one running test. A value-initialised record is a valid start.
struct run_result {
  // One entry per analysed recording, in the host's order. Not to be resized once
  // run_analyze_spatial has set the foot pointers into it.
  std::vector<run_foot_result> feet;
  run_foot_result* left_foot = nullptr;   // non-owning, into feet; statistics keys end in "_L"
  run_foot_result* right_foot = nullptr;  // non-owning, into feet; statistics keys end in "_R"
  run_statistics statistics;
  // Bits 0 to 8 are reported as the warnings "W01" to "W09".
  std::uint32_t warnings = 0;
};

// Settings of run_calibrate.
struct run_calibrate_settings {
  // Low-pass filter every accelerometer and gyroscope channel first; the filtered samples
  // replace the recorded ones.
  bool apply_lowpass = false;
  double lowpass_cutoff = footfall::kRunNotComputed;  // Hz, in (0, fs/2); needed only with apply_lowpass
  bool relaxed_static_detection = false;              // relaxed still-sample rules
  double start_time = footfall::kRunNotComputed;      // s on the recording's time axis; NaN: whole recording
  double end_time = footfall::kRunNotComputed;        // s, end sample included; NaN: whole recording
};

// Settings of run_analyze_temporal.
struct run_analyze_temporal_settings {
  // 0: thresholded blocks of the pitch rate; 1: sliding-window autocorrelation.
  std::int32_t midswing_method = 1;
  double start_time = footfall::kRunNotComputed;  // s on the recording's time axis; NaN: whole recording
  double end_time = footfall::kRunNotComputed;    // s, end sample included; NaN: whole recording
};

// Settings of run_analyze_spatial: positions in run_result::feet, -1 for an absent foot.
struct run_analyze_spatial_settings {
  std::int32_t left_foot_index = -1;
  std::int32_t right_foot_index = -1;
};

// Settings of run_analyze_speed.
struct run_analyze_speed_settings {
  // A host figure that enters the speed model linearly; its meaning and unit are the host's.
  double speed_covariate = 0.0;
};

// Thrown by every running stage that fails; what() is the error code:
//   "E0001" run_calibrate: no still period, no stride peaks, or a bad window, cut-off or
//           frequency
//   "E0003" run_find_true_blocks: the mask's edges cannot be paired
//   "E0004" run_analyze_temporal: bad window, signal or frequency, unknown mid-swing method,
//           no block above the threshold, or fewer than four mid-swings for a foot
//   "E0005" run_generate_statistics: implausible mean contact time
//   "E0006" run_analyze_spatial: no foot index given, or an index outside `feet`;
//           run_generate_statistics: two feet with a side unset
// A recording that lacks a dataset a stage needs surfaces as std::out_of_range instead.
class run_error : public std::runtime_error {
 public:
  explicit run_error(const std::string& code) : std::runtime_error(code) {}
};
