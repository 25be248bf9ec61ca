// Block and peak detectors and strapdown integration.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <footfall/run/run.h>

namespace {

using footfall::run_block_list;
using footfall::run_index_list;

Eigen::VectorXd signal_of(std::initializer_list<double> values) {
  Eigen::VectorXd v(static_cast<Eigen::Index>(values.size()));
  Eigen::Index i = 0;
  for (const double x : values) v[i++] = x;
  return v;
}

// `expected` lists blocks flat, three numbers each: first sample, last sample (inclusive) and
// length. {0, 3, 4} is one block over samples 0 to 3.
struct BlockCase {
  std::vector<double> mask;
  double min_length;
  double min_gap;
  run_block_list expected;
};

TEST(TrueBlocks, FindsRunsMergesGapsAndDropsShortRuns) {
  // A gap is the next block's first sample less the last one's end. In {1, 1, 0, 0, 1, 1} it is 4
  // - 1 = 3, which a min_gap of 3.0 leaves open and 3.5 closes. A block exactly min_length long
  // stays, and a step of 0.5 is no edge.
  const std::vector<BlockCase> cases = {
      {{0, 0, 0}, 1.0, 1.0, {}},
      {{1, 1, 1, 1}, 1.0, 1.0, {0, 3, 4}},
      {{1}, 1.0, 1.0, {0, 0, 1}},
      {{0}, 1.0, 1.0, {}},
      {{0, 1, 1, 0, 1}, 1.0, 1.0, {1, 2, 2, 4, 4, 1}},
      {{1, 1, 0, 0, 1, 1}, 1.0, 1.0, {0, 1, 2, 4, 5, 2}},
      {{1, 1, 0, 0, 1, 1}, 1.0, 3.0, {0, 1, 2, 4, 5, 2}},
      {{1, 1, 0, 0, 1, 1}, 1.0, 3.5, {0, 5, 6}},
      // A merged block is compared again with its new successor.
      {{1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 1.0, 3.5, {0, 6, 7, 12, 12, 1}},
      {{1, 0, 1, 1, 0, 1, 1, 1}, 2.5, 1.0, {5, 7, 3}},
      {{1, 0, 1, 1, 0, 1, 1, 1}, 2.0, 1.0, {2, 3, 2, 5, 7, 3}},
      {{1, 0, 1, 1, 0, 1, 1, 1}, 1.0, 1.0, {0, 0, 1, 2, 3, 2, 5, 7, 3}},
      {{0, 0.5, 1}, 1.0, 1.0, {}},
      {{0, 0.6, 0, 0.6}, 1.0, 1.0, {1, 1, 1, 3, 3, 1}},  // steps of 0.6 are edges
  };
  for (const BlockCase& c : cases) {
    run_block_list blocks;
    run_find_true_blocks(
        blocks, Eigen::Map<const Eigen::VectorXd>(c.mask.data(), static_cast<Eigen::Index>(c.mask.size())),
        c.min_length, c.min_gap);
    EXPECT_EQ(blocks, c.expected) << "mask of " << c.mask.size() << " samples, min_gap " << c.min_gap;
  }
}

// New indices count from the start of the mask passed in, not from earlier blocks. The second call
// adds {5, 5, 1} and closes the gaps 2 - 1 = 1 and 5 - 3 = 2, both below 2.5, leaving one block
// from 0 to 5.
TEST(TrueBlocks, AppendsBehindEarlierBlocksAndMergesAcrossThem) {
  run_block_list blocks = {0, 1, 2};
  run_find_true_blocks(blocks, signal_of({0, 0, 1, 1}), 1.0, 1.0);
  EXPECT_EQ(blocks, (run_block_list{0, 1, 2, 2, 3, 2}));
  run_find_true_blocks(blocks, signal_of({0, 0, 0, 0, 0, 1}), 1.0, 2.5);
  EXPECT_EQ(blocks, (run_block_list{0, 5, 6}));
}

// The gap merge as it is defined: scan from the first block, merge the first close pair, start
// again; then the length filter.
run_block_list merge_by_restarting(run_block_list blocks, double min_length, double min_gap) {
  // A min_gap of 1.0 or less skips merging altogether. That matters for earlier blocks in any
  // order, whose distance to the next can be zero or negative and so below even 1.0. Each merge
  // removes one block, so the loop ends.
  for (bool merged = min_gap > 1.0; merged;) {
    merged = false;
    for (std::size_t p = 0; p + 5 < blocks.size(); p += 3) {
      if (static_cast<double>(blocks[p + 3] - blocks[p + 1]) < min_gap) {
        // The successor's end is taken even when it lies earlier. {50, 53, 4} before {2, 4, 3}
        // becomes {50, 4, -45}, and later comparisons use that end.
        blocks[p + 1] = blocks[p + 4];
        blocks[p + 2] = blocks[p + 4] - blocks[p] + 1;
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(p + 3),
                     blocks.begin() + static_cast<std::ptrdiff_t>(p + 6));
        merged = true;
        break;
      }
    }
  }
  run_block_list kept;
  for (std::size_t b = 0; b + 2 < blocks.size(); b += 3) {
    // The filter applies only above 1.0, so blocks of zero or negative length survive a smaller
    // min_length.
    if (min_length > 1.0 && static_cast<double>(blocks[b + 2]) < min_length) continue;
    kept.insert(kept.end(), blocks.begin() + static_cast<std::ptrdiff_t>(b),
                blocks.begin() + static_cast<std::ptrdiff_t>(b + 3));
  }
  return kept;
}

TEST(TrueBlocks, MergeEqualsRestartingAfterEveryMerge) {
  std::mt19937 random(11);
  std::bernoulli_distribution on(0.6);
  std::uniform_int_distribution<std::int64_t> earlier(-20, 400);
  for (int trial = 0; trial < 200; ++trial) {
    // Mask lengths run from 1 to 97, so single-sample masks occur too.
    Eigen::VectorXd mask(1 + trial % 97);
    for (Eigen::Index i = 0; i < mask.size(); ++i) mask[i] = on(random) ? 1.0 : 0.0;
    // Earlier content of any order, which the merge and the filter treat like the new blocks.
    run_block_list blocks;
    for (int b = 0; b < trial % 4; ++b) {
      const std::int64_t start = earlier(random);
      // The remainder keeps the sign of the draw, so it spans -6 to 6 and a block may end before
      // it starts: start 10 with a draw of -20 gives end 4 and length -5.
      const std::int64_t end = start + earlier(random) % 7;
      blocks.insert(blocks.end(), {start, end, end - start + 1});
    }
    // The limits cycle with periods 9 and 7, pairing gaps of 1.0 to 5.0 with lengths of 0 to 3.0
    // in changing combinations.
    const double min_gap = 1.0 + 0.5 * (trial % 9);
    const double min_length = 0.5 * (trial % 7);
    run_block_list unmerged = blocks;
    // Limits of 1.0 switch off both merge and filter, which gives the reference the raw blocks
    // behind the same earlier content.
    run_find_true_blocks(unmerged, mask, 1.0, 1.0);
    run_find_true_blocks(blocks, mask, min_length, min_gap);
    EXPECT_EQ(blocks, merge_by_restarting(unmerged, min_length, min_gap)) << "trial " << trial;
  }
}

TEST(TrueBlocks, UnpairableEdgesThrowE0003) {
  run_block_list blocks;
  try {
    // The steps are +1, -1 and -1: one rise against two falls.
    run_find_true_blocks(blocks, signal_of({0, 1, 0, -1}), 1.0, 1.0);
    FAIL() << "no error";
  } catch (const run_error& error) {
    EXPECT_STREQ(error.what(), "E0003");
  }
}

struct PeakCase {
  std::vector<double> signal;
  double threshold;
  std::int64_t min_distance;
  run_index_list expected;
};

TEST(Peaks, SelectsHighestFirstAndKeepsTheirDistance) {
  // A flat top can yield two candidates, its middle and its last sample. In {0, 2, 5, 5, 5, 1, 0}
  // these are 3 and 4: at min_distance 2 the tie goes to 3, which removes 4, and at 1 both stay.
  const std::vector<PeakCase> cases = {
      {{0, 3, 1, 4, 1}, 0.0, 1, {1, 3}},
      {{0, 3, 1, 4, 1}, 0.0, 3, {3}},
      {{0, 5, 0, 5, 0}, 0.0, 3, {1}},
      {{0, 2, 5, 5, 5, 1, 0}, 0.0, 2, {3}},
      {{0, 2, 5, 5, 5, 1, 0}, 0.0, 1, {3, 4}},
      {{0, 4, 4, 0, 0}, 0.0, 1, {1, 2}},
      {{5, 5, 1, 0}, 0.0, 1, {1}},
      {{0, 1, 5, 5}, 0.0, 1, {}},  // a flat stretch at the end
      {{0, 3, 1, 4, 1}, 3.0, 1, {1, 3}},
      {{0, 3, 1, 4, 1}, 3.5, 1, {3}},
      {{0, 1, 2, 3}, 0.0, 1, {}},
      {{7, 1}, 0.0, 1, {}},
      // Exactly min_distance away stays.
      {{0, 5, 0, 4, 0}, 0.0, 2, {1, 3}},
      {{0, std::numeric_limits<double>::quiet_NaN(), 0, 4, 0}, 0.0, 1, {3}},
  };
  for (const PeakCase& c : cases) {
    // The stale 99 must vanish: the peak search replaces its output, whereas the block search
    // appends.
    run_index_list peaks = {99};
    run_find_peaks(
        peaks, Eigen::Map<const Eigen::VectorXd>(c.signal.data(), static_cast<Eigen::Index>(c.signal.size())),
        c.threshold, c.min_distance);
    EXPECT_EQ(peaks, c.expected) << "threshold " << c.threshold << ", min_distance " << c.min_distance;
  }
}

// Repeated selection of the greatest remaining candidate, as the selection is defined.
run_index_list greedy_reference(const Eigen::VectorXd& x, double threshold, std::int64_t min_distance) {
  std::vector<std::int64_t> candidates;
  for (Eigen::Index j = 1; j + 1 < x.size(); ++j) {
    // Equality is allowed only on the left, so a flat top counts at its last sample. Comparisons
    // with NaN are false, which rules out a NaN and its right-hand neighbour.
    if (x[j] >= x[j - 1] && x[j + 1] < x[j] && x[j] >= threshold) candidates.push_back(j);
  }
  // Middles of flat stretches x[s] = ... = x[e] that the signal rises into and falls out of.
  for (Eigen::Index s = 1; s + 1 < x.size(); ++s) {
    if (!(x[s] > x[s - 1]) || x[s + 1] != x[s]) continue;
    Eigen::Index e = s + 1;
    while (e + 1 < x.size() && x[e + 1] == x[s]) ++e;
    // The halving rounds down: a stretch over samples 1 and 2 has its middle at 1. A stretch that
    // reaches the end of the signal never falls and adds nothing.
    if (e + 1 < x.size() && x[e + 1] < x[e] && x[s] >= threshold) candidates.push_back((s + e) / 2);
  }
  // Middles were appended after the other candidates. Only in ascending order does the strict
  // comparison below give ties to the lower index.
  std::sort(candidates.begin(), candidates.end());
  run_index_list selected;
  while (!candidates.empty()) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
      if (x[candidates[i]] > x[candidates[best]]) best = i;
    }
    const std::int64_t chosen = candidates[best];
    selected.push_back(chosen);
    // The chosen candidate is at distance 0 from itself and goes too, so min_distance must be at
    // least 1 for the loop to end.
    std::erase_if(candidates, [&](std::int64_t c) { return std::abs(c - chosen) < min_distance; });
  }
  std::sort(selected.begin(), selected.end());
  return selected;
}

TEST(Peaks, EqualsRepeatedSelectionOfTheMaximumOnNoisySignals) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    // The rounded values are whole numbers from -8 to 8, so the threshold of 0.5 admits 1 and
    // above.
    Eigen::VectorXd x(400);
    // Values on a coarse grid give ties, which the lower index must win.
    for (Eigen::Index i = 0; i < x.size(); ++i) x[i] = std::round(4.0 * (std::sin(0.13 * i) + noise(random)));
    const std::int64_t distance = 1 + trial % 9;
    run_index_list peaks;
    run_find_peaks(peaks, x, 0.5, distance);
    EXPECT_EQ(peaks, greedy_reference(x, 0.5, distance)) << "trial " << trial;
  }
}

TEST(Strapdown, ConstantRateTurnsAtThatRate) {
  constexpr double kPi = 3.141592653589793;
  // At 100 Hz each sample turns by pi/200 rad. A quaternion holds half the angle, hence k * pi/400
  // below, with the scalar part last.
  const Eigen::MatrixX3d rate = Eigen::RowVector3d(0.0, 0.0, kPi / 2).replicate(100, 1);
  Eigen::Matrix<double, Eigen::Dynamic, 4> orientation;
  run_orientation_strapdown(orientation, rate, 100.0);
  // Row 0 is the start orientation, so 100 rates give 101 rows. Row 100 is read below, so a wrong
  // count must stop the test.
  ASSERT_EQ(orientation.rows(), 101);
  for (const int k : {0, 1, 37, 100}) {
    const Eigen::RowVector4d expected(0.0, 0.0, std::sin(k * kPi / 400), std::cos(k * kPi / 400));
    EXPECT_LT((orientation.row(k) - expected).norm(), 1e-12) << "row " << k;
  }
  // Without rates just the identity start row remains, and the 101 rows of the previous call must
  // be gone.
  run_orientation_strapdown(orientation, Eigen::MatrixX3d(0, 3), 100.0);
  EXPECT_EQ(orientation, (Eigen::Matrix<double, 1, 4>(0, 0, 0, 1)));
}

TEST(Strapdown, ReversedNegatedRatesReturnToTheStart) {
  std::mt19937 random(3);
  std::normal_distribution<double> rate(0.0, 4.0);
  Eigen::MatrixX3d there(200, 3);
  for (Eigen::Index i = 0; i < there.size(); ++i) there.data()[i] = rate(random);
  // Reversing each column reverses the order of the rows, so the first step back undoes the last
  // step there, and so on to row 400.
  const Eigen::MatrixX3d back = -there.colwise().reverse();
  Eigen::MatrixX3d both(400, 3);
  both << there, back;
  Eigen::Matrix<double, Eigen::Dynamic, 4> orientation;
  run_orientation_strapdown(orientation, both, 50.0);
  EXPECT_LT((orientation.row(400) - Eigen::RowVector4d(0, 0, 0, 1)).norm(), 1e-12);
  EXPECT_NEAR(orientation.row(200).norm(), 1.0, 1e-12);
  // A rotation about the sensor's own axis at each step: the forward result at row k composes
  // the per-sample rotations on the right.
  Eigen::Quaterniond expected = Eigen::Quaterniond::Identity();
  for (int k = 0; k < 200; ++k) {
    const Eigen::Vector3d angle = there.row(k).transpose() / 50.0;
    // Rotations do not commute, so the order of this product matters. Multiplying on the left
    // would turn about the fixed axes instead.
    expected = expected * Eigen::Quaterniond(Eigen::AngleAxisd(angle.norm(), angle.normalized()));
  }
  // `coeffs()` stores x, y, z, w, the column order of the orientation rows. The difference also
  // fixes the sign, although q and -q are the same rotation.
  EXPECT_LT((orientation.row(200).transpose() - expected.coeffs()).norm(), 1e-10);
}

}  // namespace
