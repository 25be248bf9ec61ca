// Foot clearance: the toe-height baseline, and the sensor placement solved from the ground
// contacts at heel strike and toe-off.
#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>

#include "gait/spatial_track.h"

namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;

gait_foot_cycle cycle_from(int start, int end) {
  gait_foot_cycle cycle;
  cycle.start = start;
  cycle.end = end;
  return cycle;
}

Eigen::VectorXd bumpy(Eigen::Index samples) {
  Eigen::VectorXd heights(samples);
  for (Eigen::Index k = 0; k < samples; ++k)
    heights(k) = 0.05 * std::sin(0.3 * static_cast<double>(k)) + 0.01;
  return heights;
}

TEST(ToeBaseline, PassesThroughTheFirstTenLastTwelveAndTheMiddle) {
  const Eigen::VectorXd heights = bumpy(30);
  Eigen::VectorXd toe = Eigen::VectorXd::Constant(50, 7.0);
  const gait_foot_cycle cycle = cycle_from(5, 34);
  BIMCor(&toe, heights, &cycle);
  for (Eigen::Index k = 0; k < 30; ++k) {
    const bool anchor = k < 10 || k >= 18;
    if (anchor) {
      EXPECT_EQ(toe(5 + k), 0.0) << k;
    } else if (k != 14) {
      EXPECT_NE(toe(5 + k), 0.0) << k;
    }
  }
  EXPECT_DOUBLE_EQ(toe(5 + 14), heights(14) + 0.02);
  EXPECT_EQ(toe.head(5), Eigen::VectorXd::Constant(5, 7.0));
  EXPECT_EQ(toe.tail(15), Eigen::VectorXd::Constant(15, 7.0));
}

TEST(ToeBaseline, ShortCyclesAreAnchoredThroughoutOrLeftAlone) {
  struct Case {
    Eigen::Index samples;
    int non_anchors;
  };
  for (const Case& c : {Case{22, 0}, Case{23, 1}}) {
    Eigen::VectorXd toe = Eigen::VectorXd::Constant(40, 7.0);
    const gait_foot_cycle cycle = cycle_from(0, static_cast<int>(c.samples) - 1);
    BIMCor(&toe, bumpy(c.samples), &cycle);
    EXPECT_EQ((toe.head(c.samples).array() != 0.0).count(), c.non_anchors) << c.samples;
  }
  for (const auto& [samples, start] : {std::pair<Eigen::Index, int>{21, 0}, {30, 15}, {30, -1}}) {
    Eigen::VectorXd toe = Eigen::VectorXd::Constant(40, 7.0);
    const gait_foot_cycle cycle = cycle_from(start, start + static_cast<int>(samples) - 1);
    BIMCor(&toe, bumpy(samples), &cycle);
    EXPECT_EQ(toe, Eigen::VectorXd::Constant(40, 7.0)) << samples << " from " << start;
  }
}

// A foot 28 cm long with its sensor 8 cm ahead of the heel and 3 cm above the sole, pitched
// about Y at toe-off, mid-swing and heel strike. The sensor heights at the two contacts are
// those that put the toe and then the heel on the ground, which lies 3 cm below the sensor's
// rest height.
TEST(FootClearance, SolvesThePlacementFromTheContacts) {
  constexpr double kHeel = 0.08;
  constexpr double kHeight = 0.03;
  constexpr double kLength = 0.28;
  constexpr Eigen::Index kSamples = 130;
  constexpr int kToeOff = 30;
  constexpr int kMidSwing = 60;
  constexpr int kHeelStrike = 90;
  const auto pitched = [](double degrees) {
    return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * kDegree, Eigen::Vector3d::UnitY()));
  };
  // A point (a, 0, c) of the sensor frame lies R20·a + R22·c above the sensor.
  const auto height_above_sensor = [](const Eigen::Quaterniond& q, double a, double c) {
    const Eigen::Matrix3d r = q.toRotationMatrix();
    return r(2, 0) * a + r(2, 2) * c;
  };

  footfall::FootTrack track;
  track.orientation = Eigen::MatrixX4d::Zero(kSamples, 4);
  track.orientation.col(3).setOnes();
  track.position = Eigen::MatrixX3d::Zero(kSamples, 3);
  track.velocity = Eigen::MatrixX3d::Zero(kSamples, 3);
  const Eigen::Quaterniond lift = pitched(40.0);
  const Eigen::Quaterniond swing = pitched(-10.0);
  const Eigen::Quaterniond strike = pitched(-20.0);
  track.orientation.row(kToeOff) = lift.coeffs().transpose();
  track.orientation.row(kMidSwing) = swing.coeffs().transpose();
  track.orientation.row(kHeelStrike) = strike.coeffs().transpose();
  track.position(kToeOff, 2) = -kHeight - height_above_sensor(lift, kLength - kHeel, -kHeight);
  track.position(kHeelStrike, 2) = -kHeight - height_above_sensor(strike, -kHeel, -kHeight);
  const double swing_height = 0.25;  // the heel is highest here, above its 18 cm at toe-off
  track.position(kMidSwing, 2) = swing_height;

  std::list<gait_foot_cycle> cycles;
  for (int c = 0; c < 3; ++c) {
    gait_foot_cycle cycle = cycle_from(0, static_cast<int>(kSamples) - 1);
    cycle.toe_off = kToeOff;
    cycle.heel_strike = kHeelStrike;
    cycles.push_back(cycle);
  }
  // A cycle without a toe-off places nothing, and still gets its heel clearance.
  cycles.push_back(cycles.front());
  cycles.back().toe_off = -1;
  // The feet of a stage share the clearance's buffers.
  footfall::ClearanceScratch scratch;
  footfall::foot_clearance(cycles, footfall::TrackView(track), 100.0 * kLength, scratch);
  const double heel_at_mid_swing = kHeight + swing_height + height_above_sensor(swing, -kHeel, -kHeight);
  for (const gait_foot_cycle& cycle : cycles) EXPECT_NEAR(cycle.maxhc, heel_at_mid_swing, 1e-12);

  // Without a foot length no placement counts: heights stay 0 and nothing is written, whatever
  // the foot before left in the buffers.
  for (gait_foot_cycle& cycle : cycles) cycle.maxhc = cycle.maxtc2 = -1.0;
  footfall::foot_clearance(cycles, footfall::TrackView(track), std::nan(""), scratch);
  for (const gait_foot_cycle& cycle : cycles) {
    EXPECT_EQ(cycle.maxhc, -1.0);
    EXPECT_EQ(cycle.maxtc2, -1.0);
  }
}

// A rigid foot 28 cm long whose sensor sits 8 cm ahead of the heel, 20 cm behind the toe and
// 3 cm above the sole, built sample by sample from the heights its toe and heel should have: the
// pitch about Y sets their difference, the sensor height their level. The ground lies 3 cm below
// the sensor's rest height.
class DrawnFoot {
 public:
  static constexpr double kHeel = 0.08;    // m
  static constexpr double kHeight = 0.03;  // m
  static constexpr double kToe = 0.20;     // m
  static constexpr double kLength = kHeel + kToe;

  explicit DrawnFoot(Eigen::Index samples) {
    track_.orientation = Eigen::MatrixX4d::Zero(samples, 4);
    track_.orientation.col(3).setOnes();
    track_.position = Eigen::MatrixX3d::Zero(samples, 3);
    track_.velocity.resize(samples, 3);
    for (Eigen::Index k = 0; k < samples; ++k) track_.velocity.row(k) = velocity(k).transpose();
  }

  // A distinct velocity at every sample (m/s).
  static Eigen::Vector3d velocity(Eigen::Index k) {
    const double t = static_cast<double>(k);
    return {0.3 + 0.002 * t, -0.2, 0.05 * std::sin(t)};
  }

  // Toe and heel `toe` and `heel` m above the ground at sample k, the foot rolled by `roll` rad.
  void place(Eigen::Index k, double toe, double heel, double roll = 0.0) {
    // In the pose Ry(pitch) Rx(roll) a point (a, 0, c) of the sensor frame lies
    // -sin(pitch) a + cos(pitch) cos(roll) c above the sensor: the toe lies -sin(pitch) * length
    // below the heel.
    const double pitch = std::asin((heel - toe) / kLength);
    const Eigen::Quaterniond pose = Eigen::Quaterniond(Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitY())) *
                                    Eigen::Quaterniond(Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitX()));
    track_.orientation.row(k) = pose.coeffs().transpose();
    track_.position(k, 2) = toe - kHeight * (1.0 - std::cos(pitch) * std::cos(roll)) + std::sin(pitch) * kToe;
  }

  [[nodiscard]] const footfall::FootTrack& track() const { return track_; }

 private:
  footfall::FootTrack track_;
};

// Raised-cosine segments through (sample, value) knots: flat at every knot, 0 outside them. The
// drawn turns have about the same curvature on either side, so that smoothing does not move them.
double through_knots(const std::vector<std::pair<int, double>>& knots, int k) {
  for (std::size_t j = 0; j + 1 < knots.size(); ++j) {
    const auto [x0, y0] = knots[j];
    const auto [x1, y1] = knots[j + 1];
    if (k < x0 || k > x1) continue;
    const double w = static_cast<double>(k - x0) / static_cast<double>(x1 - x0);
    return y0 + (y1 - y0) * (1.0 - std::cos(3.141592653589793 * w)) / 2.0;
  }
  return 0.0;
}

// The toe-height baseline of a cycle of n samples whose first ten and last twelve toe heights are
// 0: a shape-preserving cubic through 0 at samples 0 ... 9 and n - 12 ... n - 1 and -0.02 m at
// n / 2 - 1 has zero slope at all three turning anchors, so between them it is the Hermite step
// 3 w^2 - 2 w^3.
double toe_baseline(int n, int k) {
  const auto step = [](double w) { return w * w * (3.0 - 2.0 * w); };
  const int middle = n / 2 - 1;
  if (k <= 9 || k >= n - 12) return 0.0;
  if (k <= middle) return -0.02 * step(static_cast<double>(k - 9) / static_cast<double>(middle - 9));
  return -0.02 + 0.02 * step(static_cast<double>(k - middle) / static_cast<double>(n - 12 - middle));
}

struct DrawnCycle {
  std::string name;
  int start;
  int end;
  int toe_off;
  int heel_strike;
  std::vector<std::pair<int, double>> toe;  // knots of the toe height above its baseline (m)
  // Where the smoothed toe slope changes sign, read as first maximum, minimum and second maximum;
  // -1 when it does not change sign three times in the searched stretch. Without a heel strike,
  // or with one too near the end, only maxtc2 is written, from the highest toe, at the third entry.
  std::array<int, 3> turns{-1, -1, -1};
  bool fallback = false;
};

// Toe clearance on a drawn foot: the maxima and minimum of the toe height after toe-off, each
// plus 1.8 cm, the foot speed at the minimum, the highest heel before heel strike, and the rules
// for a low minimum, a stretch that does not turn three times (up to 15 samples after heel
// strike), a missing heel strike and a heel strike too near the end of the recording.
TEST(FootClearance, ReadsTheToeTurnsAndTheHighestHeelOfADrawnFoot) {
  constexpr int kSamples = 2080;
  // clang-format off
  const std::vector<DrawnCycle> cases{
      {"two maxima and a minimum", 20, 219, 60, 160,
       {{60, 0.0}, {90, 0.05}, {115, 0.015}, {146, 0.07}, {181, 0.0}}, {90, 115, 146}},
      {"a minimum below the ground", 240, 439, 280, 380,
       {{280, 0.0}, {305, 0.04}, {342, -0.048}, {383, 0.06}, {414, 0.0}}, {305, 342, 383}},
      {"a single maximum", 460, 659, 500, 600, {{500, 0.0}, {540, 0.06}, {630, 0.0}}},
      {"no heel strike", 680, 879, 720, -1,
       {{720, 0.0}, {740, 0.05}, {775, 0.015}, {810, 0.07}, {860, 0.0}}, {-1, -1, 810}, true},
      {"the second maximum one sample beyond the searched stretch", 900, 1099, 940, 1010,
       {{940, 0.0}, {970, 0.05}, {995, 0.015}, {1026, 0.07}, {1061, 0.0}}},
      // The slope of the smoothed toe height (a triangular average of nine samples) turns three
      // samples after toe-off.
      {"a dip just after toe-off turns inside the searched stretch", 1120, 1299, 1160, 1205,
       {{1160, 0.0}, {1161, -0.01}, {1186, 0.05}, {1204, 0.02}, {1224, 0.06}, {1249, 0.0}},
       {1163, 1186, 1204}},
      // A bump and a dip just after toe-off: the smoothed slope turns before toe-off + 2, which the
      // search leaves out, and then 6 samples after toe-off.
      {"a bump just after toe-off turns before the searched stretch", 1320, 1499, 1360, 1408,
       {{1360, 0.0}, {1361, 0.01}, {1364, -0.01}, {1389, 0.05}, {1407, 0.02}, {1427, 0.06}, {1452, 0.0}},
       {1366, 1389, 1407}},
      {"the second maximum at the last sample of the searched stretch", 1520, 1719, 1560, 1631,
       {{1560, 0.0}, {1590, 0.05}, {1615, 0.015}, {1646, 0.07}, {1681, 0.0}}, {1590, 1615, 1646}},
      // Without a heel strike the highest toe from toe-off on is exactly 0 here (the toe is on the
      // ground at toe-off, the last twelve samples at their baseline), and 0 writes nothing.
      {"no heel strike and a toe that never rises above its baseline", 1740, 1939, 1780, -1,
       {{1780, 0.0}, {1820, -0.03}, {1928, 0.0}}},
      {"heel strike 15 samples before the end", 1960, 2079, 1990, 2064,
       {{1990, 0.0}, {2020, 0.04}, {2060, 0.0}}, {-1, -1, 2020}, true},
  };
  // clang-format on

  DrawnFoot foot(kSamples);
  std::list<gait_foot_cycle> cycles;
  std::vector<double> highest_heel;
  for (const DrawnCycle& c : cases) {
    const int n = c.end - c.start + 1;
    const int strike = c.heel_strike;
    double heel_max = 0.0;
    for (int k = c.start; k <= c.end; ++k) {
      // The toe as the stage measures it before the baseline; the toe rests until toe-off.
      const double toe = through_knots(c.toe, k) + toe_baseline(n, k - c.start);
      double heel = toe;
      double roll = 0.0;
      if (strike != -1 && k >= c.toe_off && k <= strike) {
        // The heel lifts 12 cm at toe-off and comes down on the ground at heel strike; in between
        // the foot rolls by up to 8 degrees.
        const double w = static_cast<double>(k - c.toe_off) / static_cast<double>(strike - c.toe_off);
        heel = 0.12 * (1.0 - w) + 0.05 * std::sin(3.141592653589793 * w);
        roll = 8.0 * kDegree * std::sin(3.141592653589793 * w);
        if (k == strike) heel = 0.0;
        heel_max = std::max(heel_max, heel);
      }
      if (k == c.toe_off) heel = std::max(heel, 0.12);
      // Before toe-off the toe is on the ground whatever its drawn height: without a heel strike
      // it is drawn higher at toe-off than anywhere after it.
      const double lifted = strike == -1 && k == c.toe_off ? 0.09 : 0.0;
      foot.place(k, k <= c.toe_off ? lifted : toe, heel, roll);
    }
    highest_heel.push_back(heel_max);
    gait_foot_cycle cycle = cycle_from(c.start, c.end);
    cycle.toe_off = c.toe_off;
    cycle.heel_strike = strike;
    cycles.push_back(cycle);
  }

  footfall::foot_clearance(cycles, foot.track(), 100.0 * DrawnFoot::kLength);
  auto cycle = cycles.begin();
  for (std::size_t i = 0; i < cases.size(); ++i, ++cycle) {
    const DrawnCycle& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto toe_at = [&](int k) { return through_knots(c.toe, k) + 0.018; };
    EXPECT_NEAR(cycle->maxhc, c.heel_strike == -1 ? -1.0 : highest_heel[i], 1e-12);
    if (c.fallback) {
      EXPECT_NEAR(cycle->maxtc2, toe_at(c.turns[2]), 1e-12);
      EXPECT_EQ(cycle->maxtc1, -1.0);
      EXPECT_EQ(cycle->mintc, -1.0);
      EXPECT_EQ(cycle->mtcs, -1.0);
      continue;
    }
    if (c.turns[0] == -1) {
      for (const double value : {cycle->maxtc1, cycle->mintc, cycle->maxtc2, cycle->mtcs})
        EXPECT_EQ(value, -1.0);
      continue;
    }
    EXPECT_NEAR(cycle->maxtc1, toe_at(c.turns[0]), 1e-12);
    EXPECT_NEAR(cycle->maxtc2, toe_at(c.turns[2]), 1e-12);
    // A minimum that the offset does not lift above the ground is not written; its speed is.
    EXPECT_NEAR(cycle->mintc, toe_at(c.turns[1]) > 0.0 ? toe_at(c.turns[1]) : -1.0, 1e-12);
    EXPECT_NEAR(cycle->mtcs, DrawnFoot::velocity(c.turns[1]).norm(), 1e-12);
  }
}

// A cycle needs 22 samples for its toe baseline. Three cycles share toe-off 40: one of 200 samples
// around the other two, listed last so that its toe height is the one kept, and two of 21 and 22
// samples that end at their heel strikes. The 22-sample cycle's own toe height is 0 throughout,
// yet its search up to 15 samples after heel strike reaches the drawn turns at 52, 62 and 74 that
// the long cycle reads; the 21-sample cycle has no toe height and so no toe values.
TEST(FootClearance, ReadsNoToeTurnsForACycleTooShortForABaseline) {
  constexpr int kSamples = 200;
  constexpr int kToeOff = 40;
  const std::vector<std::pair<int, double>> knots{{40, 0.0}, {52, 0.05}, {62, 0.015}, {74, 0.07}, {88, 0.0}};
  DrawnFoot foot(kSamples);
  for (int k = 0; k < kSamples; ++k) {
    const double toe = through_knots(knots, k) + toe_baseline(kSamples, k);
    // The heel is lifted at toe-off and on the ground at the two heel strikes, 60 and 61.
    const double heel = k == kToeOff ? 0.12 : (k == 60 || k == 61 ? 0.0 : toe);
    foot.place(k, k <= kToeOff ? 0.0 : toe, heel);
  }
  std::list<gait_foot_cycle> cycles;
  for (const auto& [start, end] : {std::pair{40, 60}, {40, 61}, {0, kSamples - 1}}) {
    gait_foot_cycle cycle = cycle_from(start, end);
    cycle.toe_off = kToeOff;
    cycle.heel_strike = std::min(end, 61);
    cycles.push_back(cycle);
  }
  footfall::foot_clearance(cycles, foot.track(), 100.0 * DrawnFoot::kLength);

  const gait_foot_cycle& short_cycle = cycles.front();
  for (const double value : {short_cycle.maxtc1, short_cycle.mintc, short_cycle.maxtc2, short_cycle.mtcs})
    EXPECT_EQ(value, -1.0);
  for (auto cycle = std::next(cycles.begin()); cycle != cycles.end(); ++cycle) {
    SCOPED_TRACE(cycle->end - cycle->start + 1);
    EXPECT_NEAR(cycle->maxtc1, 0.05 + 0.018, 1e-12);
    EXPECT_NEAR(cycle->mintc, 0.015 + 0.018, 1e-12);
    EXPECT_NEAR(cycle->maxtc2, 0.07 + 0.018, 1e-12);
    EXPECT_NEAR(cycle->mtcs, DrawnFoot::velocity(62).norm(), 1e-12);
  }
}

// Heel height counts from the cycle's start to its heel strike and is 0 from the heel strike to
// the cycle's last sample, so a cycle that begins on the last sample of the one before reads none
// from it. Here the heel is drawn 20 cm up at that shared sample, above either swing.
TEST(FootClearance, HeelHeightIsZeroFromHeelStrikeToTheCycleEnd) {
  constexpr int kSamples = 200;
  constexpr int kShared = 99;
  struct Contacts {
    int start, end, toe_off, heel_strike;
  };
  const Contacts contacts[] = {{0, kShared, 20, 60}, {kShared, kSamples - 1, 120, 160}};
  DrawnFoot foot(kSamples);
  std::list<gait_foot_cycle> cycles;
  std::vector<double> swing_highest;
  for (const Contacts& c : contacts) {
    double highest = 0.0;
    for (int k = c.start; k <= c.end; ++k) {
      // The foot pitched at both contacts: heel up at toe-off, toe up at heel strike.
      double toe = k == c.heel_strike ? 0.05 : 0.0;
      double heel = k == c.toe_off ? 0.12 : 0.0;
      if (k > c.toe_off && k < c.heel_strike) {
        const double w = static_cast<double>(k - c.toe_off) / static_cast<double>(c.heel_strike - c.toe_off);
        toe = 0.04 * std::sin(3.141592653589793 * w);
        heel = 0.12 * (1.0 - w) + 0.05 * std::sin(3.141592653589793 * w);
      }
      highest = std::max(highest, heel);
      foot.place(k, toe, k == kShared ? 0.2 : heel);
    }
    swing_highest.push_back(highest);
    gait_foot_cycle cycle = cycle_from(c.start, c.end);
    cycle.toe_off = c.toe_off;
    cycle.heel_strike = c.heel_strike;
    cycles.push_back(cycle);
  }
  footfall::foot_clearance(cycles, foot.track(), 100.0 * DrawnFoot::kLength);
  EXPECT_NEAR(cycles.front().maxhc, swing_highest[0], 1e-12);
  EXPECT_NEAR(cycles.back().maxhc, swing_highest[1], 1e-12);
}

// The toe search runs to 15 samples after heel strike and needs the smoothed slope there: a heel
// strike 16 samples before the recording's last sample still has its turns read, one 15 samples
// before falls back to the highest toe. The foot's placement comes from a first cycle, whose toe
// is well up at heel strike. The second cycle's toe comes down until its last twelve samples,
// where its baseline holds it at 0, so that the searched stretch has no flat part whose rounding
// could turn the slope.
TEST(FootClearance, ToeTurnsAreReadUpToSixteenSamplesBeforeTheEnd) {
  constexpr int kSamples = 400;
  constexpr int kCycle = 200;
  struct Drawn {
    int start, toe_off, strike;
    // Knots of the toe height: toe-off, first maximum, minimum, second maximum, back down.
    std::vector<std::pair<int, double>> toe;
  };
  for (const int before_end : {16, 15}) {
    SCOPED_TRACE(before_end);
    const Drawn drawn[] = {
        {0, 40, 140, {{40, 0.0}, {70, 0.05}, {95, 0.015}, {126, 0.07}, {160, 0.0}}},
        {kCycle,
         270,
         kSamples - 1 - before_end,
         {{270, 0.0}, {302, 0.05}, {327, 0.015}, {357, 0.07}, {388, 0.0}}},
    };
    DrawnFoot foot(kSamples);
    std::list<gait_foot_cycle> cycles;
    for (const Drawn& d : drawn) {
      for (int k = d.start; k < d.start + kCycle; ++k) {
        const double toe = through_knots(d.toe, k) + toe_baseline(kCycle, k - d.start);
        const double heel = k == d.toe_off ? 0.12 : (k == d.strike ? 0.0 : toe);
        foot.place(k, k <= d.toe_off ? 0.0 : toe, heel);
      }
      cycles.push_back(cycle_from(d.start, d.start + kCycle - 1));
      cycles.back().toe_off = d.toe_off;
      cycles.back().heel_strike = d.strike;
    }
    footfall::foot_clearance(cycles, foot.track(), 100.0 * DrawnFoot::kLength);
    auto cycle = cycles.begin();
    for (const Drawn& d : drawn) {
      SCOPED_TRACE(d.start);
      EXPECT_NEAR(cycle->maxtc2, d.toe[3].second + 0.018, 1e-12);
      if (d.start == 0 || before_end == 16) {
        EXPECT_NEAR(cycle->maxtc1, d.toe[1].second + 0.018, 1e-12);
        EXPECT_NEAR(cycle->mintc, d.toe[2].second + 0.018, 1e-12);
        EXPECT_NEAR(cycle->mtcs, DrawnFoot::velocity(d.toe[2].first).norm(), 1e-12);
      } else {
        EXPECT_EQ(cycle->maxtc1, -1.0);
        EXPECT_EQ(cycle->mintc, -1.0);
        EXPECT_EQ(cycle->mtcs, -1.0);
      }
      ++cycle;
    }
  }
}

}  // namespace
