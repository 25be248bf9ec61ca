// The range of the readings the filters take, what a reading beyond it does, and what a NaN does.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "tracker/simulated_motion.h"

namespace {

using namespace footfall::tracker_test;

constexpr int kFs = 100;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The limits the header documents, per component of a reading.
constexpr float kAccLimitG = 1000.0f;
constexpr float kRateLimitDegPerS = 100000.0f;
constexpr float kFieldLimit = 1e9f;

// Every float of the state that the filters compute is finite.
bool state_is_finite(const tracker_state& s) {
  const auto finite = [](const auto& array) {
    const float* first = reinterpret_cast<const float*>(&array);
    return Eigen::Map<const Eigen::VectorXf>(first, sizeof array / sizeof(float)).allFinite();
  };
  return finite(s.quaternion) && finite(s.quaternion_cov) && finite(s.position) && finite(s.velocity) &&
         finite(s.world_acc) && finite(s.position_cov) && finite(s.predicted_quaternion) &&
         finite(s.predicted_cov) && finite(s.innovation) && finite(s.innovation_cov_inverse) &&
         finite(s.gain) && finite(s.acc_sum) && finite(s.mag_sum);
}

// A tracker with the position filter, initialised level and at rest with a magnetometer.
tracker_state initialised() {
  tracker_state state;
  init_tracker(&state, kFs, 1);
  const Eigen::Vector3f field = local_field(23.0, 75.4).cast<float>();
  const float level[3] = {0, 0, 1};
  const float no_rate[3] = {0, 0, 0};
  tracker_output out;
  for (int k = 0; k < 5; ++k) {
    add_to_tracker_buffer(&state, level, no_rate, field.data());
    run_tracker(&state, &out);
  }
  EXPECT_EQ(state.initialized, 1);
  return state;
}

// One sample through the driver: a moving reading with one component replaced by value.
tracker_state after_one_sample(int channel, float value) {
  tracker_state state = initialised();
  // A field near the limit counts as undisturbed, so that its direction reaches the state.
  state.expected_norm = kFieldLimit;
  state.norm_tolerance = kFieldLimit;
  state.dip_tolerance = 90.0f;
  float reading[9] = {0.3f, -0.2f, 1.1f, 40.0f, -25.0f, 60.0f, 5e8f, -2e8f, -7e8f};
  reading[channel] = value;
  add_to_tracker_buffer(&state, reading, reading + 3, reading + 6);
  tracker_output out;
  run_tracker(&state, &out);
  return state;
}

// Equal to the bit but for the buffer, which keeps the readings as given.
bool same_state(tracker_state a, tracker_state b) {
  std::memset(a.sample_buffer, 0, sizeof a.sample_buffer);
  std::memset(b.sample_buffer, 0, sizeof b.sample_buffer);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SampleRange, AReadingBeyondItsLimitIsTakenAtTheLimit) {
  struct Case {
    const char* what;
    int channel;
    float limit;
  };
  const Case cases[] = {{"acceleration x", 0, kAccLimitG},        {"acceleration z", 2, -kAccLimitG},
                        {"angular rate y", 4, kRateLimitDegPerS}, {"angular rate z", 5, -kRateLimitDegPerS},
                        {"magnetic field x", 6, kFieldLimit},     {"magnetic field z", 8, -kFieldLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float outward = std::copysign(kInfinity, c.limit);
    const tracker_state at_limit = after_one_sample(c.channel, c.limit);
    EXPECT_TRUE(state_is_finite(at_limit));
    EXPECT_TRUE(same_state(after_one_sample(c.channel, std::nextafter(c.limit, outward)), at_limit));
    EXPECT_TRUE(same_state(after_one_sample(c.channel, outward), at_limit));
    EXPECT_FALSE(same_state(after_one_sample(c.channel, std::nextafter(c.limit, 0.0f)), at_limit));
  }
}

TEST(SampleRange, FiniteReadingsOfAnySizeKeepTheStateFinite) {
  // The readings that once overflowed the state: 1e18 deg/s, 1e27 g, and the largest floats,
  // alternating with rest, at 1 Hz and 100 Hz, with a position fix now and then.
  const float level[3] = {0, 0, 1};
  const float no_rate[3] = {0, 0, 0};
  const float huge_rates[] = {1e18f, -1e18f, FLT_MAX};
  const float huge_accelerations[] = {1e27f, -1e27f, FLT_MAX};
  for (const int fs : {1, 100}) {
    SCOPED_TRACE(testing::Message() << fs << " Hz");
    tracker_state state;
    init_tracker(&state, fs, 1);
    tracker_output out;
    long first_not_finite = -1;
    for (int k = 0; k < 600 && first_not_finite < 0; ++k) {
      const bool resting = k % 60 < 20;
      const float rate = huge_rates[k % 3];
      const float acceleration = huge_accelerations[(k / 3) % 3];
      const float gyro[3] = {rate, -rate, 0.5f * rate};
      const float acc[3] = {acceleration, 1.0f, -acceleration};
      const float field[3] = {FLT_MAX, -FLT_MAX, 1.0f};
      add_to_tracker_buffer(&state, resting ? level : acc, resting ? no_rate : gyro, field);
      run_tracker(&state, &out);
      if (k % 50 == 10) {
        const float fix[3] = {1e30f, -1.0f, 0.0f};
        reset_position(&state, fix, fix);
      }
      if (!state_is_finite(state)) first_not_finite = k;
    }
    EXPECT_EQ(first_not_finite, -1);
    EXPECT_EQ(state.initialized, 1);
  }
}

TEST(SampleRange, AStillRunWithAnOverflowingFieldSumGivesTheTiltAlone) {
  tracker_state state;
  init_tracker(&state, kFs, 0);
  const Eigen::Quaterniond pose(Eigen::AngleAxisd(0.5, Eigen::Vector3d(1, 2, 0).normalized()));
  const Eigen::Vector3f up = (pose.conjugate() * Eigen::Vector3d::UnitZ()).cast<float>();
  const float no_rate[3] = {0, 0, 0};
  const float field[3] = {FLT_MAX, FLT_MAX, 0.0f};
  for (int k = 0; k < 5; ++k) is_ready_to_initialize(&state, up.data(), no_rate, field);
  set_initial_quaternion(&state);
  const Eigen::Quaterniond estimate = tracker_quaternion(state.quaternion);
  EXPECT_TRUE(Eigen::Vector4f(state.quaternion).allFinite());
  EXPECT_LT((estimate.conjugate() * Eigen::Vector3d::UnitZ() - up.cast<double>()).norm(), 1e-5);
}

TEST(SampleRange, AfterANaNOnlyResetTrackerMakesTheStateFiniteAgain) {
  tracker_state state = after_one_sample(3, kNaN);
  EXPECT_TRUE(std::isnan(state.quaternion[0]));
  EXPECT_TRUE(std::isnan(state.position[0]));

  // The orientation comes back at the next sample, the position does not.
  const float reference[4] = {1, 0, 0, 0};
  const float fix[3] = {0, 0, 0};
  reset_orientation(&state, reference);
  reset_position(&state, fix, fix);
  const float level[3] = {0, 0, 1};
  const float no_rate[3] = {0, 0, 0};
  tracker_output out;
  for (int k = 0; k < 3; ++k) {
    add_to_tracker_buffer(&state, level, no_rate, nullptr);
    run_tracker(&state, &out);
  }
  EXPECT_TRUE(Eigen::Vector4f(out.quaternion).allFinite());
  EXPECT_TRUE(std::isnan(out.position[0]));

  reset_tracker(&state, kFs, 1);
  for (int k = 0; k < 6; ++k) {
    add_to_tracker_buffer(&state, level, no_rate, nullptr);
    run_tracker(&state, &out);
  }
  EXPECT_TRUE(state_is_finite(state));
  EXPECT_EQ(Eigen::Vector3f(out.position), Eigen::Vector3f::Zero());
}

TEST(SampleRange, AnUpdateThatLeavesNoCovarianceRebuildsItFromThePriorVariances) {
  // A prior whose first two components correlate beyond 1, with variances above 1; while moving
  // the accelerometer hardly changes it, so the posterior is no covariance either.
  tracker_state state;
  init_tracker(&state, kFs, 0);
  state.moving = 1;
  const float prior[4][4] = {{2, 3, 0, 0}, {3, 2, 0, 0}, {0, 0, 2000, 0}, {0, 0, 0, 1e-6f}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) state.predicted_cov[i][j] = prior[i][j];
  }
  const float level[3] = {0, 0, 1};
  run_accelerometer(&state, level);
  // The rest of the 6 x 6 array stays zero.
  const float rebuilt[6] = {2, 2, 1000, 1e-4f, 0, 0};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) EXPECT_EQ(state.quaternion_cov[i][j], i == j ? rebuilt[i] : 0.0f) << i << j;
  }

  // A covariance of the same variances, correlated by 0.9, is kept, scaled to the bound.
  state.predicted_cov[0][1] = state.predicted_cov[1][0] = 1.8f;
  run_accelerometer(&state, level);
  EXPECT_NE(state.quaternion_cov[0][1], 0.0f);
  EXPECT_LE(state.quaternion_cov[2][2], 1000.0f);
}

}  // namespace
