// The fixed-size parts of the archive layout, shared by the reader and the
// writer: the header ("pf", version digit, 32-bit N) and the version 0 index
// record (260-byte NUL-terminated name, 32-bit offset from the base, size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "save/little_endian.h"

namespace velmora {

inline constexpr std::size_t kPackHeaderSize = 7;

struct PackV0Record {
  static constexpr std::size_t kNameBytes = 260;
  static constexpr std::size_t kOffsetAt = kNameBytes;
  static constexpr std::size_t kSizeAt = kNameBytes + 4;
  static constexpr std::size_t kBytes = kNameBytes + 8;

  std::string name;
  std::int32_t offset = 0;  // relative to the archive start
  std::int32_t size = 0;

  // A name fits when it leaves room for its terminator and holds no NUL.
  static bool NameFits(std::string_view name) {
    return name.size() < kNameBytes && name.find('\0') == std::string_view::npos;
  }

  // Reads kBytes at `at`; bytes after the name's NUL are ignored.
  static PackV0Record Read(const char* at) {
    PackV0Record record;
    record.name.assign(at, ::strnlen(at, kNameBytes));
    record.offset = ReadLe32Signed(at + kOffsetAt);
    record.size = ReadLe32Signed(at + kSizeAt);
    return record;
  }

  // Writes kBytes at `at`, the name padded with zeros; the name must fit.
  static void Write(char* at, std::string_view name, std::uint32_t offset, std::uint32_t size) {
    std::memset(at, 0, kNameBytes);
    if (!name.empty()) std::memcpy(at, name.data(), name.size());
    WriteLe32(at + kOffsetAt, offset);
    WriteLe32(at + kSizeAt, size);
  }
};

}  // namespace velmora
