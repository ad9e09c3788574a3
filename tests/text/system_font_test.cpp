// Installed faces and font files through FreeType. These use the IPA fonts
// that scripts/setup.sh installs and skip when the machine lacks them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/charset.h"
#include "text/freetype_font.h"
#include "text/system_font.h"
#include "text_test_support.h"

namespace velmora {
namespace {

// A Windows face name that is not installed here. The tests expect it to resolve to an installed
// IPA family.
const char kMsGothic[] = "ＭＳ ゴシック";
const char kMsGothicSjis[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";

// Looks only for the exact family name "IPAGothic".
bool HaveIpaGothic() {
  CSystemFont fill(kCharsetUtf8);  // the first one lists the installed names
  return InstalledFaceNames().count("IPAGothic") != 0;
}

// GTEST_SKIP returns from the enclosing function, so this macro skips the test only when written
// directly in the test body, before any checks.
#define REQUIRE_IPA_GOTHIC() \
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPA Gothic is not installed (scripts/setup.sh installs it)"

// Returns the file path of the face that "IPAGothic" resolves to, or an empty string when it does
// not resolve. The CSystemFont is built first, as in HaveIpaGothic, so that the name set is
// filled.
std::string IpaGothicFile() {
  CSystemFont fill(kCharsetUtf8);
  auto choice = ResolveInstalledFace("IPAGothic", kCharsetUtf8, false, false);
  return choice ? choice->font->file : std::string();
}

// The glyph's bitmap rows as bytes (only width bytes of each row).
std::vector<std::uint8_t> Rows(const GlyphRecord& g) {
  std::vector<std::uint8_t> out;
  // The pitch can be larger than the width (it is a multiple of 4), so copying only width bytes
  // per row lets bitmaps with different pitches compare equal.
  for (int y = 0; y < g.rows; ++y) {
    out.insert(out.end(), g.bitmap + y * g.pitch, g.bitmap + y * g.pitch + g.width);
  }
  return out;
}

TEST(InstalledFaces, WindowsNamesStandForInstalledJapaneseFonts) {
  CSystemFont font(kCharsetUtf8);  // fills the name set
  REQUIRE_IPA_GOTHIC();
  struct Case {
    const char* name;
    int mode;
    const char* prefix;  // of the family chosen
  } cases[] = {
      {kMsGothic, kCharsetUtf8, "IPA"},         {"MS Gothic", kCharsetUtf8, "IPA"},
      {kMsGothicSjis, kCharsetShiftJis, "IPA"}, {"ＭＳ 明朝", kCharsetUtf8, "IPA"},
      {"メイリオ", kCharsetUtf8, "IPA"},        {"MS UI Gothic", kCharsetUtf8, "IPA"},
      {"IPAGothic", kCharsetUtf8, "IPAGothic"},
  };
  // Each name, including the one given under kCharsetShiftJis, must resolve to a family whose name
  // starts with the prefix. rfind from position 0 returning 0 is that starts-with test.
  for (const Case& c : cases) {
    auto choice = ResolveInstalledFace(c.name, c.mode, false, false);
    ASSERT_TRUE(choice) << c.name;
    EXPECT_EQ(choice->family.rfind(c.prefix, 0), 0u) << c.name << " -> " << choice->family;
    EXPECT_FALSE(choice->font->file.empty());
  }
  // fontconfig would offer a fallback for anything; an unknown name is not
  // installed.
  EXPECT_FALSE(ResolveInstalledFace("No Such Face 123", kCharsetUtf8, false, false));
  EXPECT_FALSE(ResolveInstalledFace("", kCharsetUtf8, false, false));
  // IPA Gothic has no bold face: bold is synthesised.
  auto bold = ResolveInstalledFace(kMsGothic, kCharsetUtf8, true, true);
  ASSERT_TRUE(bold);
  EXPECT_TRUE(bold->synthesizeBold);
  EXPECT_TRUE(bold->synthesizeItalic);
}

TEST(InstalledFaces, GlyphsAndMetricsOfAnAliasedFace) {
  CSystemFont font(kCharsetUtf8);
  REQUIRE_IPA_GOTHIC();
  // OpenFont returns false on success, as do GetGlyph and SetFont in these tests.
  ASSERT_FALSE(font.OpenFont(kMsGothic, 128, 24, false, false, false));
  EXPECT_EQ(font.GetFontSize(), 24);
  // IPA Gothic keeps the half and full widths of the face it replaces.
  EXPECT_EQ(font.GetHalfWidthSpace(), 12);
  GlyphRecord g;
  // The space has an advance of 12, half of 24, and no bitmap, so bytesPerPixel is 0.
  ASSERT_FALSE(font.GetGlyph(0x20, g));
  EXPECT_EQ(g.advance, 12);
  EXPECT_EQ(g.bytesPerPixel, 0);
  ASSERT_FALSE(font.GetGlyph(0x3000, g));
  EXPECT_EQ(g.advance, 24);
  // あ is drawn with one byte of coverage per pixel and a full-width advance.
  ASSERT_FALSE(font.GetGlyph(0x3042, g));  // あ
  EXPECT_EQ(g.advance, 24);
  EXPECT_GE(g.height, 24);
  EXPECT_EQ(g.bytesPerPixel, 1);
  EXPECT_EQ(g.pitch % 4, 0);
  EXPECT_GT(g.width, 10);
  EXPECT_TRUE(font.GetGlyph(0xD800, g));  // a lone surrogate has no glyph
  // Bars lie inside the line cell.
  EXPECT_GT(font.GetUnderlineSize(), 0);
  EXPECT_LE(font.GetUnderlinePosition() + font.GetUnderlineSize(), 24);
  EXPECT_GT(font.GetStrikeoutPosition(), 0);
  EXPECT_LT(font.GetStrikeoutPosition(), font.GetAscent());

  // Shift_JIS codes reach the same glyph.
  CSystemFont sjis(kCharsetShiftJis);
  ASSERT_FALSE(sjis.OpenFont(kMsGothicSjis, 128, 24, false, false, false));
  // The same glyph reached through the Shift_JIS font must give byte-identical rows. The rows are
  // compared with Rows so that any pitch difference is ignored.
  GlyphRecord a, b;
  ASSERT_FALSE(font.GetGlyph(0x3042, a));
  std::vector<std::uint8_t> unicodeRows = Rows(a);
  ASSERT_FALSE(sjis.GetGlyph(0x82A0, b));
  EXPECT_EQ(Rows(b), unicodeRows);
  // 0x8140 gets the same 24-pixel advance as U+3000 above.
  ASSERT_FALSE(sjis.GetGlyph(0x8140, b));
  EXPECT_EQ(b.advance, 24);
}

TEST(InstalledFaces, SynthesisedBoldOverstrikesAndItalicLeans) {
  CSystemFont font(kCharsetUtf8);
  REQUIRE_IPA_GOTHIC();
  ASSERT_FALSE(font.OpenFont("IPAGothic", 128, 32, false, false, false));
  GlyphRecord g;
  ASSERT_FALSE(font.GetGlyph('l', g));
  GlyphRecord regular = g;
  std::vector<std::uint8_t> regularRows = Rows(g);

  // Synthesised bold widens the glyph and its advance by one pixel and keeps the left bearing. Its
  // rows must equal OverstrikeRows applied to the regular rows into rows one pixel wider.
  ASSERT_FALSE(font.OpenFont("IPAGothic", 128, 32, true, false, false));
  ASSERT_FALSE(font.GetGlyph('l', g));
  EXPECT_EQ(g.width, regular.width + 1);
  EXPECT_EQ(g.advance, regular.advance + 1);
  EXPECT_EQ(g.left, regular.left);
  std::vector<std::uint8_t> expected(static_cast<std::size_t>((regular.width + 1) * regular.rows));
  OverstrikeRows(regularRows.data(), regular.width, regular.width, regular.rows, expected.data(),
                 regular.width + 1);
  EXPECT_EQ(Rows(g), expected);

  // Italic leans: the ink of the top rows moves right against the bottom
  // rows' by the shear (about 0.21) times their distance.
  auto lean = [](const std::vector<std::uint8_t>& rows, int width) {
    int height = static_cast<int>(rows.size()) / width;
    auto centre = [&](int from, int to) {
      double sum = 0, weight = 0;
      for (int y = from; y < to; ++y) {
        for (int x = 0; x < width; ++x) {
          sum += x * rows[y * width + x];
          weight += rows[y * width + x];
        }
      }
      return weight > 0 ? sum / weight : 0;
    };
    // Only the top and bottom quarters count; the middle rows are left out.
    int quarter = height / 4;
    return centre(0, quarter) - centre(height - quarter, height);
  };
  ASSERT_FALSE(font.OpenFont("IPAGothic", 128, 32, false, true, false));
  ASSERT_FALSE(font.GetGlyph('l', g));
  EXPECT_EQ(g.advance, regular.advance);
  // The two quarter centres lie about three quarters of the glyph height apart (at h/8 and 7h/8),
  // so the shear adds about 0.21 times that to the lean. Subtracting the regular glyph's lean
  // removes the letter's own shape, leaving the shear within one pixel.
  double distance = 0.75 * regular.rows;
  EXPECT_NEAR(lean(Rows(g), g.width) - lean(regularRows, regular.width), 0.21 * distance, 1.0);
}

TEST(InstalledFaces, OverstrikeIsPixelExact) {
  const std::uint8_t src[] = {0, 200, 10,  //
                              90, 0, 255};
  std::uint8_t dst[2 * 4] = {};
  // Each output pixel is the larger of the source pixel and its left neighbour, widening each row
  // by one. Row one becomes 0, max(200,0)=200, max(10,200)=200, 10.
  OverstrikeRows(src, 3, 3, 2, dst, 4);
  const std::uint8_t expected[] = {0, 200, 200, 10,  //
                                   90, 90, 255, 255};
  EXPECT_TRUE(std::equal(std::begin(dst), std::end(dst), std::begin(expected)));
}

TEST(InstalledFaces, AFailedSwitchKeepsTheInstalledFaceDrawing) {
  CSystemFont probe(kCharsetUtf8);
  REQUIRE_IPA_GOTHIC();
  // The cache starts empty, so its first entry can only come from this test's render.
  ClearGlyphCache();
  CFontRenderer renderer({std::make_shared<CSystemFont>(kCharsetUtf8)},
                         [] { return std::make_shared<CSurface>(); }, kCharsetUtf8);
  ASSERT_FALSE(renderer.SetFont(kMsGothic, 24, false, false, false, false));
  // Switching to an unknown name fails, and rendering still uses the face set before it. The cell
  // is 24 wide and the cached glyph is keyed by the MS Gothic name.
  EXPECT_TRUE(renderer.SetFont("No Such Face 123", 24, false, false, false, false));
  auto cell = renderer.RenderChar(0x3042, 0xFFFFFF, 0, 0);
  ASSERT_FALSE(cell.IsEmpty());
  EXPECT_EQ(cell.rect.width, 24);
  EXPECT_EQ(GlyphCache().begin()->first.faceName, kMsGothic);
}

TEST(FreeTypeFonts, FacesAreReadOnceAndShared) {
  REQUIRE_IPA_GOTHIC();
  std::string file = IpaGothicFile();
  ASSERT_FALSE(file.empty());
  auto one = std::make_shared<CFreeTypeFont>(std::make_shared<CFileFactory>(), kCharsetUtf8);
  auto two = std::make_shared<CFreeTypeFont>(std::make_shared<CFileFactory>(), kCharsetShiftJis);
  // Two fonts open the same file at different sizes, and the registry holds a single face used by
  // both. The size check assumes no other live font holds a face at this point.
  ASSERT_FALSE(one->OpenFont(file, 128, 24, false, false, false));
  ASSERT_FALSE(two->OpenFont(file, 128, 16, false, false, false));
  ASSERT_EQ(FaceRegistry().size(), 1u);
  EXPECT_EQ(FaceRegistry().begin()->second->users, 2);

  // Each user keeps its own size on the shared face.
  GlyphRecord a, b;
  ASSERT_FALSE(one->GetGlyph(0x3042, a));
  EXPECT_EQ(a.advance, 24);
  EXPECT_EQ(a.height, 24);
  ASSERT_FALSE(two->GetGlyph(0x82A0, b));  // あ in Shift_JIS
  EXPECT_EQ(b.advance, 16);
  // Reading あ again after the 16-pixel font has used the face still gives 24, so the size is kept
  // per font, not per face.
  ASSERT_FALSE(one->GetGlyph(0x3042, a));
  EXPECT_EQ(a.advance, 24);
  EXPECT_GT(one->GetBaseline(), 16);
  EXPECT_LT(one->GetBaseline(), 24);

  // A file that is not there, or not a font, leaves the face in use.
  EXPECT_TRUE(one->OpenFont("no-such-font.ttf", 128, 24, false, false, false));
  test::TempDir dir;
  EXPECT_TRUE(one->OpenFont(dir.Write("bad.ttf", "not a font"), 128, 24, false, false, false));
  EXPECT_EQ(one->GetFileName(), file);
  ASSERT_FALSE(one->GetGlyph('A', a));
  EXPECT_EQ(FaceRegistry().size(), 1u);

  // Releasing each font lowers the user count, and the last release removes the face.
  one.reset();
  EXPECT_EQ(FaceRegistry().begin()->second->users, 1);
  two.reset();
  EXPECT_TRUE(FaceRegistry().empty());
}

TEST(FreeTypeFonts, TheStandardChainTriesFilesFirst) {
  REQUIRE_IPA_GOTHIC();
  ClearGlyphCache();
  auto files = std::make_shared<CFileFactory>();
  auto loaders = std::shared_ptr<CImageLoaders>(CImageLoaders::MakeStandard(files));
  CFontRenderer renderer(CFontRenderer::MakeStandardChain(files, loaders, kCharsetUtf8),
                         [] { return std::make_shared<CSurface>(); }, kCharsetUtf8);
  // The standard chain holds three fonts. A file path is taken by the first and an installed face
  // name by the third.
  ASSERT_EQ(renderer.GetFonts().size(), 3u);
  ASSERT_FALSE(renderer.SetFont(IpaGothicFile(), 24, false, false, false, false));
  EXPECT_EQ(renderer.GetFont(), renderer.GetFonts()[0]);
  ASSERT_FALSE(renderer.SetFont(kMsGothic, 24, false, false, false, false));
  EXPECT_EQ(renderer.GetFont(), renderer.GetFonts()[2]);
  // Outline and shadow widen the rendered cell by 3 pixels beyond the 24-pixel advance.
  renderer.SetStyle(renderer.GetStyle() | kFontOutline | kFontShadow);
  auto cell = renderer.RenderChar(0x6F22, 0xFFFFFF, 0, 0x808080);  // 漢
  ASSERT_FALSE(cell.IsEmpty());
  EXPECT_EQ(cell.rect.width, 24 + 3);
}

}  // namespace
}  // namespace velmora
