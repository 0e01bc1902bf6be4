/*
 * Packs and unpacks integers byte by byte, so neither the machine's byte order nor the pointer's
 * alignment matters.
 */
#pragma once

#include <cstdint>

// Little-endian integers as dBase and NTX files store them.
namespace dbf::bytes {

inline void putU16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

inline void putU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint16_t getU16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

inline std::uint32_t getU32(const char* p) {
  std::uint32_t v = 0;
  // From the highest byte down; without the unsigned cast, a byte of 0x80 or more could turn
  // negative and spoil the bits above.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

} // namespace dbf::bytes
