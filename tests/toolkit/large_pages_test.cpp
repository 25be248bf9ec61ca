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

TEST(LargePages, UnusedCapacityIsGivenBackAndTheValuesKept) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t kCapacity = std::size_t{3} << 20;  // values: 24 MiB
  // Sizes as offsets from the first page boundary within the storage: values that end on a page
  // boundary, and one value either side; then sizes counted from the start.
  struct Size {
    bool from_boundary;
    std::ptrdiff_t values;
  };
  const Size sizes[] = {{false, 0},        {false, 1},    {true, -1},       {true, 0},
                        {true, 1},         {true, 51200}, {false, 1000003}, {false, kCapacity - 1},
                        {false, kCapacity}};
  for (const Size& case_size : sizes) {
    std::vector<double> buffer;
    buffer.reserve(kCapacity);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(buffer.data()) % page;
    const auto boundary = static_cast<std::ptrdiff_t>((page - offset) / sizeof(double));
    const auto size = static_cast<std::size_t>(case_size.values + (case_size.from_boundary ? boundary : 0));
    SCOPED_TRACE(size);
    footfall::advise_large_pages(buffer.data(), kCapacity * sizeof(double));
    buffer.resize(kCapacity);
    for (std::size_t i = 0; i < kCapacity; ++i) buffer[i] = static_cast<double>(i) + 0.5;
    buffer.resize(size);

    const double* const data = buffer.data();
    footfall::release_unused_capacity(buffer);
    EXPECT_EQ(buffer.capacity(), kCapacity);
    const std::vector<bool> resident = resident_pages(buffer.data(), kCapacity * sizeof(double));
    // The pages that hold values stay; every page past them and wholly within the storage is
    // gone (a page that the storage ends within may hold other memory).
    const std::size_t used_pages = (offset + size * sizeof(double) + page - 1) / page;
    const std::size_t storage_pages = (offset + kCapacity * sizeof(double)) / page;
    for (std::size_t p = 0; p < resident.size(); ++p) {
      if (p < used_pages) {
        ASSERT_TRUE(resident[p]) << "page " << p;
      } else if (p < storage_pages) {
        ASSERT_FALSE(resident[p]) << "page " << p;
      }
    }
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(buffer[i], static_cast<double>(i) + 0.5) << i;
    // The capacity is still there to grow into.
    if (size < kCapacity) {
      buffer.resize(kCapacity, -1.0);
      EXPECT_EQ(buffer.data(), data);
      EXPECT_EQ(buffer[size], -1.0);
      EXPECT_EQ(buffer.back(), -1.0);
    }
  }

  std::vector<double> empty;
  footfall::release_unused_capacity(empty);
  EXPECT_TRUE(empty.empty());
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
