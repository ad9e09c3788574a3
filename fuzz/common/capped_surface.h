// A surface that refuses pictures above four megapixels, so fuzzed headers
// that claim huge sizes cost no memory.
#pragma once

#include <cstdint>

#include "display/surface.h"

namespace velmora::fuzz {

class CCappedSurface : public CSurface {
 public:
  bool Create(int width, int height, int format, unsigned flags) override {
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (1u << 22)) {
      Release();
      return true;
    }
    return CSurface::Create(width, height, format, flags);
  }
};

}  // namespace velmora::fuzz
