// Little-endian 32-bit integers in byte buffers: the one encoding shared by
// the serialized stream, save files, pack archives and compiled scripts.
// Header-only and dependency-free so every layer above can include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

inline std::uint32_t ReadLe32(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t ReadLe32Signed(const void* at) { return static_cast<std::int32_t>(ReadLe32(at)); }

inline void WriteLe32(void* at, std::uint32_t v) {
  auto* p = static_cast<unsigned char*>(at);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline void AppendLe32(std::string& out, std::uint32_t v) {
  unsigned char bytes[4];
  WriteLe32(bytes, v);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

}  // namespace velmora
