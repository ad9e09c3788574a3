// Keys of the pack archive format: the build-time index key, the SHA-1 data
// key and the XOR that scrambles indexes and entry data with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

using PackKey = std::array<std::uint8_t, 20>;

// The 20-byte key of versions 3, 5, 7 and 9 (build setting VELMORA_INDEX_KEY,
// shared by the engine and velmora-pack).
const PackKey& IndexKey();

// SHA-1 digest in the standard 20-byte order.
PackKey Sha1Digest(const void* data, std::size_t n);

// XORs data[i] with key[(phase + i) % 20]; word-wise, so large reads stay fast.
void XorWithKey(void* data, std::size_t n, const PackKey& key, std::uint64_t phase);

inline bool IsIndexScrambled(int version) { return version == 3 || version == 5 || version == 7 || version == 9; }
inline bool IsDataScrambled(int version) { return version == 4 || version == 5 || version == 8 || version == 9; }
inline bool UsesInlineHeaders(int version) { return version >= 1 && version <= 5; }

}  // namespace velmora
