// The glyph cache maps and counters, and the dump/restore of the cache as PNG
// pages plus index.dat. Restoring trusts nothing in the folder: a damaged
// index adds nothing, and cells outside a loaded page are dropped.
#include "text/glyph_cache.h"

#include <cmath>
#include <functional>
#include <map>

#include "display/png.h"
#include "host/data_paths.h"
#include "host/file.h"
#include "platform/charset.h"
#include "platform/filesystem.h"
#include "text/le_bytes.h"

namespace velmora {

namespace {

// Process-wide counters, read and written only through the accessors below. ClearGlyphCache resets
// the used count but leaves the budget as it is.
std::int32_t g_bytesUsed = 0;
std::int32_t g_budget = 0;

// Face length, three colours, code, page, four edges.
constexpr std::size_t kFixedEntryBytes = 4 + 4 * 3 + 4 + 4 + 4 * 4;

// Edges are inclusive, so right and bottom must lie strictly below the page size. For example, on
// a 256-wide page, left 10 and right 25 pass, but right 256 fails. Non-finite edges are rejected
// before any comparison is made.
bool CellInsidePage(const GlyphCacheIndexEntry& e, ISurface& page) {
  const float edges[] = {e.left, e.top, e.right, e.bottom};
  for (float v : edges) {
    if (!std::isfinite(v)) return false;
  }
  return e.left >= 0 && e.top >= 0 && e.left <= e.right && e.top <= e.bottom &&
         e.right < static_cast<float>(page.GetWidth()) &&
         e.bottom < static_cast<float>(page.GetHeight());
}

}  // namespace

// Starts from the face name's hash and folds in the four 32-bit fields in a fixed order. Each step
// mixes in the golden-ratio constant and shifted copies of the running value, so swapping two
// colours usually changes the hash.
std::size_t GlyphCacheKeyHash::operator()(const GlyphCacheKey& key) const {
  std::size_t h = std::hash<std::string>{}(key.faceName);
  for (std::uint32_t v : {key.textColor, key.shadowColor, key.outlineColor, key.packedCode}) {
    h ^= std::hash<std::uint32_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  }
  return h;
}

// A function-local static is built on first use and lives for the rest of the process. Every
// caller gets the same map.
GlyphCacheMap& GlyphCache() {
  static GlyphCacheMap cache;
  return cache;
}

// Built lazily like GlyphCache and keyed by size bucket. ClearGlyphCache empties it together with
// the cells.
std::unordered_map<int, std::shared_ptr<CFontRenderer::CAtlas>>& AtlasPool() {
  static std::unordered_map<int, std::shared_ptr<CFontRenderer::CAtlas>> pool;
  return pool;
}

std::int32_t GlyphCacheBytesUsed() {
  return g_bytesUsed;
}
// The sum is taken in unsigned arithmetic, so it wraps modulo 2^32 instead of overflowing a signed
// value. A negative argument subtracts.
void AddGlyphCacheBytes(std::int32_t bytes) {
  g_bytesUsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_bytesUsed) +
                                          static_cast<std::uint32_t>(bytes));
}
std::int32_t GlyphCacheBudget() {
  return g_budget;
}
void SetGlyphCacheBudget(std::int32_t bytes) {
  g_budget = bytes;
}

// Only the cells, the atlases and the used count are reset. The budget set by SetGlyphCacheBudget
// survives.
void ClearGlyphCache() {
  GlyphCache().clear();
  AtlasPool().clear();
  g_bytesUsed = 0;
}

// Layout: a u32 count, then for each record a u32 name length, the name bytes, the four key
// fields, the page and the four edge floats. Every number is little-endian. Each record is
// therefore 40 fixed bytes plus the name. A single entry with face "A" gives 4 + 41 = 45 bytes.
std::string FormatGlyphCacheIndex(const std::vector<GlyphCacheIndexEntry>& entries) {
  std::string out;
  AppendLeU32(out, static_cast<std::uint32_t>(entries.size()));
  for (const GlyphCacheIndexEntry& e : entries) {
    AppendLeU32(out, static_cast<std::uint32_t>(e.key.faceName.size()));
    out += e.key.faceName;
    AppendLeU32(out, e.key.textColor);
    AppendLeU32(out, e.key.shadowColor);
    AppendLeU32(out, e.key.outlineColor);
    AppendLeU32(out, e.key.packedCode);
    AppendLeU32(out, static_cast<std::uint32_t>(e.page));
    AppendLeFloat(out, e.left);
    AppendLeFloat(out, e.top);
    AppendLeFloat(out, e.right);
    AppendLeFloat(out, e.bottom);
  }
  return out;
}

bool ParseGlyphCacheIndex(std::string_view data, std::vector<GlyphCacheIndexEntry>& out) {
  out.clear();
  auto bytes = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t pos = 0;
  // This never underflows, because pos only advances after a check that at least that many bytes
  // remain.
  auto left = [&] { return data.size() - pos; };
  auto next = [&] {
    std::uint32_t v = LoadLeU32(bytes + pos);
    pos += 4;
    return v;
  };
  // Fewer than four bytes cannot even hold the count, so this is a failure with `out` left empty.
  if (left() < 4) return true;
  auto count = static_cast<std::int32_t>(next());
  // Every record needs at least kFixedEntryBytes (40) bytes. A count larger than what fits is
  // rejected before the loop runs: 85 bytes left allow at most 2 records. A count with its top bit
  // set arrives here as a negative number.
  if (count < 0 || static_cast<std::size_t>(count) > left() / kFixedEntryBytes) return true;
  std::vector<GlyphCacheIndexEntry> entries;
  for (std::int32_t i = 0; i < count; ++i) {
    if (left() < 4) return true;
    auto nameLength = static_cast<std::int32_t>(next());
    // Checking nameLength <= left() first keeps the subtraction from wrapping. The 36 bytes after
    // the name are the fixed part minus the length field that has already been read.
    if (nameLength < 0 || static_cast<std::size_t>(nameLength) > left() ||
        left() - static_cast<std::size_t>(nameLength) < kFixedEntryBytes - 4) {
      return true;
    }
    GlyphCacheIndexEntry e;
    e.key.faceName.assign(data.substr(pos, static_cast<std::size_t>(nameLength)));
    pos += static_cast<std::size_t>(nameLength);
    // No further bounds checks are needed here, because the check above guaranteed the 36 fixed
    // bytes.
    e.key.textColor = next();
    e.key.shadowColor = next();
    e.key.outlineColor = next();
    e.key.packedCode = next();
    // The page may come out negative or too large. RestoreGlyphCache filters it against the pages
    // that actually loaded.
    e.page = static_cast<std::int32_t>(next());
    float* edges[] = {&e.left, &e.top, &e.right, &e.bottom};
    for (float* edge : edges) {
      *edge = LoadLeFloat(bytes + pos);
      pos += 4;
    }
    // Records collect in a local vector, so `out` stays empty whenever any later check fails.
    entries.push_back(std::move(e));
  }
  // Trailing bytes make the whole index invalid, even if every record parsed cleanly.
  if (left() != 0) return true;
  out = std::move(entries);
  return false;
}

bool DumpGlyphCache(const std::string& folder) {
  const int mode = CharsetMode();
  auto osName = [&](const std::string& name) { return ToOsName(name, mode); };
  std::string probe = osName(folder + "index.dat");
  // The folder is refused before anything is written if the index path is not a safe relative
  // name.
  if (!IsSafeRelativeName(probe, kCharsetUtf8)) return true;

  // Pages are keyed by surface pointer and numbered in order of first use, so a page shared by
  // many cells is saved once. For cells on pages A, B, A in that order, A becomes 0 and B becomes
  // 1.
  std::map<const ISurface*, std::int32_t> pageNumbers;
  std::vector<std::shared_ptr<ISurface>> pages;
  std::vector<GlyphCacheIndexEntry> entries;
  entries.reserve(GlyphCache().size());
  for (const auto& [key, cell] : GlyphCache()) {
    // Empty cells have no page and are left out of both the pages and the index.
    if (cell.IsEmpty()) continue;
    auto [it, added] =
        pageNumbers.emplace(cell.surface.get(), static_cast<std::int32_t>(pages.size()));
    if (added) pages.push_back(cell.surface);
    entries.push_back(
        {key, it->second, cell.rect.left, cell.rect.top, cell.rect.right, cell.rect.bottom});
  }
  CPng png;
  std::string bytes;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    // A failed encode or write stops the dump and returns true. Pages already written stay on
    // disk.
    if (png.Save(*pages[n], bytes)) return true;
    std::string path = SaveOsPath(folder + std::to_string(n) + ".png", mode);
    if (!WriteFileAtomic(path, bytes)) return true;
  }
  // index.dat is written only after every page has been saved. WriteFileAtomic reports success as
  // true, hence the negation.
  return !WriteFileAtomic(SaveOsPath(folder + "index.dat", mode), FormatGlyphCacheIndex(entries));
}

int RestoreGlyphCache(const std::string& folder, CFileFactory& fileFactory,
                      const CFontRenderer::SurfaceMaker& surfaceMaker) {
  std::vector<std::shared_ptr<ISurface>> pages;
  CPng png;
  // Pages load from 0 upward and stop at the first one that fails. Pages numbered past a gap are
  // never loaded, and their cells are dropped below.
  for (;;) {
    std::shared_ptr<CFile> file = fileFactory.CreateFile();
    if (file->OpenFile(folder + std::to_string(pages.size()) + ".png")) break;
    std::shared_ptr<ISurface> page = surfaceMaker ? surfaceMaker() : nullptr;
    // Cells are 32-bit; a page of another layout is as good as missing.
    if (!page || png.Load(page.get(), *file) || page->GetBytesPerPixel() != 4) break;
    pages.push_back(std::move(page));
  }

  std::shared_ptr<CFile> indexFile = fileFactory.CreateFile();
  // Without an index, nothing is added, even when pages loaded.
  if (indexFile->OpenFile(folder + "index.dat")) return 0;
  std::string data;
  bool complete = ReadRemaining(*indexFile, data);
  indexFile->CloseFile();
  std::vector<GlyphCacheIndexEntry> entries;
  if (!complete || ParseGlyphCacheIndex(data, entries)) return 0;

  int added = 0;
  for (GlyphCacheIndexEntry& e : entries) {
    // A page number that is negative or past the last loaded page skips the entry.
    if (e.page < 0 || static_cast<std::size_t>(e.page) >= pages.size()) continue;
    const std::shared_ptr<ISurface>& page = pages[static_cast<std::size_t>(e.page)];
    if (!CellInsidePage(e, *page)) continue;
    // The fields are left, top, width, height, right, bottom. Width and height add 1 because the
    // edges are inclusive: left 10 and right 25 give width 16.
    TRect<float> rect{e.left, e.top, e.right - e.left + 1, e.bottom - e.top + 1, e.right, e.bottom};
    // The key is moved out because the entry is not read again. A cell already cached under the
    // same key is replaced, and it still counts as added.
    GlyphCache().insert_or_assign(std::move(e.key), CFontRenderer::CClippedSurface(page, rect));
    ++added;
  }
  return added;
}

}  // namespace velmora
