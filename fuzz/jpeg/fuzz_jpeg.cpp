// Feeds arbitrary bytes to the JPEG decoder. Odd first bytes split the rest
// into an image and an alpha plane, at the offset the next two bytes give.
#include <cstdint>
#include <string>

#include "display/jpeg.h"
#include "common/capped_surface.h"
#include "display/memory_file.h"

using velmora::fuzz::CCappedSurface;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velmora::CJpg jpg;  // the alpha buffer is reused across calls, as for video
  CCappedSurface surface;
  if (size >= 3 && (data[0] & 1)) {
    std::size_t split = (static_cast<std::size_t>(data[1]) << 8 | data[2]) % (size - 2);
    const std::uint8_t* rest = data + 3;
    std::size_t restSize = size - 3;
    if (split > restSize) split = restSize;
    jpg.LoadFromMemory(&surface, rest, split, rest + split, restSize - split);
    return 0;
  }
  const std::uint8_t* image = size > 0 ? data + 1 : data;
  std::size_t imageSize = size > 0 ? size - 1 : 0;
  velmora::CMemoryFile file(std::string(reinterpret_cast<const char*>(image), imageSize));
  jpg.Load(&surface, file);
  return 0;
}
