// Feeds arbitrary bytes to the PSD decoder, with and without matte removal.
#include <cstdint>
#include <string>

#include "common/capped_surface.h"
#include "display/memory_file.h"
#include "display/psd.h"

using velmora::fuzz::CCappedSurface;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::CMemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
  CCappedSurface surface;
  velmora::CPsdLoader(true).Load(&surface, file);
  velmora::CPsdLoader(false).Load(&surface, file);
  return 0;
}
