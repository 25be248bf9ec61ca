#pragma once
// Parameter tables whose rows follow the order of a tuple of empty tag types, so that a tag names
// its row at compile time and the table stays the one source of the parameters' data.

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace footfall {

template <class Tag, class Tags>
struct TagRow;

// The place of `Tag` in the tuple `Tags`; a tag that is not in the tuple does not compile.
template <class Tag, class... Tags>
struct TagRow<Tag, std::tuple<Tags...>> {
  static constexpr std::size_t value = [] {
    constexpr std::array<bool, sizeof...(Tags)> same{std::is_same_v<Tag, Tags>...};
    return static_cast<std::size_t>(std::find(same.begin(), same.end(), true) - same.begin());
  }();
  static_assert(value < sizeof...(Tags), "not a tag of this table");
};

template <class Tag, class Tags>
inline constexpr std::size_t kTagRow = TagRow<Tag, Tags>::value;

}  // namespace footfall
