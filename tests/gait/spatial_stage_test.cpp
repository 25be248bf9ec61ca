// The spatial stage on recordings whose motion is known in closed form, its window rules and its
// failures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>
#include <footfall/input/input.h>

#include "gait/spatial_track.h"
#include "records_fixtures.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kGravity = 9.81;  // m/s² per g

// A foot rolled by `roll` degrees about its long axis that stands, then makes three swings of
// 1 s along +X, each moving it forward by `forward_acc` * 9.81 / (2 pi) m, out to its left and
// back with a lateral speed of `lateral_speed` * sin(2 pi t), and up by `lift` and down again
// along (1 - cos(2 pi t))^2 / 4, at 128 Hz. The gyroscope reads zero.
struct KnownWalk {
  static constexpr int kFs = 128;
  static constexpr int kLeadIn = 128;  // samples of standing before the first swing
  static constexpr int kSwing = 128;
  static constexpr int kStance = 96;
  static constexpr int kStrides = 3;
  static constexpr int kSamples = kLeadIn + kStrides * (kSwing + kStance);

  double forward_acc = 0.8;    // g
  double lateral_speed = 0.1;  // m/s
  double roll = 10.0;          // deg
  double lift = 0.08;          // m

  [[nodiscard]] static int swing_start(int stride) { return kLeadIn + stride * (kSwing + kStance); }

  // Walking-frame velocity (m/s) at sample i.
  [[nodiscard]] Eigen::Vector3d velocity(int i) const {
    for (int stride = 0; stride < kStrides; ++stride) {
      const int k = i - swing_start(stride);
      if (k < 0 || k >= kSwing) continue;
      const double phase = 2.0 * kPi * k / kSwing;
      return {kGravity * forward_acc / (2.0 * kPi) * (1.0 - std::cos(phase)), lateral_speed * std::sin(phase),
              lift * kPi * (1.0 - std::cos(phase)) * std::sin(phase)};
    }
    return Eigen::Vector3d::Zero();
  }

  [[nodiscard]] double stride_length() const { return kGravity * forward_acc / (2.0 * kPi); }
  [[nodiscard]] double swing_width() const { return lateral_speed / kPi; }

  // What an accelerometer aligned with the walking frame reads at sample i (g, gravity included).
  [[nodiscard]] Eigen::Vector3d walking_acceleration(int i) const {
    Eigen::Vector3d walking(0.0, 0.0, 1.0);
    for (int stride = 0; stride < kStrides; ++stride) {
      const int k = i - swing_start(stride);
      if (k < 0 || k >= kSwing) continue;
      const double phase = 2.0 * kPi * k / kSwing;
      walking.x() += forward_acc * std::sin(phase);
      walking.y() += lateral_speed * 2.0 * kPi * std::cos(phase) / kGravity;
      walking.z() += lift * 2.0 * kPi * kPi * (std::cos(phase) - std::cos(2.0 * phase)) / kGravity;
    }
    return walking;
  }

  // `samples` past kSamples stand still.
  [[nodiscard]] qx_IMU recording(int samples = kSamples) const {
    const Eigen::Matrix3d to_walking =
        Eigen::AngleAxisd(roll * kPi / 180.0, Eigen::Vector3d::UnitX()).toRotationMatrix();
    Eigen::MatrixX3d accelerometer(samples, 3);
    for (int i = 0; i < samples; ++i) {
      accelerometer.row(i) = (to_walking.transpose() * walking_acceleration(i)).transpose();
    }
    return footfall::testing::recording(accelerometer, Eigen::MatrixX3d::Zero(samples, 3), kFs);
  }

  // Rest samples in mid-stance, one candidate per swing and one cycle per pair of rests, as the
  // temporal stage would leave them.
  void fill(gait_foot_result& foot) const {
    foot.motionless = {kLeadIn / 2};
    for (int stride = 0; stride < kStrides; ++stride) {
      const int start = swing_start(stride);
      const int end = start + kSwing;
      gait_foot_cycle_tmp candidate;
      candidate.toe_off = start - 2;
      candidate.mid_swing = start + kSwing / 2;
      candidate.heel_strike = end + 2;
      candidate.flat1_before = candidate.flat2_before = start - 8;
      candidate.flat1_after = candidate.flat2_after = end + 8;
      foot.cycle_candidates.push_back(candidate);
      foot.motionless.push_back(end + kStance / 2);
    }
    int number = 0;
    for (auto rest = foot.motionless.begin(), next = std::next(rest); next != foot.motionless.end();
         ++rest, ++next) {
      gait_foot_cycle cycle;
      cycle.start = cycle.heel_off = *rest;
      cycle.toe_off = swing_start(number) - 2;
      cycle.mid_swing = swing_start(number) + kSwing / 2;
      cycle.heel_strike = swing_start(number) + kSwing + 2;
      cycle.end = cycle.foot_flat = *next;
      cycle.cycle_number = number++;
      foot.cycles.push_back(cycle);
    }
  }
};

// The known walk with a level sensor that turns: the foot pitches about its Y axis in every
// swing, strikes with its toe still up, and turns by kTurn degrees about the vertical in the
// first stance, before its rest sample. Its pose at sample i is Rz(heading) Ry(pitch). The
// gyroscope holds the turn of each sample from the pose before, the way the stage integrates it:
// a sample g turns the foot by |g| / fs degrees about -g, in the sensor frame.
struct TurningWalk : KnownWalk {
  static constexpr double kTurn = 30.0;                    // deg
  static constexpr int kTurnStart = kLeadIn + kSwing + 6;  // in the first stance
  static constexpr int kTurnSamples = 32;
  static constexpr int kStrikeBeforeSwingEnd = 10;  // samples

  double pitch_rate_bias = 0.0;  // deg/s on the gyroscope's Y channel, not felt by the foot

  TurningWalk() { roll = 0.0; }

  // Rotation about the sensor's Y axis (deg), 0 outside the swings.
  [[nodiscard]] static double pitch(int i) {
    for (int stride = 0; stride < kStrides; ++stride) {
      const int k = i - swing_start(stride);
      if (k < 0 || k >= kSwing) continue;
      const double phase = 2.0 * kPi * k / kSwing;
      return 30.0 * std::sin(phase) - 8.0 * (1.0 - std::cos(phase));
    }
    return 0.0;
  }

  [[nodiscard]] static double heading(int i) {
    const double w = std::clamp(static_cast<double>(i - kTurnStart) / kTurnSamples, 0.0, 1.0);
    return kTurn * w * w * (3.0 - 2.0 * w);
  }

  [[nodiscard]] static Eigen::Matrix3d pose(int i) {
    return (Eigen::AngleAxisd(heading(i) * kPi / 180.0, Eigen::Vector3d::UnitZ()) *
            Eigen::AngleAxisd(pitch(i) * kPi / 180.0, Eigen::Vector3d::UnitY()))
        .toRotationMatrix();
  }

  // The stage's pitch at sample i: the integral of the pitch rate by trapezoids is minus the mean
  // of two neighbouring rotations.
  [[nodiscard]] static double pitch_integral(int i) { return -(pitch(i) + pitch(i - 1)) / 2.0; }

  // The pitch rate of sample i (deg/s) as the gyroscope's Y channel holds it.
  [[nodiscard]] static double pitch_rate(int i) { return i == 0 ? 0.0 : -kFs * (pitch(i) - pitch(i - 1)); }

  // The smallest and largest pitch and the largest pitch rate over samples first ... last, each
  // taken with 0, as the stage's searches start.
  struct Extremes {
    double lowest = 0.0;
    double highest = 0.0;
    double fastest = 0.0;
  };
  [[nodiscard]] static Extremes extremes(int first, int last) {
    Extremes found;
    for (int i = first; i <= last; ++i) {
      found.lowest = std::min(found.lowest, pitch_integral(i));
      found.highest = std::max(found.highest, pitch_integral(i));
      found.fastest = std::max(found.fastest, pitch_rate(i));
    }
    return found;
  }

  // `samples` past kSamples stand still.
  [[nodiscard]] qx_IMU recording(int samples = kSamples) const {
    Eigen::MatrixX3d accelerometer(samples, 3);
    Eigen::MatrixX3d gyroscope = Eigen::MatrixX3d::Zero(samples, 3);
    for (int i = 0; i < samples; ++i) {
      accelerometer.row(i) = (pose(i).transpose() * walking_acceleration(i)).transpose();
      if (i == 0) continue;
      const Eigen::AngleAxisd turn(Eigen::Matrix3d(pose(i - 1).transpose() * pose(i)));
      gyroscope.row(i) = (-kFs * turn.angle() * 180.0 / kPi * turn.axis()).transpose();
    }
    gyroscope.col(1).array() += pitch_rate_bias;
    return footfall::testing::recording(accelerometer, gyroscope, kFs);
  }

  void fill(gait_foot_result& foot) const {
    KnownWalk::fill(foot);
    int stride = 0;
    for (gait_foot_cycle& cycle : foot.cycles) {
      cycle.heel_strike = swing_start(stride++) + kSwing - kStrikeBeforeSwingEnd;
    }
  }
};

// The stage's low-pass in closed form: a first-order Butterworth at 0.16 of the Nyquist frequency,
// run forwards and backwards. With c = tan(0.08 pi) the bilinear design is
// H(z) = k (1 + 1/z) / (1 - p/z), k = c / (1 + c), p = (1 - c) / (1 + c); forwards and backwards
// it is H(z) H(1/z), whose impulse response is h[0] = 2 k^2 / (1 - p) and
// h[j] = k^2 (1 + p) p^(|j| - 1) / (1 - p), and whose gain at f Hz is
// 1 / (1 + (tan(pi f / fs) / c)^2): one half at the cut-off, 0.08 fs.
// Away from the ends of a signal, where the filter's start has died out, the stage's result is
// the convolution with h.
struct ZeroPhaseLowPass {
  static constexpr int kReach = 70;  // p^70 is below 1e-15

  static double cut_off() { return std::tan(0.08 * kPi); }
  static double gain(double frequency, double fs) {
    const double ratio = std::tan(kPi * frequency / fs) / cut_off();
    return 1.0 / (1.0 + ratio * ratio);
  }
  // The filtered value of x at sample i, at least kReach samples from either end.
  static double at(const Eigen::VectorXd& x, Eigen::Index i) {
    const double c = cut_off();
    const double k = c / (1.0 + c);
    const double p = (1.0 - c) / (1.0 + c);
    double value = 2.0 * k * k / (1.0 - p) * x[i];
    double weight = k * k * (1.0 + p) / (1.0 - p);
    for (int j = 1; j <= kReach; ++j, weight *= p) {
      value += weight * (x[i - j] + x[i + j]);
    }
    return value;
  }
};

struct OneFoot {
  std::vector<qx_IMU> imus;
  gait_result result;

  explicit OneFoot(qx_IMU imu) : imus{std::move(imu)} { gait_prepare_result(result, imus); }
};

// Two recordings of one walk, each foot filled as the temporal stage would leave it.
struct TwoFeet {
  std::vector<qx_IMU> imus;
  gait_result result;

  explicit TwoFeet(const KnownWalk& walk) : imus{walk.recording(), walk.recording()} {
    gait_prepare_result(result, imus);
    walk.fill(result.feet[0]);
    walk.fill(result.feet[1]);
  }
};

TEST(SpatialStage, RecoversAKnownWalk) {
  const KnownWalk walk;
  OneFoot foot(walk.recording());
  walk.fill(foot.result.feet[0]);
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));

  for (const gait_foot_cycle& cycle : foot.result.feet[0].cycles) {
    SCOPED_TRACE(cycle.cycle_number);
    double path = 0.0;
    double speed = 0.0;
    for (int i = cycle.start; i <= cycle.end; ++i) {
      if (i < cycle.end)
        path += 0.5 * (walk.velocity(i).norm() + walk.velocity(i + 1).norm()) / KnownWalk::kFs;
      speed += walk.velocity(i).head<2>().norm();
    }
    speed /= cycle.end - cycle.start + 1;
    EXPECT_NEAR(cycle.slength, walk.stride_length(), 0.001);
    EXPECT_NEAR(cycle.swidth, walk.swing_width(), 1e-4);
    EXPECT_NEAR(cycle.pathlength, 100.0 * path / walk.stride_length(), 0.05);
    EXPECT_NEAR(cycle.speed, speed, 0.001 * speed);
    EXPECT_NEAR(cycle.ta, 0.0, 1e-3);
    EXPECT_EQ(cycle.top, 0.0);
    EXPECT_EQ(cycle.hsp, 0.0);
    EXPECT_EQ(cycle.peakswing, 0.0);
    // A roll of +10 degrees about the long axis, with the right-foot sign.
    EXPECT_NEAR(cycle.pronation, -walk.roll, 0.01);
    EXPECT_EQ(cycle.steptime, -1.0);
    EXPECT_EQ(cycle.maxhc, -1.0);
  }
  EXPECT_EQ(foot.result.left_foot, nullptr);
}

TEST(SpatialStage, MeasuresCyclesThatStartOrEndInMotion) {
  // A host's cycles that begin or end in mid-swing, measured by the definitions on the walk's
  // velocity and position integrated by trapezoids from its walking-frame acceleration: the
  // stride frame turned onto the displacement, its Y to the left.
  const KnownWalk walk;
  Eigen::MatrixX3d velocity = Eigen::MatrixX3d::Zero(KnownWalk::kSamples, 3);
  Eigen::MatrixX3d position = Eigen::MatrixX3d::Zero(KnownWalk::kSamples, 3);
  const auto acceleration = [&](int i) -> Eigen::RowVector3d {
    return (walk.walking_acceleration(i) - Eigen::Vector3d::UnitZ()).transpose() * kGravity;
  };
  for (int i = 1; i < KnownWalk::kSamples; ++i) {
    velocity.row(i) = velocity.row(i - 1) + 0.5 * (acceleration(i - 1) + acceleration(i)) / KnownWalk::kFs;
    position.row(i) = position.row(i - 1) + 0.5 * (velocity.row(i - 1) + velocity.row(i)) / KnownWalk::kFs;
  }

  OneFoot foot(walk.recording());
  gait_foot_result& result = foot.result.feet[0];
  walk.fill(result);
  const int mid_swing = KnownWalk::swing_start(0) + KnownWalk::kSwing / 2;
  const int first_rest = result.motionless.front();
  const int second_rest = *std::next(result.motionless.begin());
  result.cycles.clear();
  for (const auto& [start, end] : {std::pair{first_rest, mid_swing}, std::pair{mid_swing, second_rest}}) {
    gait_foot_cycle cycle;
    cycle.start = start;
    cycle.heel_strike = end - 1;
    cycle.end = end;
    result.cycles.push_back(cycle);
  }
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));

  for (const gait_foot_cycle& cycle : result.cycles) {
    SCOPED_TRACE(cycle.start);
    const Eigen::RowVector3d d = position.row(cycle.end) - position.row(cycle.start);
    const double length = d.norm();
    const double theta = std::acos(d.x() / length);
    const double heading = d.y() > 0.0 ? theta : -theta;
    double left = -1e9;
    double right = 1e9;
    double path = 0.0;
    double speed = 0.0;
    for (int k = cycle.start; k <= cycle.end; ++k) {
      const Eigen::RowVector3d p = position.row(k) - position.row(cycle.start);
      const double lateral = -p.x() * std::sin(heading) + p.y() * std::cos(heading);
      left = std::max(left, lateral);
      right = std::min(right, lateral);
      if (k < cycle.end) path += (position.row(k + 1) - position.row(k)).norm();
      speed += velocity.row(k).head<2>().norm();
    }
    speed /= cycle.end - cycle.start + 1;
    EXPECT_NEAR(cycle.slength, length, 1e-4);
    EXPECT_NEAR(cycle.swidth, left > -right ? left : right, 1e-4);
    EXPECT_NEAR(cycle.pathlength, 100.0 * path / length, 0.01);
    EXPECT_NEAR(cycle.speed, speed, 1e-4 * speed);
  }
}

TEST(SpatialStage, FollowsAFootThatPitchesAndTurns) {
  const TurningWalk walk;
  OneFoot foot(walk.recording());
  walk.fill(foot.result.feet[0]);
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));

  for (const gait_foot_cycle& cycle : foot.result.feet[0].cycles) {
    SCOPED_TRACE(cycle.cycle_number);
    const TurningWalk::Extremes truth = TurningWalk::extremes(cycle.start, cycle.end);
    EXPECT_NEAR(cycle.top, truth.lowest, 1e-9);
    EXPECT_NEAR(cycle.hsp, truth.highest, 1e-9);
    EXPECT_NEAR(cycle.peakswing, truth.fastest, 1e-9);
    // The turn lies in the first cycle; the later ones keep its heading.
    const double turned = cycle.cycle_number == 0 ? 0.0 : TurningWalk::kTurn;
    EXPECT_NEAR(cycle.ta, cycle.cycle_number == 0 ? TurningWalk::kTurn : 0.0, 1e-3);
    // Rz(psi) Ry(beta) has the roll atan2(sin psi sin beta, cos beta) in the stage's convention.
    const double beta = TurningWalk::pitch(cycle.heel_strike) * kPi / 180.0;
    const double psi = turned * kPi / 180.0;
    EXPECT_NEAR(cycle.pronation, std::atan2(std::sin(psi) * std::sin(beta), std::cos(beta)) * 180.0 / kPi,
                1e-3);
    // The acceleration reaches the walking frame through the pitched and turned orientation.
    EXPECT_NEAR(cycle.slength, walk.stride_length(), 0.001);
    EXPECT_NEAR(cycle.swidth, walk.swing_width(), 1e-4);
  }
}

// Mean horizontal speed of the known walk over a cycle, m/s.
double mean_speed(const KnownWalk& walk, const gait_foot_cycle& cycle) {
  double speed = 0.0;
  for (int i = cycle.start; i <= cycle.end; ++i) speed += walk.velocity(i).head<2>().norm();
  return speed / (cycle.end - cycle.start + 1);
}

TEST(SpatialStage, TwoFeetTakeTheirSidesFromTheSwingAndTheirStepsFromTheHeelStrikes) {
  // The first recording swings out to its left and is rolled by +10 degrees; the second swings
  // to its right, is rolled by -6 degrees and strikes 13 samples after the first.
  const KnownWalk left_walk;
  KnownWalk right_walk;
  right_walk.lateral_speed = -0.1;
  right_walk.roll = -6.0;
  constexpr int kLag = 13;
  std::vector<qx_IMU> imus{left_walk.recording(), right_walk.recording()};
  gait_result result;
  gait_prepare_result(result, imus);
  left_walk.fill(result.feet[0]);
  right_walk.fill(result.feet[1]);
  for (gait_foot_result& foot : result.feet) {
    for (gait_foot_cycle& cycle : foot.cycles) {
      cycle.gct = 1.75;
      if (&foot == &result.feet[1]) cycle.heel_strike += kLag;
    }
  }
  // The temporal stage's records: foot A is the first recording, which strikes first.
  const std::vector<gait_foot_cycle> left(result.feet[0].cycles.begin(), result.feet[0].cycles.end());
  const std::vector<gait_foot_cycle> right(result.feet[1].cycles.begin(), result.feet[1].cycles.end());
  for (std::size_t i = 0; i < left.size(); ++i) {
    gait_feet_cycle record;
    record.heel_strike_a = left[i].heel_strike;
    record.toe_off_a = left[i].toe_off;
    record.heel_strike_b = right[i].heel_strike;
    record.toe_off_b = right[i].toe_off + 1;
    record.next_heel_strike_a = i + 1 < left.size() ? left[i + 1].heel_strike : -1;
    result.bilateral.cycles.push_back(record);
  }
  ASSERT_TRUE(gait_analyze_spatial(result, {}));
  ASSERT_EQ(result.left_foot, &result.feet[0]);
  ASSERT_EQ(result.right_foot, &result.feet[1]);

  // The right foot's events move into the A members; each record links its two cycles.
  auto left_cycle = result.feet[0].cycles.begin();
  auto right_cycle = result.feet[1].cycles.begin();
  std::size_t i = 0;
  for (const gait_feet_cycle& record : result.bilateral.cycles) {
    SCOPED_TRACE(i);
    EXPECT_EQ(record.heel_strike_a, right[i].heel_strike);
    EXPECT_EQ(record.toe_off_a, right[i].toe_off + 1);
    EXPECT_EQ(record.heel_strike_b, left[i].heel_strike);
    EXPECT_EQ(record.toe_off_b, left[i].toe_off);
    EXPECT_EQ(record.right_cycle, &*right_cycle);
    EXPECT_EQ(record.left_cycle, &*left_cycle);
    // The left roll is mirrored, the right one is not.
    EXPECT_NEAR(left_cycle->pronation, 10.0, 0.01);
    EXPECT_NEAR(right_cycle->pronation, 6.0, 0.01);
    // The left foot leads: its first step is its stride, each later one runs from the right
    // foot's heel strike before it; each right step runs from the left heel strike 13 samples
    // before.
    const double left_step =
        i == 0 ? 1.75 : static_cast<double>(KnownWalk::kSwing + KnownWalk::kStance - kLag) / 128.0;
    EXPECT_DOUBLE_EQ(left_cycle->steptime, left_step);
    EXPECT_NEAR(left_cycle->steplength,
                i == 0 ? left_walk.stride_length() : left_step * mean_speed(left_walk, *left_cycle), 0.001);
    EXPECT_DOUBLE_EQ(right_cycle->steptime, kLag / 128.0);
    EXPECT_NEAR(right_cycle->steplength, kLag / 128.0 * mean_speed(right_walk, *right_cycle), 1e-4);
    ++left_cycle;
    ++right_cycle;
    ++i;
  }
  EXPECT_EQ(i, 3U);
}

// The turning walk's cycles with each toe-off inside the swing, where the foot is pitched, so that
// the clearance can place the sensor.
void fill_pitched_toe_offs(const TurningWalk& walk, gait_foot_result& foot) {
  walk.fill(foot);
  int stride = 0;
  for (gait_foot_cycle& cycle : foot.cycles) cycle.toe_off = KnownWalk::swing_start(stride++) + 12;
}

TEST(SpatialStage, HoldsThePositionFromTwoSamplesBeforeTheLastRest) {
  // Without the last two rest samples the foot is held from the second one on: a cycle from
  // there to the end of the walk goes nowhere, though the foot makes two more strides.
  const KnownWalk walk;
  OneFoot foot(walk.recording());
  gait_foot_result& result = foot.result.feet[0];
  walk.fill(result);
  result.motionless.resize(2);
  gait_foot_cycle after_last_rest;
  after_last_rest.start = result.motionless.back();
  after_last_rest.heel_strike = KnownWalk::swing_start(2) + KnownWalk::kSwing + 2;
  after_last_rest.end = KnownWalk::kSamples - 1;
  result.cycles = {after_last_rest};
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));
  EXPECT_EQ(result.cycles.front().slength, 0.0);
  EXPECT_GT(result.cycles.front().speed, 0.0);
}

TEST(SpatialStage, AFootWithOneRestSampleKeepsTheIdentityOrientationAfterAnotherFoot) {
  // With a single rest sample nothing is integrated: the foot stays in the identity orientation,
  // whatever foot came before it, and has no roll.
  const KnownWalk walk;
  TwoFeet feet(walk);
  gait_result& result = feet.result;
  result.feet[1].motionless = {result.feet[1].motionless.front()};
  gait_analyze_spatial_settings settings;
  settings.fixed_foot_order = true;
  ASSERT_TRUE(gait_analyze_spatial(result, settings));
  for (const gait_foot_cycle& cycle : result.feet[0].cycles) EXPECT_NEAR(cycle.pronation, walk.roll, 0.01);
  for (const gait_foot_cycle& cycle : result.feet[1].cycles) EXPECT_EQ(cycle.pronation, 0.0);
}

TEST(SpatialStage, FeetOfDifferentLengthsGetWhatEachGetsAlone) {
  // The feet of one call share their working signals: the shorter one, before or after the
  // longer one, must see none of the other's samples.
  TurningWalk left_walk;
  left_walk.lift = 0.12;
  TurningWalk right_walk;
  right_walk.lateral_speed = -0.1;
  right_walk.forward_acc = 0.6;
  gait_analyze_spatial_settings settings;
  settings.foot_length = 26.0F;
  const auto fields = [](const gait_foot_cycle& c) {
    return std::vector<double>{c.slength, c.swidth, c.pathlength, c.speed,       c.ta,
                               c.top,     c.hsp,    c.peakswing,  c.impact_vert, c.impact_break,
                               c.maxhc,   c.mintc,  c.maxtc1,     c.maxtc2,      c.mtcs};
  };
  const auto alone = [&](const TurningWalk& walk, int samples) {
    OneFoot foot(walk.recording(samples));
    fill_pitched_toe_offs(walk, foot.result.feet[0]);
    EXPECT_TRUE(gait_analyze_spatial(foot.result, settings));
    return foot.result.feet[0].cycles;
  };
  constexpr int kShort = KnownWalk::kSamples;
  constexpr int kLong = KnownWalk::kSamples + 300;
  for (const bool longer_first : {false, true}) {
    SCOPED_TRACE(longer_first);
    const int left_samples = longer_first ? kLong : kShort;
    const int right_samples = longer_first ? kShort : kLong;
    std::vector<qx_IMU> imus{left_walk.recording(left_samples), right_walk.recording(right_samples)};
    gait_result result;
    gait_prepare_result(result, imus);
    fill_pitched_toe_offs(left_walk, result.feet[0]);
    fill_pitched_toe_offs(right_walk, result.feet[1]);
    ASSERT_TRUE(gait_analyze_spatial(result, settings));
    ASSERT_EQ(result.left_foot, &result.feet[0]);

    const std::list<gait_foot_cycle> left = alone(left_walk, left_samples);
    const std::list<gait_foot_cycle> right = alone(right_walk, right_samples);
    const auto expect_same = [&](const std::list<gait_foot_cycle>& together,
                                 const std::list<gait_foot_cycle>& apart, double roll_sign) {
      ASSERT_EQ(together.size(), apart.size());
      for (auto t = together.begin(), a = apart.begin(); a != apart.end(); ++t, ++a) {
        EXPECT_EQ(fields(*t), fields(*a));
        EXPECT_EQ(t->pronation, roll_sign * a->pronation);
      }
    };
    expect_same(result.feet[0].cycles, left, -1.0);
    expect_same(result.feet[1].cycles, right, 1.0);
    // The clearance ran: the heel rises in every swing.
    for (const gait_foot_cycle& cycle : result.feet[0].cycles) EXPECT_GT(cycle.maxhc, 0.0);
  }
}

TEST(SpatialStage, MirrorsTheRollOfTheFootTheHostCallsLeft) {
  const KnownWalk walk;
  OneFoot foot(walk.recording());
  walk.fill(foot.result.feet[0]);
  foot.result.left_foot = &foot.result.feet[0];
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));
  for (const gait_foot_cycle& cycle : foot.result.feet[0].cycles)
    EXPECT_NEAR(cycle.pronation, walk.roll, 0.01);
}

// Away from the ends of the recording, where the filter's start has died out, each channel of the
// accelerometer is replaced by its low-passed values; a sinusoid added on each axis comes out
// without a shift, scaled by the filter's gain at its frequency.
TEST(SpatialStage, LowPassesTheRecordingsAccelerometer) {
  const KnownWalk walk;
  constexpr int kSamples = KnownWalk::kSamples;
  constexpr double kFs = KnownWalk::kFs;
  const Eigen::Vector3d frequencies(0.08 * kFs, 0.02 * kFs, 0.25 * kFs);  // the cut-off, below, above
  const auto sinusoid = [&frequencies](Eigen::Index axis, Eigen::Index i) {
    return 0.05 * std::sin(2.0 * kPi * frequencies[axis] * static_cast<double>(i) / kFs);
  };
  const Eigen::MatrixX3d raw = footfall::tri_axial(walk.recording().datasets.at(1));
  // The recording's accelerometer after the stage, with the sinusoids added to it or not.
  const auto low_passed = [&](bool with_sinusoids) {
    qx_IMU imu = walk.recording();
    auto accelerometer = footfall::tri_axial(imu.datasets.at(1));
    for (Eigen::Index i = 0; with_sinusoids && i < kSamples; ++i) {
      for (Eigen::Index axis = 0; axis < 3; ++axis) accelerometer(i, axis) += sinusoid(axis, i);
    }
    OneFoot foot(std::move(imu));
    walk.fill(foot.result.feet[0]);
    EXPECT_TRUE(gait_analyze_spatial(foot.result, {}));
    return Eigen::MatrixX3d(footfall::tri_axial(foot.imus[0].datasets.at(1)));
  };
  const Eigen::MatrixX3d filtered = low_passed(false);
  const Eigen::MatrixX3d filtered_with_sinusoids = low_passed(true);
  for (Eigen::Index axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    const Eigen::VectorXd channel = raw.col(axis);
    const double gain = ZeroPhaseLowPass::gain(frequencies[axis], kFs);
    for (Eigen::Index i = 2 * ZeroPhaseLowPass::kReach; i < kSamples - 2 * ZeroPhaseLowPass::kReach; ++i) {
      ASSERT_NEAR(filtered(i, axis), ZeroPhaseLowPass::at(channel, i), 1e-12) << i;
      ASSERT_NEAR(filtered_with_sinusoids(i, axis) - filtered(i, axis), gain * sinusoid(axis, i), 1e-12) << i;
    }
  }
  EXPECT_DOUBLE_EQ(ZeroPhaseLowPass::gain(frequencies[0], kFs), 0.5);
}

TEST(SpatialStage, PitchIsBroughtToZeroAtRest) {
  // A pitch-rate bias makes the integral drift linearly; the lines through the rest samples take
  // the drift away, and leave the largest rate raised by the bias.
  TurningWalk walk;
  walk.pitch_rate_bias = 3.0;
  OneFoot foot(walk.recording());
  walk.fill(foot.result.feet[0]);
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));
  for (const gait_foot_cycle& cycle : foot.result.feet[0].cycles) {
    SCOPED_TRACE(cycle.cycle_number);
    const TurningWalk::Extremes truth = TurningWalk::extremes(cycle.start, cycle.end);
    EXPECT_NEAR(cycle.top, truth.lowest, 1e-9);
    EXPECT_NEAR(cycle.hsp, truth.highest, 1e-9);
    EXPECT_NEAR(cycle.peakswing, truth.fastest + walk.pitch_rate_bias, 1e-9);
  }
}

TEST(SpatialStage, ReadsTheImpactsInTheFramePitchedByTheHeelStrikePitch) {
  // The turning walk with two impacts in each of the two series that the stage reads around heel
  // strike h, once the accelerometer is low-passed and turned by Ry(hsp) on the right: vertical
  // x sin(hsp) + z cos(hsp) and braking -(x cos(hsp) - z sin(hsp)). Each impact is a raised
  // cosine 7 samples wide along the sensor direction that only its own series sees. The searches
  // start at h - 1: the vertical ones lie 8 samples behind and 9 ahead (the nearer wins), the
  // braking ones 8 behind and 8 ahead (the one ahead wins the tie).
  const TurningWalk walk;
  gait_foot_result filled;
  walk.fill(filled);
  // The same in every cycle.
  const double hsp = TurningWalk::extremes(filled.cycles.front().start, filled.cycles.front().end).highest;
  const double beta = hsp * kPi / 180.0;
  const Eigen::Vector2d vertical_only(std::sin(beta), std::cos(beta));  // sensor x, z
  const Eigen::Vector2d braking_only(-std::cos(beta), std::sin(beta));
  const std::vector<std::pair<int, Eigen::Vector2d>> impacts{
      {-9, vertical_only}, {8, vertical_only}, {-9, braking_only}, {7, braking_only}};

  qx_IMU imu = walk.recording();
  constexpr int kSamples = KnownWalk::kSamples;
  std::vector<double>& raw = imu.datasets.at(1).data;
  for (const gait_foot_cycle& cycle : filled.cycles) {
    for (const auto& [offset, direction] : impacts) {
      for (int k = -3; k <= 3; ++k) {
        const double bump = 3.0 * 0.5 * (1.0 + std::cos(kPi * k / 4.0));
        const auto i = static_cast<std::size_t>(cycle.heel_strike + offset + k);
        raw[i] += bump * direction.x();
        raw[2 * kSamples + i] += bump * direction.y();
      }
    }
  }
  const Eigen::MatrixX3d accelerometer = footfall::tri_axial(imu.datasets.at(1));
  OneFoot foot(std::move(imu));
  walk.fill(foot.result.feet[0]);
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));

  // The low-passed series near the strikes, which lie more than ZeroPhaseLowPass::kReach + 15
  // samples from either end of the recording.
  Eigen::MatrixX3d filtered = Eigen::MatrixX3d::Zero(kSamples, 3);
  for (Eigen::Index axis = 0; axis < 3; ++axis) {
    const Eigen::VectorXd channel = accelerometer.col(axis);
    for (const gait_foot_cycle& cycle : filled.cycles) {
      for (int i = cycle.heel_strike - 16; i <= cycle.heel_strike + 15; ++i) {
        filtered(i, axis) = ZeroPhaseLowPass::at(channel, i);
      }
    }
  }
  const Eigen::VectorXd vertical = filtered.col(0) * std::sin(beta) + filtered.col(2) * std::cos(beta);
  const Eigen::VectorXd braking = -(filtered.col(0) * std::cos(beta) - filtered.col(2) * std::sin(beta));
  // The local maxima of a series within `reach` samples of h - 1.
  const auto maxima = [](const Eigen::VectorXd& series, int strike, int reach) {
    std::vector<int> offsets;
    for (int p = strike - reach; p <= strike + reach - 2; ++p) {
      if (series(p) > series(p - 1) && series(p) > series(p + 1)) offsets.push_back(p - strike);
    }
    return offsets;
  };
  for (const gait_foot_cycle& cycle : foot.result.feet[0].cycles) {
    SCOPED_TRACE(cycle.cycle_number);
    ASSERT_NEAR(cycle.hsp, hsp, 1e-9);
    const int h = cycle.heel_strike;
    ASSERT_EQ(maxima(vertical, h, 10), (std::vector<int>{-9, 8}));
    ASSERT_EQ(maxima(braking, h, 15), (std::vector<int>{-9, 7}));
    EXPECT_NEAR(cycle.impact_vert, vertical(h - 9), 1e-9);
    EXPECT_NEAR(cycle.impact_break, braking(h + 7), 1e-9);
  }
}

TEST(SpatialStage, ImpactsNeedEnoughSamplesAfterHeelStrike) {
  // Standing still on a level foot: the filtered vertical reads 1 g and the braking axis 0.
  constexpr int kSamples = 300;
  Eigen::MatrixX3d accelerometer = Eigen::MatrixX3d::Zero(kSamples, 3);
  accelerometer.col(2).setOnes();
  OneFoot foot(footfall::testing::recording(accelerometer, Eigen::MatrixX3d::Zero(kSamples, 3), 128));
  gait_foot_result& result = foot.result.feet[0];
  result.motionless = {10, 150, kSamples - 1};
  gait_foot_cycle_tmp candidate;
  candidate.flat1_before = candidate.flat2_before = 40;
  candidate.flat1_after = candidate.flat2_after = 120;
  result.cycle_candidates = {candidate};

  struct Case {
    int after_strike;  // samples from heel strike to the end of the recording
    double vertical;
    double braking;
  };
  const std::vector<Case> cases{{40, 1.0, 0.0},  {36, 1.0, 0.0},  {35, 1.0, -1.0},
                                {33, 1.0, -1.0}, {31, 1.0, -1.0}, {30, -1.0, -1.0}};
  for (const Case& c : cases) {
    gait_foot_cycle cycle;
    cycle.start = 150;
    cycle.toe_off = 160;
    cycle.heel_strike = kSamples - c.after_strike;
    cycle.end = kSamples - 1;
    result.cycles.push_back(cycle);
  }
  // An index outside the signals leaves the cycle as the temporal stage made it.
  gait_foot_cycle outside;
  outside.start = 150;
  outside.heel_strike = 250;
  outside.end = kSamples + 5;
  result.cycles.push_back(outside);
  outside.end = kSamples;
  result.cycles.push_back(outside);

  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));
  auto cycle = result.cycles.begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after_strike);
    EXPECT_NEAR(cycle->impact_vert, c.vertical, 1e-12);
    EXPECT_NEAR(cycle->impact_break, c.braking, 1e-12);
    ++cycle;
  }
  for (; cycle != result.cycles.end(); ++cycle) {
    SCOPED_TRACE(cycle->end);
    for (const double value :
         {cycle->slength, cycle->swidth, cycle->speed, cycle->ta, cycle->peakswing, cycle->top, cycle->hsp,
          cycle->pronation, cycle->impact_vert, cycle->impact_break}) {
      EXPECT_EQ(value, -1.0);
    }
  }
}

TEST(SpatialStage, GravityAtRestCountsARepeatedRestSampleTwiceAndTheFirstSampleToo) {
  // Level until sample 150, then rolled by 20 degrees; the gyroscope reads zero, so the roll at
  // heel strike is that of the first reset, tilted onto the mean of the accelerations at rest.
  constexpr int kSamples = 300;
  constexpr double kRoll = 20.0 * kPi / 180.0;
  Eigen::MatrixX3d accelerometer = Eigen::MatrixX3d::Zero(kSamples, 3);
  accelerometer.col(2).setOnes();
  accelerometer.bottomRows(150).col(1).setConstant(std::sin(kRoll));
  accelerometer.bottomRows(150).col(2).setConstant(std::cos(kRoll));
  OneFoot foot(footfall::testing::recording(accelerometer, Eigen::MatrixX3d::Zero(kSamples, 3), 128));
  gait_foot_result& result = foot.result.feet[0];
  result.motionless = {0, 0, 200};
  gait_foot_cycle_tmp candidate;
  candidate.flat1_before = candidate.flat2_before = 40;
  candidate.flat1_after = candidate.flat2_after = 120;
  result.cycle_candidates = {candidate};
  gait_foot_cycle cycle;
  cycle.start = 10;
  cycle.toe_off = 50;
  cycle.heel_strike = 100;
  cycle.end = 200;
  result.cycles = {cycle};
  ASSERT_TRUE(gait_analyze_spatial(foot.result, {}));
  // Mean (0, sin 20°, 2 + cos 20°) / 3, with the right-foot sign.
  const double expected = -std::atan2(std::sin(kRoll), 2.0 + std::cos(kRoll)) * 180.0 / kPi;
  EXPECT_NEAR(result.cycles.front().pronation, expected, 0.02);
}

TEST(SpatialStage, FailsPerFootWithoutRestSamples) {
  const KnownWalk walk;
  TwoFeet feet(walk);
  gait_result& result = feet.result;
  result.feet[1].motionless.clear();
  try {
    gait_analyze_spatial(result, {});
    ADD_FAILURE() << "no error";
  } catch (const gait_error& error) {
    EXPECT_STREQ(error.what(), "Error4");
  }
  EXPECT_NEAR(result.feet[0].cycles.front().slength, walk.stride_length(), 0.001);
  EXPECT_EQ(result.feet[1].cycles.front().slength, -1.0);
  EXPECT_EQ(result.left_foot, nullptr);

  // Rest samples that all lie outside the recording count as none.
  result.feet[1].motionless = {-3, KnownWalk::kSamples};
  EXPECT_THROW(gait_analyze_spatial(result, {}), gait_error);
}

TEST(SpatialStage, MissingRecordingOrDatasetIsOutOfRange) {
  const KnownWalk walk;
  for (const int key : {footfall::kGyroscopeKey, footfall::kAccelerometerKey}) {
    SCOPED_TRACE(key);
    OneFoot foot(walk.recording());
    walk.fill(foot.result.feet[0]);
    foot.imus[0].datasets.erase(key);
    EXPECT_THROW(gait_analyze_spatial(foot.result, {}), std::out_of_range);
  }

  OneFoot without(walk.recording());
  walk.fill(without.result.feet[0]);
  without.result.feet[0].imu = nullptr;
  EXPECT_THROW(gait_analyze_spatial(without.result, {}), std::out_of_range);
}

TEST(SpatialStage, NoFeetIsSuccess) {
  gait_result empty;
  EXPECT_TRUE(gait_analyze_spatial(empty, {}));
}

// Whatever a host leaves in the records, the stage reads nothing outside the signals.
TEST(SpatialStage, SurvivesHostileRecords) {
  const KnownWalk walk;
  std::mt19937 random(11);
  const std::vector<int> extremes{-1,
                                  0,
                                  1,
                                  KnownWalk::kSamples - 1,
                                  KnownWalk::kSamples,
                                  -2,
                                  1 << 30,
                                  std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()};
  std::uniform_int_distribution<int> near(-50, KnownWalk::kSamples + 50);
  std::uniform_int_distribution<std::size_t> pick(0, extremes.size() - 1);
  std::bernoulli_distribution extreme(0.2);
  const auto index = [&] { return extreme(random) ? extremes[pick(random)] : near(random); };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<qx_IMU> imus{walk.recording(), walk.recording()};
    if (trial % 5 == 0) imus[1].config.base_frequency = 0;
    if (trial % 7 == 0) imus[0].datasets.at(1).count -= 100;
    gait_result result;
    gait_prepare_result(result, imus);
    for (gait_foot_result& foot : result.feet) {
      walk.fill(foot);
      foot.motionless.push_back(index());
      foot.motionless.push_front(index());
      for (gait_foot_cycle_tmp& candidate : foot.cycle_candidates) {
        for (int* member : {&candidate.toe_off, &candidate.heel_strike, &candidate.flat1_before,
                            &candidate.flat1_after, &candidate.flat2_before, &candidate.flat2_after}) {
          if (extreme(random)) *member = index();
        }
      }
      for (gait_foot_cycle& cycle : foot.cycles) {
        for (int* member : {&cycle.start, &cycle.toe_off, &cycle.heel_strike, &cycle.end}) {
          if (extreme(random)) *member = index();
        }
      }
    }
    result.bilateral.cycles.resize(3);
    for (gait_feet_cycle& record : result.bilateral.cycles) {
      record.heel_strike_a = index();
      record.heel_strike_b = index();
    }
    gait_analyze_spatial_settings settings;
    settings.foot_length = 28.0F;
    settings.fixed_foot_order = trial % 2 == 0;
    try {
      gait_analyze_spatial(result, settings);
    } catch (const gait_error&) {
      // Sides or links that the records cannot support.
    }
  }
}

TEST(NearestPeak, PrefersTheNearerMaximumAndTheOneAheadOnATie) {
  struct Case {
    std::string name;
    std::vector<int> peaks;  // positions of local maxima of height 10 + position on a flat 0 line
    double expected;
  };
  const auto series = [](const std::vector<int>& peaks, Eigen::Index length) {
    Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(length, 0.0, 0.001 * static_cast<double>(length - 1));
    for (const int p : peaks) x(p) = 10.0 + p;
    return x;
  };
  const std::vector<Case> cases{
      {"none: the sample before the heel strike", {}, 0.019},
      {"two behind", {17}, 27.0},
      {"one ahead and one behind", {20, 18}, 30.0},
      {"nearer behind", {23, 17}, 27.0},
      {"beyond the reach", {30, 8}, 0.019},
      {"just beyond the reach behind", {9}, 0.019},
      {"just beyond the reach ahead", {29}, 0.019},
      {"at the edge of the reach behind", {10, 29}, 20.0},
      {"at the centre", {19, 24}, 29.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(gait_find_nearest_peak(series(c.peaks, 40), 20, 10), c.expected) << c.name;
  }
  // Two equal samples at the top are not strictly above both neighbours: neither is a maximum.
  Eigen::VectorXd flat_top = series({12}, 40);
  flat_top(22) = flat_top(23) = 50.0;
  EXPECT_DOUBLE_EQ(gait_find_nearest_peak(flat_top, 20, 10), 22.0);
  EXPECT_EQ(gait_find_nearest_peak(series({}, 30), 20, 10), -1.0);
  EXPECT_DOUBLE_EQ(gait_find_nearest_peak(series({}, 31), 20, 10), 0.019);
  EXPECT_EQ(gait_find_nearest_peak(series({}, 40), 0, 10), -1.0);
  // The backward search stops at the first sample, and a maximum there counts.
  EXPECT_DOUBLE_EQ(gait_find_nearest_peak(series({}, 40), 5, 10), 0.004);
  EXPECT_DOUBLE_EQ(gait_find_nearest_peak(series({1}, 40), 5, 10), 11.0);
  EXPECT_DOUBLE_EQ(gait_find_nearest_peak(series({}, 40), 1, 10), 0.0);
  // No reach: the sample before the heel strike, if there is one.
  EXPECT_DOUBLE_EQ(gait_find_nearest_peak(series({19}, 40), 20, -3), 29.0);
  EXPECT_DOUBLE_EQ(gait_find_nearest_peak(series({18}, 21), 20, 0), 0.019);
  EXPECT_EQ(gait_find_nearest_peak(series({}, 10), 20, -15), -1.0);
  EXPECT_EQ(gait_find_nearest_peak(series({}, 10), std::numeric_limits<std::int64_t>::max(), 10), -1.0);
  EXPECT_EQ(gait_find_nearest_peak(series({}, 10), 5, std::numeric_limits<std::int64_t>::max()), -1.0);
}

// The stage's shared storage against a plain model, the largest number of values asked for so
// far: each view has its shape, column by column as a fresh matrix, over storage that holds all of
// its values (every value is written and read back, which the sanitizer build checks too), and the
// storage moves only when a view needs more values than any before.
TEST(GrowingStorage, ViewsHaveTheirShapeAndTheStorageGrowsOnlyBeyondTheLargest) {
  std::mt19937 random(7);
  std::uniform_int_distribution<Eigen::Index> row_count(0, 3000);
  footfall::GrowingStorage storage;
  Eigen::Index largest = 0;
  const double* last_data = nullptr;
  for (int step = 0; step < 200; ++step) {
    const Eigen::Index rows = row_count(random);
    const int kind = step % 3;
    const Eigen::Index cols = kind == 0 ? 1 : (kind == 1 ? 3 : 4);
    double* data = nullptr;
    Eigen::Index view_rows = 0;
    Eigen::Index view_cols = 0;
    const auto fill = [&](auto view) {
      view_rows = view.rows();
      view_cols = view.cols();
      data = view.data();
      for (Eigen::Index c = 0; c < view.cols(); ++c) {
        for (Eigen::Index r = 0; r < view.rows(); ++r)
          view(r, c) = static_cast<double>(step * 100000 + c * 5000 + r);
      }
      for (Eigen::Index k = 0; k < view.size(); ++k) {
        ASSERT_EQ(data[k], static_cast<double>(step * 100000 + k / rows * 5000 + k % rows)) << k;
      }
    };
    if (kind == 0) fill(storage.view<1>(rows));
    if (kind == 1) fill(storage.view<3>(rows));
    if (kind == 2) fill(storage.view<4>(rows));
    ASSERT_EQ(view_rows, rows);
    ASSERT_EQ(view_cols, cols);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0U);
    if (rows * cols <= largest && last_data != nullptr) {
      ASSERT_EQ(data, last_data) << "moved without growing, step " << step;
    }
    largest = std::max(largest, rows * cols);
    // The storage holds the largest view so far: asking for it again moves nothing.
    ASSERT_EQ(storage.data(largest), data) << "step " << step;
    last_data = data;
  }
}

}  // namespace
