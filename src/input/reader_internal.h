// What the reader's two translation units share.
#pragma once

#include <cstddef>
#include <cstdint>

#include <footfall/input/reader.h>

namespace footfall {

inline constexpr std::size_t kPageBytes = 512;
inline constexpr std::size_t kRecordBytes = 8;

// The marker search and block walk over one 512-byte header page. Returns false, with `config`
// untouched, when no block marker starts at byte 507 or earlier. A block that would run past the
// page is dropped, ends the walk and sets parse_error.
bool read_config_blocks(qx_Config& config, const std::uint8_t* page, ConfigDispatch dispatch);

}  // namespace footfall
