/*
 * Tests CDisplayObject's defaults, setters, dirty-bit bookkeeping, local and world transforms,
 * bounds and outline, and the lenient property parsers. Most tests use CRecordingObject from the
 * support header, which logs each update and render and keeps the last matrix, alpha and dirty
 * bits it saw. Dirty-bit tests first call Render and ClearHandled to start from zero flags. Each
 * bit value is checked against what the objects report.
 */
#include <gtest/gtest.h>

#include <functional>

#include "display/basic_properties.h"
#include "display/display_object.h"
#include "display_test_support.h"

namespace velmora {
namespace {

using test::CRecordingObject;
using test::WalkLog;

TEST(DisplayObject, DefaultsMatchTheFieldTable) {
  CDisplayObject o;
  EXPECT_EQ(o.GetLeft(), 0);
  EXPECT_EQ(o.GetAlpha(), 1.0f);
  EXPECT_EQ(o.GetXScale(), 1.0f);
  EXPECT_EQ(o.GetYScale(), 1.0f);
  EXPECT_TRUE(o.GetVisible());
  EXPECT_TRUE(o.GetClip().IsEmpty());
  EXPECT_EQ(o.GetLayerMode(), 0);
  EXPECT_EQ(o.GetColorMultiply(), 0u);
  // A new object starts with 0x05 dirty, so its first Render sees a full transform change.
  EXPECT_EQ(o.GetDirtyFlags(), 5u);
  EXPECT_EQ(o.GetWidth(), 0);
}

TEST(DisplayObject, SettersMarkTheirBitsOnlyOnChange) {
  struct Case {
    const char* name;
    std::function<void(IDisplayObject&)> set;
    std::function<bool(const IDisplayObject&)> check;
    std::uint32_t bits;
  } cases[] = {
      {"left", [](auto& o) { o.SetLeft(3); }, [](auto& o) { return o.GetLeft() == 3; }, 0x01},
      {"top", [](auto& o) { o.SetTop(4); }, [](auto& o) { return o.GetTop() == 4; }, 0x01},
      {"alpha", [](auto& o) { o.SetAlpha(0.5f); }, [](auto& o) { return o.GetAlpha() == 0.5f; },
       0x02},
      {"anchorx", [](auto& o) { o.SetAnchorX(1); }, [](auto& o) { return o.GetAnchorX() == 1; },
       0x01},
      {"anchory", [](auto& o) { o.SetAnchorY(1); }, [](auto& o) { return o.GetAnchorY() == 1; },
       0x01},
      {"xscale", [](auto& o) { o.SetXScale(2); }, [](auto& o) { return o.GetXScale() == 2; },
       0x05},
      {"yscale", [](auto& o) { o.SetYScale(2); }, [](auto& o) { return o.GetYScale() == 2; },
       0x05},
      {"rotate", [](auto& o) { o.SetRotate(30); }, [](auto& o) { return o.GetRotate() == 30; },
       0x05},
      {"reversex", [](auto& o) { o.SetReverseX(true); }, [](auto& o) { return o.GetReverseX(); },
       0x05},
      {"reversey", [](auto& o) { o.SetReverseY(true); }, [](auto& o) { return o.GetReverseY(); },
       0x05},
      {"clip", [](auto& o) { o.SetClip(TRect<float>::FromSize(0, 0, 2, 2)); },
       [](auto& o) { return o.GetClip().right == 1; }, 0x04},
      {"layermode", [](auto& o) { o.SetLayerMode(1); },
       [](auto& o) { return o.GetLayerMode() == 1; }, 0x08},
      {"layermode 3", [](auto& o) { o.SetLayerMode(3); },
       [](auto& o) { return o.GetLayerMode() == 3; }, 0x18},
      {"negative", [](auto& o) { o.SetNegative(true); }, [](auto& o) { return o.GetNegative(); },
       0x04},
      {"grayscale", [](auto& o) { o.SetGrayscale(true); },
       [](auto& o) { return o.GetGrayscale(); }, 0x04},
      {"colormultiply", [](auto& o) { o.SetColorMultiply(0xFF0000); },
       [](auto& o) { return o.GetColorMultiply() == 0xFF0000u; }, 0x04},
      {"visible", [](auto& o) { o.SetVisible(false); }, [](auto& o) { return !o.GetVisible(); },
       0x20},
  };
  for (const Case& c : cases) {
    CRecordingObject o("o", nullptr);
    // Rendering and then clearing absorbs the initial 0x05, so the only bits left are the ones the
    // setter adds.
    o.Render(CMatrix2D{}, 1.0f);  // handles the initial 0x05
    o.ClearHandled();
    ASSERT_EQ(o.GetDirtyFlags(), 0u);
    c.set(o);
    EXPECT_TRUE(c.check(o)) << c.name;
    EXPECT_EQ(o.GetDirtyFlags(), c.bits) << c.name;
    o.Render(CMatrix2D{}, 1.0f);
    o.ClearHandled();
    c.set(o);  // the same value again marks nothing
    // Raw flags are masked with ~0x10, so bit 0x10, which layer mode 3 also sets, may stay set
    // without failing the no-change check.
    EXPECT_EQ(o.GetRawDirtyFlags() & ~0x10u, 0u) << c.name;
  }
}

TEST(DisplayObject, RotationIsNormalised) {
  struct Case {
    // Normalising keeps the sign and takes the remainder modulo 360: 370 gives 10, -370 gives -10,
    // 720.25 gives 0.25, and 359.5 is unchanged.
    float in, out;
  } cases[] = {{370, 10}, {-370, -10}, {360, 0}, {359.5f, 359.5f}, {720.25f, 0.25f}, {-45, -45}};
  for (const Case& c : cases) {
    CDisplayObject o;
    o.SetRotate(c.in);
    EXPECT_FLOAT_EQ(o.GetRotate(), c.out) << c.in;
  }
  CDisplayObject o;
  o.SetRotate(10);
  o.ClearHandled();
  std::uint32_t before = o.GetRawDirtyFlags();
  // The no-change check compares the normalised value, so 370 counts as the stored 10.
  o.SetRotate(370);  // stores 10 again: nothing changes
  EXPECT_EQ(o.GetRawDirtyFlags(), before);
}

TEST(DisplayObject, TransparentNodeReportsNoAppearanceChange) {
  CRecordingObject o("o", nullptr);
  o.SetAlpha(0);
  o.Render(CMatrix2D{}, 1.0f);
  o.ClearHandled();
  o.SetNegative(true);
  // The appearance bit is still held in the raw flags, but GetDirtyFlags hides it while alpha is
  // 0.
  EXPECT_EQ(o.GetRawDirtyFlags(), 0x04u);
  EXPECT_EQ(o.GetDirtyFlags(), 0u);
  o.SetLeft(5);
  // Adding the position bit 0x01 makes the held 0x04 reported again, giving 0x05.
  EXPECT_EQ(o.GetDirtyFlags(), 0x05u);
}

TEST(DisplayObject, LocalTransformPivotsOnTheAnchor) {
  CDisplayObject o;
  o.SetLeft(100);
  o.SetTop(50);
  o.SetAnchorX(10);
  o.SetAnchorY(20);
  o.SetRotate(90);
  CMatrix2D m;
  o.ApplyLocalTransform(m);
  // The anchor stays at (left + anchorx, top + anchory).
  TPoint<float> anchor = m.Apply(10, 20);
  // Anchor (10, 20) lands at (100 + 10, 50 + 20), so rotation and scale pivot there.
  EXPECT_FLOAT_EQ(anchor.x, 110);
  EXPECT_FLOAT_EQ(anchor.y, 70);
  // Clockwise on a y-down screen: a point right of the anchor goes below it.
  TPoint<float> right = m.Apply(20, 20);
  EXPECT_FLOAT_EQ(right.x, 110);
  EXPECT_FLOAT_EQ(right.y, 80);
  // a is the cosine term of the matrix, and it must compare exactly equal to 0.
  EXPECT_EQ(m.a, 0);  // cos(90) noise snapped to exactly 0

  CDisplayObject s;
  s.SetXScale(2);
  s.SetYScale(0.5f);
  s.SetReverseX(true);
  CMatrix2D n;
  s.ApplyLocalTransform(n);
  TPoint<float> p = n.Apply(3, 4);
  // Reverse X negates the x scale: 3 x 2 x -1 = -6 and 4 x 0.5 = 2. With no anchor the pivot is
  // the origin.
  EXPECT_FLOAT_EQ(p.x, -6);
  EXPECT_FLOAT_EQ(p.y, 2);
}

TEST(DisplayObject, WalkComputesWorldMatrixAndHandledBits) {
  WalkLog log;
  CRecordingObject o("o", &log, 10, 10);
  o.SetLeft(5);
  o.SetAlpha(0.5f);
  o.Update(CMatrix2D::Translation(100, 0), 0.8f);
  // World tx is the parent's 100 plus left 5. The alpha passed to OnUpdate is 0.5 x 0.8 = 0.4.
  EXPECT_FLOAT_EQ(o.GetWorldMatrix().tx, 105);
  EXPECT_FLOAT_EQ(o.lastAlpha, 0.4f);
  o.Render(CMatrix2D::Translation(100, 0), 0.8f);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"o:update", "o:render"}));
  // After one update and render, the handled bits are 0x2F.
  EXPECT_EQ(o.GetHandledFlags(), 0x2Fu);
  o.ClearHandled();
  EXPECT_EQ(o.GetDirtyFlags(), 0u);

  // A parent move adds 0x01 to the local dirty bits, a parent scale 0x05.
  o.Render(CMatrix2D::Translation(110, 0), 1.0f);
  EXPECT_EQ(o.lastDirty, 0x01u);
  EXPECT_FLOAT_EQ(o.GetWorldMatrix().tx, 115);
  // Under a parent scale of 2, tx = 110 + 2 x 5 = 120, and the child sees 0x05 rather than 0x01.
  o.Render(CMatrix2D{2, 0, 110, 0, 2, 0}, 1.0f);
  EXPECT_EQ(o.lastDirty, 0x05u);
  EXPECT_FLOAT_EQ(o.GetWorldMatrix().tx, 120);
  o.ClearHandled();
  o.Render(CMatrix2D{2, 0, 110, 0, 2, 0}, 1.0f);
  // After ClearHandled, an unchanged parent matrix reports no dirty bits.
  EXPECT_EQ(o.lastDirty, 0u);
}

TEST(DisplayObject, HiddenZeroScaledAndTransparentNodesDrawNothing) {
  WalkLog log;
  CRecordingObject o("o", &log, 1, 1);
  o.SetXScale(0);
  o.Render(CMatrix2D{}, 1.0f);
  EXPECT_TRUE(o.GetVisible());
  // A zero scale returns before any bit is handled, and the visible flag is left alone.
  EXPECT_EQ(o.GetHandledFlags(), 0u);  // skipped before anything is marked
  o.SetXScale(1);
  o.SetVisible(false);
  o.Render(CMatrix2D{}, 1.0f);
  // A hidden node still handles 0x21.
  EXPECT_EQ(o.GetHandledFlags(), 0x21u);
  o.SetVisible(true);
  // A combined alpha of 1e-8 counts as transparent: neither hook is logged, and the appearance bit
  // is not handled.
  o.Render(CMatrix2D{}, 1e-8f);
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(o.GetHandledFlags() & 0x04u, 0u);
}

TEST(DisplayObject, BoundsAndOutline) {
  CRecordingObject o("o", nullptr, 10, 4);
  o.SetLeft(100);
  o.SetTop(200);
  TRect<float> rect{};
  o.ExtendBounds(rect, CMatrix2D{}, false);
  EXPECT_EQ(rect, TRect<float>::FromSize(100, 200, 10, 4));
  std::vector<Polygon> polygons;
  // With the last argument true, the polygon's third corner is (10, 4), so neither the translation
  // nor left/top is added.
  o.CollectOutline(polygons, CMatrix2D::Translation(1, 1), true);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0][2], (TPoint<float>{10, 4}));
  CDisplayObject empty;
  // An object with zero width and height leaves the rectangle as it was.
  empty.ExtendBounds(rect, CMatrix2D{}, false);
  EXPECT_EQ(rect, TRect<float>::FromSize(100, 200, 10, 4));
}

TEST(BasicProperties, ParsesEveryPropertyLeniently) {
  CDisplayObject o;
  ApplyBasicProperties(o, {{"left", "12.5"},
                           {"top", "abc"},
                           {"alpha", "51"},
                           {"anchorx", "3px"},
                           {"rotate", "370"},
                           {"xscale", "150"},
                           {"yscale", "50"},
                           {"reversex", "0"},
                           {"reversey", "yes"},
                           {"clip", "0,0,100,50"},
                           {"layermode", "screen"},
                           {"negative", "1"},
                           {"colormultiply", "0xff0000"},
                           {"visible", "0"}});
  EXPECT_FLOAT_EQ(o.GetLeft(), 12.5f);
  EXPECT_EQ(o.GetTop(), 0);
  // Alpha is read on a 0 to 255 scale (51 / 255 = 0.2), while xscale and yscale are read as
  // percentages.
  EXPECT_FLOAT_EQ(o.GetAlpha(), 0.2f);
  EXPECT_EQ(o.GetAnchorX(), 3);
  EXPECT_FLOAT_EQ(o.GetRotate(), 10);
  EXPECT_FLOAT_EQ(o.GetXScale(), 1.5f);
  EXPECT_FLOAT_EQ(o.GetYScale(), 0.5f);
  EXPECT_FALSE(o.GetReverseX());
  EXPECT_TRUE(o.GetReverseY());
  // The last two clip fields are the inclusive right and bottom edges: 0 + 100 - 1 and 0 + 50 - 1.
  EXPECT_EQ(o.GetClip(), (TRect<float>{0, 0, 100, 50, 99, 49}));
  // The word "screen" maps to layer mode 4.
  EXPECT_EQ(o.GetLayerMode(), 4);
  EXPECT_TRUE(o.GetNegative());
  EXPECT_FALSE(o.GetGrayscale());
  EXPECT_EQ(o.GetColorMultiply(), 0xFF0000u);
  EXPECT_FALSE(o.GetVisible());

  // A malformed clip and an unknown mode word are ignored. Hex colours are accepted without the 0x
  // prefix.
  ApplyBasicProperties(o, {{"clip", "1,2,3"}, {"layermode", "overlay"}, {"colormultiply", "ff0000"}});
  EXPECT_EQ(o.GetClip().width, 100);  // three items: unchanged
  EXPECT_EQ(o.GetLayerMode(), 4);     // unknown word: unchanged
  EXPECT_EQ(o.GetColorMultiply(), 0xFF0000u);
}

TEST(BasicProperties, NumberReaders) {
  struct FloatCase {
    const char* text;
    double value;
  } floats[] = {{"1.5", 1.5}, {" -2e2x", -200}, {"0x10", 0}, {"inf", 0}, {".5", 0.5},
                {"-", 0},     {"3e", 3},        {"", 0}};
  for (const auto& c : floats) EXPECT_DOUBLE_EQ(ParseFloatLenient(c.text), c.value) << c.text;
  struct HexCase {
    const char* text;
    std::uint32_t value;
  } hexes[] = {{"ff0000", 0xFF0000},    {"0xFF0000", 0xFF0000}, {"0X1g", 1},
               {"zz", 0},               {"123456789", 0xFFFFFFFF}, {"-1", 0xFFFFFFFF},
               {"ffffffff", 0xFFFFFFFF}};
  for (const auto& c : hexes) EXPECT_EQ(ParseHex32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace velmora
