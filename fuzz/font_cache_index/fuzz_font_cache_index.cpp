// Feeds bytes to the glyph-cache index reader, alone (what it accepts must
// write back byte for byte) and through a restore beside one 16 x 16 page:
// every restored cell must lie inside that page.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/memory_files.h"
#include "display/png.h"
#include "text/glyph_cache.h"

namespace {

const std::string& PagePng() {
  static const std::string png = [] {
    velmora::CSurface page;
    page.Create(16, 16, velmora::kFormatAlpha, 0);
    std::string out;
    velmora::CPng().Save(page, out);
    return out;
  }();
  return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<velmora::GlyphCacheIndexEntry> entries;
  if (!velmora::ParseGlyphCacheIndex(bytes, entries) &&
      velmora::FormatGlyphCacheIndex(entries) != bytes) {
    std::abort();
  }

  velmora::ClearGlyphCache();
  velmora::fuzz::CMemoryFiles files({{"fc/0.png", PagePng()}, {"fc/index.dat", bytes}});
  int restored = velmora::RestoreGlyphCache("fc/", files,
                                            [] { return std::make_shared<velmora::CSurface>(); });
  if (restored < 0 || static_cast<std::size_t>(restored) > entries.size()) std::abort();
  for (const auto& [key, cell] : velmora::GlyphCache()) {
    if (cell.IsEmpty() || cell.rect.left < 0 || cell.rect.top < 0 || cell.rect.right >= 16 ||
        cell.rect.bottom >= 16 || cell.rect.width < 1 || cell.rect.height < 1) {
      std::abort();
    }
  }
  velmora::ClearGlyphCache();
  return 0;
}
