// The tracker's record: its defaults, the setters, the sample ring buffer and the per-sample
// driver. The filters themselves are in orientation_filter.cpp, magnetometer_update.cpp and
// position_filter.cpp, the initialisation from a still run in initial_orientation.cpp.
#include <algorithm>
#include <cmath>
#include <new>

#include <footfall/tracker/tracker.h>

#include "tracker/still_run.h"
#include "tracker/tracker_algebra.h"

namespace {

constexpr int kBufferSlots = 10;
constexpr int kChannels = 10;
constexpr int kMagnetometerChannel = 6;
constexpr int kMagnetometerFlagChannel = 9;

constexpr float kInitialOrientationVariance = 1e-4f;
constexpr float kResetOrientationVariance = 1e-3f;
constexpr float kProcessNoiseVariance = 1e-5f;
constexpr float kAccNoiseVarianceG2 = 1e-3f;
// Of the field's direction, a unit vector.
constexpr float kMagNoiseVariance = 4e-3f;
// m^2 for the position, (m/s)^2 for the velocity.
constexpr float kFixNoiseVariance = 1e-3f;
constexpr float kInitialPositionVariance = 0.1f;

constexpr float kAccNormChangeThresholdG = 1.006f;
constexpr float kAccNormDeviationThresholdG = 0.06f;
constexpr float kStillRateThresholdDegPerS = 18.0f;
// The float just below the nearest float to 180 / pi.
constexpr float kDegPerRad = 57.295776f;

constexpr int kStillSamplesRequired = 5;
constexpr float kDipToleranceDeg = 10.0f;
constexpr float kNormTolerance = 5.0f;  // magnetometer units
constexpr float kExpectedDipDeg = 75.4f;
constexpr float kExpectedNorm = 23.0f;  // magnetometer units

// Value k of slot `slot` as the channel map and signs direct; a channel outside the buffer reads 0.
float mapped_value(const tracker_state& state, int k, int slot) {
  const int channel = state.channel_map[k];
  if (channel < 0 || channel >= kChannels) return 0.0f;
  return static_cast<float>(state.channel_sign[k]) * state.sample_buffer[channel][slot];
}

// The flag is non-zero when truncated toward zero; a NaN flag means no sample.
bool has_magnetometer_sample(const tracker_state& state, int slot) {
  const int channel = state.channel_map[8];
  if (channel < 0 || channel + 1 >= kChannels) return false;
  return std::fabs(state.sample_buffer[channel + 1][slot]) >= 1.0f;
}

// The next slot after `slot`, wrapping at the buffer's capacity. A capacity the host overwrote
// with 0 or less never wraps: the index then leaves the buffer and no slot is written or read.
int next_slot(const tracker_state& state, int slot) {
  return state.capacity > 0 && (slot + 1) % state.capacity == 0 ? 0 : slot + 1;
}

bool valid_slot(int slot) {
  return slot >= 0 && slot < kBufferSlots;
}

// Sets quaternion to reference_quaternion with a fresh covariance; a reference of zero length is
// no orientation, and then nothing changes.
void apply_reference_quaternion(tracker_state& state) {
  using namespace footfall;
  const Quaternion4f reference = vector_map(state.reference_quaternion);
  if (reference.squaredNorm() == 0.0f) return;
  vector_map(state.quaternion) = reference;
  block6<4, 4>(state.quaternion_cov) = kResetOrientationVariance * RowMatrix4f::Identity();
}

}  // namespace

extern "C" {

int get_tracker_size(void) {
  return static_cast<int>(sizeof(tracker_state));
}

void init_tracker(tracker_state* state, int fs, int position_enabled) {
  using namespace footfall;
  new (state) tracker_state{};
  tracker_state& s = *state;
  vector_map(s.quaternion) = Quaternion4f(1.0f, 0.0f, 0.0f, 0.0f);
  block6<4, 4>(s.quaternion_cov) = kInitialOrientationVariance * RowMatrix4f::Identity();
  s.half_period = 0.5f / static_cast<float>(fs);
  s.period = 1.0f / static_cast<float>(fs);
  s.free_slots = kBufferSlots;
  s.capacity = kBufferSlots;
  s.motionless_thresh[0] = kAccNormChangeThresholdG;
  s.motionless_thresh[1] = kAccNormDeviationThresholdG;
  s.motionless_thresh[2] = kStillRateThresholdDegPerS;
  s.deg_per_rad = kDegPerRad;
  if (position_enabled != 0) matrix6(s.position_cov) = kInitialPositionVariance * RowMatrix6f::Identity();
  s.position_enabled = position_enabled;
  Eigen::Map<RowMatrix4f>(&s.process_noise_cov[0][0]) = kProcessNoiseVariance * RowMatrix4f::Identity();
  Eigen::Map<RowMatrix3f>(&s.acc_observation_noise_cov[0][0]) = kAccNoiseVarianceG2 * RowMatrix3f::Identity();
  block6<3, 3>(s.mag_observation_noise_cov) = kMagNoiseVariance * RowMatrix3f::Identity();
  matrix6(s.position_observation_noise_cov) = kFixNoiseVariance * RowMatrix6f::Identity();
  for (int k = 0; k < 9; ++k) {
    s.channel_map[k] = k;
    s.channel_sign[k] = 1;
  }
  s.still_samples_required = kStillSamplesRequired;
  s.dip_tolerance = kDipToleranceDeg;
  s.norm_tolerance = kNormTolerance;
  s.expected_dip = kExpectedDipDeg;
  s.expected_norm = kExpectedNorm;
}

void reset_tracker(tracker_state* state, int fs, int position_enabled) {
  init_tracker(state, fs, position_enabled);
}

void set_quaternion_process_noise_cov_matrix(tracker_state* state, const float noise[16]) {
  std::copy_n(noise, 16, &state->process_noise_cov[0][0]);
}

void set_imu_quaternion_observation_noise_cov_matrix(tracker_state* state, const float acc_noise[9],
                                                     const float mag_noise[9]) {
  using namespace footfall;
  std::copy_n(acc_noise, 9, &state->acc_observation_noise_cov[0][0]);
  block6<3, 3>(state->mag_observation_noise_cov) = Eigen::Map<const RowMatrix3f>(mag_noise);
}

void set_position_observation_noise_cov_matrix(tracker_state* state, const float noise[36]) {
  std::copy_n(noise, 36, &state->position_observation_noise_cov[0][0]);
}

void set_motionless_thresh(tracker_state* state, const float thresholds[3]) {
  std::copy_n(thresholds, 3, state->motionless_thresh);
}

bool add_to_tracker_buffer(tracker_state* state, const float acc[3], const float gyro[3], const float* mag) {
  const int slot = state->write_index;
  if (state->free_slots <= 0 || !valid_slot(slot)) return false;
  auto& buffer = state->sample_buffer;
  for (int axis = 0; axis < 3; ++axis) {
    buffer[axis][slot] = acc[axis];
    buffer[3 + axis][slot] = gyro[axis];
    buffer[kMagnetometerChannel + axis][slot] = mag != nullptr ? mag[axis] : 0.0f;
  }
  buffer[kMagnetometerFlagChannel][slot] = mag != nullptr ? 1.0f : 0.0f;
  state->write_index = next_slot(*state, slot);
  --state->free_slots;
  return true;
}

int run_tracker(tracker_state* state, tracker_output* out) {
  tracker_state& s = *state;
  const int slot = s.read_index;
  if (s.free_slots >= s.capacity || !valid_slot(slot)) return 0;

  float acc[3];
  float gyro[3];
  float mag[3];
  for (int axis = 0; axis < 3; ++axis) {
    acc[axis] = mapped_value(s, axis, slot);
    gyro[axis] = mapped_value(s, 3 + axis, slot);
    mag[axis] = mapped_value(s, kMagnetometerChannel + axis, slot);
  }
  const float* magnetometer = has_magnetometer_sample(s, slot) ? mag : nullptr;
  s.read_index = next_slot(s, slot);
  ++s.free_slots;

  int result = 3;
  if (s.orientation_reset_pending == 1) {
    apply_reference_quaternion(s);
    s.orientation_reset_pending = 0;
    s.initialized = 1;
    result = 1;
  } else if (s.initialized != 0) {
    call_ekf_quaternion(state, gyro, acc, magnetometer);
    if (s.position_enabled == 1) {
      run_position_Kalman_filter(state, s.world_acc);
      std::copy_n(s.position, 3, out->position);
    }
  } else if (is_ready_to_initialize(state, acc, gyro, magnetometer)) {
    set_initial_quaternion(state);
    footfall::vector_map(s.world_acc) =
        footfall::vector_map(s.acc_sum) / static_cast<float>(footfall::still_run_length(s));
    s.initialized = 1;
  } else {
    result = 2;
  }
  std::copy_n(s.quaternion, 4, out->quaternion);
  return result;
}

void reset_orientation(tracker_state* state, const float* q) {
  if (q == nullptr || Eigen::Map<const Eigen::Vector4f>(q).squaredNorm() == 0.0f) return;
  std::copy_n(q, 4, state->reference_quaternion);
  state->orientation_reset_pending = 1;
}

void reset_orientation_local(tracker_state* state) {
  apply_reference_quaternion(*state);
}

float get_percent_disturb_magnetometer_data(const tracker_state* state) {
  return 100.0f * state->disturbed_count / state->mag_sample_count;
}

}  // extern "C"
