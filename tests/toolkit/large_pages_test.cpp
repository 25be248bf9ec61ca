#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <footfall/toolkit/large_pages.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;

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

// The first large page boundary of storage from `begin` that the advice covers: the second after
// its start, or the first when it starts on one.
std::uintptr_t first_advised(std::uintptr_t begin) {
  return (begin + 2 * kLarge - 1) / kLarge * kLarge;
}

// A buffer reserved and advised large pages for more than it holds: every page of its storage is
// written, as a large page is when any of it is, and then only the rest of the large page that
// holds the last value is given back, when that page is an advised one (a whole large page of the
// storage from first_advised on). The values stay, and so does the room to grow.
TEST(LargePages, TheRestOfTheLargePageHoldingTheLastValueIsGivenBack) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t kCapacity = std::size_t{3} << 20;  // values: 24 MiB
  constexpr auto kBytes = static_cast<std::uintptr_t>(kCapacity * sizeof(double));
  // Sizes as values from the start, from the first advised large page or from the fourth large
  // page boundary after it: ending on the boundary, one value either side of it, and half a large
  // page past it.
  enum From { kStart, kFirstAdvised, kLater };
  struct Size {
    From from;
    std::ptrdiff_t values;
  };
  const Size sizes[] = {{kStart, 0},         {kStart, 1},        {kStart, 511},
                        {kFirstAdvised, -1}, {kFirstAdvised, 1}, {kFirstAdvised, 131072},
                        {kLater, -1},        {kLater, 0},        {kLater, 1},
                        {kLater, 131072},    {kStart, 1000003},  {kStart, kCapacity - 1},
                        {kStart, kCapacity}};
  for (const Size& case_size : sizes) {
    std::vector<double> buffer;
    buffer.reserve(kCapacity);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    footfall::advise_large_pages(buffer.data(), kBytes);
    const std::uintptr_t from = case_size.from == kStart          ? begin
                                : case_size.from == kFirstAdvised ? first_advised(begin)
                                                                  : first_advised(begin) + 4 * kLarge;
    const auto size = static_cast<std::size_t>(case_size.values +
                                               static_cast<std::ptrdiff_t>((from - begin) / sizeof(double)));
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
      if (large_begin >= first_advised(begin) && large_begin + kLarge <= begin + kBytes) {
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

// Storage placed in a mapping of the test's own, so that the bytes past it can be seen.
struct Arena {
  static inline std::byte* storage = nullptr;
};

template <typename T>
struct ArenaAllocator {
  using value_type = T;
  ArenaAllocator() = default;
  template <typename U>
  explicit ArenaAllocator(const ArenaAllocator<U>& /*other*/) {}
  static T* allocate(std::size_t /*n*/) { return reinterpret_cast<T*>(Arena::storage); }
  static void deallocate(T* /*p*/, std::size_t /*n*/) {}
  friend bool operator==(const ArenaAllocator& /*a*/, const ArenaAllocator& /*b*/) { return true; }
};

// Storage of 3.5 large pages from a large page boundary: its advised large pages are the second
// and the third. Nothing past the storage is given back, whether the values end in the third large
// page (whose rest is given back) or in the half page after it (where nothing is).
TEST(LargePages, NothingPastTheStorageIsGivenBack) {
  constexpr std::size_t kMapping = 6 * kLarge;
  void* const mapping = mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* const aligned = reinterpret_cast<std::byte*>(
      (reinterpret_cast<std::uintptr_t>(mapping) + kLarge - 1) / kLarge * kLarge);
  constexpr std::size_t kCapacity = 7 * kLarge / 2 / sizeof(double);
  constexpr std::size_t kPast = kLarge / sizeof(double);  // the values checked past the storage
  auto* const values = reinterpret_cast<double*>(aligned);
  for (const std::size_t size :
       {5 * kLarge / 2 / sizeof(double), 3 * kLarge / sizeof(double) + 1, kCapacity}) {
    SCOPED_TRACE(size);
    for (std::size_t i = 0; i < kCapacity + kPast; ++i) values[i] = 7.0;
    Arena::storage = aligned;
    std::vector<double, ArenaAllocator<double>> buffer;
    buffer.reserve(kCapacity);
    ASSERT_EQ(reinterpret_cast<std::byte*>(buffer.data()), aligned);
    buffer.resize(size, 1.0);
    footfall::release_large_page_tail(buffer);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(values[i], 1.0) << i;
    for (std::size_t i = kCapacity; i < kCapacity + kPast; ++i) ASSERT_EQ(values[i], 7.0) << "past " << i;
  }
  munmap(mapping, kMapping);
}

// The advice marks the whole large pages of a buffer past its first ones, as the system reports
// them in the flags of its mappings; where the system has no large pages there is nothing to see.
TEST(LargePages, AdviceCoversTheAdvisedPagesOnly) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no large pages";
  constexpr std::size_t kMapping = 8 * kLarge;
  void* const mapping = mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  const auto begin = reinterpret_cast<std::uintptr_t>(mapping) + 4096;  // off a large page boundary
  const std::size_t bytes = 5 * kLarge;
  footfall::advise_large_pages(reinterpret_cast<void*>(begin), bytes);
  // Whether the mapping that holds `address` is advised large pages ("hg" among its flags).
  const auto advised = [](std::uintptr_t address) {
    std::ifstream maps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
      std::uintptr_t low = 0;
      std::uintptr_t high = 0;
      char dash = 0;
      std::istringstream range(line);
      if (range >> std::hex >> low >> dash >> high && dash == '-') {
        inside = address >= low && address < high;
      } else if (inside && line.rfind("VmFlags:", 0) == 0) {
        return line.find(" hg") != std::string::npos;
      }
    }
    return false;
  };
  const std::uintptr_t first = first_advised(begin);
  const std::uintptr_t last = (begin + bytes) / kLarge * kLarge;
  EXPECT_FALSE(advised(begin));
  EXPECT_FALSE(advised(first - 1));
  EXPECT_TRUE(advised(first));
  EXPECT_TRUE(advised(last - 1));
  EXPECT_FALSE(advised(last));
  munmap(mapping, kMapping);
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

  // Reserving keeps the values, as reserve() does, and leaves a buffer with the room alone.
  std::vector<int> reserved{4, 5};
  footfall::reserve_with_large_pages(reserved, 100);
  EXPECT_GE(reserved.capacity(), 100U);
  EXPECT_EQ(reserved, (std::vector<int>{4, 5}));
  const int* const storage = reserved.data();
  footfall::reserve_with_large_pages(reserved, 50);
  EXPECT_EQ(reserved.data(), storage);
}

}  // namespace
