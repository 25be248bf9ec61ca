/* The orientation and position tracker: one inertial sensor's orientation, and optionally its
 * position and velocity, followed sample by sample. Valid C99 and C++; every function has C
 * linkage and takes the host's state record as its first argument. The tracker keeps no data
 * outside that record, allocates nothing, throws nothing and computes in single precision.
 *
 * Call order
 *   size  = get_tracker_size();              allocate that many bytes (or declare a tracker_state)
 *   init_tracker(state, fs, position_enabled);
 *   optionally the four setters, and the local magnetic field (below)
 *   per sample: add_to_tracker_buffer(state, acc, gyro, mag_or_NULL);
 *               while (run_tracker(state, &out) != 0) { use out }
 * The tracker first waits for still_samples_required (5) consecutive still samples, takes its
 * initial tilt from their mean acceleration and its heading from their mean magnetic field, and
 * from then on runs one filter step per sample.
 *
 * Units and frames
 *   acceleration in g, angular rate in deg/s (rad/s at the direct filter entries that say so),
 *   magnetic field in the magnetometer's own units, position in m, velocity in m/s, fs in Hz.
 *   Samples are in the sensor frame. The world frame has z up, along the acceleration measured
 *   at rest, and x along the horizontal part of the magnetic field when a magnetometer is used
 *   (else the heading is that of the sensor when the tracker initialised).
 *   Quaternions are (w, x, y, z), Hamilton product, and turn sensor-frame vectors into the world
 *   frame: v_world = q (0, v_sensor) q*.
 *   Matrices are row-major float arrays; a 4 x 4 or 3 x 3 block kept in a 6 x 6 array sits at
 *   its top left with a row stride of 6.
 *
 * The local magnetic field
 *   Set expected_norm (field strength, magnetometer units) and expected_dip (degrees) to the
 *   local field after init_tracker, directly in the record. A magnetometer sample whose strength
 *   departs from expected_norm by more than norm_tolerance, or whose dip departs from expected_dip
 *   by more than dip_tolerance, counts as disturbed and does not correct the heading. Left at the
 *   defaults (23.0, 75.4 degrees) where the local field differs, every sample counts as
 *   disturbed and the heading follows the gyroscope alone.
 *
 * Noise defaults
 *   The default noise values suit motion with real rests, such as a foot-worn sensor while
 *   walking: they trust the accelerometer closely whenever the sensor seems still. Where the
 *   position matters, a looser accelerometer noise pays even on foot. On the two walks of one
 *   foot round a 3 x 3 m room with an optical reference that the recording tests use
 *   (circle-walk and slow-walk, 200 Hz), the stride lengths of the position filter, from the
 *   positions at the start and end of each walking cycle, were off by 13.0 and 14.1 cm on average
 *   with the defaults, and by 2.1 and 2.7 cm with the accelerometer noise set to 100 x identity
 *   (set_imu_quaternion_observation_noise_cov_matrix, the magnetometer noise at its default).
 *   The walking stages measure stride length better still.
 *
 * Long use
 *   The first-order prediction multiplies the variance of whatever no sensor observes, such as
 *   the heading without a magnetometer, by (1 + |w dt / 2|^2) per sample. So that a long steady
 *   turn cannot take quaternion_cov to an overflow, an orientation update that leaves a variance
 *   above 1000 on its diagonal scales the whole 4 x 4 block down until the largest is 1000 (to the
 *   rounding of the scaling in float: up to 1000 x (1 + 1e-6)). The components of a unit
 *   quaternion lie in [-1, 1], so no meaningful variance comes near it: on the six recordings of
 *   the tests, looped for 8 hours, no entry of quaternion_cov passed 1.2 with the default noise,
 *   nor 90 with the accelerometer noise at 100 x identity. position_cov needs no bound: while the
 *   sensor moves, its position variance grows with the cube of the time, and every reset_position
 *   starts it again.
 *
 * Low rates
 *   The prediction is first order in the turn per sample, |w| / fs. Where that reaches tens of
 *   degrees, as for those recordings relabelled at 60 Hz or less (the jogs) and at 10 Hz (the
 *   walks), the update's (I - K H) P loses precision and can leave negative variances. An update
 *   that leaves a variance that is not positive, or one above 1, checks the 4 x 4 block: when it is
 *   not positive definite to single precision (a pivot of its factorisation at or below a millionth
 *   of its variance) it is rebuilt as a diagonal of the update's prior variances, each within
 *   [1e-4, 1000]. So the variances of quaternion_cov are always positive and at most 1000 (to the
 *   rounding above). A block whose variances are all at most 1 is not checked (checking every
 *   update would cost a sixth of the time), and at such turns it can come out indefinite by a
 *   rounding: on those relabelled recordings in up to 0.4 % of the steps. At 80 Hz and above no
 *   update on them needed a rebuild and no block was indefinite. At such low rates the orientation
 *   is only as good as a first-order step over the turn.
 *
 * Sample range and failure
 *   The only reported conditions are a full buffer (add_to_tracker_buffer returns false) and an
 *   empty one (run_tracker returns 0). Settings are not validated: fs must be positive and every
 *   pointer valid, except those documented as optional (NULL). The filters take each component of a
 *   reading within +-1000 g (acceleration), +-100000 deg/s (angular rate; 1745.33 rad/s at the
 *   entries that take rad/s) and +-1e9 magnetometer units: a component beyond it, an infinite one
 *   included, is taken at its limit, as a saturated sensor reports it. The tests of stillness read
 *   the samples as given. A singular innovation covariance gives a zero gain (the estimate is
 *   kept), a zero-length vector is never divided by its length, and the orientation covariance is
 *   bounded and keeps positive variances (above), so samples without a NaN never put a NaN into a
 *   state that was finite, however long they run.
 *   A NaN in a sample propagates into the orientation and, when the position filter runs, into
 *   position and velocity. After it, only reset_tracker (then a new still run) makes the whole
 *   state finite again: reset_orientation restores the orientation at the next sample, but
 *   reset_position merges its fix into the NaN position, which stays NaN. */
#ifndef FOOTFALL_TRACKER_TRACKER_H
#define FOOTFALL_TRACKER_TRACKER_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
/* A C++ host that declares a record gets it zeroed; init_tracker sets the real defaults. */
#define FOOTFALL_TRACKER_ZERO \
  {}
extern "C" {
#else
#define FOOTFALL_TRACKER_ZERO
#endif

/* Samples waiting for run_tracker, channel-major: channel c of slot s at [c][s]. Channels 0 to 2
 * acceleration x, y, z (g); 3 to 5 angular rate x, y, z (deg/s); 6 to 8 magnetic field x, y, z
 * (0 without a magnetometer sample); 9 the magnetometer flag, 1.0 when the slot has one. */
typedef float tracker_sample_buffer[10][10];

/* What run_tracker and apply_localization hand back; the tracker writes only the parts named at
 * each function. */
typedef struct tracker_output {
  float quaternion[4] FOOTFALL_TRACKER_ZERO; /* (w, x, y, z), sensor to world */
  float position[3] FOOTFALL_TRACKER_ZERO;   /* m, world frame */
} tracker_output;

/* The tracker's whole state. init_tracker sets every field to the default given here. The host
 * may read every field, and may write the settings (motionless_thresh, channel_map,
 * channel_sign, still_samples_required, the tolerances and the expected field) between calls;
 * the setters below write the noise matrices. */
typedef struct tracker_state {
  float quaternion[4] FOOTFALL_TRACKER_ZERO; /* orientation (w, x, y, z); (1, 0, 0, 0) */
  /* 4 x 4 block used; variances positive, at most 1000 to a rounding (Long use, Low rates); 1e-4 I */
  float quaternion_cov[6][6] FOOTFALL_TRACKER_ZERO;
  float half_period FOOTFALL_TRACKER_ZERO;   /* s, 0.5 / fs */
  float period FOOTFALL_TRACKER_ZERO;        /* s, 1 / fs */
  float position[3] FOOTFALL_TRACKER_ZERO;   /* m, world frame */
  float velocity[3] FOOTFALL_TRACKER_ZERO;   /* m/s, world frame */
  int32_t write_index FOOTFALL_TRACKER_ZERO; /* next buffer slot to write; tracker's own */
  int32_t free_slots FOOTFALL_TRACKER_ZERO;  /* empty buffer slots; 10 */
  int32_t capacity FOOTFALL_TRACKER_ZERO;    /* buffer slots; 10, tracker's own */
  int32_t read_index FOOTFALL_TRACKER_ZERO;  /* next buffer slot to read; tracker's own */
  /* 1 while the last orientation step judged the sensor moving, else 0 */
  int32_t moving FOOTFALL_TRACKER_ZERO;
  /* Stillness thresholds: difference between the acceleration norm and the norm of the previous
   * world_acc (g), deviation of the acceleration norm from 1 g, angular-rate norm (deg/s);
   * 1.006, 0.06, 18.0. Only the last two decide the still run of the initialisation. */
  float motionless_thresh[3] FOOTFALL_TRACKER_ZERO;
  tracker_sample_buffer sample_buffer FOOTFALL_TRACKER_ZERO;
  float deg_per_rad FOOTFALL_TRACKER_ZERO; /* 57.295776, the float just below 180 / pi */
  /* g, world frame, 1 g taken off z: the acceleration of the last orientation step; right after
   * the initialisation the mean still acceleration (sensor frame, gravity included). */
  float world_acc[3] FOOTFALL_TRACKER_ZERO;
  float position_cov[6][6] FOOTFALL_TRACKER_ZERO;      /* over (position, velocity); 0.1 I when enabled */
  float measured_position[3] FOOTFALL_TRACKER_ZERO;    /* m, from reset_position */
  float measured_velocity[3] FOOTFALL_TRACKER_ZERO;    /* m/s, from reset_position; 0 */
  int32_t position_enabled FOOTFALL_TRACKER_ZERO;      /* the position filter runs when this is 1 */
  float process_noise_cov[4][4] FOOTFALL_TRACKER_ZERO; /* 1e-5 I */
  float acc_observation_noise_cov[3][3] FOOTFALL_TRACKER_ZERO;      /* 1e-3 I */
  float mag_observation_noise_cov[6][6] FOOTFALL_TRACKER_ZERO;      /* 3 x 3 block used; 4e-3 I */
  float position_observation_noise_cov[6][6] FOOTFALL_TRACKER_ZERO; /* 1e-3 I */
  /* Buffer channel read for acceleration x, y, z, angular rate x, y, z, magnetic field x, y, z,
   * and the factor applied to each value; 0 to 8 and 1 each. The magnetometer flag is read from
   * the channel after channel_map[8]. An entry outside 0 to 9 reads as 0 (a flag channel outside
   * them: no magnetometer sample). */
  int32_t channel_map[9] FOOTFALL_TRACKER_ZERO;
  int32_t channel_sign[9] FOOTFALL_TRACKER_ZERO;
  /* 1 from reset_position until the position filter has merged its measurement */
  int32_t position_measurement_pending FOOTFALL_TRACKER_ZERO;
  int32_t initialized FOOTFALL_TRACKER_ZERO; /* 1 once the orientation is set */
  /* Scratch of the filter steps: the prediction handed to the updates of the same step, and the
   * last update's innovation, inverse innovation covariance and gain. */
  float predicted_quaternion[4] FOOTFALL_TRACKER_ZERO;
  float predicted_cov[6][6] FOOTFALL_TRACKER_ZERO; /* 4 x 4 block for the orientation */
  float innovation[6] FOOTFALL_TRACKER_ZERO;
  float innovation_cov_inverse[6][6] FOOTFALL_TRACKER_ZERO;
  float gain[6][6] FOOTFALL_TRACKER_ZERO;                  /* 4 x 3 block for the orientation */
  int32_t orientation_reset_pending FOOTFALL_TRACKER_ZERO; /* 1 while a reset waits for the next sample */
  float reference_quaternion[4] FOOTFALL_TRACKER_ZERO;     /* orientation to reset to; 0 */
  int32_t still_samples_required FOOTFALL_TRACKER_ZERO;    /* still samples to initialise (at least 1); 5 */
  int32_t still_count FOOTFALL_TRACKER_ZERO;               /* current run of still samples */
  int32_t mag_count FOOTFALL_TRACKER_ZERO;                 /* magnetometer samples in mag_sum */
  float acc_sum[3] FOOTFALL_TRACKER_ZERO;                  /* g, sum over the still run */
  float mag_sum[3] FOOTFALL_TRACKER_ZERO;                  /* sum of the still run's magnetometer samples */
  float dip_tolerance FOOTFALL_TRACKER_ZERO;               /* degrees; 10.0 */
  float norm_tolerance FOOTFALL_TRACKER_ZERO;              /* magnetometer units; 5.0 */
  float expected_dip FOOTFALL_TRACKER_ZERO;     /* degrees, of the local field, by magnitude; 75.4 */
  float expected_norm FOOTFALL_TRACKER_ZERO;    /* magnetometer units, of the local field; 23.0 */
  float disturbed_count FOOTFALL_TRACKER_ZERO;  /* magnetometer samples judged disturbed */
  float mag_sample_count FOOTFALL_TRACKER_ZERO; /* magnetometer samples processed */
} tracker_state;

/* ---- Life cycle and settings ---------------------------------------------------------------- */

/* The size of tracker_state in bytes, for a host that allocates the record itself. */
int get_tracker_size(void);

/* Clears the whole record and sets every default for sampling frequency fs (Hz, > 0). The
 * position filter runs only when position_enabled is 1; any non-zero value sets position_cov to
 * 0.1 I. reset_tracker does the same. */
void init_tracker(tracker_state* state, int fs, int position_enabled);
void reset_tracker(tracker_state* state, int fs, int position_enabled);

/* Copy a row-major 4 x 4 into process_noise_cov (the orientation process noise while still). */
void set_quaternion_process_noise_cov_matrix(tracker_state* state, const float noise[16]);
/* Copy a row-major 3 x 3 into acc_observation_noise_cov and another into the 3 x 3 block of
 * mag_observation_noise_cov. */
void set_imu_quaternion_observation_noise_cov_matrix(tracker_state* state, const float acc_noise[9],
                                                     const float mag_noise[9]);
/* Copy a row-major 6 x 6 into position_observation_noise_cov. */
void set_position_observation_noise_cov_matrix(tracker_state* state, const float noise[36]);
/* Copy the three thresholds of motionless_thresh, in its order. */
void set_motionless_thresh(tracker_state* state, const float thresholds[3]);

/* ---- The sample driver ---------------------------------------------------------------------- */

/* Stores one sample: acc (g), gyro (deg/s) and mag (magnetometer units, or NULL), as measured.
 * Returns false, storing nothing, when the buffer's 10 slots are full. */
bool add_to_tracker_buffer(tracker_state* state, const float acc[3], const float gyro[3], const float* mag);

/* Takes the oldest buffered sample and returns what it did with it:
 *   0  the buffer was empty; out is not written;
 *   1  a reset scheduled by reset_orientation was applied; the sample's data are dropped;
 *   2  the tracker is still waiting for its still run;
 *   3  the still run completed with this sample and the orientation was set, or one filter step
 *      ran (orientation, then position when position_enabled is 1).
 * For 1 to 3 the orientation is written to out->quaternion; out->position only after a position
 * step. Call it until it returns 0. */
int run_tracker(tracker_state* state, tracker_output* out);

/* One step of the initialisation's still run with a sample in the units of add_to_tracker_buffer
 * (mag may be NULL): a sample is still when | |acc| - 1 | < motionless_thresh[1] and
 * |gyro| < motionless_thresh[2]. A still sample is added to the run's sums; any other sample
 * clears the run, its magnetometer sample included. Returns whether the run now holds
 * still_samples_required samples. */
bool is_ready_to_initialize(tracker_state* state, const float acc[3], const float gyro[3], const float* mag);

/* Sets quaternion from the still run: the tilt that turns the mean acceleration onto world z,
 * then, when the run carried a magnetometer field with a horizontal part, the turn about world
 * z that brings that part onto world x. Leaves quaternion_cov as it is. */
void set_initial_quaternion(tracker_state* state);

/* ---- Orientation filter --------------------------------------------------------------------- */

/* One orientation step with the motion test, for a host that drives the filter without the
 * buffer: gyro in deg/s, divided by deg_per_rad in place (the array holds rad/s afterwards);
 * acc in g (required); mag or NULL. Sets moving, predicts, corrects with acc and mag, and leaves
 * the gravity-free world-frame acceleration in world_acc. */
void call_ekf_quaternion(tracker_state* state, float gyro[3], const float acc[3], const float* mag);

/* One orientation step without the motion test (moving is kept): gyro in rad/s, acc (g) and mag
 * each optional. Without acc, world_acc keeps its value. */
void imu_ekf_quaternion_tracker(tracker_state* state, const float gyro[3], const float* acc,
                                const float* mag);

/* The prediction with the body rate gyro (rad/s) over half_period. Writes quaternion and
 * predicted_quaternion, and the predicted covariance into predicted_cov; quaternion_cov is
 * written only by the updates. */
void predict(tracker_state* state, const float gyro[3]);

/* The tilt correction after predict: acc (g, not normalised) observes the world vertical. */
void run_accelerometer(tracker_state* state, const float acc[3]);

/* The heading correction after run_accelerometer (or predict): mag observes the direction of
 * the field. A disturbed sample (see the local magnetic field above) is counted and enters with
 * a zero innovation, so it only narrows quaternion_cov; a sample of zero length is counted as
 * processed and disturbed and changes neither quaternion nor quaternion_cov. */
void run_magnetometer_update(tracker_state* state, const float mag[3]);

/* 100 x disturbed_count / mag_sample_count: NaN before any magnetometer sample was processed. */
float get_percent_disturb_magnetometer_data(const tracker_state* state);

/* Schedules a reset of the orientation to q (w, x, y, z), of unit length (it is used as given),
 * for the next run_tracker call that finds a sample; NULL or a q of zero length does nothing. */
void reset_orientation(tracker_state* state, const float* q);

/* Resets at once to reference_quaternion, with 1e-3 I in the 4 x 4 covariance block; with the
 * all-zero reference (no reset_orientation yet) it changes nothing. */
void reset_orientation_local(tracker_state* state);

/* ---- Position filter ------------------------------------------------------------------------ */

/* One position and velocity step with acc, the world-frame acceleration in g with gravity
 * removed (normally world_acc). While moving is 0 the velocity is held at zero. A measurement
 * from reset_position is merged here, once. Position components are bounded to +-1e9 m; a
 * velocity component beyond +-100 m/s becomes +-90 m/s. Does not look at position_enabled. */
void run_position_Kalman_filter(tracker_state* state, const float acc[3]);

/* When position_enabled is 1, one run_position_Kalman_filter step with world_acc, and position
 * copied to out->position; otherwise nothing. out->quaternion is not written. */
void apply_localization(tracker_state* state, tracker_output* out);

/* A position fix: pos (m, world frame) and vel (m/s, or NULL to reuse the last one given, 0 if
 * none) are merged at the next position step; position_cov becomes 0.1 I at once. */
void reset_position(tracker_state* state, const float pos[3], const float* vel);

#ifdef __cplusplus
}
#endif

#undef FOOTFALL_TRACKER_ZERO

#endif
