// Feeds arbitrary bytes to the PSD decoder, with and without matte removal.
#include <cstdint>
#include <string>

#include "display/memory_file.h"
#include "display/psd.h"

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
  CCappedSurface surface;
  velmora::CPsdLoader(true).Load(&surface, file);
  velmora::CPsdLoader(false).Load(&surface, file);
  return 0;
}
