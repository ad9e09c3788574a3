/*
 * Exercises CFontRenderer as it turns character codes into clipped atlas cells, along with its
 * atlas allocator and the pixel blend rule. Most tests use TextFixture's renderer: SetFont picks a
 * face and size (it returns true on failure), SetStyle adds shadow or outline, and RenderChar
 * takes a code plus text, shadow and outline colours. It returns a CClippedSurface whose pixels
 * the tests inspect through test::Px. The rect fields run left, top, width, height, right, bottom,
 * with right and bottom inclusive. Cells are cached under face, colours and packed code, so tests
 * change a colour whenever they need a fresh render.
 */
#include <gtest/gtest.h>

#include "platform/charset.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text_test_support.h"

namespace velmora {
namespace {

using Cell = CFontRenderer::CClippedSurface;

struct Expect {
  int x, y;
  std::uint32_t argb;
};

// Checks only the listed pixels and tags each failure with `what` and the coordinates.
void CheckPixels(const Cell& cell, std::initializer_list<Expect> pixels, const char* what) {
  for (const Expect& e : pixels) {
    EXPECT_EQ(test::Px(cell, e.x, e.y), e.argb)
        << what << " at (" << e.x << ", " << e.y << ")";
  }
}

class FontRendererTest : public test::TextFixture {};

TEST_F(FontRendererTest, PlainGlyphIsTheTextColourWithCoverageAsAlpha) {
  auto renderer = NewRenderer();
  // The four flags are bold, italic, underline and strikeout; all off gives the plain glyph.
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  Cell cell = renderer->RenderChar('A', 0x112233, 0x445566, 0x778899);
  ASSERT_FALSE(cell.IsEmpty());
  EXPECT_EQ(cell.rect, (TRect<float>{0, 0, 3, 4, 2, 3}));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Each pixel is the text colour in the low 24 bits with that glyph pixel's coverage as the
      // alpha byte.
      EXPECT_EQ(test::Px(cell, x, y), 0x112233u | std::uint32_t{test::kGlyphA[y * 3 + x]} << 24)
          << x << "," << y;
    }
  }
}

TEST_F(FontRendererTest, ShadowLiesOnePixelDownRightUnderTheBlendedBody) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  renderer->SetStyle(renderer->GetStyle() | kFontShadow);
  Cell cell = renderer->RenderChar('A', 0xFF0000, 0x0000FF, 0);
  ASSERT_FALSE(cell.IsEmpty());
  // A shadow offset by one grows the 3 x 4 glyph to 4 x 5.
  EXPECT_EQ(cell.rect.width, 4);
  EXPECT_EQ(cell.rect.height, 5);
  CheckPixels(cell,
              {
                  {0, 0, 0},           {3, 0, 0},           {0, 4, 0},
                  {1, 0, 0xFFFE0000},  // full body over nothing: 255 * 255 / 256
                  {1, 1, 0x80FD0000},  // half body over a transparent shadow pixel
                  {1, 2, 0xFE7F007E},  // half body over full shadow
                  {2, 2, 0xFFFE0000},  // full body over half shadow
                  {1, 3, 0xFF0000FF},  // shadow through the body's hole
                  {3, 4, 0xFF0000FF},  {2, 4, 0x000000FF},  // every shadow pixel is written
              },
              "shadow");
}

TEST_F(FontRendererTest, OutlineRingsTheBodyOffsetByOne) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  renderer->SetStyle(renderer->GetStyle() | kFontOutline);
  Cell cell = renderer->RenderChar('A', 0xFFFFFF, 0, 0x000000);
  ASSERT_FALSE(cell.IsEmpty());
  // The outline reaches one pixel beyond the glyph on every side, so the body sits at (1, 1) and
  // the cell grows by two in each direction.
  EXPECT_EQ(cell.rect.width, 5);
  EXPECT_EQ(cell.rect.height, 6);
  CheckPixels(cell,
              {
                  {0, 0, 0},           {4, 0, 0},           // corners no glyph pixel reaches
                  {1, 0, 0xFF000000},  {0, 5, 0xFF000000},  {4, 5, 0xFF000000},  // the ring
                  {2, 5, 0xFF000000},  {1, 1, 0xFF000000},
                  {2, 4, 0xFF000000},  // the hole of the body shows the outline
                  {2, 1, 0xFFFEFEFE},  // full body over the outline
                  {2, 2, 0xFE7F7F7F},  // half body over the outline
              },
              "outline");
}

TEST_F(FontRendererTest, ShadowAndOutlineTogetherGrowTheCellByThree) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  renderer->SetStyle(renderer->GetStyle() | kFontShadow | kFontOutline);
  Cell cell = renderer->RenderChar('A', 0xFFFFFF, 0x0000FF, 0x000000);
  ASSERT_FALSE(cell.IsEmpty());
  // The outline adds two and the one-pixel shadow of the outlined shape adds one more.
  EXPECT_EQ(cell.rect.width, 3 + 3);
  EXPECT_EQ(cell.rect.height, 4 + 3);
  CheckPixels(cell,
              {
                  {0, 0, 0},
                  {5, 6, 0xFF0000FF},  // shadow of the bottom-right pixel, offset 3
                  {4, 6, 0x000000FF},  // a shadow pixel with no coverage, outside the ring
                  {2, 1, 0xFFFEFEFE},  // body at offset 1 over the outline
                  {1, 0, 0xFF000000},  // outline over nothing
              },
              "shadow and outline");
}

TEST_F(FontRendererTest, BarsAreOpaqueRowsAcrossTheCell) {
  auto renderer = NewRenderer();
  // Underline and strikeout are on; for this size 4 face, strikeout lands on row 1 and underline
  // on row 3.
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, true, true));
  Cell cell = renderer->RenderChar('A', 0x112233, 0, 0);
  ASSERT_FALSE(cell.IsEmpty());
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(test::Px(cell, x, 1), 0xFF112233u) << "strikeout " << x;
    EXPECT_EQ(test::Px(cell, x, 3), 0xFF112233u) << "underline " << x;
  }
  // Rows between the bars keep the glyph's own coverage, from transparent to full.
  CheckPixels(cell, {{0, 0, 0x00112233}, {1, 0, 0xFF112233}, {1, 2, 0x80112233}}, "between bars");
}

TEST_F(FontRendererTest, BarsAndTheirOutlineAreClippedToTheCell) {
  auto renderer = NewRenderer();
  // Face "c" is used instead of "t", and the bar rows are expected to end up covered edge to edge
  // in the text colour.
  ASSERT_FALSE(renderer->SetFont("c", 4, false, false, true, true));
  struct Case {
    std::uint8_t style;
    int width, height;
    // The rows grow with the style because shadow and outline enlarge the cell and shift the body.
    std::vector<int> textRows;  // rows the body bars leave in the text colour
  } cases[] = {
      {0, 3, 4, {0, 3}},
      {kFontShadow, 4, 5, {0, 3, 4}},
      {kFontOutline, 5, 6, {0, 1, 4, 5}},
      {kFontShadow | kFontOutline, 6, 7, {0, 1, 4, 5, 6}},
  };
  std::uint32_t text = 0x102030;
  for (const Case& c : cases) {
    renderer->SetStyle(static_cast<std::uint8_t>(kFontUnderline | kFontStrikeout | c.style));
    Cell cell = renderer->RenderChar('A', text, 0x0000FF, 0x00FF00);
    ASSERT_FALSE(cell.IsEmpty());
    EXPECT_EQ(cell.rect.width, c.width);
    EXPECT_EQ(cell.rect.height, c.height);
    for (int y : c.textRows) {
      for (int x = 0; x < c.width; ++x) {
        EXPECT_EQ(test::Px(cell, x, y), 0xFF000000 | text) << int(c.style) << " " << x << "," << y;
      }
    }
    ++text;  // a new key each time
  }
}

TEST_F(FontRendererTest, SpacesAreBlankUnlessABarCrossesThem) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  // 0x20 is the half-width space and 0x3000 the full-width one; the first is (size + 1) / 2 wide
  // and the second is size wide.
  Cell half = renderer->RenderChar(0x20, 0xFFFFFF, 0, 0);
  Cell full = renderer->RenderChar(0x3000, 0xFFFFFF, 0, 0);
  ASSERT_FALSE(half.IsEmpty());
  ASSERT_FALSE(full.IsEmpty());
  EXPECT_EQ(half.rect.width, 2);  // (size + 1) / 2
  EXPECT_EQ(full.rect.width, 4);
  EXPECT_EQ(half.rect.height, 4);
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 4; ++y) EXPECT_EQ(test::Px(half, x, y), 0u);
  }
  // The blank cell is reused, not taken anew from the atlas.
  std::size_t cached = GlyphCache().size();
  EXPECT_EQ(renderer->RenderChar(0x20, 0xFFFFFF, 0, 0).rect, half.rect);
  EXPECT_EQ(GlyphCache().size(), cached);

  // With underline on, the blank cell gains only the underline row.
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, true, false));
  Cell underlined = renderer->RenderChar(0x20, 0xFFFFFF, 0, 0);
  EXPECT_EQ(test::Px(underlined, 0, 3), 0xFFFFFFFFu);
  EXPECT_EQ(test::Px(underlined, 1, 2), 0u);

  // Characters the font lacks and code 0 give nothing.
  EXPECT_TRUE(renderer->RenderChar('B', 0xFFFFFF, 0, 0).IsEmpty());
  EXPECT_TRUE(renderer->RenderChar(0, 0xFFFFFF, 0, 0).IsEmpty());
}

TEST_F(FontRendererTest, ColourGlyphsKeepTheirOwnColours) {
  std::vector<std::uint32_t> pixels = {0xFF302010, 0x80604050};
  WriteFont("k_4.rft", "COLOR_32=1\n", test::BgraPng(2, 1, pixels));
  // The same colour picture is stored in two containers: WriteFont's with a COLOR_32 header, and
  // an rft2 file built by hand.
  dir_.Write("q_4.rft", test::BuildRft({"rft2", 1, {{RftEntryIndex(1, 'A'), test::BgraPng(2, 1, pixels)}}}));
  auto renderer = NewRenderer();
  for (const char* face : {"k", "q"}) {
    ASSERT_FALSE(renderer->SetFont(face, 4, false, false, false, false)) << face;
    // Resets the style, because the previous loop pass left the shadow on.
    renderer->SetStyle(0);
    Cell plain = renderer->RenderChar('A', 0xFFFFFF, 0, 0);
    ASSERT_FALSE(plain.IsEmpty()) << face;
    EXPECT_EQ(test::Px(plain, 0, 0), 0xFF302010u) << face;
    EXPECT_EQ(test::Px(plain, 1, 0), 0x80604050u) << face;
    renderer->SetStyle(kFontShadow);
    Cell shadowed = renderer->RenderChar('A', 0xFFFFFF, 0x0000FF, 0);
    // The picture's own colours go through the blend too: 0x30 * 255 / 256 rounds down to 0x2F.
    CheckPixels(shadowed, {{0, 0, 0xFF2F1F0F}, {1, 0, 0x805F3F4F}, {1, 1, 0xFF0000FF},
                           {2, 1, 0x800000FF}},
                face);
  }
}

TEST_F(FontRendererTest, PicturesFollowTheColourFlag) {
  // A gray picture in a colour font is opaque gray; a picture with alpha in
  // a coverage font gives its alpha as coverage.
  WriteFont("g_4.rft", "COLOR_32=1\n", test::GrayPng(1, 1, {0x40}));
  WriteFont("a_4.rft", "", test::BgraPng(1, 1, {0x99FFFFFF}));
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("g", 4, false, false, false, false));
  EXPECT_EQ(test::Px(renderer->RenderChar('A', 0, 0, 0), 0, 0), 0xFF404040u);
  ASSERT_FALSE(renderer->SetFont("a", 4, false, false, false, false));
  EXPECT_EQ(test::Px(renderer->RenderChar('A', 0x010203, 0, 0), 0, 0), 0x99010203u);
  // A picture wider than any glyph is refused before it is decoded.
  WriteFont("w_4.rft", "", test::GrayPng(1025, 1, std::vector<std::uint8_t>(1025, 255)));
  ASSERT_FALSE(renderer->SetFont("w", 4, false, false, false, false));
  EXPECT_TRUE(renderer->RenderChar('A', 0, 0, 0).IsEmpty());
}

TEST_F(FontRendererTest, AFailedSwitchKeepsFaceSizeStyleAndFont) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  renderer->SetStyle(renderer->GetStyle() | kFontShadow);
  std::shared_ptr<CFont> font = renderer->GetFont();
  struct Case {
    const char* face;
    int size;
  } cases[] = {{"missing", 4}, {"t", 5}, {"t", 0}, {"t", 256}};
  for (const Case& c : cases) {
    // Every call asks for all four bar flags, so a failed call must also leave the style
    // untouched.
    EXPECT_TRUE(renderer->SetFont(c.face, c.size, true, true, true, true)) << c.face << c.size;
    EXPECT_EQ(renderer->GetFaceName(), "t");
    EXPECT_EQ(renderer->GetSize(), 4);
    EXPECT_EQ(renderer->GetStyle(), kFontShadow);
    EXPECT_EQ(renderer->GetFont(), font);
  }
  // Text goes on in the old font and is cached under its own key.
  Cell cell = renderer->RenderChar('A', 0xFFFFFF, 0, 0);
  ASSERT_FALSE(cell.IsEmpty());
  EXPECT_EQ(cell.rect.height, 5);
  // The key holds face, text, shadow and outline colours, and PackGlyphCode of style, size and
  // code.
  EXPECT_EQ(GlyphCache().count({"t", 0xFFFFFF, 0, 0, PackGlyphCode(kFontShadow, 4, 'A')}), 1u);
  for (const auto& [key, value] : GlyphCache()) EXPECT_EQ(key.faceName, "t");
}

TEST_F(FontRendererTest, SetFontTakesTheFirstFontOfTheChainThatOpens) {
  auto first = NewRenderedFont();
  auto second = NewRenderedFont();
  // Neither font is asked to open anything beyond the first, so the first stays selected.
  CFontRenderer renderer({first, second}, SoftwareSurfaces(), kCharsetUtf8);
  ASSERT_FALSE(renderer.SetFont("t", 4, true, false, true, false));
  EXPECT_EQ(renderer.GetFont(), first);
  // GetSizeAndStyle keeps the size in the low byte and the style from bit 8 up: 4 | (bold |
  // underline) << 8.
  EXPECT_EQ(renderer.GetSizeAndStyle(), 4 | (kFontBold | kFontUnderline) << 8);
  // A style reached through SetStyle loses only the bits SetFont owns.
  renderer.SetStyle(kFontOutline | kFontUnusedFlag | kFontItalic);
  ASSERT_FALSE(renderer.SetFont("c", 4, false, false, false, true));
  // The expected result keeps outline, drops both italic and kFontUnusedFlag, and gains strikeout
  // from this SetFont call.
  EXPECT_EQ(renderer.GetStyle(), kFontOutline | kFontStrikeout);
}

TEST_F(FontRendererTest, CharacterCodesInBothEncodings) {
  // Empty font lists are enough, since decoding does not touch fonts.
  CFontRenderer sjis({}, SoftwareSurfaces(), kCharsetShiftJis);
  CFontRenderer utf8({}, SoftwareSurfaces(), kCharsetUtf8);
  struct Case {
    const CFontRenderer* renderer;
    std::string text;
    unsigned code;
  } cases[] = {
      {&sjis, "A", 0x41},           {&sjis, "\x82\xA0x", 0x82A0},  // あ
      {&sjis, "\x81\x40", 0x8140},  {&sjis, "\xB1", 0xB1},         // half-width katakana
      {&sjis, "\xE0\x40", 0xE040},  {&sjis, "\xA0", 0xA0},
      {&sjis, "\x82", 0x8200},      {&sjis, "", 0},
      {&utf8, "A", 0x41},           {&utf8, "\xE3\x81\x82", 0x3042},
      {&utf8, "\xF0\x9F\x98\x80", 0xD83D},  {&utf8, "\xE3\x81", 0},
  };
  // Only the first character is decoded; the trailing "x" after the pair does not change the code.
  for (const Case& c : cases) EXPECT_EQ(c.renderer->DecodeCharCode(c.text), c.code) << c.text;
}

TEST_F(FontRendererTest, ShiftJisFontsAnswerDoubleByteCodes) {
  // rft1 in a Shift_JIS game: the full-width space has a picture of its own.
  test::RftContents contents{"rft1", 1, {}};
  // Entries are indexed by RftEntryIndex with the format number and the double-byte code.
  contents.entries[RftEntryIndex(1, 0x82A0)] = test::GrayPng(2, 2, {255, 0, 0, 255});
  contents.entries[RftEntryIndex(1, 'A')] = test::GrayPng(1, 1, {255});
  dir_.Write("s_2.rft", test::BuildRft(contents));
  auto renderer = NewRenderer(kCharsetShiftJis);
  ASSERT_FALSE(renderer->SetFont("s", 2, false, false, false, false));
  unsigned code = renderer->DecodeCharCode("\x82\xA0");
  Cell cell = renderer->RenderChar(code, 0xFFFFFF, 0, 0);
  ASSERT_FALSE(cell.IsEmpty());
  EXPECT_EQ(test::Px(cell, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(test::Px(cell, 1, 0), 0x00FFFFFFu);
  // No picture for 0x8140 here: the space rule gives a blank of the size.
  Cell space = renderer->RenderChar(0x8140, 0xFFFFFF, 0, 0);
  EXPECT_EQ(space.rect.width, 2);
}

TEST_F(FontRendererTest, OverTheBudgetCellsAreLooseAndUncached) {
  auto renderer = NewRenderer();
  ASSERT_FALSE(renderer->SetFont("t", 4, false, false, false, false));
  // One page is 512 * 512 * 4 = 0x100000 bytes, so the budget leaves 10 bytes, too few for a
  // second page.
  SetGlyphCacheBudget(0x100000 + 10);
  Cell first = renderer->RenderChar('A', 1, 0, 0);  // makes the first page: 1 MiB used
  EXPECT_EQ(GlyphCacheBytesUsed(), 0x100000);
  EXPECT_EQ(GlyphCache().size(), 1u);
  // A different text colour makes a new key, which must be drawn on a loose surface sized to the
  // glyph.
  Cell loose = renderer->RenderChar('A', 2, 0, 0);
  ASSERT_FALSE(loose.IsEmpty());
  EXPECT_NE(loose.surface, first.surface);
  EXPECT_EQ(loose.rect, (TRect<float>{0, 0, 3, 4, 2, 3}));
  EXPECT_EQ(loose.surface->GetWidth(), 3);
  EXPECT_EQ(GlyphCache().size(), 1u);
  // The loose cell still carries the text colour 2 in its pixels.
  EXPECT_EQ(test::Px(loose, 1, 0), 0xFF000002u);
}

TEST_F(FontRendererTest, AtlasShelvesAndPages) {
  CFontRenderer::CAtlas atlas(SoftwareSurfaces());
  // Constructing the atlas already makes and counts its first page.
  EXPECT_EQ(GlyphCacheBytesUsed(), 512 * 512 * 4);
  std::shared_ptr<ISurface> firstPage = atlas.GetPage();
  ASSERT_TRUE(firstPage);
  EXPECT_EQ(firstPage->GetWidth(), 512);
  EXPECT_EQ(firstPage->GetFormat(), kFormatAlpha);

  struct Step {
    int w, h;
    float x, y;
    bool newPage;
  } steps[] = {
      {499, 10, 0, 0, false},   // cursor ends at 500
      {20, 30, 0, 11, false},   // does not fit after x = 500: next shelf below the 10-high one
      {12, 5, 21, 11, false},   // one pixel of gap
      {512, 470, 0, 42, false}, // 42 + 470 = 512 still fits
      {512, 1, 0, 0, true},     // nothing fits below the last shelf
  };
  for (const Step& s : steps) {
    Cell cell = atlas.AllocateCell(s.w, s.h);
    ASSERT_FALSE(cell.IsEmpty()) << s.w << "x" << s.h;
    EXPECT_EQ(cell.rect.left, s.x) << s.w << "x" << s.h;
    EXPECT_EQ(cell.rect.top, s.y) << s.w << "x" << s.h;
    EXPECT_EQ(cell.rect.right, s.x + s.w - 1);
    EXPECT_EQ(cell.surface != firstPage, s.newPage) << s.w << "x" << s.h;
  }
  EXPECT_EQ(GlyphCacheBytesUsed(), 2 * 512 * 512 * 4);
  // A width above the page size and a zero width are both refused without opening another page.
  EXPECT_TRUE(atlas.AllocateCell(513, 1).IsEmpty());
  EXPECT_TRUE(atlas.AllocateCell(0, 5).IsEmpty());
  EXPECT_EQ(GlyphCacheBytesUsed(), 2 * 512 * 512 * 4);

  // A surface maker that cannot make pages gives no cells.
  CFontRenderer::CAtlas broken([] { return std::shared_ptr<ISurface>(); });
  EXPECT_FALSE(broken.GetPage());
  EXPECT_TRUE(broken.AllocateCell(4, 4).IsEmpty());
}

// Colours are passed with a zero top byte; the coverage is a separate 0–255 argument, and `under`
// is the ARGB pixel already in the cell.
TEST(GlyphBlend, IntegerRule) {
  struct Case {
    std::uint32_t color;
    int a;
    std::uint32_t under, result;
  } cases[] = {
      {0x00FF0000, 255, 0x00000000, 0xFFFE0000},
      {0x00202020, 128, 0xFF808080, 0xFE4F4F4F},  // (63 + 16) / (254 / 255)
      {0x00FFFFFF, 0, 0xFF123456, 0xFF123456},    // a transparent source changes nothing
      {0x00000000, 255, 0xFFFFFFFF, 0xFF000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendGlyphPixel(c.color, c.a, c.under), c.result) << std::hex << c.under;
  }
}

}  // namespace
}  // namespace velmora
