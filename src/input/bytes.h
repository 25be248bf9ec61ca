// Field readers for recording bytes. Multi-byte values are big-endian unless the name says otherwise.
#pragma once

#include <cstdint>

namespace footfall::bytes {

inline std::int32_t u8(const std::uint8_t* p, int i) {
  return p[i];
}
// The cast goes through 8 bits before widening, so byte 0xFF reads as -1 here and as 255 in u8.
inline std::int32_t s8(const std::uint8_t* p, int i) {
  return static_cast<std::int8_t>(p[i]);
}

inline std::int32_t u16(const std::uint8_t* p, int i) {
  return (p[i] << 8) | p[i + 1];
}
// Narrowing to 16 bits makes bit 15 the sign: bytes FF FE give 65534 in u16 and -2 here.
inline std::int32_t s16(const std::uint8_t* p, int i) {
  return static_cast<std::int16_t>(u16(p, i));
}

// Each byte is widened to unsigned first, so a top byte of 0x80 or more is not shifted into an
// int's sign bit.
inline std::uint32_t u32(const std::uint8_t* p, int i) {
  return (std::uint32_t{p[i]} << 24) | (std::uint32_t{p[i + 1]} << 16) | (std::uint32_t{p[i + 2]} << 8) |
         std::uint32_t{p[i + 3]};
}
inline std::int32_t s32(const std::uint8_t* p, int i) {
  return static_cast<std::int32_t>(u32(p, i));
}

inline std::int32_t u24_le(const std::uint8_t* p, int i) {
  return p[i] | (p[i + 1] << 8) | (p[i + 2] << 16);
}
inline std::int32_t s16_le(const std::uint8_t* p, int i) {
  return static_cast<std::int16_t>(p[i] | (p[i + 1] << 8));
}

}  // namespace footfall::bytes
