// The pending-sample columns held against a plain ordered map in which the first value stored for a
// tick wins, over arrival sequences that exercise the block boundaries, the room left by reserve(),
// the sort that doubling triggers, and the container's reuse after take() and clear().
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/input/tick_samples.h>

namespace footfall::testing {
namespace {

constexpr std::int64_t kBlock = 512;  // the columns grow by this many samples

// What a host may do to the pending samples between arrivals.
enum class Step { kInsert, kSize, kTransform, kTake, kClear };

struct Action {
  Step step = Step::kInsert;
  std::int64_t tick = 0;
};

using Actions = std::vector<Action>;

void append_run(Actions& actions, std::int64_t first, std::int64_t last) {
  for (std::int64_t tick = first; tick <= last; ++tick) actions.push_back({Step::kInsert, tick});
}

template <std::size_t N>
typename TickSamples<N>::Values values_of(std::size_t arrival) {
  typename TickSamples<N>::Values values{};
  for (std::size_t c = 0; c < N; ++c)
    values[c] = static_cast<double>(arrival) + 0.125 * static_cast<double>(c);
  return values;
}

// Runs `actions` on the container and on the model side by side; every take() and the end compare
// the two. `reserve` is the room made before the first arrival, or negative for none.
template <std::size_t N>
void expect_model(const Actions& actions, std::ptrdiff_t reserve, const std::string& what) {
  SCOPED_TRACE(what + ", reserve " + std::to_string(reserve));
  using Values = typename TickSamples<N>::Values;
  std::map<std::int64_t, Values> model;
  TickSamples<N> samples;
  if (reserve >= 0) samples.reserve(static_cast<std::size_t>(reserve));

  const auto expect_taken = [&] {
    const auto taken = samples.take();
    EXPECT_TRUE(samples.empty());
    ASSERT_EQ(taken.ticks.size(), model.size());
    EXPECT_GE(taken.values[0].capacity(), N * model.size());
    std::size_t i = 0;
    for (const auto& [tick, values] : model) {
      ASSERT_EQ(taken.ticks[i], tick) << "sample " << i;
      for (std::size_t c = 0; c < N; ++c) {
        ASSERT_EQ(taken.values[c].size(), model.size());
        ASSERT_EQ(taken.values[c][i], values[c]) << "tick " << tick << ", value " << c;
      }
      ++i;
    }
    model.clear();
  };

  std::size_t arrival = 0;
  for (const Action& action : actions) {
    switch (action.step) {
      case Step::kInsert: {
        const Values values = values_of<N>(arrival++);
        samples.insert(action.tick, values);
        model.try_emplace(action.tick, values);
        break;
      }
      case Step::kSize:
        ASSERT_EQ(samples.size(), model.size());
        break;
      case Step::kTransform: {
        const auto negate = [](Values& values) {
          for (double& value : values) value = -value;
        };
        samples.transform(negate);
        for (auto& [tick, values] : model) negate(values);
        break;
      }
      case Step::kTake:
        expect_taken();
        break;
      case Step::kClear:
        samples.clear();
        model.clear();
        EXPECT_TRUE(samples.empty());
        break;
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  expect_taken();
}

// One sequence that reaches the block boundaries with a late or repeated tick, in the ways that
// decide whether the growth sorts: the late arrival may be the first disorder, or follow an earlier
// one, with or without a sort in between that raises the count the next doubling is measured from.
struct BoundaryCase {
  const char* name;
  bool disordered_before;  // ticks 2, 1 come first
  bool sorted_before;      // size() after the first 300 ticks
};

constexpr BoundaryCase kBoundaryCases[] = {
    {"first disorder at the boundary", false, false},
    {"earlier disorder, doubling sorts", true, false},
    {"earlier disorder, sorted since", true, true},
};

// What comes after `stored` ticks in order, counted from tick 10: a tick below all, a repeat of the
// last, a repeat of an earlier one, and a tick between two stored ones.
std::vector<std::pair<const char*, std::int64_t>> late_ticks(std::int64_t last) {
  return {{"below all", 0},
          {"repeat of the last", last},
          {"repeat of an earlier", last - 8},
          {"between stored", -1}};
}

template <std::size_t N>
void expect_boundaries() {
  for (const BoundaryCase& boundary : kBoundaryCases) {
    for (std::int64_t blocks = 1; blocks <= 3; ++blocks) {
      for (std::int64_t shift = -1; shift <= 1; ++shift) {
        const std::int64_t stored = blocks * kBlock + shift - (boundary.disordered_before ? 2 : 0);
        const std::int64_t last = 10 + 2 * (stored - 1);
        for (const auto& [late_name, late] : late_ticks(last)) {
          Actions actions;
          if (boundary.disordered_before) {
            actions.push_back({Step::kInsert, 2});
            actions.push_back({Step::kInsert, 1});
          }
          // Even ticks 10, 12, ...: a late tick may land between two of them.
          for (std::int64_t i = 0; i < stored; ++i) {
            if (boundary.sorted_before && i == 300) actions.push_back({Step::kSize});
            actions.push_back({Step::kInsert, 10 + 2 * i});
          }
          actions.push_back({Step::kInsert, late < 0 ? last - 11 : late});
          actions.push_back({Step::kInsert, last - 3});  // a second late one, after the growth
          append_run(actions, last + 1, last + kBlock + 3);
          const std::string what = std::string(boundary.name) + ", " + late_name + " after " +
                                   std::to_string(stored) + " in order";
          // No room, room for exactly the samples in order, and room for all arrivals.
          for (const std::ptrdiff_t reserve :
               {std::ptrdiff_t{-1}, static_cast<std::ptrdiff_t>(stored), std::ptrdiff_t{4 * kBlock}}) {
            expect_model<N>(actions, reserve, what);
            if (::testing::Test::HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// Mostly ascending runs with late arrivals onto stored or new ticks, repeats of the last tick, and
// now and then a look at the size (a sort), a transform, a take() or a clear() part way.
Actions random_actions(std::mt19937& random) {
  Actions actions;
  const auto arrivals = std::uniform_int_distribution<int>(1, 5 * kBlock)(random);
  std::uniform_int_distribution<int> percent(0, 99);
  std::int64_t tick = std::uniform_int_distribution<std::int64_t>(-1000, 1000)(random);
  for (int i = 0; i < arrivals; ++i) {
    const int roll = percent(random);
    if (roll < 4) {
      tick -= std::uniform_int_distribution<std::int64_t>(1, 2 * kBlock)(random);
    } else if (roll < 8) {
      // the last tick again
    } else if (roll < 9) {
      tick += std::uniform_int_distribution<std::int64_t>(2, 3 * kBlock)(random);
    } else {
      tick += std::uniform_int_distribution<std::int64_t>(1, 3)(random);
    }
    actions.push_back({Step::kInsert, tick});
    const int other = std::uniform_int_distribution<int>(0, 999)(random);
    if (other < 2) actions.push_back({Step::kSize});
    if (other == 2) actions.push_back({Step::kTransform});
    if (other == 3) actions.push_back({Step::kTake});
    if (other == 4) actions.push_back({Step::kClear});
  }
  return actions;
}

template <std::size_t N>
void expect_random_sequences() {
  std::mt19937 random(2027 + N);
  for (int sequence = 0; sequence < 150; ++sequence) {
    const Actions actions = random_actions(random);
    const auto arrivals = static_cast<std::ptrdiff_t>(actions.size());
    const std::string what = "random sequence " + std::to_string(sequence);
    for (const std::ptrdiff_t reserve : {std::ptrdiff_t{-1}, arrivals / 3, arrivals}) {
      expect_model<N>(actions, reserve, what);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

template <class Width>
class TickSamplesModel : public ::testing::Test {};

// Every width the reader instantiates.
using Widths =
    ::testing::Types<std::integral_constant<std::size_t, 1>, std::integral_constant<std::size_t, 2>,
                     std::integral_constant<std::size_t, 3>, std::integral_constant<std::size_t, 9>>;
TYPED_TEST_SUITE(TickSamplesModel, Widths);

// The smallest case of a late tick behind a growth: ticks 1 ... 512, then 0.
TYPED_TEST(TickSamplesModel, LateTickAtTheFirstBoundary) {
  Actions actions;
  append_run(actions, 1, kBlock);
  actions.push_back({Step::kInsert, 0});
  expect_model<TypeParam::value>(actions, -1, "ticks 1 ... 512, then 0");
}

TYPED_TEST(TickSamplesModel, LateAndRepeatedTicksAtEveryBoundary) {
  expect_boundaries<TypeParam::value>();
}

TYPED_TEST(TickSamplesModel, RandomArrivals) {
  expect_random_sequences<TypeParam::value>();
}

// After take() and clear() the container starts afresh: a tick stored before neither wins nor is
// kept, and a late tick right after the reuse is put in its place.
TYPED_TEST(TickSamplesModel, ReuseAfterTakeAndClear) {
  for (const Step reset : {Step::kTake, Step::kClear}) {
    Actions actions;
    append_run(actions, 100, 100 + kBlock);
    actions.push_back({Step::kInsert, 50});
    actions.push_back({reset});
    append_run(actions, 100, 100 + kBlock - 1);
    actions.push_back({Step::kInsert, 120});
    append_run(actions, 100 + kBlock, 100 + 2 * kBlock);
    expect_model<TypeParam::value>(actions, -1, reset == Step::kTake ? "after take()" : "after clear()");
  }
}

// Two containers are equal when they hold the same ticks with the same values in every channel.
TYPED_TEST(TickSamplesModel, EqualOnlyWithTheSameTicksAndValues) {
  constexpr std::size_t kWidth = TypeParam::value;
  using Values = typename TickSamples<kWidth>::Values;
  const auto filled = [](std::int64_t last_tick, std::size_t channel, double last_value) {
    TickSamples<kWidth> samples;
    samples.insert(1, values_of<kWidth>(0));
    Values last = values_of<kWidth>(1);
    last[channel] = last_value;
    samples.insert(last_tick, last);
    return samples;
  };
  EXPECT_EQ(filled(2, 0, 5.0), filled(2, 0, 5.0));
  EXPECT_NE(filled(2, 0, 5.0), filled(3, 0, 5.0));
  for (std::size_t channel = 0; channel < kWidth; ++channel) {
    EXPECT_NE(filled(2, channel, 5.0), filled(2, channel, 6.0)) << "channel " << channel;
  }
}

}  // namespace
}  // namespace footfall::testing
