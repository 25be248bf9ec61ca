// Pending samples of a sampling component, keyed by recording-clock tick.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace footfall {

// An ordered map from tick to N values in which the first value stored for a tick wins. It is kept
// as columns, one vector of ticks and one vector per value, in the layout of the dataset that the
// transfer makes of it, so that the transfer hands the columns over instead of copying every sample.
//
// Records normally arrive in ascending tick order, so storing one is an append. A record that
// arrives out of order marks the columns unordered, and the next call that needs the order restores
// it with one sort (n log n), which also drops the later arrivals of a repeated tick. While unordered,
// the columns are sorted each time they have doubled, so that repeated ticks never make them hold
// more than twice the samples they become.
//
// Instantiated for N = 1, 2, 3 and 9.
template <std::size_t N>
class TickSamples {
 public:
  using Values = std::array<double, N>;

  // The samples in ascending tick order, one per tick: value c of ticks[i] is values[c][i].
  // values[0] has room for N * ticks.size() values, so that the other channels can be appended to it
  // without moving it.
  struct Columns {
    std::vector<std::int64_t> ticks;
    std::array<std::vector<double>, N> values;
  };

  // Keeps `values` under `tick` unless an earlier call stored that tick already. Throws
  // std::bad_alloc with nothing stored when there is no memory for the sample.
  void insert(std::int64_t tick, const Values& values) {
    // Room first: extend() may restore the order and drop repeats, which changes the last tick
    // stored and whether the columns are ordered.
    if (count_ == ticks_.size()) extend();
    if (count_ != 0) {
      const std::int64_t last = ticks_[count_ - 1];
      if (tick == last) return;
      if (tick < last) ordered_ = false;
    }
    ticks_[count_] = tick;
    for (std::size_t c = 0; c < N; ++c) columns_[c][count_] = values[c];
    ++count_;
  }

  // Applies f(Values&) to the values of every tick, in tick order.
  template <class F>
  void transform(F f) {
    restore_order();
    for (std::size_t i = 0; i < count_; ++i) {
      Values values;
      for (std::size_t c = 0; c < N; ++c) values[c] = columns_[c][i];
      f(values);
      for (std::size_t c = 0; c < N; ++c) columns_[c][i] = values[c];
    }
  }

  // Makes room for `more` samples, and room in values[0] for all channels of them. The room that
  // stays unused costs address space only.
  void reserve(std::size_t more);

  // The samples in ascending tick order, one per tick, moved out of the container, which is left
  // empty. Throws std::bad_alloc with the container unchanged when the order or the room of
  // values[0] cannot be made.
  Columns take();

  // Number of distinct ticks.
  std::size_t size() {
    restore_order();
    return count_;
  }
  bool empty() const { return count_ == 0; }

  // Empties the container and gives its memory back.
  void clear();

  friend bool operator==(const TickSamples& a, const TickSamples& b) {
    const auto stored = [](const auto& column, std::size_t count) { return std::span(column.data(), count); };
    if (a.count_ != b.count_ || a.ordered_ != b.ordered_) return false;
    if (!std::ranges::equal(stored(a.ticks_, a.count_), stored(b.ticks_, b.count_))) return false;
    for (std::size_t c = 0; c < N; ++c) {
      if (!std::ranges::equal(stored(a.columns_[c], a.count_), stored(b.columns_[c], b.count_))) return false;
    }
    return true;
  }

 private:
  // Every column is sized a block ahead of count_, so that storing a sample needs one test rather
  // than one per column. The block is small enough to stay in the first-level cache.
  static constexpr std::size_t kBlockSamples = 512;

  // Sizes every column one block further, growing their capacity geometrically when it runs out,
  // after dropping repeated ticks when the samples arrived out of order. A failure leaves the stored
  // samples as they were.
  void extend();
  // Drops the block that extend() added beyond the stored samples.
  void trim();
  void restore_order();

  // Elements count_ onwards of every column are room, not samples.
  std::vector<std::int64_t> ticks_;
  std::array<std::vector<double>, N> columns_;
  std::size_t count_ = 0;
  std::size_t sorted_count_ = 0;  // count_ when the order was last restored
  bool ordered_ = true;
};

extern template class TickSamples<1>;
extern template class TickSamples<2>;
extern template class TickSamples<3>;
extern template class TickSamples<9>;

}  // namespace footfall
