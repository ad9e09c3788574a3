// CMemoryFile: reads and seeks within a byte string.
#include "display/memory_file.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

namespace velmora {

std::size_t CMemoryFile::ReadBytes(void* buffer, std::size_t n) {
  std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  if (n > available) n = available;
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

int CMemoryFile::SeekTo(std::int64_t offset, int origin) {
  std::int64_t base = origin == SEEK_SET   ? 0
                      : origin == SEEK_CUR ? static_cast<std::int64_t>(position_)
                      : origin == SEEK_END ? static_cast<std::int64_t>(bytes_.size())
                                           : -1;
  if (base < 0) return -1;
  // Like fseek: past the end is allowed (reads there give nothing).
  if (offset > INT64_MAX - base || base + offset < 0) return -1;
  position_ = static_cast<std::size_t>(base + offset);
  return 0;
}

}  // namespace velmora
