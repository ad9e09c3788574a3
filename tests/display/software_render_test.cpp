// The software renderer: preparing a layer (pass-through, nearest with a
// clip, bilinear, rotation bounds, cuts), the rule mask, the pending-clear
// copy, and a small tree drawn into a back buffer, checked pixel by pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "display/gdi_renderer.h"
#include "display/renderer_layer.h"
#include "display/velmora_layer.h"

namespace velmora {
namespace {

using Pixel = std::array<int, 4>;

std::shared_ptr<CSurface> Solid(int w, int h, int format, Pixel p) {
  auto s = std::make_shared<CSurface>();
  EXPECT_FALSE(s->Create(w, h, format, 0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 4; ++k) s->GetRow(y)[x * 4 + k] = static_cast<std::uint8_t>(p[k]);
    }
  }
  return s;
}

Pixel At(ISurface& s, int x, int y) {
  const std::uint8_t* p = s.GetRow(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

class CCountingPresenter : public IFramePresenter {
 public:
  void Present(ISurface& backBuffer) override {
    ++frames;
    first = At(backBuffer, 0, 0);
  }
  int frames = 0;
  Pixel first{};
};

class SoftwareRender : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_ = std::make_shared<CGdiRenderer>(20, 20);
    ASSERT_FALSE(renderer_->Initialize(nullptr));
    renderer_->SetBlendRoutines(*GetBlendRoutines(BlendVariant::kScalar));
  }
  std::shared_ptr<CLayer> Layer(std::shared_ptr<ISurface> surface) {
    auto layer = std::static_pointer_cast<CLayer>(renderer_->CreateLayer());
    layer->SetSurface(std::move(surface));
    return layer;
  }
  // One frame of a lone layer: the walk the stage does.
  void Draw(CLayer& layer) {
    layer.Update(CMatrix2D{}, 1.0f);
    layer.Render(CMatrix2D{}, 1.0f);
    layer.ClearHandled();
  }
  std::shared_ptr<CGdiRenderer> renderer_;
};

TEST_F(SoftwareRender, InitializeNeedsASize) {
  CGdiRenderer none(0, 0);
  EXPECT_TRUE(none.Initialize(nullptr));
  EXPECT_EQ(none.GetDrawTarget(), nullptr);
  EXPECT_EQ(renderer_->GetWidth(), 20);
  EXPECT_EQ(renderer_->GetBackBuffer().GetFormat(), kFormatOpaque);
}

TEST_F(SoftwareRender, IdentityUsesTheSurfaceItself) {
  auto surface = Solid(4, 3, kFormatAlpha, {10, 20, 30, 255});
  auto layer = Layer(surface);
  layer->SetLeft(5);
  layer->SetTop(6);
  Draw(*layer);
  EXPECT_TRUE(layer->IsPassThrough());
  EXPECT_EQ(layer->GetPreparedSurface(), surface);
  EXPECT_EQ(layer->GetPreparedRect(), TRect<int>::FromSize(5, 6, 4, 3));
  CSurface& back = renderer_->GetBackBuffer();
  // d + (255 x (s - d) >> 8) from a cleared target.
  EXPECT_EQ(At(back, 5, 6), (Pixel{9, 19, 29, 0}));
  EXPECT_EQ(At(back, 8, 8), (Pixel{9, 19, 29, 0}));
  EXPECT_EQ(At(back, 9, 8), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(At(back, 5, 9), (Pixel{0, 0, 0, 0}));
}

// A clip of (2, 1, 3, 2) shows source columns 2-4 of rows 1-2 at the
// layer's origin, sampled nearest.
TEST_F(SoftwareRender, ClipIsSampledNearest) {
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(surface->Create(6, 4, kFormatOpaque, 0));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      std::uint8_t* p = surface->GetRow(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x + 10 * y), p[1] = 1, p[2] = 2, p[3] = 255;
    }
  }
  auto layer = Layer(surface);
  layer->SetLeft(1);
  layer->SetClip(TRect<float>::FromSize(2, 1, 3, 2));
  Draw(*layer);
  EXPECT_FALSE(layer->IsPassThrough());
  ASSERT_EQ(layer->GetPreparedRect(), TRect<int>::FromSize(1, 0, 3, 2));
  ISurface& prepared = *layer->GetPreparedSurface();
  EXPECT_EQ(At(prepared, 0, 0), (Pixel{12, 1, 2, 255}));
  EXPECT_EQ(At(prepared, 2, 1), (Pixel{24, 1, 2, 255}));
  // Opaque full opacity copies rows.
  EXPECT_EQ(At(renderer_->GetBackBuffer(), 1, 0), (Pixel{12, 1, 2, 255}));
  EXPECT_EQ(At(renderer_->GetBackBuffer(), 3, 1), (Pixel{24, 1, 2, 255}));
  EXPECT_EQ(At(renderer_->GetBackBuffer(), 4, 1), (Pixel{0, 0, 0, 0}));
}

// Scale 2 of a 2x2 picture: the rectangle covers pixel centres 1-3; target
// pixel (1, 1) reads source (0.5, 0.5), weights 64, 65, 64, 65; the others
// lie on the right or bottom edge and copy.
TEST_F(SoftwareRender, ScaledLayerIsBilinear) {
  auto surface = std::make_shared<CSurface>();
  ASSERT_FALSE(surface->Create(2, 2, kFormatAlpha, 0));
  const int values[4] = {0, 100, 200, 255};
  for (int i = 0; i < 4; ++i) std::memset(surface->GetRow(i / 2) + (i % 2) * 4, values[i], 4);
  auto layer = Layer(surface);
  layer->SetXScale(2);
  layer->SetYScale(2);
  Draw(*layer);
  ASSERT_EQ(layer->GetPreparedRect(), TRect<int>::FromSize(1, 1, 3, 3));
  ISurface& p = *layer->GetPreparedSurface();
  // (0 x 64 >> 8) + (100 x 65 >> 8) + (200 x 64 >> 8) + (255 x 65 >> 8) = 25 + 50 + 64.
  EXPECT_EQ(At(p, 0, 0)[0], 139);
  EXPECT_EQ(At(p, 1, 0)[0], 100);
  EXPECT_EQ(At(p, 0, 1)[0], 200);
  EXPECT_EQ(At(p, 2, 2)[0], 255);
}

// 45 degrees about the top-left corner at (50, 50) on a 100x100 target: the
// pixel centres land between x 43.6 and 56.4, y 50.7 and 63.4. An opaque
// picture leaves the rectangle's corners (outside the picture) untouched.
TEST_F(SoftwareRender, RotatedBoundsAndUncoveredCorners) {
  auto big = std::make_shared<CGdiRenderer>(100, 100);
  ASSERT_FALSE(big->Initialize(nullptr));
  big->GetBackBuffer().Fill(0xFF070707);
  auto layer = std::static_pointer_cast<CLayer>(big->CreateLayer());
  layer->SetSurface(Solid(10, 10, kFormatOpaque, {0, 0, 0, 255}));
  layer->SetLeft(50);
  layer->SetTop(50);
  layer->SetRotate(45);
  Draw(*layer);
  EXPECT_EQ(layer->GetPreparedRect(), TRect<int>::FromSize(43, 50, 14, 14));
  CSurface& back = big->GetBackBuffer();
  EXPECT_EQ(At(back, 43, 50), (Pixel{7, 7, 7, 255}));
  EXPECT_EQ(At(back, 56, 63), (Pixel{7, 7, 7, 255}));
  const Pixel inside = At(back, 50, 56);
  EXPECT_EQ(inside[0] + inside[1] + inside[2], 0);
  // The first row touches the picture only around x = 50.
  const SampleSpan& top = layer->GetPreparedSpans().front();
  EXPECT_LT(top.end - top.begin, 3);
}

// A layer cut by the target's edge is prepared again next frame even when
// nothing changed; an uncut one is not.
TEST_F(SoftwareRender, CutLayersAreRedone) {
  auto surface = Solid(6, 6, kFormatOpaque, {1, 1, 1, 255});
  auto cut = Layer(surface);
  cut->SetLeft(3);
  cut->SetRotate(90);  // not a pass-through
  auto whole = Layer(surface);
  whole->SetLeft(12);
  whole->SetClip(TRect<float>::FromSize(0, 0, 6, 6));  // not a pass-through either
  Draw(*cut);
  Draw(*whole);
  EXPECT_TRUE(cut->IsRedoPending());
  EXPECT_FALSE(whole->IsRedoPending());
  // Change the pixels without telling anyone: only the redone copy sees it.
  surface->Fill(0xFF090909);
  Draw(*cut);
  Draw(*whole);
  EXPECT_EQ(At(*cut->GetPreparedSurface(), 0, 0)[0], 9);
  EXPECT_EQ(At(*whole->GetPreparedSurface(), 0, 0)[0], 1);
  // Entirely outside: nothing is prepared, and it is tried again.
  auto gone = Layer(surface);
  gone->SetLeft(40);
  Draw(*gone);
  EXPECT_EQ(gone->GetPreparedSurface(), nullptr);
  EXPECT_TRUE(gone->IsRedoPending());
}

// Vague 32, step 128: values up to 96 give 255, from 160 on 0, linear in
// between as (160 - u) x 256 / 64.
TEST_F(SoftwareRender, RuleMaskWindow) {
  auto mask = std::make_shared<CSurface>();
  ASSERT_FALSE(mask->Create(256, 1, kFormatGray8, 0));
  for (int u = 0; u < 256; ++u) mask->GetRow(0)[u] = static_cast<std::uint8_t>(u);
  CLayer layer(renderer_.get());
  layer.SetMask(mask);
  layer.SetMaskWindow(32, 128);
  layer.BuildRuleMask(kDirtyAppearance);
  ASSERT_NE(layer.GetRuleMask(), nullptr);
  const std::uint8_t* rule = layer.GetRuleMask()->GetRow(0);
  const struct {
    int u, value;
  } cases[] = {{0, 255}, {96, 255}, {97, 252}, {128, 128}, {159, 4}, {160, 0}, {255, 0}};
  for (const auto& c : cases) EXPECT_EQ(rule[c.u], c.value) << "u = " << c.u;
  // Vague 0 is a hard step; a negative vague uses the mask as it is.
  layer.SetMaskWindow(0, 128);
  layer.BuildRuleMask(kDirtyAppearance);
  EXPECT_EQ(layer.GetRuleMask()->GetRow(0)[128], 255);
  EXPECT_EQ(layer.GetRuleMask()->GetRow(0)[129], 0);
  layer.SetMaskWindow(-1, 0);
  layer.BuildRuleMask(kDirtyAppearance);
  EXPECT_EQ(layer.GetRuleMask(), mask);
}

// A mask makes an opaque picture a picture with alpha: alpha x (m + 1) >> 8.
TEST_F(SoftwareRender, MaskSetsTheAlpha) {
  auto mask = std::make_shared<CSurface>();
  ASSERT_FALSE(mask->Create(3, 1, kFormatGray8, 0));
  const std::uint8_t m[3] = {0, 127, 255};
  std::memcpy(mask->GetRow(0), m, 3);
  auto layer = Layer(Solid(3, 1, kFormatOpaque, {200, 100, 50, 255}));
  layer->SetMask(mask);
  Draw(*layer);
  ISurface& p = *layer->GetPreparedSurface();
  EXPECT_EQ(p.GetFormat(), kFormatAlpha);
  EXPECT_EQ(At(p, 0, 0)[3], 0);
  EXPECT_EQ(At(p, 1, 0)[3], 127);
  EXPECT_EQ(At(p, 2, 0)[3], 255);
  CSurface& back = renderer_->GetBackBuffer();
  EXPECT_EQ(At(back, 0, 0), (Pixel{0, 0, 0, 0}));
  // 0 + (127 x 200 >> 8), (127 x 100 >> 8), (127 x 50 >> 8).
  EXPECT_EQ(At(back, 1, 0), (Pixel{99, 49, 24, 0}));
}

// A pending clear: the target is cleared and the prepared pixels copied as
// they are (no blending, fourth byte included); the flag goes back to 0.
TEST_F(SoftwareRender, PendingClearCopies) {
  renderer_->GetBackBuffer().Fill(0x55555555);
  renderer_->SetPendingClear(1);
  auto layer = Layer(Solid(2, 2, kFormatAlpha, {10, 20, 30, 40}));
  layer->SetLeft(3);
  layer->SetAlpha(0.5f);
  Draw(*layer);
  CSurface& back = renderer_->GetBackBuffer();
  EXPECT_EQ(renderer_->GetPendingClear(), 0);
  EXPECT_EQ(At(back, 3, 0), (Pixel{10, 20, 30, 40}));
  EXPECT_EQ(At(back, 4, 1), (Pixel{10, 20, 30, 40}));
  EXPECT_EQ(At(back, 0, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(At(back, 19, 19), (Pixel{0, 0, 0, 0}));
  // The next draw blends again, without a clear: a x (f x s >> 8) >> 8 with
  // a 40, f 128 over 0.
  layer->SetLeft(0);
  Draw(*layer);
  EXPECT_EQ(At(back, 0, 0), (Pixel{0, 1, 2, 0}));
  EXPECT_EQ(At(back, 3, 0), (Pixel{10, 20, 30, 40}));
}

// A whole tree into an 8x4 back buffer:
//   0: opaque background (40, 80, 120)        - rows copied
//   1: container at alpha 0.5 holding a 2x2 picture (200, 100, 0, a 128) at (1, 1)
//   2: add, alpha 0.5, a column (10, 200, 250) at x 6
//   3: multiply, a row (0, 128, 255, a 64) at y 3
TEST_F(SoftwareRender, TreeIntoBackBuffer) {
  auto renderer = std::make_shared<CGdiRenderer>(8, 4);
  ASSERT_FALSE(renderer->Initialize(nullptr));
  auto presenter = std::make_shared<CCountingPresenter>();
  renderer->SetPresenter(presenter);
  auto image = [&](std::shared_ptr<ISurface> surface) {
    auto layer = renderer->CreateLayer();
    layer->SetSurface(std::move(surface));
    return CVelmoraLayer::MakeImage(renderer, nullptr, layer);
  };
  auto root = CVelmoraLayer::MakeContainer(renderer, nullptr);
  root->SetChild("0", image(Solid(8, 4, kFormatOpaque, {40, 80, 120, 255})));
  auto picture = image(Solid(2, 2, kFormatAlpha, {200, 100, 0, 128}));
  picture->SetLeft(1);
  picture->SetTop(1);
  root->SetChild("1.x", picture);
  root->Find("1")->SetAlpha(0.5f);
  auto column = image(Solid(1, 4, kFormatOpaque, {10, 200, 250, 255}));
  column->SetLeft(6);
  column->SetAlpha(0.5f);
  column->SetLayerMode(kLayerModeAdd);
  root->SetChild("2", column);
  auto row = image(Solid(8, 1, kFormatAlpha, {0, 128, 255, 64}));
  row->SetTop(3);
  row->SetLayerMode(kLayerModeMultiply);
  root->SetChild("3", row);
  root->Flip();

  for (int frame = 0; frame < 2; ++frame) {  // the second frame redraws from cached copies
    renderer->BeginFrame();
    renderer->Clear();
    root->Update(CMatrix2D{}, 1.0f);
    root->Render(CMatrix2D{}, 1.0f);
    root->ClearHandled();
    renderer->EndFrame();
    CSurface& back = renderer->GetBackBuffer();
    SCOPED_TRACE(frame);
    EXPECT_EQ(At(back, 0, 0), (Pixel{40, 80, 120, 255}));
    // Opacity 128, alpha 128: d + (a x (f x (s - d) >> 8) >> 8).
    EXPECT_EQ(At(back, 1, 1), (Pixel{80, 85, 90, 255}));
    EXPECT_EQ(At(back, 2, 2), (Pixel{80, 85, 90, 255}));
    EXPECT_EQ(At(back, 3, 1), (Pixel{40, 80, 120, 255}));
    // min(d + (f x s >> 8), 255).
    EXPECT_EQ(At(back, 6, 0), (Pixel{45, 180, 245, 255}));
    EXPECT_EQ(At(back, 6, 2), (Pixel{45, 180, 245, 255}));
    // d x (255 - ((255 - s) x a >> 8)) >> 8, over the background and the column.
    EXPECT_EQ(At(back, 0, 3), (Pixel{30, 70, 119, 255}));
    EXPECT_EQ(At(back, 6, 3), (Pixel{33, 157, 244, 255}));
  }
  EXPECT_EQ(presenter->frames, 2);
  EXPECT_EQ(presenter->first, (Pixel{40, 80, 120, 255}));

  CSurface shot;
  renderer->Capture(shot);
  EXPECT_EQ(shot.GetFormat(), kFormatOpaque);
  EXPECT_EQ(shot.GetWidth(), 8);
  EXPECT_EQ(At(shot, 6, 3), (Pixel{33, 157, 244, 255}));
}

// Through an intermediate target (format 2): the child is copied in with
// alpha 255, then the target is blended as a picture with alpha, so a
// 255-alpha pixel lands as d + (255 x (s - d) >> 8).
TEST_F(SoftwareRender, IntermediateTargetBlendsAsAPictureWithAlpha) {
  auto root = CVelmoraLayer::MakeContainer(renderer_, nullptr);
  auto child = renderer_->CreateLayer();
  child->SetSurface(Solid(2, 1, kFormatOpaque, {100, 50, 200, 255}));
  root->SetChild("c.x", CVelmoraLayer::MakeImage(renderer_, nullptr, child));
  root->Flip();
  auto container = std::static_pointer_cast<CVelmoraLayer>(root->Find("c"));
  container->SetIntermediateRender(true);
  root->Update(CMatrix2D{}, 1.0f);
  root->Render(CMatrix2D{}, 1.0f);
  root->ClearHandled();
  CSurface& back = renderer_->GetBackBuffer();
  EXPECT_EQ(At(back, 0, 0), (Pixel{99, 49, 199, 0}));
  EXPECT_EQ(At(back, 1, 0), (Pixel{99, 49, 199, 0}));
  EXPECT_EQ(At(back, 2, 0), (Pixel{0, 0, 0, 0}));
  ISurface& offscreen = *container->GetIntermediateTarget(false)->GetSurface();
  EXPECT_EQ(At(offscreen, 0, 0), (Pixel{100, 50, 200, 255}));
}

// Software drawing tests colour keys per pixel, so selecting mode 3 leaves
// no bit behind once drawn.
TEST_F(SoftwareRender, ColourKeyModeIsHandledWhenDrawn) {
  auto layer = Layer(Solid(2, 2, kFormatOpaque, {1, 2, 3, 255}));
  layer->SetLayerMode(kLayerModeColorKey);
  layer->SetColorKey(0x030201);
  Draw(*layer);
  EXPECT_EQ(layer->GetRawDirtyFlags(), 0u);
  EXPECT_EQ(At(renderer_->GetBackBuffer(), 0, 0), (Pixel{0, 0, 0, 0}));  // all key pixels
}

}  // namespace
}  // namespace velmora
