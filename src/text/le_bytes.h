// Little-endian 32-bit access for the text subsystem's file formats (the .rft
// index and the glyph-cache index).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace velmora {

// The value is built byte by byte, so the result does not depend on host byte order or on
// alignment. Bytes 01 02 00 00 give 513.
inline std::uint32_t LoadLeU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t LoadLeI32(const unsigned char* p) {
  return static_cast<std::int32_t>(LoadLeU32(p));
}
// memcpy moves the raw bits into the float without any numeric conversion.
inline float LoadLeFloat(const unsigned char* p) {
  std::uint32_t bits = LoadLeU32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The low byte is written first, the inverse of LoadLeU32.
inline void AppendLeU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
inline void AppendLeFloat(std::string& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  AppendLeU32(out, bits);
}

}  // namespace velmora
