// Pending samples of a sampling component, keyed by recording-clock tick.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace footfall {

// An ordered map from tick to N values in which the first value stored for a tick wins, kept as one
// flat vector. Records normally arrive in ascending tick order, so storing one is an append; a record
// that arrives out of order marks the vector unordered, and the next call of ordered() restores the
// order with one stable sort (n log n), which also drops the later arrivals of a repeated tick.
template <std::size_t N>
class TickSamples {
 public:
  using Values = std::array<double, N>;
  struct Entry {
    std::int64_t tick = 0;
    Values values{};
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Keeps `values` under `tick` unless an earlier call stored that tick already.
  void insert(std::int64_t tick, const Values& values) {
    if (!entries_.empty()) {
      const std::int64_t last = entries_.back().tick;
      if (tick == last) return;
      if (tick < last) ordered_ = false;
    }
    entries_.push_back(Entry{tick, values});
  }

  // The entries in ascending tick order, one per tick.
  const std::vector<Entry>& ordered() {
    if (!ordered_) {
      std::stable_sort(entries_.begin(), entries_.end(),
                       [](const Entry& a, const Entry& b) { return a.tick < b.tick; });
      const auto last = std::unique(entries_.begin(), entries_.end(),
                                    [](const Entry& a, const Entry& b) { return a.tick == b.tick; });
      entries_.erase(last, entries_.end());
      ordered_ = true;
    }
    return entries_;
  }

  // Applies f(Values&) to the values of every tick, in tick order.
  template <class F>
  void transform(F f) {
    ordered();
    for (Entry& entry : entries_) f(entry.values);
  }

  void reserve(std::size_t more) { entries_.reserve(entries_.size() + more); }

  // Number of distinct ticks.
  std::size_t size() { return ordered().size(); }
  bool empty() const { return entries_.empty(); }

  // Empties the container and gives its memory back.
  void clear() {
    std::vector<Entry>().swap(entries_);
    ordered_ = true;
  }

  friend bool operator==(const TickSamples&, const TickSamples&) = default;

 private:
  std::vector<Entry> entries_;
  bool ordered_ = true;
};

}  // namespace footfall
