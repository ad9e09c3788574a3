// Feeds arbitrary bytes to the PNG decoder (with text chunks) and re-encodes
// what it accepts. Surfaces are capped so huge headers cost no memory.
#include <cstdint>
#include <string>

#include "common/capped_surface.h"
#include "display/memory_file.h"
#include "display/png.h"

using velmora::fuzz::CCappedSurface;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::CMemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
  velmora::CPng png;
  velmora::CPng::TextMap texts;
  CCappedSurface surface;
  if (!png.LoadWithText(&surface, file, &texts)) {
    std::string out;
    png.SaveWithText(surface, out, texts);
  }
  png.LoadWithText(nullptr, file, &texts);
  return 0;
}
