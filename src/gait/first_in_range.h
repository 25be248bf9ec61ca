#pragma once
// The first entry of a list, in list order, whose value lies in an open interval.

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace footfall {

// Answers in O(1) after an O(m log m) build, so that a search per cycle over the candidates of a
// whole recording stays n log n. The values need not be sorted.
class FirstInRange {
 public:
  explicit FirstInRange(const std::vector<int>& values) : values_(values) {
    const int count = static_cast<int>(values.size());
    by_value_.resize(values.size());
    for (int i = 0; i < count; ++i) {
      by_value_[static_cast<std::size_t>(i)] = {values[static_cast<std::size_t>(i)], i};
    }
    std::sort(by_value_.begin(), by_value_.end());
    // first_[level][i]: the smallest list position among by_value_[i .. i + 2^level - 1].
    std::vector<int> level(by_value_.size());
    std::transform(by_value_.begin(), by_value_.end(), level.begin(),
                   [](const auto& entry) { return entry.second; });
    first_.push_back(std::move(level));
    for (std::size_t width = 1; 2 * width <= by_value_.size(); width *= 2) {
      const std::vector<int>& below = first_.back();
      std::vector<int> above(below.size() - width);
      for (std::size_t i = 0; i < above.size(); ++i) {
        above[i] = std::min(below[i], below[i + width]);
      }
      first_.push_back(std::move(above));
    }
  }

  // The value of the first entry with low < value < high, or -1 when there is none.
  [[nodiscard]] int operator()(int low, int high) const {
    const auto begin = std::upper_bound(by_value_.begin(), by_value_.end(), std::pair{low, kLast});
    const auto end = std::lower_bound(by_value_.begin(), by_value_.end(), std::pair{high, kFirst});
    if (begin >= end) {
      return -1;
    }
    const auto from = static_cast<std::size_t>(begin - by_value_.begin());
    const auto span = static_cast<std::size_t>(end - begin);
    const auto level = static_cast<std::size_t>(std::bit_width(span) - 1);
    const std::vector<int>& firsts = first_[level];
    const int position = std::min(firsts[from], firsts[from + span - (std::size_t{1} << level)]);
    return values_[static_cast<std::size_t>(position)];
  }

 private:
  static constexpr int kFirst = -1;
  static constexpr int kLast = 1 << 30;

  std::vector<int> values_;
  std::vector<std::pair<int, int>> by_value_;  // (value, list position), ascending
  std::vector<std::vector<int>> first_;
};

}  // namespace footfall
