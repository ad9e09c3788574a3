/*
 * Covers saving the glyph cache to a folder and loading it back. DumpGlyphCache writes each atlas
 * page that cached cells use as a numbered PNG, plus an index.dat of keys, page numbers and rects;
 * Dump returns true on failure. RestoreGlyphCache reads that index and those pages through the
 * fixture's file source and returns the count of entries restored. The index is a little-endian
 * count followed by entries, each a length-prefixed face name and fixed fields. Damage to the
 * index as a whole restores nothing, while a bad page reference or a bad rect drops only that
 * entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/charset.h"
#include "text/glyph_cache.h"
#include "display/png.h"
#include "text/le_bytes.h"
#include "text_test_support.h"

namespace velmora {
namespace {

using Cell = CFontRenderer::CClippedSurface;

class GlyphCacheTest : public test::TextFixture {
 protected:
  // Wraps RestoreGlyphCache with the fixture's files and software surfaces, so tests pass only the
  // folder.
  int Restore(const std::string& folder = "_font_cache/") {
    return RestoreGlyphCache(folder, *files_, SoftwareSurfaces());
  }
};

TEST_F(GlyphCacheTest, DumpThenRestoreServesTheSameCellsWithoutANewPage) {
  // Size 12 is another size bucket, so its cells lie on a second page.
  WriteFont("t_12.rft", "UNDERSCORE_SIZE=1\nUNDERSCORE_POSITION=3\n", test::GrayPng(3, 4, test::kGlyphA));
  auto renderer = NewRenderer();
  struct Drawn {
    int size;
    std::uint8_t style;
    unsigned code;
    Cell cell;
    std::vector<std::uint32_t> pixels;
  };
  std::vector<Drawn> drawn = {{4, kFontUnderline, 'A', {}, {}},
                              {12, kFontUnderline | kFontShadow, 'A', {}, {}},
                              {4, kFontUnderline | kFontOutline, 0x20, {}, {}}};
  for (Drawn& d : drawn) {
    ASSERT_FALSE(renderer->SetFont("t", d.size, false, false, true, false));
    renderer->SetStyle(d.style);
    d.cell = renderer->RenderChar(d.code, 0xABCDEF, 0x123456, 0x654321);
    ASSERT_FALSE(d.cell.IsEmpty());
    for (int y = 0; y < d.cell.rect.height; ++y) {
      for (int x = 0; x < d.cell.rect.width; ++x) d.pixels.push_back(test::Px(d.cell, x, y));
    }
  }
  ASSERT_NE(drawn[0].cell.surface, drawn[1].cell.surface);
  // This page holds no cells, so the dump is expected to write no 2.png for it.
  CFontRenderer::CAtlas other(SoftwareSurfaces());  // a page no cell points to
  ASSERT_FALSE(DumpGlyphCache("_font_cache/"));
  EXPECT_FALSE(dir_.Read("_font_cache/0.png").empty());
  EXPECT_FALSE(dir_.Read("_font_cache/1.png").empty());
  EXPECT_TRUE(dir_.Read("_font_cache/2.png").empty());
  EXPECT_FALSE(dir_.Read("_font_cache/index.dat").empty());

  // Emptying the cache first means every later hit must come from the restored entries.
  ClearGlyphCache();
  EXPECT_EQ(Restore(), 3);
  EXPECT_EQ(GlyphCache().size(), 3u);
  for (const Drawn& d : drawn) {
    ASSERT_FALSE(renderer->SetFont("t", d.size, false, false, true, false));
    renderer->SetStyle(d.style);
    Cell again = renderer->RenderChar(d.code, 0xABCDEF, 0x123456, 0x654321);
    ASSERT_FALSE(again.IsEmpty());
    EXPECT_EQ(again.rect, d.cell.rect);
    std::size_t i = 0;
    for (int y = 0; y < again.rect.height; ++y) {
      for (int x = 0; x < again.rect.width; ++x) {
        EXPECT_EQ(test::Px(again, x, y), d.pixels[i++]) << int(d.style) << " " << x << "," << y;
      }
    }
  }
  // Restored pages are not counted against the budget, and serving cached cells opens no atlas.
  EXPECT_EQ(GlyphCacheBytesUsed(), 0);
  EXPECT_TRUE(AtlasPool().empty());
}

TEST_F(GlyphCacheTest, DumpRefusesFoldersOutsideTheSaveFolder) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  ASSERT_FALSE(renderer->RenderChar('A', 0, 0, 0).IsEmpty());
  // Parent steps, absolute paths and backslash parent steps are all refused.
  EXPECT_TRUE(DumpGlyphCache("../x/"));
  EXPECT_TRUE(DumpGlyphCache("/tmp/x/"));
  EXPECT_TRUE(DumpGlyphCache("a\\..\\..\\"));
}

GlyphCacheIndexEntry Entry(const char* face, unsigned code, std::int32_t page, float left,
                           float top, float right, float bottom) {
  // The key fixes white text, no shadow or outline colour, style 0 and size 16.
  return {{face, 0xFFFFFF, 0, 0, PackGlyphCode(0, 16, code)}, page, left, top, right, bottom};
}

TEST_F(GlyphCacheTest, IndexRoundTrip) {
  std::vector<GlyphCacheIndexEntry> entries = {Entry("", 'a', 0, 0, 0, 3, 3),
                                               Entry("\xE3\x81\x82", 'b', 2, 1, 2, 5, 9)};
  std::string bytes = FormatGlyphCacheIndex(entries);
  // The count takes 4 bytes and each entry takes 40 bytes plus its name length: 40 + 0 for the
  // empty face and 40 + 3 for the three-byte one.
  EXPECT_EQ(bytes.size(), 4u + 40 + 43);
  std::vector<GlyphCacheIndexEntry> parsed;
  ASSERT_FALSE(ParseGlyphCacheIndex(bytes, parsed));
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].key, entries[1].key);
  EXPECT_EQ(parsed[1].page, 2);
  EXPECT_EQ(parsed[1].bottom, 9.0f);
}

TEST_F(GlyphCacheTest, DamagedIndexesAndPagesAreSkipped) {
  // One 16 x 16 page; three good entries around the damaged ones.
  CSurface page;
  page.Create(16, 16, kFormatAlpha, 0);
  std::string png;
  ASSERT_FALSE(CPng().Save(page, png));
  std::vector<GlyphCacheIndexEntry> good = {Entry("f", 'a', 0, 0, 0, 3, 3),
                                            Entry("f", 'b', 0, 4, 0, 15, 15),
                                            Entry("g", 'a', 0, 0, 4, 0, 4)};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto with = [&](GlyphCacheIndexEntry extra) {
    auto list = good;
    list.insert(list.begin() + 1, extra);
    return FormatGlyphCacheIndex(list);
  };
  std::string valid = FormatGlyphCacheIndex(good);
  std::string countTooLarge = valid;
  // The count is little-endian, so byte 0 raises it from 3 to 4, one more entry than the data
  // holds.
  countTooLarge[0] = 4;
  std::string negativeName = valid;
  // Bytes 4 to 7 hold the first name length; all FF reads as -1, and FF in byte 7 alone would be
  // far past the end.
  negativeName[4] = '\xFF', negativeName[5] = '\xFF', negativeName[6] = '\xFF',
  negativeName[7] = '\xFF';
  std::string hugeName = valid;
  hugeName[7] = '\x7F';
  struct Case {
    const char* name;
    std::string index;
    bool withPage;
    int restored;
  } cases[] = {
      {"valid", valid, true, 3},
      {"no page", valid, false, 0},
      {"page beyond those loaded", with(Entry("f", 'c', 1, 0, 0, 1, 1)), true, 3},
      {"negative page", with(Entry("f", 'c', -1, 0, 0, 1, 1)), true, 3},
      {"right edge outside", with(Entry("f", 'c', 0, 8, 0, 16, 4)), true, 3},
      {"bottom edge outside", with(Entry("f", 'c', 0, 0, 8, 4, 16)), true, 3},
      {"negative left", with(Entry("f", 'c', 0, -1, 0, 4, 4)), true, 3},
      {"inverted", with(Entry("f", 'c', 0, 5, 0, 4, 4)), true, 3},
      {"not a number", with(Entry("f", 'c', 0, nan, 0, 4, 4)), true, 3},
      {"infinite", with(Entry("f", 'c', 0, 0, 0, inf, 4)), true, 3},
      {"truncated", valid.substr(0, valid.size() - 1), true, 0},
      {"trailing byte", valid + "x", true, 0},
      {"count too large", countTooLarge, true, 0},
      {"negative name length", negativeName, true, 0},
      {"name past the end", hugeName, true, 0},
      {"empty", "", true, 0},
      {"count only", std::string("\0\0\0\0", 4), true, 0},
  };
  // Each case gets a fresh folder with the data folders pointed at it, so "fc/" resolves there and
  // nothing leaks between cases.
  for (const Case& c : cases) {
    ClearGlyphCache();
    test::TempDir folder;
    test::ScopedDataFolders scope(folder.Path());
    folder.Write("fc/index.dat", c.index);
    if (c.withPage) folder.Write("fc/0.png", png);
    EXPECT_EQ(Restore("fc/"), c.restored) << c.name;
    EXPECT_EQ(GlyphCache().size(), static_cast<std::size_t>(c.restored)) << c.name;
  }

  // The cells that are restored point at the loaded page.
  ClearGlyphCache();
  test::TempDir folder;
  test::ScopedDataFolders scope(folder.Path());
  folder.Write("fc/index.dat", valid);
  folder.Write("fc/0.png", png);
  // Page 1 cannot be decoded, but no entry refers to it, so all three entries still restore.
  folder.Write("fc/1.png", "not a picture");
  ASSERT_EQ(Restore("fc/"), 3);
  const Cell& cell = GlyphCache().at(good[1].key);
  EXPECT_EQ(cell.surface->GetWidth(), 16);
  // Left 4 and inclusive right 15 give width 12, and top 0 with bottom 15 gives height 16.
  EXPECT_EQ(cell.rect, (TRect<float>{4, 0, 12, 16, 15, 15}));
}

TEST_F(GlyphCacheTest, RestoreWithoutIndexOrFolderAddsNothing) {
  EXPECT_EQ(Restore("nothing/"), 0);
  dir_.Write("pages/0.png", "x");
  // A page without an index restores nothing.
  EXPECT_EQ(Restore("pages/"), 0);
  EXPECT_TRUE(GlyphCache().empty());
}

TEST_F(GlyphCacheTest, RestoredEntriesReplaceCachedOnes) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  Cell before = renderer->RenderChar('A', 0xFFFFFF, 0, 0);
  ASSERT_FALSE(DumpGlyphCache("fc/"));
  ASSERT_EQ(Restore("fc/"), 1);
  Cell after = renderer->RenderChar('A', 0xFFFFFF, 0, 0);
  // The restored entry replaces the live one, so the same key now points at a page loaded from the
  // dump.
  EXPECT_NE(after.surface, before.surface);
  EXPECT_EQ(after.rect, before.rect);
}

}  // namespace
}  // namespace velmora
