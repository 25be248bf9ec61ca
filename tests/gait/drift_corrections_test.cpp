// Drift corrections: which samples each correction pins to zero, and what it subtracts between.
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/gait/gait.h>

#include "gait/spatial_track.h"

namespace {

// A signal without exact coincidences: the correction is zero exactly at its knots and only
// there.
Eigen::VectorXd wavy(Eigen::Index samples) {
  Eigen::VectorXd signal(samples);
  for (Eigen::Index i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i);
    signal(i) = 2.0 + std::sin(0.037 * t) + 1e-5 * t * t;
  }
  return signal;
}

// The columns are shifted or scaled copies of one signal: their values differ, yet all three must
// come out zero at the same samples.
Eigen::MatrixX3d wavy_track(Eigen::Index samples) {
  Eigen::MatrixX3d track(samples, 3);
  track.col(0) = wavy(samples);
  track.col(1) = wavy(samples).array() * 0.5 + 1.0;
  track.col(2) = wavy(samples).array() * -2.0;
  return track;
}

// Compares with exactly 0.0: at a knot the correction subtracts the sample's own value and leaves
// a true zero, while a tolerance could also catch samples that merely come close.
std::vector<int> zero_samples(const Eigen::VectorXd& corrected) {
  std::vector<int> zeros;
  for (Eigen::Index i = 0; i < corrected.size(); ++i) {
    if (corrected(i) == 0.0) zeros.push_back(static_cast<int>(i));
  }
  return zeros;
}

// Both ends of a range are included: {{0, 2}, {5, 5}} gives 0, 1, 2, 5. Nothing is sorted or
// merged, so ranges must be ascending and disjoint to equal a result of zero_samples.
std::vector<int> samples(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> all;
  for (const auto& [from, to] : ranges) {
    for (int i = from; i <= to; ++i) all.push_back(i);
  }
  return all;
}

// An argument of -1 stands for a flat that is absent; the cases below treat flat1 as the strict
// flat and flat2 as the loose one.
gait_foot_cycle_tmp candidate(int flat1_before, int flat1_after, int flat2_before, int flat2_after) {
  gait_foot_cycle_tmp c;
  c.flat1_before = flat1_before;
  c.flat1_after = flat1_after;
  c.flat2_before = flat2_before;
  c.flat2_after = flat2_after;
  return c;
}

TEST(LinearPitchCorrection, PinsTheHeadTheRestSamplesAndTheLastSample) {
  const Eigen::VectorXd pitch = wavy(10);
  Eigen::VectorXd corrected;
  // Rest at 3 and 7 pins everything up to 3, then 7, then the last sample 9. Two lines remain, 3
  // to 7 and 7 to 9.
  LINCor(&corrected, pitch, {3, 7});
  EXPECT_EQ(zero_samples(corrected), (std::vector<int>{0, 1, 2, 3, 7, 9}));
  EXPECT_DOUBLE_EQ(corrected(5), pitch(5) - (pitch(3) + (pitch(7) - pitch(3)) * 2.0 / 4.0));
  EXPECT_DOUBLE_EQ(corrected(8), pitch(8) - (pitch(7) + (pitch(9) - pitch(7)) / 2.0));

  LINCor(&corrected, pitch, {0, 9});
  EXPECT_EQ(zero_samples(corrected), (std::vector<int>{0, 9}));
  EXPECT_DOUBLE_EQ(corrected(4), pitch(4) - (pitch(0) + (pitch(9) - pitch(0)) * 4.0 / 9.0));
}

TEST(LinearPitchCorrection, IgnoresRestSamplesOutsideTheSignalOrOutOfOrder) {
  const Eigen::VectorXd pitch = wavy(10);
  Eigen::VectorXd corrected;
  // -4 lies before the signal, the second 3 repeats, 2 goes backwards, and 10 and 12 lie past the
  // last index 9. What remains is {3, 7}, hence the same zeros as in the test above.
  LINCor(&corrected, pitch, {-4, 3, 3, 2, 7, 10, 12});
  EXPECT_EQ(zero_samples(corrected), (std::vector<int>{0, 1, 2, 3, 7, 9}));
  EXPECT_EQ(footfall::usable_rest({-4, 3, 3, 2, 7, 10, 12}, 10), (std::vector<int>{3, 7}));
  LINCor(&corrected, Eigen::VectorXd(), {0});
  EXPECT_EQ(corrected.size(), 0);
}

// Knots of the velocity and of the height corrections on 400 samples, with rest samples at 60,
// 250 and 390, for two neighbouring candidates A and B.
struct KnotCase {
  std::string name;
  gait_foot_cycle_tmp a;
  gait_foot_cycle_tmp b;
  std::vector<int> velocity_knots;
  std::vector<int> height_knots;
};

TEST(StanceCorrections, PinTheStanceWindowsOfTheirOwnMargins) {
  // In the first row the strict window 200 to 300 loses 20 at each side and gives 220 to 280; the
  // loose one in the third row loses 30 and gives 230 to 270. A window only 30 wide gets margins
  // 14 or 15. The velocity head ends 20 before flat1_before of the first candidate: 100 gives 80,
  // and 15 leaves sample 0 alone. The height head reaches 70, ten past the first rest, whatever
  // that flat is. Without a closing window the velocity tail starts at the last rest, 390, and the
  // height tail is sample 399.
  const std::vector<KnotCase> cases{
      {"strict flats, cap 20", candidate(100, 200, -1, -1), candidate(300, -1, -1, -1),
       samples({{0, 80}, {220, 280}, {390, 399}}), samples({{0, 70}, {220, 280}, {399, 399}})},
      {"narrow stance: margins 14 and 15", candidate(100, 200, -1, -1), candidate(230, -1, -1, -1),
       samples({{0, 80}, {214, 216}, {390, 399}}), samples({{0, 70}, {215, 215}, {399, 399}})},
      {"loose flats, cap 30", candidate(100, -1, -1, 200), candidate(-1, -1, 300, -1),
       samples({{0, 80}, {230, 270}, {390, 399}}), samples({{0, 70}, {230, 270}, {399, 399}})},
      {"strict window beyond the end falls back to the loose one", candidate(100, 200, -1, 210),
       candidate(500, -1, 330, -1), samples({{0, 80}, {240, 300}, {390, 399}}),
       samples({{0, 70}, {240, 300}, {399, 399}})},
      {"early first flat, loose window beyond the end", candidate(15, 200, -1, 210),
       candidate(500, -1, 450, -1), samples({{0, 0}, {390, 399}}), samples({{0, 70}, {399, 399}})},
      {"a window inside the knots so far adds only what lies after them", candidate(300, 30, -1, -1),
       candidate(140, -1, -1, -1), samples({{0, 280}, {390, 399}}), samples({{0, 120}, {399, 399}})},
      {"closing window after the last heel strike", candidate(100, 200, -1, -1), candidate(300, 330, -1, -1),
       samples({{0, 80}, {220, 280}, {350, 399}}), samples({{0, 70}, {220, 280}, {350, 399}})},
      {"last strict flat 10 samples before the end: the velocity tail is the last sample, the closing "
       "window falls back to the loose flat",
       candidate(100, 200, -1, -1), candidate(300, 390, -1, 340), samples({{0, 80}, {220, 280}, {399, 399}}),
       samples({{0, 70}, {220, 280}, {360, 399}})},
      {"the last strict flat ends before the last stance window: the tails start after the knots so far",
       candidate(100, 200, -1, -1), candidate(300, 230, -1, -1), samples({{0, 80}, {220, 399}}),
       samples({{0, 70}, {220, 399}})},
      {"no strict flat before the first toe-off: the velocity is pinned up to the first rest",
       candidate(-1, 200, -1, -1), candidate(300, -1, -1, -1), samples({{0, 59}, {220, 280}, {390, 399}}),
       samples({{0, 70}, {220, 280}, {399, 399}})},
  };
  const std::list<int> rest{60, 250, 390};
  const Eigen::MatrixX3d track = wavy_track(400);
  for (const KnotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::list<gait_foot_cycle_tmp> candidates{c.a, c.b};

    Eigen::MatrixX3d velocity(400, 3);
    SpeedCor(&velocity, track, rest, candidates);
    for (Eigen::Index axis = 0; axis < 3; ++axis)
      EXPECT_EQ(zero_samples(velocity.col(axis)), c.velocity_knots);

    // Starts empty, so GroundCor has to size it as well as fill it.
    Eigen::MatrixX3d position;
    GroundCor(&position, track, rest, candidates);
    EXPECT_EQ(zero_samples(position.col(2)), c.height_knots);
    EXPECT_TRUE(position.leftCols<2>() == track.leftCols<2>());
  }
}

TEST(StanceCorrections, WithoutAUsableRestTheVelocityTailIsTheLastSample) {
  // Rest samples beyond a velocity shorter than the gyroscope series they were found on.
  Eigen::MatrixX3d velocity(400, 3);
  // A single candidate has no neighbour, so no stance window arises: the head up to 100 - 20 = 80
  // and the tail are all the knots.
  SpeedCor(&velocity, wavy_track(400), {450}, {candidate(100, -1, -1, -1)});
  for (Eigen::Index axis = 0; axis < 3; ++axis)
    EXPECT_EQ(zero_samples(velocity.col(axis)), samples({{0, 80}, {399, 399}}));
}

TEST(StanceCorrections, CubicBetweenKnotsKeepsTheShapeOfTheDrift) {
  // A drift that grows linearly is removed exactly between knots on a straight stretch.
  Eigen::MatrixX3d drift(400, 3);
  for (Eigen::Index i = 0; i < 400; ++i) drift.row(i).setConstant(0.01 * static_cast<double>(i));
  Eigen::MatrixX3d velocity(400, 3);
  // Knots fill 0 to 80, 220 to 280 and 390 to 399, so the cubic must bridge 81 to 219 and 281 to
  // 389. The bound below leaves room for rounding there.
  SpeedCor(&velocity, drift, {60, 250, 390}, {candidate(100, 200, -1, -1), candidate(300, -1, -1, -1)});
  EXPECT_LT(velocity.cwiseAbs().maxCoeff(), 1e-12);
}

TEST(StanceCorrections, ShortSignalsGetAStraightLineOrAConstant) {
  Eigen::MatrixX3d velocity(2, 3);
  const Eigen::MatrixX3d two = wavy_track(2);
  // Both samples are knots, the first as head and the last as tail, so nothing is left;
  // isZero(0.0) allows no deviation.
  SpeedCor(&velocity, two, {0}, {candidate(-1, -1, -1, -1)});
  EXPECT_TRUE(velocity.isZero(0.0));
  Eigen::MatrixX3d one(1, 3);
  SpeedCor(&one, wavy_track(1), {0}, {candidate(-1, -1, -1, -1)});
  EXPECT_TRUE(one.isZero(0.0));
  Eigen::MatrixX3d position;
  GroundCor(&position, wavy_track(1), {0}, {candidate(-1, -1, -1, -1)});
  EXPECT_EQ(position(0, 2), 0.0);
  EXPECT_TRUE(position.leftCols<2>() == wavy_track(1).leftCols<2>());
}

TEST(LastPositionHold, FreezesFromTwoSamplesBeforeTheLastRest) {
  const Eigen::MatrixX3d track = wavy_track(150);
  Eigen::MatrixX3d position = track;
  // The hold starts at 100 - 2 = 98: rows 0 to 97 stay as they were and row 98 is repeated to the
  // end. The earlier rest at 20 plays no part.
  LastCor(&position, {20, 100});
  EXPECT_TRUE(position.topRows(98) == track.topRows(98));
  for (Eigen::Index i = 98; i < 150; ++i) EXPECT_TRUE(position.row(i) == track.row(98)) << i;

  position = track;
  // 1 - 2 would be -1; the start is held at 0 instead, so the whole track takes its first row.
  LastCor(&position, {1});
  for (Eigen::Index i = 0; i < 150; ++i) EXPECT_TRUE(position.row(i) == track.row(0)) << i;
}

}  // namespace
