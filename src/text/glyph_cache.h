// The process-wide glyph cache: composed cells by face, colours, style, size
// and code; the atlas of each size bucket; the page byte count; and the dump
// of it all to a folder of PNG pages plus index.dat, and its restore.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/font_renderer.h"

namespace velmora {

class CFileFactory;

struct GlyphCacheKey {
  std::string faceName;
  std::uint32_t textColor = 0;  // 0x00RRGGBB
  std::uint32_t shadowColor = 0;
  std::uint32_t outlineColor = 0;
  std::uint32_t packedCode = 0;  // style << 24 | size << 16 | code

  bool operator==(const GlyphCacheKey&) const = default;
};

struct GlyphCacheKeyHash {
  std::size_t operator()(const GlyphCacheKey& key) const;
};

inline std::uint32_t PackGlyphCode(std::uint8_t style, std::uint8_t size, unsigned code) {
  return static_cast<std::uint32_t>(style) << 24 | static_cast<std::uint32_t>(size) << 16 |
         (code & 0xFFFF);
}

using GlyphCacheMap =
    std::unordered_map<GlyphCacheKey, CFontRenderer::CClippedSurface, GlyphCacheKeyHash>;
// Entries are never evicted.
GlyphCacheMap& GlyphCache();

// Size bucket (size / 8) -> the atlas now being filled for it.
std::unordered_map<int, std::shared_ptr<CFontRenderer::CAtlas>>& AtlasPool();

// Bytes of atlas pages made so far, and the budget (0: none). With a budget,
// cells are made outside the atlases, uncached, once less than 1 MiB of it
// is left.
std::int32_t GlyphCacheBytesUsed();
void AddGlyphCacheBytes(std::int32_t bytes);
std::int32_t GlyphCacheBudget();
void SetGlyphCacheBudget(std::int32_t bytes);

// Forgets every cell, atlas and count (tests, benchmarks).
void ClearGlyphCache();

// One index.dat record: a key, the page number and the cell's edges.
struct GlyphCacheIndexEntry {
  GlyphCacheKey key;
  std::int32_t page = 0;
  float left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};
std::string FormatGlyphCacheIndex(const std::vector<GlyphCacheIndexEntry>& entries);
// True on FAILURE: a count or length that runs past the data, or bytes left
// over after the last record. `out` is then empty.
bool ParseGlyphCacheIndex(std::string_view data, std::vector<GlyphCacheIndexEntry>& out);

// Writes folder + N + ".png" for every page a cell points to (N in order of
// first use) and folder + "index.dat" into the save folder, each file
// atomically. The folder must stay inside the save folder. True on FAILURE.
bool DumpGlyphCache(const std::string& folder);

// Loads folder + N + ".png" for N = 0, 1, ... through the file factory until
// one does not open or decode, then adds every index.dat entry whose page
// loaded and whose cell lies inside it (replacing an entry of the same key).
// Nothing happens without index.dat or when it is damaged. Returns the
// number of entries added.
int RestoreGlyphCache(const std::string& folder, CFileFactory& fileFactory,
                      const CFontRenderer::SurfaceMaker& surfaceMaker);

}  // namespace velmora
