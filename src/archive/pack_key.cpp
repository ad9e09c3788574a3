// Index key from the build, SHA-1 through Boost, and the scrambling XOR.
#include "archive/pack_key.h"

#include <boost/uuid/detail/sha1.hpp>
#include <cstring>

#ifndef VELMORA_INDEX_KEY_HEX
#error "VELMORA_INDEX_KEY_HEX must be defined by the build"
#endif

namespace velmora {

namespace {

// -1 marks a character that is not hex. IsHexKey rejects such a key before ParseKey uses the
// values.
constexpr int HexValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

constexpr PackKey ParseKey(const char (&hex)[41]) {
  PackKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Two digits make one byte, the high digit first. Example: "a3" gives 10 * 16 + 3 = 163.
    key[i] = static_cast<std::uint8_t>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
  }
  return key;
}

// Requires exactly 40 hex digits with the terminator at index 40.
constexpr bool IsHexKey(const char (&hex)[41]) {
  for (int i = 0; i < 40; ++i) {
    if (HexValue(hex[i]) < 0) return false;
  }
  return hex[40] == '\0';
}

// sizeof a string literal counts its NUL, so 41 means 40 characters. A malformed key stops the
// build.
static_assert(sizeof(VELMORA_INDEX_KEY_HEX) == 41 && IsHexKey(VELMORA_INDEX_KEY_HEX),
              "VELMORA_INDEX_KEY must be 40 hex digits");

constexpr PackKey kIndexKey = ParseKey(VELMORA_INDEX_KEY_HEX);

}  // namespace

const PackKey& IndexKey() { return kIndexKey; }

PackKey Sha1Digest(const void* data, std::size_t n) {
  boost::uuids::detail::sha1 sha;
  sha.process_bytes(data, n);
  unsigned int words[5];
  // get_digest yields five 32-bit words. Each word is stored high byte first, which gives the
  // standard digest byte order.
  sha.get_digest(words);
  PackKey out{};
  for (int i = 0; i < 5; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(words[i] >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(words[i]);
  }
  return out;
}

void XorWithKey(void* data, std::size_t n, const PackKey& key, std::uint64_t phase) {
  auto* bytes = static_cast<unsigned char*>(data);
  // k is the key index for the first byte. Example: phase 25 starts at key[5].
  std::size_t k = static_cast<std::size_t>(phase % key.size());
  // 80 bytes hold the key four times, so the key phase is the same after each
  // 80-byte block: XOR those blocks as five 16-byte vectors.
  constexpr std::size_t kBlock = 80;
  // Below 160 bytes, only the byte loop below runs.
  if (n >= 2 * kBlock) {
    using Vec = std::uint64_t __attribute__((vector_size(16)));
    // The 100 bytes hold the key five times, so an 80-byte window starting at any k up to 19 stays
    // inside the array.
    unsigned char wide[kBlock + 20];
    for (std::size_t i = 0; i < sizeof wide; ++i) wide[i] = key[i % key.size()];
    Vec w[5];
    std::memcpy(w, wide + k, sizeof w);
    std::size_t i = 0;
    // k is unchanged after whole blocks, since 80 is a multiple of 20. The byte loop therefore
    // continues the tail at the same phase.
    for (; i + kBlock <= n; i += kBlock) {
      Vec block[5];
      std::memcpy(block, bytes + i, sizeof block);
      for (int j = 0; j < 5; ++j) block[j] ^= w[j];
      std::memcpy(bytes + i, block, sizeof block);
    }
    bytes += i;
    n -= i;
  }
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] ^= key[k];
    if (++k == key.size()) k = 0;
  }
}

}  // namespace velmora
