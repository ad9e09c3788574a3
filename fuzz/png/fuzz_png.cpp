// Feeds arbitrary bytes to the PNG decoder (with text chunks) and re-encodes
// what it accepts. Surfaces are capped so huge headers cost no memory.
#include <cstdint>
#include <string>

#include "display/memory_file.h"
#include "display/png.h"

namespace {

class CCappedSurface : public velmora::CSurface {
 public:
  bool Create(int width, int height, int format, unsigned flags) override {
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (1u << 22)) {
      Release();
      return true;
    }
    return velmora::CSurface::Create(width, height, format, flags);
  }
};

}  // namespace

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
