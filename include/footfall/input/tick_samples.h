// Pending samples of a sampling component, keyed by recording-clock tick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace footfall {

// An ordered map from tick to N values in which the first value stored for a tick wins. It is kept
// as columns, one vector of ticks and one vector per value, in the layout of the dataset that the
// transfer makes of it, so that the transfer hands the columns over instead of copying every sample.
//
// Records normally arrive in ascending tick order, so storing one is an append. A record that
// arrives out of order marks the columns unordered, and the next call that needs the order restores
// it with one sort (n log n), which also drops the later arrivals of a repeated tick.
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
    if (!ticks_.empty()) {
      const std::int64_t last = ticks_.back();
      if (tick == last) return;
      if (tick < last) ordered_ = false;
    }
    if (!has_room()) grow();
    ticks_.push_back(tick);
    for (std::size_t c = 0; c < N; ++c) columns_[c].push_back(values[c]);
  }

  // Applies f(Values&) to the values of every tick, in tick order.
  template <class F>
  void transform(F f) {
    restore_order();
    for (std::size_t i = 0; i < ticks_.size(); ++i) {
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
    return ticks_.size();
  }
  bool empty() const { return ticks_.empty(); }

  // Empties the container and gives its memory back.
  void clear();

  friend bool operator==(const TickSamples&, const TickSamples&) = default;

 private:
  bool has_room() const {
    if (ticks_.size() == ticks_.capacity()) return false;
    for (const auto& column : columns_) {
      if (column.size() == column.capacity()) return false;
    }
    return true;
  }
  // Grows every column geometrically; a failure leaves all of them as they were.
  void grow();
  void restore_order();

  std::vector<std::int64_t> ticks_;
  std::array<std::vector<double>, N> columns_;
  bool ordered_ = true;
};

extern template class TickSamples<1>;
extern template class TickSamples<2>;
extern template class TickSamples<3>;
extern template class TickSamples<9>;

}  // namespace footfall
