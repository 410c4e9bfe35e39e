/*
 * Builds and splits integers one byte at a time with shifts, lowest byte first, so the result
 * depends neither on the host's byte order nor on the pointer's alignment. Signed readers
 * reinterpret the unsigned value, and the 64-bit forms are two 32-bit halves with the low half at
 * p.
 */
#pragma once
// Reading and writing little-endian integers in byte images, independent of the host's order.

#include <cstdint>

namespace velmora::le {

inline uint16_t U16(const uint8_t* p) {
  // The bytes promote to int before the shift, so the bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t I16(const uint8_t* p) {
  // The bit pattern carries over unchanged: the bytes FF FF read as 65535 here and become -1.
  return static_cast<int16_t>(U16(p));
}
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(U32(p));
}
inline uint64_t U64(const uint8_t* p) {
  return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}

inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace velmora::le
