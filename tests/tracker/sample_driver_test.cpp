/*
 * Checks how samples pass through the tracker's ring of ten slots and which phase run_tracker is
 * in when it takes one. Its result tells the phase: 0 for an empty buffer, 1 when a scheduled
 * orientation reset uses up the sample, 2 while initialising and 3 from the sample that completes
 * initialisation onwards. Five still samples in a row complete it. Further tests cover the channel
 * map, a restart with other settings and the condition for the position step.
 */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "tracker/simulated_motion.h"

namespace {

using namespace footfall::tracker_test;

constexpr int kFs = 100;
const float kLevel[3] = {0, 0, 1};
// At 1.5 g this cannot pass as a still sample, so it breaks a run of still ones.
const float kJolt[3] = {0, 0, 1.5f};
const float kNoRate[3] = {0, 0, 0};

class SampleDriver : public ::testing::Test {
 protected:
  void SetUp() override { init_tracker(&state, kFs, 0); }

  // Adds one sample and takes one out, so the ring never fills and the result belongs to the
  // sample just given, provided the buffer was empty before. A null mag means no field reading.
  int step(const float* acc, const float* gyro = kNoRate, const float* mag = nullptr) {
    EXPECT_TRUE(add_to_tracker_buffer(&state, acc, gyro, mag));
    return run_tracker(&state, &out);
  }

  void initialise() {
    for (int k = 0; k < 5; ++k) step(kLevel);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(state.initialized, 1);
  }

  tracker_state state;
  tracker_output out;
};

TEST_F(SampleDriver, AnEmptyBufferLeavesTheOutputAsItWas) {
  // Values the tracker would not produce, so that any write to the output shows up.
  const tracker_output untouched = {{9, 9, 9, 9}, {9, 9, 9}};
  out = untouched;
  EXPECT_EQ(run_tracker(&state, &out), 0);
  EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
}

TEST_F(SampleDriver, TheIndicesWrapAfterTheTenthSlot) {
  for (int k = 0; k < 9; ++k) add_to_tracker_buffer(&state, kLevel, kNoRate, nullptr);
  EXPECT_EQ(state.write_index, 9);
  add_to_tracker_buffer(&state, kLevel, kNoRate, nullptr);
  EXPECT_EQ(state.write_index, 0);
  // Draining all ten samples brings the read index round to 0 as well.
  while (run_tracker(&state, &out) != 0) {
  }
  EXPECT_EQ(state.read_index, 0);
}

TEST_F(SampleDriver, TheBufferHoldsTenSamplesFirstInFirstOut) {
  // Two rounds through the ring: a jolt in slot 3 breaks the still run there.
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 10; ++k)
      EXPECT_TRUE(add_to_tracker_buffer(&state, k == 3 ? kJolt : kLevel, kNoRate, nullptr));
    EXPECT_FALSE(add_to_tracker_buffer(&state, kJolt, kNoRate, nullptr));
    int results[10];
    for (int& result : results) result = run_tracker(&state, &out);
    EXPECT_EQ(run_tracker(&state, &out), 0);
    if (round == 0) {
      // Three level samples, the jolt in slot 3, then slots 4 to 8 make the run of five, so the
      // ninth result is the first 3.
      const int expected[10] = {2, 2, 2, 2, 2, 2, 2, 2, 3, 3};
      EXPECT_TRUE(std::equal(results, results + 10, expected));
    } else {
      // The first round left the tracker initialised, so the jolt no longer holds anything back.
      EXPECT_TRUE(std::all_of(results, results + 10, [](int r) { return r == 3; }));
    }
  }
}

TEST_F(SampleDriver, AnOverwrittenCapacityStaysInsideTheBuffer) {
  // A capacity of 0 once divided by zero when the write index wrapped.
  state.capacity = 0;
  int stored = 0;
  for (int k = 0; k < 12; ++k) stored += add_to_tracker_buffer(&state, kLevel, kNoRate, nullptr) ? 1 : 0;
  EXPECT_EQ(stored, 10);
  // Ten samples were stored, yet with a capacity of 0 none is handed out.
  EXPECT_EQ(run_tracker(&state, &out), 0);
}

TEST_F(SampleDriver, AResetWithoutAnOrientationChangesNothing) {
  // Comparing the whole state also catches a pending flag or a reference set by mistake.
  const tracker_state before = state;
  const float zero[4] = {0, 0, 0, 0};
  reset_orientation(&state, nullptr);
  reset_orientation(&state, zero);
  // With no reference yet, an immediate reset changes nothing either.
  reset_orientation_local(&state);
  EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);
}

TEST_F(SampleDriver, AScheduledResetTakesTheNextSampleAndEndsTheInitialisation) {
  // Despite its name this is the reference the reset applies. Its length is already 1 (four times
  // 0.25), so normalising cannot alter it and the exact comparison holds.
  const float ignored[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  step(kLevel);
  reset_orientation(&state, ignored);
  // One still sample came before, far from the five needed; the reset alone ends the
  // initialisation.
  EXPECT_EQ(step(kJolt), 1);
  EXPECT_EQ(state.initialized, 1);
  EXPECT_TRUE(std::equal(out.quaternion, out.quaternion + 4, ignored));
  EXPECT_EQ(state.quaternion_cov[0][0], 1e-3f);
  EXPECT_EQ(state.still_count, 1);  // the jolt was not used
  EXPECT_EQ(step(kJolt), 3);
}

TEST_F(SampleDriver, AnImmediateResetKeepsTheDriverPhase) {
  const float reference[4] = {0, 1, 0, 0};
  reset_orientation(&state, reference);
  // Applies the reference at once, without waiting for a sample. The scheduled reset stays
  // pending, so the next sample is still taken by it.
  reset_orientation_local(&state);
  EXPECT_TRUE(std::equal(state.quaternion, state.quaternion + 4, reference));
  EXPECT_EQ(state.quaternion_cov[3][3], 1e-3f);
  EXPECT_EQ(state.orientation_reset_pending, 1);
  EXPECT_EQ(state.initialized, 0);
}

TEST_F(SampleDriver, TheChannelMapTurnsTheSensorAxes) {
  // The same motion once in the sensor's axes and once with x and y swapped and z reversed,
  // read back through the map: the two trackers agree to the last bit.
  tracker_state mapped;
  init_tracker(&mapped, kFs, 0);
  // Three entries each for acceleration, rate and field. A reading (a, b, c) is stored as (b, a,
  // -c); x then comes from channel 1, y from channel 0 and z is negated, giving (a, b, c) again.
  const int map[9] = {1, 0, 2, 4, 3, 5, 7, 6, 8};
  const int sign[9] = {1, 1, -1, 1, 1, -1, 1, 1, -1};
  std::copy_n(map, 9, mapped.channel_map);
  std::copy_n(sign, 9, mapped.channel_sign);
  const Eigen::Quaterniond start(Eigen::AngleAxisd(1.0, Eigen::Vector3d(1, -2, 1).normalized()));
  SimulatedSensor sensor(start, kFs, local_field(23.0, 75.4));
  tracker_output mapped_out;
  for (const SensorSample& sample :
       sensor.run({{.seconds = 0.1}, {.seconds = 0.5, .body_rate_deg_s = {40, 0, 60}}})) {
    feed(state, sample, true, out);
    // Swapping two axes and reversing the third is a proper rotation, so the angular rate turns by
    // the same rule as the other vectors.
    const auto swap = [](const Eigen::Vector3f& v) { return Eigen::Vector3f(v.y(), v.x(), -v.z()); };
    const SensorSample swapped = {
        .acc = swap(sample.acc), .gyro = swap(sample.gyro), .mag = swap(sample.mag)};
    feed(mapped, swapped, true, mapped_out);
  }
  EXPECT_EQ(std::memcmp(out.quaternion, mapped_out.quaternion, sizeof out.quaternion), 0);
  // 0.6 s at 100 Hz gives 60 samples, less the five spent on initialisation.
  EXPECT_EQ(mapped.mag_sample_count, 55.0f);
}

TEST_F(SampleDriver, AMapOutsideTheBufferReadsNothing) {
  // Acceleration x from channel 42 reads 0: a sensor reading 0.3 g there still counts as level.
  const int map[9] = {42, 1, 2, 3, 4, 5, 42, -1, 9};
  std::copy_n(map, 9, state.channel_map);
  const float tipped[3] = {0.3f, 0, 1};
  const float field[3] = {5, 0, -22};
  for (int k = 0; k < 5; ++k) step(tipped);
  ASSERT_EQ(state.initialized, 1);
  EXPECT_TRUE(Eigen::Vector4f(out.quaternion).isApprox(Eigen::Vector4f(1, 0, 0, 0)));
  // The flag after channel 9 is outside the buffer too: no slot of the ring has a field sample.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(step(kLevel, kNoRate, field), 3);
  EXPECT_EQ(state.mag_sample_count, 0.0f);
}

TEST_F(SampleDriver, ResetTrackerStartsAgainWithTheNewRate) {
  // Position tracking is switched on first so that the restart has a covariance and a pending fix
  // to clear.
  init_tracker(&state, kFs, 1);
  initialise();
  const float fix[3] = {1, 2, 3};
  reset_position(&state, fix, nullptr);
  const float turning[3] = {0, 0, 90};
  // 0.2 s at 90 degrees per second turns the estimate well away from identity, so finding identity
  // after the restart means something.
  for (int k = 0; k < 20; ++k) step(kJolt, turning);
  reset_tracker(&state, 50, 0);
  EXPECT_EQ(state.initialized, 0);
  EXPECT_EQ(state.still_count, 0);
  EXPECT_EQ(state.period, 0.02f);
  EXPECT_EQ(state.half_period, 0.01f);
  EXPECT_EQ(state.position_enabled, 0);
  EXPECT_EQ(state.position_measurement_pending, 0);
  EXPECT_EQ(state.position_cov[0][0], 0.0f);
  // The starting covariance, a tenth of the 1e-3 that an orientation reset sets.
  EXPECT_EQ(state.quaternion_cov[2][2], 1e-4f);
  EXPECT_TRUE(Eigen::Vector4f(state.quaternion).isApprox(Eigen::Vector4f(1, 0, 0, 0)));
  EXPECT_EQ(state.free_slots, 10);
  // A single level sample gives 2 again, so the still run has to be built up from the start.
  EXPECT_EQ(step(kLevel), 2);
}

TEST_F(SampleDriver, ThePositionStepRunsOnlyWhenEnabledWithOne) {
  // The value 2 is the odd case: it gets the starting covariance like 1, but the position step
  // does not run.
  for (const int enabled : {0, 1, 2}) {
    SCOPED_TRACE(enabled);
    init_tracker(&state, kFs, enabled);
    EXPECT_EQ(state.position_cov[5][5], enabled != 0 ? 0.1f : 0.0f);
    const float fix[3] = {1, 2, 3};
    reset_position(&state, fix, nullptr);
    out.position[0] = -7.0f;
    initialise();
    EXPECT_EQ(out.position[0], -7.0f);  // the initialising sample runs no position step
    step(kLevel);
    // Only the position step consumes a fix; without it the fix stays pending.
    EXPECT_EQ(state.position_measurement_pending, enabled == 1 ? 0 : 1);
    EXPECT_EQ(out.position[0] != -7.0f, enabled == 1);
    // Must not copy the position out either when the step is disabled, so -7 survives for 0 and 2.
    apply_localization(&state, &out);
    EXPECT_EQ(out.position[0] != -7.0f, enabled == 1);
  }
}

}  // namespace
