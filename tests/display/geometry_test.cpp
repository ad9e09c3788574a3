/*
 * Unit tests for the 2D affine matrix, the pixel-inclusive rectangle and the pixel surface. The
 * matrix tests trace worked numbers through Apply, Translate, Invert, Multiply, Snap and the
 * comparisons. The surface tests cover Create's refusals, where true means failure and the surface
 * is left empty. They also cover per-format pixel access, where Gray8 keeps one byte and the
 * colour formats keep four, and padded surfaces whose Unlock copies edge pixels into one column
 * and one row of padding.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "display/geometry.h"
#include "display/surface.h"

namespace velmora {
namespace {

// Argument order a, b, tx, c, d, ty follows the layout the tests rely on: x' = a·x + b·y + tx and
// y' = c·x + d·y + ty.
void ExpectMatrix(const CMatrix2D& m, float a, float b, float tx, float c, float d, float ty) {
  EXPECT_FLOAT_EQ(m.a, a);
  EXPECT_FLOAT_EQ(m.b, b);
  EXPECT_FLOAT_EQ(m.tx, tx);
  EXPECT_FLOAT_EQ(m.c, c);
  EXPECT_FLOAT_EQ(m.d, d);
  EXPECT_FLOAT_EQ(m.ty, ty);
}

TEST(Matrix, IdentityTranslateAndApply) {
  CMatrix2D m;
  ExpectMatrix(m, 1, 0, 0, 0, 1, 0);
  m = {2, 1, 10, 0, 3, 20};
  // Apply(1, 2) with {2, 1, 10, 0, 3, 20}: x = 2·1 + 1·2 + 10 = 14 and y = 0·1 + 3·2 + 20 = 26.
  TPoint<float> p = m.Apply(1, 2);
  EXPECT_FLOAT_EQ(p.x, 2 + 2 + 10);
  EXPECT_FLOAT_EQ(p.y, 6 + 20);
  m.Translate(1, 1);  // the point moves first, then the matrix applies
  // Worked: tx = 10 + 2·1 + 1·1 = 13 and ty = 20 + 0·1 + 3·1 = 23, while the linear part stays
  // unchanged.
  ExpectMatrix(m, 2, 1, 13, 0, 3, 23);
}

TEST(Matrix, InverseUndoesTheMappingAndSingularStays) {
  // Its determinant is 2·3 − 1·(−1) = 7, so an inverse exists and the round trip of (4, −2) must
  // come back within 1e-5.
  CMatrix2D m{2, 1, 5, -1, 3, 7};
  CMatrix2D inv = m;
  inv.Invert();
  TPoint<float> p = m.Apply(4, -2);
  TPoint<float> back = inv.Apply(p.x, p.y);
  EXPECT_NEAR(back.x, 4, 1e-5);
  EXPECT_NEAR(back.y, -2, 1e-5);
  CMatrix2D product = m;
  product.Multiply(inv);
  for (float v : {product.a - 1, product.b, product.tx, product.c, product.d - 1, product.ty}) {
    EXPECT_NEAR(v, 0, 1e-5);
  }

  // Its determinant is 1·4 − 2·2 = 0, and Invert is expected to leave such a matrix exactly as it
  // was.
  CMatrix2D singular{1, 2, 3, 2, 4, 6};
  CMatrix2D copy = singular;
  copy.Invert();
  ExpectMatrix(copy, 1, 2, 3, 2, 4, 6);
}

TEST(Matrix, SnappingAndComparison) {
  CMatrix2D m{1e-8f, -1e-7f, 2e-7f, 0.5f, 1, -1e-9f};
  // The test expects 1e-8, −1e-7 and −1e-9 to become 0, while 2e-7 in tx and the ordinary values
  // stay.
  m.Snap();
  ExpectMatrix(m, 0, 0, 2e-7f, 0.5f, 1, 0);

  CMatrix2D base{1, 0, 10, 0, 1, 20};
  CMatrix2D near = base;
  near.tx += 1e-7f;  // below 2^-23 difference
  EXPECT_TRUE(base.Equals(near));
  CMatrix2D moved = base;
  moved.tx += 1;
  EXPECT_FALSE(base.Equals(moved));
  // SameLinearPart compares only a, b, c and d, so a one-unit difference in tx still matches, and
  // changing a does not.
  EXPECT_TRUE(base.SameLinearPart(moved));
  CMatrix2D scaled = base;
  scaled.a = 2;
  EXPECT_FALSE(base.SameLinearPart(scaled));
}

TEST(Rect, PixelInclusiveAndInclude) {
  // Edges are inclusive: right = 0 + 100 − 1 = 99 and bottom = 0 + 50 − 1 = 49.
  TRect<float> r = TRect<float>::FromSize(0, 0, 100, 50);
  EXPECT_EQ(r.right, 99);
  EXPECT_EQ(r.bottom, 49);
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_TRUE(TRect<float>{}.IsEmpty());

  TRect<float> grow{};
  // Including a point in an empty rect yields a 1x1 rect at exactly that point.
  grow.Include(5, 7);
  EXPECT_EQ(grow, TRect<float>::FromSize(5, 7, 1, 1));
  grow.Include(-2, 10);
  // After adding (−2, 10), x spans −2..5 (8 pixels) and y spans 7..10 (4 pixels), both inclusive.
  EXPECT_EQ(grow, (TRect<float>{-2, 7, 8, 4, 5, 10}));
}

TEST(Surface, CreateFormatsAndRefusals) {
  struct Case {
    int width, height, format;
    bool fails;
    int bpp;
  } cases[] = {
      {4, 3, kFormatGray8, false, 1},
      {4, 3, kFormatOpaque, false, 4},
      {4, 3, kFormatAlpha, false, 4},
      {4, 3, 3, true, 0},
      {4, 3, -1, true, 0},
      {0, 3, kFormatAlpha, true, 0},
      {4, -1, kFormatAlpha, true, 0},
      {65536, 65536, kFormatAlpha, true, 0},       // 16 GiB: over the cap
      {0x7FFFFFFF, 0x7FFFFFFF, kFormatAlpha, true, 0},  // overflows 32 and 64-bit-naive sums
  };
  for (const Case& c : cases) {
    CSurface s;
    ASSERT_FALSE(s.Create(2, 2, kFormatAlpha, 0));  // a failed Create empties it
    // Create returns true on failure. The flags argument 1 is checked later to come back unchanged
    // from GetFlags.
    EXPECT_EQ(s.Create(c.width, c.height, c.format, 1), c.fails) << c.width << "x" << c.height;
    EXPECT_EQ(s.GetBytesPerPixel(), c.bpp);
    if (c.fails) {
      EXPECT_EQ(s.GetWidth(), 0);
      EXPECT_EQ(s.GetRow(0), nullptr);
      EXPECT_EQ(s.GetSize(), 0u);
    } else {
      EXPECT_EQ(s.GetWidth(), c.width);
      EXPECT_EQ(s.GetAllocWidth(), c.width);
      // Without padding, the pitch is width times bytes per pixel, e.g. 4·4 = 16 for the colour
      // formats and 4·1 = 4 for Gray8.
      EXPECT_EQ(s.GetPitch(), c.width * c.bpp);
      EXPECT_EQ(s.GetSize(), static_cast<std::size_t>(c.width * c.height * c.bpp));
      EXPECT_EQ(s.GetFlags(), 1u);
      EXPECT_EQ(s.GetFormat(), c.format);
    }
  }
}

TEST(Surface, PixelsFillClearAndRows) {
  CSurface gray;
  ASSERT_FALSE(gray.Create(3, 2, kFormatGray8, 0));
  gray.Lock();
  // A Gray8 surface keeps only the low byte, 0x78, of the fill value.
  gray.Fill(0x12345678);
  EXPECT_EQ(gray.GetPixel({2, 1}), 0x78u);  // the byte itself
  gray.GetRow(1)[0] = 9;
  EXPECT_EQ(gray.GetPixel({0, 1}), 9u);
  // x = 3 is past the width of 3, so GetPixel is expected to answer 0 there.
  EXPECT_EQ(gray.GetPixel({3, 0}), 0u);
  EXPECT_EQ(gray.GetRow(2), nullptr);
  EXPECT_EQ(gray.GetRow(-1), nullptr);
  gray.Unlock();

  CSurface color;
  ASSERT_FALSE(color.Create(2, 2, kFormatAlpha, 0));
  // GetPixel packs the pixel as 0xAARRGGBB, and the checks below show the memory order.
  color.Fill(0x80FF2010);
  const std::uint8_t* px = color.GetRow(1) + 4;
  EXPECT_EQ(px[0], 0x10);  // blue, green, red, alpha in memory
  EXPECT_EQ(px[1], 0x20);
  EXPECT_EQ(px[2], 0xFF);
  EXPECT_EQ(px[3], 0x80);
  EXPECT_EQ(color.GetPixel({1, 1}), 0x80FF2010u);
  color.Clear();
  EXPECT_EQ(color.GetPixel({1, 1}), 0u);
}

TEST(Surface, UnlockReplicatesEdgesIntoPadding) {
  CSurface s;
  // The pitch follows the allocated width, 4·4 = 16, while GetSize counts only the 3x2 visible
  // pixels, 3·2·4 = 24.
  ASSERT_FALSE(s.CreatePadded(3, 2, 4, 4, kFormatOpaque, 0));
  EXPECT_EQ(s.GetPitch(), 16);
  EXPECT_EQ(s.GetSize(), 3u * 2 * 4);
  s.Lock();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Each pixel carries its own position, y·16 + x, so a copied value shows where it came from.
      std::uint32_t v = 0xFF000000u | static_cast<std::uint32_t>(y * 16 + x);
      std::memcpy(s.GetRow(y) + x * 4, &v, 4);
    }
  }
  s.Unlock();
  // Unlock copies column 2 into column 3, row 1 into row 2, and pixel (2, 1) into the corner (3,
  // 2).
  EXPECT_EQ(s.GetPixel({3, 0}), s.GetPixel({2, 0}));
  EXPECT_EQ(s.GetPixel({3, 1}), s.GetPixel({2, 1}));
  EXPECT_EQ(s.GetPixel({1, 2}), s.GetPixel({1, 1}));
  EXPECT_EQ(s.GetPixel({3, 2}), s.GetPixel({2, 1}));
  EXPECT_EQ(s.GetPixel({1, 3}), 0u);  // only one row of padding is refreshed

  CSurface exact;  // no padding: Unlock copies nothing and stays in bounds
  ASSERT_FALSE(exact.Create(1, 1, kFormatGray8, 0));
  exact.GetRow(0)[0] = 7;
  exact.Unlock();
  EXPECT_EQ(exact.GetPixel({0, 0}), 7u);
  // An allocated width of 3 is smaller than the width of 4, so CreatePadded refuses it.
  EXPECT_TRUE(exact.CreatePadded(4, 4, 3, 4, kFormatGray8, 0));
}

}  // namespace
}  // namespace velmora
