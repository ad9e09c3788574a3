// The OpenGL renderer against the software renderer: the same trees drawn by
// both, compared per channel. Both pick the same pixels and texels (the GPU
// programs step source positions as the software sampler does), so what
// differs is the arithmetic of the blend: the GPU computes the formulas in
// float and rounds once; the software routines take 8-bit products with
// >> 8 (a division by 256, rounded down) at every step. One such step leaves
// the pixels within 2. Where a software formula chains them, its result
// sinks further below the exact one, and the tests that draw such chains
// say so and allow for it (the GPU may then be above, never further below):
// - a source with alpha at partial opacity, d + (a x (f x (s - d) >> 8) >> 8),
//   and masks, alpha x (m + 1) >> 8 followed by the blend: up to 3;
// - targets with alpha, whose colour formulas add two or three such
//   products and then divide by the truncated output alpha: up to 7 in the
//   premultiplied colour, and as much where the target is then shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "display/gdi_renderer.h"
#include "display/renderer_layer.h"
#include "platform/gl_layer.h"
#include "platform/gl_surface.h"
#include "platform/gl_test_support.h"

namespace velmora::test {
namespace {

constexpr int kWidth = 160, kHeight = 120;
// One software rounding step; a chain of two (see above); targets with alpha.
constexpr int kLimit = 2, kChainLimit = 3, kAlphaTargetLimit = 7;

// ---------------------------------------------------------------- pictures

Pixel Background(int x, int y) {
  return {x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), (x * 3 + y * 5) % 256, 255};
}
// A background with alpha for alpha targets: some of it fully transparent.
Pixel BackgroundWithAlpha(int x, int y) {
  Pixel p = Background(x, y);
  p[3] = x < 8 ? 0 : (x * 7 + y * 3) % 256;
  return p;
}
constexpr std::uint32_t kKey = 0x030201;
// A 12x12 tile: every fourth diagonal is the colour key, alpha ramps (one
// pixel fully transparent).
Pixel Tile(int x, int y) {
  if ((x + y) % 4 == 0) return {1, 2, 3, 255};
  const int alpha = (x == 5 && y == 6) ? 0 : std::min(255, 40 + (x + y) * 10);
  return {20 + x * 18, 240 - y * 18, (x * y * 3) % 256, alpha};
}
Pixel GrayTile(int x, int y) {
  return {(x * 20 + y * 3) % 256, 0, 0, 0};
}
// Smooth content for resampled layers.
Pixel Smooth(int x, int y) {
  return {x * 6, y * 8, 128 + (x - y) * 2, 150 + x + y};
}

constexpr int kTile = 12;
constexpr int kSourceKinds[] = {kFormatOpaque, kFormatAlpha, kFormatGray8};

// ---------------------------------------------------------------- fixture

using SceneBuilder = std::function<std::shared_ptr<CVelmoraLayer>(
    const std::shared_ptr<IGraphicsRenderer>& renderer)>;

struct Frames {
  std::shared_ptr<CVelmoraLayer> softRoot, glRoot;
  std::unique_ptr<CSurface> soft, gl;
};

class GlVersusSoftware : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = std::make_unique<CGlWindow>(kWidth, kHeight);
    ASSERT_TRUE(gl_->Ok());
    soft_ = std::make_shared<CGdiRenderer>(kWidth, kHeight);
    ASSERT_FALSE(soft_->Initialize(nullptr));
    soft_->SetBlendRoutines(*GetBlendRoutines(BlendVariant::kScalar));
  }

  Frames Draw(const SceneBuilder& build) {
    Frames f;
    f.softRoot = build(soft_);
    f.glRoot = build(gl_->Renderer());
    f.soft = DrawFrame(*soft_, *f.softRoot);
    f.gl = DrawFrame(*gl_->Renderer(), *f.glRoot);
    return f;
  }

  // Checks and reports one comparison (the figures go to the test log): the
  // GPU at most `above` over the software renderer and kLimit under it.
  void Expect(const CompareResult& r, const char* what, int above = kLimit) {
    std::printf(
        "[ compare ] %s: max difference %d (GPU above by %d, below by %d) over %d pixels (%d "
        "excluded, %d of them over)\n",
        what, r.maxDifference, r.maxAbove, r.maxBelow, r.compared, r.excluded, r.excludedOver);
    RecordProperty(std::string("max_difference_") + what, r.maxDifference);
    EXPECT_GT(r.compared, 0) << what;
    EXPECT_LE(r.maxAbove, above) << what << " " << r.worst;
    EXPECT_LE(r.maxBelow, kLimit) << what << " " << r.worstBelow;
  }

  std::unique_ptr<CGlWindow> gl_;
  std::shared_ptr<CGdiRenderer> soft_;
};

// "prefix" followed by the number (built by appending: GCC 12 warns about
// literal + std::string in Release).
std::string Named(const char* prefix, int n) {
  std::string name(prefix);
  name += std::to_string(n);
  return name;
}

std::shared_ptr<CVelmoraLayer> Container(const std::shared_ptr<IGraphicsRenderer>& r) {
  return CVelmoraLayer::MakeContainer(r, nullptr);
}

// Every layer mode, source kind and opacity: 5 x 3 x 2 tiles on a grid.
void AddEveryMode(const std::shared_ptr<IGraphicsRenderer>& r, CVelmoraLayer& parent) {
  int n = 0;
  for (int mode = 0; mode < 5; ++mode) {
    for (int kind : kSourceKinds) {
      for (float opacity : {1.0f, 0.5f}) {
        auto tile = ImageLayer(
            r, MakePicture(*r, kTile, kTile, kind, kind == kFormatGray8 ? GrayTile : Tile));
        tile->SetLeft(static_cast<float>(4 + (n % 10) * 15));
        tile->SetTop(static_cast<float>(6 + (n / 10) * 15));
        tile->SetLayerMode(mode);
        tile->SetColorKey(kKey);
        tile->SetAlpha(opacity);
        parent.SetChild(Named("t", 100 + n), tile);
        ++n;
      }
    }
  }
}

// A container drawn through an alpha target holding `fill`'s children over
// a background with alpha.
std::shared_ptr<CVelmoraLayer> AlphaTarget(const std::shared_ptr<IGraphicsRenderer>& r,
                                           const std::function<void(CVelmoraLayer&)>& fill) {
  auto root = Container(r);
  root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
  auto target = Container(r);
  target->SetChild(
      "0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatAlpha, BackgroundWithAlpha)));
  fill(*target);
  target->SetIntermediateRender(true);
  root->SetChild("1", target);
  root->Flip();
  return root;
}

ISurface& TargetSurface(CVelmoraLayer& root) {
  auto target = std::static_pointer_cast<CVelmoraLayer>(root.Find("1"));
  return *target->GetIntermediateTarget(false)->GetSurface();
}

// ---------------------------------------------------------------- scenes

TEST_F(GlVersusSoftware, EveryModeOverTheBackBuffer) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto root = Container(r);
    root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
    AddEveryMode(r, *root);
    root->Flip();
    return root;
  });
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "modes_back_buffer");
}

TEST_F(GlVersusSoftware, EveryModeIntoAnAlphaTarget) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    return AlphaTarget(r, [&](CVelmoraLayer& target) { AddEveryMode(r, target); });
  });
  auto softTarget = CopyOf(TargetSurface(*f.softRoot));
  auto glTarget = CopyOf(TargetSurface(*f.glRoot));
  ASSERT_EQ(glTarget->GetFormat(), kFormatAlpha);
  Expect(Compare(*softTarget, *glTarget, Channels::kPremultiplied), "modes_alpha_target",
         kAlphaTargetLimit);
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "modes_alpha_target_shown", kAlphaTargetLimit);
}

// Plain masks (gray and 32-bit), and rule windows with a soft edge and with
// none (vague 0: full alpha where the rule value is at most step).
void AddMasks(const std::shared_ptr<IGraphicsRenderer>& r, CVelmoraLayer& parent) {
  struct MaskCase {
    int maskFormat, vague, step;
  };
  const MaskCase cases[] = {{kFormatGray8, -1, 0},  {kFormatAlpha, -1, 0}, {kFormatGray8, 32, 128},
                            {kFormatGray8, 0, 128}, {kFormatGray8, 0, 0},  {kFormatGray8, 80, 200}};
  int n = 0;
  for (const MaskCase& c : cases) {
    for (int kind : {kFormatOpaque, kFormatAlpha}) {
      // 32 x 16 so the rule ramps over every value of the window.
      auto picture =
          MakePicture(*r, 32, 16, kind, [](int x, int y) { return Tile(x % 12, y % 12); });
      auto mask = MakePicture(*r, 32, 16, c.maskFormat, [](int x, int y) {
        const int v = x * 8 + y / 4;
        return Pixel{std::min(v, 255), 9, 9, std::min(v, 255)};
      });
      auto layer = ImageLayer(r, picture);
      layer->SetMask(mask);
      layer->SetMaskWindow(c.vague, c.step);
      layer->SetLeft(static_cast<float>(4 + (n % 4) * 38));
      layer->SetTop(static_cast<float>(4 + (n / 4) * 20));
      layer->SetAlpha(n % 3 == 2 ? 0.6f : 1.0f);
      parent.SetChild(Named("m", 10 + n), layer);
      ++n;
    }
  }
}

TEST_F(GlVersusSoftware, MasksOverTheBackBuffer) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto root = Container(r);
    root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
    AddMasks(r, *root);
    root->Flip();
    return root;
  });
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "masks_back_buffer", kChainLimit);
}

TEST_F(GlVersusSoftware, MasksIntoAnAlphaTarget) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    return AlphaTarget(r, [&](CVelmoraLayer& target) { AddMasks(r, target); });
  });
  auto softTarget = CopyOf(TargetSurface(*f.softRoot));
  auto glTarget = CopyOf(TargetSurface(*f.glRoot));
  Expect(Compare(*softTarget, *glTarget, Channels::kPremultiplied), "masks_alpha_target",
         kAlphaTargetLimit);
}

// Negative, grayscale and colour multiply (white keeps the colour), alone
// and together, on every source kind and in two modes.
void AddEffects(const std::shared_ptr<IGraphicsRenderer>& r, CVelmoraLayer& parent) {
  struct Effect {
    bool negative, grayscale;
    std::uint32_t multiply;
  };
  const Effect effects[] = {{true, false, 0},
                            {false, true, 0},
                            {false, false, 0x80C040},
                            {false, false, 0xFFFFFF},
                            {true, true, 0x4080FF}};
  int n = 0;
  for (const Effect& e : effects) {
    for (int kind : kSourceKinds) {
      for (int mode : {kLayerModeNormal, kLayerModeScreen}) {
        auto tile = ImageLayer(
            r, MakePicture(*r, kTile, kTile, kind, kind == kFormatGray8 ? GrayTile : Tile));
        tile->SetNegative(e.negative);
        tile->SetGrayscale(e.grayscale);
        tile->SetColorMultiply(e.multiply);
        tile->SetLayerMode(mode);
        tile->SetAlpha(n % 4 == 3 ? 0.7f : 1.0f);
        tile->SetLeft(static_cast<float>(4 + (n % 10) * 15));
        tile->SetTop(static_cast<float>(6 + (n / 10) * 15));
        parent.SetChild(Named("e", 100 + n), tile);
        ++n;
      }
    }
  }
}

TEST_F(GlVersusSoftware, ColourEffectsOverTheBackBuffer) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto root = Container(r);
    root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
    AddEffects(r, *root);
    root->Flip();
    return root;
  });
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "effects_back_buffer");
}

TEST_F(GlVersusSoftware, ColourEffectsIntoAnAlphaTarget) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    return AlphaTarget(r, [&](CVelmoraLayer& target) { AddEffects(r, target); });
  });
  auto softTarget = CopyOf(TargetSurface(*f.softRoot));
  auto glTarget = CopyOf(TargetSurface(*f.glRoot));
  Expect(Compare(*softTarget, *glTarget, Channels::kPremultiplied), "effects_alpha_target",
         kAlphaTargetLimit);
}

// Layers placed between pixels are sampled nearest by both; clips pick the
// same source texels, also a clip that runs past the picture.
TEST_F(GlVersusSoftware, FractionalPositionsAndClips) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto root = Container(r);
    root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
    struct Place {
      float left, top;
      TRect<float> clip;
    };
    const Place places[] = {{10.3f, 20.7f, {}},
                            {30.6f, 20.2f, {}},
                            {50.5f, 10.5f, TRect<float>::FromSize(2, 3, 7, 6)},
                            {70.0f, 10.0f, TRect<float>::FromSize(5, 5, 20, 20)},
                            {90.9f, 40.1f, TRect<float>::FromSize(-3, 1, 9, 9)}};
    int n = 0;
    for (const Place& p : places) {
      for (int kind : {kFormatOpaque, kFormatAlpha}) {
        auto tile = ImageLayer(r, MakePicture(*r, kTile, kTile, kind, Tile));
        tile->SetLeft(p.left);
        tile->SetTop(p.top + (kind == kFormatAlpha ? 40.0f : 0.0f));
        tile->SetClip(p.clip);
        tile->SetAlpha(0.8f);
        root->SetChild(Named("p", 10 + n++), tile);
      }
    }
    root->Flip();
    return root;
  });
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "fractional_and_clips");
}

// Rotated and scaled layers: the same pixels are covered (the source
// position of each pixel decides, in 16.16 fixed point, in both) and the
// same bilinear weights read. The first layer chains its alpha 0.8 with the
// picture's alpha.
TEST_F(GlVersusSoftware, RotatedAndScaledLayers) {
  struct Transform {
    float left, top, rotate, xScale, yScale, alpha;
    int format;
  };
  const Transform transforms[] = {{80, 10, 30, 1.5f, 0.75f, 0.8f, kFormatAlpha},
                                  {4, 4, 0, 2.0f, 2.0f, 1.0f, kFormatOpaque},
                                  {100, 70, 0, 0.6f, 0.7f, 1.0f, kFormatAlpha},
                                  {40, 80, -75, 1.0f, 1.0f, 1.0f, kFormatOpaque},
                                  {120, 30, 200, 0.5f, 1.3f, 1.0f, kFormatGray8}};
  Frames f = Draw([&](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto root = Container(r);
    root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
    int n = 0;
    for (const Transform& t : transforms) {
      auto image = ImageLayer(r, MakePicture(*r, 40, 30, t.format, Smooth));
      image->SetLeft(t.left);
      image->SetTop(t.top);
      image->SetRotate(t.rotate);
      image->SetXScale(t.xScale);
      image->SetYScale(t.yScale);
      image->SetAlpha(t.alpha);
      root->SetChild(Named("r", n++), image);
    }
    root->Flip();
    return root;
  });
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "rotated_and_scaled", kChainLimit);
}

// A shared picture with alpha: one layer shows it colour-keyed, the other as
// it is. The keyed copy is the keyed layer's own, so the other keeps its
// alpha in both renderers.
TEST_F(GlVersusSoftware, ColourKeyLeavesASharedPictureAlone) {
  Frames f = Draw([](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto root = Container(r);
    root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
    auto shared = MakePicture(*r, kTile, kTile, kFormatAlpha, Tile);
    auto keyed = ImageLayer(r, shared);
    keyed->SetLayerMode(kLayerModeColorKey);
    keyed->SetColorKey(kKey);
    keyed->SetLeft(10);
    auto plain = ImageLayer(r, shared);
    plain->SetLeft(40);
    root->SetChild("1", keyed);
    root->SetChild("2", plain);
    root->Flip();
    return root;
  });
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "colour_key_shared");
  // The key pixel at (0, 0) is skipped: the background shows.
  const Pixel back = Background(10, 0);
  EXPECT_NEAR(f.gl->GetRow(0)[10 * 4], back[0], 1);
  // A pixel of alpha 0 in the keyed layer is drawn opaque; in the plain one
  // it is not drawn.
  EXPECT_EQ(f.gl->GetRow(6)[(10 + 5) * 4 + 0], Tile(5, 6)[0]);
  EXPECT_NEAR(f.gl->GetRow(6)[(40 + 5) * 4 + 0], Background(45, 6)[0], 1);
}

// A surface made outside the renderer (a plain CSurface) is drawn through a
// texture copy, and a change to it shows once the layer is told.
TEST_F(GlVersusSoftware, PlainSurfaceOnAGpuLayer) {
  auto plain = std::make_shared<CSurface>();
  ASSERT_FALSE(plain->Create(kTile, kTile, kFormatAlpha, 0));
  auto fill = [&](int add) {
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) {
        Pixel p = Tile(x, y);
        for (int k = 0; k < 3; ++k) p[k] = (p[k] + add) % 256;
        for (int k = 0; k < 4; ++k) plain->GetRow(y)[x * 4 + k] = static_cast<std::uint8_t>(p[k]);
      }
    }
  };
  fill(0);
  std::shared_ptr<CVelmoraLayer> image;
  Frames f = Draw([&](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto root = Container(r);
    root->SetChild("0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
    image = ImageLayer(r, plain);
    image->SetLeft(20);
    image->SetTop(20);
    root->SetChild("1", image);
    root->Flip();
    return root;
  });
  Expect(Compare(*f.soft, *f.gl, Channels::kColour), "plain_surface");
  fill(100);
  image->MarkDirty(kDirtyAppearance);
  auto glAgain = DrawFrame(*gl_->Renderer(), *f.glRoot);
  auto softAgain = DrawFrame(*soft_, *f.softRoot);
  Expect(Compare(*softAgain, *glAgain, Channels::kColour), "plain_surface_changed");
}

// The stage's transition path: the back page is drawn into an opaque
// offscreen target after a pending clear, then shown through the rule
// window over the old picture; vague 0 is a hard threshold at step.
TEST_F(GlVersusSoftware, CapturedPageThroughTheRule) {
  struct Window {
    int vague, step;
  };
  for (Window w :
       {Window{0, 128}, Window{32, 128}, Window{0, -1}, Window{32, 300}, Window{255, 60}}) {
    std::string name = Named("rule_vague_", w.vague);
    name += Named("_step_", w.step);
    SCOPED_TRACE(name);
    auto draw = [&](const std::shared_ptr<IGraphicsRenderer>& r) {
      auto page = Container(r);
      page->SetChild(
          "0", ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque,
                                         [](int x, int y) { return Smooth(x % 40, y % 30); })));
      auto tile = ImageLayer(r, MakePicture(*r, kTile, kTile, kFormatAlpha, Tile));
      tile->SetLeft(30);
      tile->SetTop(30);
      page->SetChild("1", tile);
      page->Flip();
      auto old = Container(r);
      old->SetChild("0",
                    ImageLayer(r, MakePicture(*r, kWidth, kHeight, kFormatOpaque, Background)));
      old->Flip();

      auto capture = r->CreateSurface();
      EXPECT_FALSE(capture->Create(kWidth, kHeight, kFormatOpaque, kSurfaceRenderTarget));
      auto rule = MakePicture(*r, kWidth, kHeight, kFormatGray8, [](int x, int y) {
        return Pixel{(x * 2 + y / 8) % 256, 0, 0, 0};
      });
      std::shared_ptr<ILayer> transition = r->CreateLayer();
      transition->SetSurface(capture);
      transition->SetMask(rule);
      transition->SetMaskWindow(w.vague, w.step);

      r->BeginFrame();
      r->Clear();
      old->Update(CMatrix2D{}, 1.0f);
      old->Render(CMatrix2D{}, 1.0f);
      r->SetRenderTarget(capture);
      r->SetPendingClear(1);
      page->Update(CMatrix2D{}, 1.0f);
      page->Render(CMatrix2D{}, 1.0f);
      EXPECT_EQ(r->GetPendingClear(), 0);
      r->SetRenderTarget(nullptr);
      transition->Update(CMatrix2D{}, 1.0f);
      transition->Render(CMatrix2D{}, 1.0f);
      r->EndFrame();
      auto shot = std::make_unique<CSurface>();
      r->Capture(*shot);
      return shot;
    };
    auto soft = draw(soft_);
    auto gl = draw(gl_->Renderer());
    // A picture with alpha captured, then shown through the mask: a chain.
    Expect(Compare(*soft, *gl, Channels::kColour), name.c_str(), kChainLimit);
    if (w.vague == 0 && w.step == 128) {
      // Rule value 128 (x 64 of row 0) shows the new page, 130 does not.
      EXPECT_EQ(gl->GetRow(0)[64 * 4], Smooth(64 % 40, 0)[0]);
      EXPECT_EQ(gl->GetRow(0)[65 * 4], Background(65, 0)[0]);
    }
  }
}

// Where the renderers differ on purpose: after a pending clear the software
// renderer copies the first layer's pixels as they are (its own alpha and
// the layer's opacity ignored), while the GPU clears the target and blends
// the layer over the cleared pixels as usual.
TEST_F(GlVersusSoftware, PendingClearCopiesInSoftwareAndBlendsOnTheGpu) {
  const Pixel colour{200, 100, 50, 128};
  auto draw = [&](const std::shared_ptr<IGraphicsRenderer>& r) {
    auto target = r->CreateSurface();
    EXPECT_FALSE(target->Create(8, 8, kFormatOpaque, kSurfaceRenderTarget));
    auto layer = r->CreateLayer();
    layer->SetSurface(MakePicture(*r, 4, 4, kFormatAlpha, [&](int, int) { return colour; }));
    layer->SetAlpha(0.5f);
    r->SetRenderTarget(target);
    r->SetPendingClear(1);
    layer->Update(CMatrix2D{}, 1.0f);
    layer->Render(CMatrix2D{}, 1.0f);
    r->SetRenderTarget(nullptr);
    return CopyOf(*target);
  };
  auto soft = draw(soft_);
  auto gl = draw(gl_->Renderer());
  EXPECT_EQ(soft->GetRow(1)[4], 200);  // copied
  // Blended: 200 x (128 / 255) x 0.5 over 0.
  EXPECT_NEAR(gl->GetRow(1)[4], 50, 1);
  EXPECT_NEAR(gl->GetRow(1)[5], 25, 1);
  EXPECT_EQ(gl->GetRow(6)[6 * 4], 0);  // the rest cleared in both
  EXPECT_EQ(soft->GetRow(6)[6 * 4], 0);
}

}  // namespace
}  // namespace velmora::test
