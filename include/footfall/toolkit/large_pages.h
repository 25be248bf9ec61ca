// Large-page advice for the long buffers of an analysis.
//
// The signals of a long recording, and the buffers its stages work in, run to tens or hundreds of
// megabytes, written front to back soon after they are made; touching that memory for the first
// time, page by page, can cost more than the arithmetic done in it. On Linux, large pages (2 MiB)
// make the first touch several times cheaper. The advice covers the whole large pages of a buffer
// past its first 2 MiB, so that a buffer that stays short never occupies a whole large page. It is
// advice only: where the system refuses it, and on other systems, a buffer keeps small pages, and
// no value ever depends on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace footfall {

namespace large_pages_detail {

inline constexpr std::uintptr_t kLargePageBytes = std::uintptr_t{2} << 20;

// The addresses [first, last) of the whole large pages of [begin, end) past its first 2 MiB: the
// part of a buffer that is advised large pages.
struct AdvisedRange {
  std::uintptr_t first;
  std::uintptr_t last;
};

inline AdvisedRange advised_range(std::uintptr_t begin, std::uintptr_t end) {
  return {(begin + 2 * kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes,
          end / kLargePageBytes * kLargePageBytes};
}

}  // namespace large_pages_detail

// Advises large pages for the storage [data, data + bytes), before it is first written.
inline void advise_large_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  auto* const first_byte = static_cast<std::byte*>(data);
  const auto begin = reinterpret_cast<std::uintptr_t>(first_byte);
  const auto [first, last] = large_pages_detail::advised_range(begin, begin + bytes);
  if (last > first) madvise(first_byte + (first - begin), last - first, MADV_HUGEPAGE);
#endif
}

// Gives a std::vector room for at least `size` values, as reserve() does, advising large pages
// for its whole capacity when it grows; a buffer with the room already is left as it is.
template <typename T, typename Allocator>
void reserve_with_large_pages(std::vector<T, Allocator>& buffer, std::size_t size) {
  if (buffer.capacity() >= size) return;
  buffer.reserve(size);
  advise_large_pages(buffer.data(), sizeof(T) * buffer.capacity());
}

// For a std::vector whose storage was advised large pages for its whole capacity, gives the
// system back the rest of the large page that holds its last value. Storage reserved for more
// than a buffer came to hold takes no memory until it is written, but a large page is taken whole
// when any of it is, so up to 2 MiB past the last value would stay in use. Only that page's small
// pages past the last value are given back; the storage past that page, and the storage of a
// buffer too short for the advice, are left as they are. The capacity stays, and storage written
// later reads as it is written.
template <typename T, typename Allocator>
void release_large_page_tail([[maybe_unused]] std::vector<T, Allocator>& buffer) {
#if defined(MADV_HUGEPAGE) && defined(MADV_DONTNEED)
  using large_pages_detail::kLargePageBytes;
  if (buffer.empty()) return;
  // The system's own page size: the range given back must start and end on its pages.
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  auto* const first_byte = reinterpret_cast<std::byte*>(buffer.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(first_byte);
  const std::uintptr_t end = begin + buffer.size() * sizeof(T);
  const auto advised = large_pages_detail::advised_range(begin, begin + buffer.capacity() * sizeof(T));
  // The large page that holds the last value, when it is one of the advised ones.
  const std::uintptr_t page_begin = (end - 1) / kLargePageBytes * kLargePageBytes;
  const std::uintptr_t page_end = page_begin + kLargePageBytes;
  if (page_begin < advised.first || page_end > advised.last) return;
  const std::uintptr_t first = (end + page - 1) / page * page;
  if (page_end > first) madvise(first_byte + (first - begin), page_end - first, MADV_DONTNEED);
#endif
}

// Makes `buffer`, an Eigen vector or matrix, rows x cols, advising large pages for new storage
// before anything is written to it. The values are left undefined when the size changes.
template <typename Plain>
void resize_with_large_pages(Plain& buffer, Eigen::Index rows, Eigen::Index cols) {
  if (buffer.rows() == rows && buffer.cols() == cols) return;
  buffer.resize(rows, cols);
  advise_large_pages(buffer.data(), sizeof(typename Plain::Scalar) * static_cast<std::size_t>(buffer.size()));
}

// The same for an Eigen vector of `size` values.
template <typename Vector>
void resize_with_large_pages(Vector& buffer, Eigen::Index size) {
  if (buffer.size() == size) return;
  buffer.resize(size);
  advise_large_pages(buffer.data(), sizeof(typename Vector::Scalar) * static_cast<std::size_t>(size));
}

// The same for a std::vector. A buffer with room for `size` values keeps its storage and its
// values, as resize() does; one without room drops its values, unlike resize(), and gets new
// storage, all of whose values are then value-initialised.
template <typename T>
void resize_with_large_pages(std::vector<T>& buffer, std::size_t size) {
  if (buffer.capacity() < size) {
    buffer.clear();
    reserve_with_large_pages(buffer, size);
  }
  buffer.resize(size);
}

}  // namespace footfall
