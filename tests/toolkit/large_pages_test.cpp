#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/toolkit/large_pages.h>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// Whether each small page of [data, data + bytes) is resident, the first page being the one that
// holds `data`.
std::vector<bool> resident_pages(const void* data, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) / page * page;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
  std::vector<unsigned char> flags((end - begin + page - 1) / page);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, flags.data()), 0);
  std::vector<bool> resident;
  for (const unsigned char flag : flags) resident.push_back((flag & 1U) != 0);
  return resident;
}

// A buffer reserved and advised large pages for more than it holds: every page of its storage is
// written, as a large page is when any of it is, and then only the rest of the large page that
// holds the last value is given back, when that page is an advised one (a whole large page of the
// storage from the second large-page boundary after its start, or the first when it starts on
// one). The values stay, and so does the room to grow.
TEST(LargePages, TheRestOfTheLargePageHoldingTheLastValueIsGivenBack) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  constexpr std::size_t kCapacity = std::size_t{3} << 20;  // values: 24 MiB
  constexpr auto kBytes = static_cast<std::uintptr_t>(kCapacity * sizeof(double));
  // Sizes as values from the start, or from the fifth large page boundary within the storage:
  // ending on the boundary, one value either side of it, and half a large page past it.
  struct Size {
    bool from_boundary;
    std::ptrdiff_t values;
  };
  const Size sizes[] = {
      {false, 0},     {false, 1},       {false, 511},           {true, -1},        {true, 0}, {true, 1},
      {true, 131072}, {false, 1000003}, {false, kCapacity - 1}, {false, kCapacity}};
  for (const Size& case_size : sizes) {
    std::vector<double> buffer;
    buffer.reserve(kCapacity);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    footfall::advise_large_pages(buffer.data(), kBytes);
    const std::uintptr_t boundary = (begin + kLarge - 1) / kLarge * kLarge + 4 * kLarge;
    const auto size = static_cast<std::size_t>(
        case_size.values +
        (case_size.from_boundary ? static_cast<std::ptrdiff_t>((boundary - begin) / 8) : 0));
    SCOPED_TRACE(size);
    buffer.resize(kCapacity);
    for (std::size_t i = 0; i < kCapacity; ++i) buffer[i] = static_cast<double>(i) + 0.5;
    buffer.resize(size);

    footfall::release_large_page_tail(buffer);
    EXPECT_EQ(buffer.capacity(), kCapacity);
    // The expected gap: from the small page after the last value to the end of its large page.
    const std::uintptr_t end = begin + size * sizeof(double);
    std::uintptr_t gap_begin = 0;
    std::uintptr_t gap_end = 0;
    if (size > 0) {
      const std::uintptr_t large_begin = (end - 1) / kLarge * kLarge;
      const std::uintptr_t advised_first = (begin + kLarge + kLarge - 1) / kLarge * kLarge;
      if (large_begin >= advised_first && large_begin + kLarge <= begin + kBytes) {
        gap_begin = (end + page - 1) / page * page;
        gap_end = large_begin + kLarge;
      }
    }
    const std::vector<bool> resident = resident_pages(buffer.data(), kBytes);
    const std::uintptr_t first_page = begin / page * page;
    for (std::size_t p = 0; p < resident.size(); ++p) {
      const std::uintptr_t address = first_page + p * page;
      const bool given_back = address >= gap_begin && address < gap_end;
      ASSERT_EQ(resident[p], !given_back) << "page " << p;
    }
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(buffer[i], static_cast<double>(i) + 0.5) << i;
    if (size < kCapacity) {
      const double* const data = buffer.data();
      buffer.resize(kCapacity, -1.0);
      EXPECT_EQ(buffer.data(), data);
      EXPECT_EQ(buffer[size], -1.0);
      EXPECT_EQ(buffer.back(), -1.0);
    }
  }
}
#endif

TEST(LargePages, VectorResizeKeepsValuesWithinItsRoomAndDropsThemBeyond) {
  std::vector<int> buffer{1, 2, 3};
  buffer.reserve(10);
  footfall::resize_with_large_pages(buffer, std::size_t{5});
  EXPECT_EQ(buffer, (std::vector<int>{1, 2, 3, 0, 0}));
  footfall::resize_with_large_pages(buffer, std::size_t{2});
  EXPECT_EQ(buffer, (std::vector<int>{1, 2}));
  footfall::resize_with_large_pages(buffer, std::size_t{20});
  EXPECT_EQ(buffer, std::vector<int>(20, 0));
}

}  // namespace
