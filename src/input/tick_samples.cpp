// The parts of the pending-sample columns that run once per file or on out-of-order records.
#include <footfall/input/tick_samples.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <footfall/toolkit/large_pages.h>

namespace footfall {

// The columns of a long recording run to hundreds of megabytes, written once front to back.
template <std::size_t N>
void TickSamples<N>::reserve(std::size_t more) {
  const std::size_t samples = count_ + more;
  reserve_with_large_pages(ticks_, samples);
  reserve_with_large_pages(columns_[0], N * samples);
  for (std::size_t c = 1; c < N; ++c) reserve_with_large_pages(columns_[c], samples);
}

template <std::size_t N>
void TickSamples<N>::extend() {
  // Records that arrive out of order may repeat ticks already stored. Dropping the repeats whenever
  // the stored samples have doubled since the last time keeps the columns within twice the samples
  // they hold, at n log n in all.
  if (!ordered_ && count_ >= 2 * sorted_count_) {
    restore_order();
    if (count_ < ticks_.size()) return;
  }
  const std::size_t size = count_ + kBlockSamples;
  const auto make_room = [size](auto& column) {
    if (column.capacity() < size) column.reserve(std::max(size, 2 * column.capacity()));
  };
  make_room(ticks_);
  for (auto& column : columns_) make_room(column);
  // Within the capacity made above, so nothing can fail from here on.
  ticks_.resize(size);
  for (auto& column : columns_) column.resize(size);
}

template <std::size_t N>
void TickSamples<N>::trim() {
  ticks_.resize(count_);
  for (auto& column : columns_) column.resize(count_);
}

template <std::size_t N>
void TickSamples<N>::restore_order() {
  if (ordered_) return;
  // Samples before sorted_count_ are in order, one per tick; the later ones arrived since. Ordering
  // the later ones by (tick, arrival) puts the arrivals of one tick in arrival order, so the first of
  // them is the one that unique() keeps, and the merge keeps an earlier sample over a later one.
  std::vector<std::pair<std::int64_t, std::size_t>> later(count_ - sorted_count_);
  for (std::size_t i = sorted_count_; i < count_; ++i) later[i - sorted_count_] = {ticks_[i], i};
  std::ranges::sort(later);
  const auto same_tick = [](const auto& a, const auto& b) { return a.first == b.first; };
  later.erase(std::unique(later.begin(), later.end(), same_tick), later.end());

  std::vector<std::size_t> order;
  order.reserve(sorted_count_ + later.size());
  std::size_t earlier = 0;
  for (const auto& [tick, arrival] : later) {
    while (earlier < sorted_count_ && ticks_[earlier] < tick) order.push_back(earlier++);
    if (earlier < sorted_count_ && ticks_[earlier] == tick) continue;
    order.push_back(arrival);
  }
  while (earlier < sorted_count_) order.push_back(earlier++);

  // The columns are rewritten in place through two spare columns, one for the ticks and one shared
  // by the value columns in turn, so that they keep their room and nothing can fail once the spares
  // are made.
  std::vector<double> spare(order.size());
  std::vector<std::int64_t> ticks(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) ticks[i] = ticks_[order[i]];
  std::ranges::copy(ticks, ticks_.begin());
  for (auto& column : columns_) {
    for (std::size_t i = 0; i < order.size(); ++i) spare[i] = column[order[i]];
    std::ranges::copy(spare, column.begin());
  }
  count_ = order.size();
  sorted_count_ = count_;
  ordered_ = true;
}

template <std::size_t N>
typename TickSamples<N>::Columns TickSamples<N>::take() {
  restore_order();
  columns_[0].reserve(N * count_);
  trim();
  // Room was reserved, and advised large pages, for every record of the file, of which these
  // samples fill a part.
  footfall::release_large_page_tail(ticks_);
  for (auto& column : columns_) footfall::release_large_page_tail(column);
  Columns taken{std::move(ticks_), std::move(columns_)};
  clear();
  return taken;
}

template <std::size_t N>
void TickSamples<N>::clear() {
  std::vector<std::int64_t>().swap(ticks_);
  for (auto& column : columns_) std::vector<double>().swap(column);
  count_ = 0;
  sorted_count_ = 0;
  ordered_ = true;
}

template class TickSamples<1>;
template class TickSamples<2>;
template class TickSamples<3>;
template class TickSamples<9>;

}  // namespace footfall
