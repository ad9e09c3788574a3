// The save-file container: "BOW", a kind byte, a format version and the
// serialized stream, zlib-compressed since version 1002.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "save/serializer.h"

namespace velmora {

inline constexpr char kSaveKindGameState = 'S';
inline constexpr char kSaveKindGlobal = 'G';
inline constexpr char kSaveKindSystem = 'X';
inline constexpr std::int32_t kSaveFormatVersion = 1002;

// The longest stream the engine writes, and the longest file that can hold
// it (header and zlib stream). Anything longer is refused unread.
inline constexpr std::uint64_t kMaxSaveStreamBytes = 512ull << 20;
std::uint64_t MaxSaveFileBytes();

// Header and the stream compressed at level 9.
std::string EncodeSaveFile(char kind, std::string_view stream);

struct DecodedSaveFile {
  char kind = 0;
  std::int32_t version = 0;
  CSerializer::Layout layout = CSerializer::kTrailingDirectory;
  std::string stream;
};

// Checks and unpacks a whole file. A short, overlong or foreign file, a
// version outside 1000-1099, a stored length beyond what the data can inflate to, or a zlib
// stream that does not end exactly at the stored length is refused: false,
// with the reason in `error`.
bool DecodeSaveFile(std::string_view bytes, DecodedSaveFile& out, std::string& error);

}  // namespace velmora
