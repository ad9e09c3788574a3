/*
 * Tests how CStage fits an 800x600 stage into windows of other sizes (scale, offsets, black side
 * bars, input mapping), tiles side pictures, clears and skips frames under its power-saving modes,
 * runs fade and rule transitions, and crops and scales screenshots. CSizedRenderer reports any
 * client size, counts frames and clears, and fills captures through a callback. CRecordingMapping
 * records what the stage sends to input mapping. StageParts connects both to a stage. Tween time
 * moves only when a test calls StepTweens, so transitions advance to exact times.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "display/display_test_support.h"
#include "display/stage.h"

namespace velmora {
namespace {

using test::CRecordingLayer;

// A renderer of any client size that counts frames and clears and hands out
// recording layers; captures are filled by a callback.
class CSizedRenderer : public IGraphicsRenderer {
 public:
  CSizedRenderer(int width, int height) : width_(width), height_(height) {}
  // Returns false, which in this code means no failure (compare the ASSERT_FALSE checks around
  // CSurface::Create); the test renderer needs no window.
  bool Initialize(CWindow*) override { return false; }
  void BeginFrame() override { ++frames; }
  void EndFrame() override {}
  void Clear() override {
    ++clears;
    // Clears are counted even when no render target is set; only an existing target is cleared.
    if (target_) target_->Clear();
  }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return target_; }
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override { target_ = std::move(surface); }
  // Each capture is recreated at the full client size, bars included, so the screenshot test must
  // crop the bars out.
  void Capture(ISurface& surface) override {
    surface.Create(width_, height_, kFormatOpaque, 0);
    if (fillCapture) fillCapture(surface);
  }
  // Only stores the value; any countdown is the stage's own work.
  int GetPendingClear() const override { return pendingClear_; }
  void SetPendingClear(int pending) override { pendingClear_ = pending; }
  std::shared_ptr<ILayer> CreateLayer() override {
    // These layers get a null log, so unlike the named layer in the update test they record
    // nothing.
    return std::make_shared<CRecordingLayer>(this, "layer", nullptr);
  }
  std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }

  // Public so tests can read how many frames began and how many clears ran.
  int frames = 0, clears = 0;
  std::function<void(ISurface&)> fillCapture;

 private:
  int width_, height_;
  std::shared_ptr<ISurface> target_;
  int pendingClear_ = 0;
};

class CRecordingMapping : public IViewMapping {
 public:
  void SetScale(float s) override { scale = s; }
  void SetOrigin(float x, float y) override { origin = {x, y}; }
  // -1 marks a value never set, so a match in the view test shows the stage sent scale and origin
  // while it was being built.
  float scale = -1;
  TPoint<float> origin{-1, -1};
};

struct StageParts {
  std::shared_ptr<CSizedRenderer> renderer;
  CRecordingMapping input;
  CTweenRegistry tweens;
  std::unique_ptr<CStage> stage;

  // The stage is always 800x600 logical pixels; only the client size varies. Building CStage alone
  // must lay out the view, because tests read it right away.
  StageParts(int clientWidth, int clientHeight, bool sideCut = false, int powerSaving = 0) {
    renderer = std::make_shared<CSizedRenderer>(clientWidth, clientHeight);
    StageSetup setup;
    setup.renderer = renderer;
    setup.stageWidth = 800;
    setup.stageHeight = 600;
    setup.sideCut = sideCut;
    setup.powerSaving = powerSaving;
    setup.input = &input;
    setup.tweens = &tweens;
    stage = std::make_unique<CStage>(setup);
  }
};

TEST(StageView, ScalesOffsetsBarsAndInputMapping) {
  struct Case {
    int width, height;
    bool sideCut;
    float scale, offsetX, offsetY, inputScale;
    bool bars;
    int barWidth, barHeight;
    float secondLeft, secondTop;
  };
  // Traced: 1000x600 uncut takes min(1000/800, 600/600) = 1, centred at x (1000-800)/2 = 100, with
  // 100x600 bars at 0 and 900. Cut takes max = 1.25, so the stage is 1000x750 at y (600-750)/2 =
  // -75, and input scale is 1/1.25 = 0.8. For 802x602, scale 1.0025 gives 601.5 rows, and the
  // 0.25-pixel bars round away.
  const Case cases[] = {
      {800, 600, false, 1.0f, 0, 0, 1.0f, false, 0, 0, 0, 0},
      {1600, 1200, false, 2.0f, 0, 0, 0.5f, false, 0, 0, 0, 0},
      // Wider window: bars left and right.
      {1000, 600, false, 1.0f, 100, 0, 1.0f, true, 100, 600, 900, 0},
      // The same window cut to fill: the stage overflows top and bottom.
      {1000, 600, true, 1.25f, 0, -75, 0.8f, false, 0, 0, 0, 0},
      // Taller window: bars top and bottom.
      {800, 800, false, 1.0f, 0, 100, 1.0f, true, 800, 100, 0, 700},
      // A bar that would round to zero pixels is not made.
      {802, 602, false, 1.0025f, 0, 0.25f, 0.997506f, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.sideCut ? " cut" : ""));
    StageParts parts(c.width, c.height, c.sideCut);
    CStage& stage = *parts.stage;
    EXPECT_FLOAT_EQ(stage.ViewScale(), c.scale);
    EXPECT_NEAR(stage.ViewOffsetX(), c.offsetX, 1e-3);
    EXPECT_NEAR(stage.ViewOffsetY(), c.offsetY, 1e-3);
    EXPECT_NEAR(parts.input.scale, c.inputScale, 1e-5);
    // The input origin must equal the view offset exactly, so clicks map through the same offset
    // the picture uses.
    EXPECT_EQ(parts.input.origin.x, stage.ViewOffsetX());
    EXPECT_EQ(parts.input.origin.y, stage.ViewOffsetY());
    // A stage point lands at scale * p + offset.
    TPoint<float> corner = stage.ViewMatrix().Apply(800, 600);
    EXPECT_NEAR(corner.x, 800 * c.scale + c.offsetX, 1e-3);
    EXPECT_NEAR(corner.y, 600 * c.scale + c.offsetY, 1e-3);
    EXPECT_EQ(stage.SideLayer(1)->GetVisible(), c.bars);
    EXPECT_EQ(stage.SideLayer(2)->GetVisible(), c.bars);
    if (c.bars) {
      std::shared_ptr<ISurface> bar = stage.SideLayer(1)->GetSurface();
      EXPECT_EQ(bar->GetWidth(), c.barWidth);
      EXPECT_EQ(bar->GetHeight(), c.barHeight);
      // Bars are opaque black.
      EXPECT_EQ(bar->GetPixel({0, 0}), 0xFF000000u);
      EXPECT_EQ(stage.SideLayer(1)->GetLeft(), 0);
      EXPECT_EQ(stage.SideLayer(1)->GetTop(), 0);
      EXPECT_EQ(stage.SideLayer(2)->GetLeft(), c.secondLeft);
      EXPECT_EQ(stage.SideLayer(2)->GetTop(), c.secondTop);
    }
  }
}

TEST(StageView, SidePictureRowsTileFromTheLeftEdge) {
  CSurface picture, bar;
  ASSERT_FALSE(picture.Create(64, 64, kFormatOpaque, 0));
  for (int y = 0; y < 64; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(picture.GetRow(y));
    // Green holds the row and blue the column, so each bar pixel shows which picture pixel it came
    // from.
    for (int x = 0; x < 64; ++x) row[x] = 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x);
  }
  ASSERT_FALSE(bar.Create(100, 600, kFormatOpaque, 0));
  TileRows(picture, bar);
  // Expected values wrap both axes at 64 from the bar's own origin, e.g. (70,130) reads picture
  // (6,2).
  for (TPoint<int> p : {TPoint<int>{0, 0}, {63, 0}, {64, 0}, {99, 0}, {10, 64}, {70, 130}, {99, 599}}) {
    std::uint32_t expected = 0xFF000000u | static_cast<std::uint32_t>((p.y % 64) << 8 | (p.x % 64));
    EXPECT_EQ(bar.GetPixel(p), expected) << p.x << "," << p.y;
  }
}

TEST(StageFrame, ClearCountdownAndPowerSaving) {
  {
    // Mode 0 draws every frame; the first two clear, then only an empty root clears.
    StageParts parts(800, 600);
    for (int i = 0; i < 4; ++i) parts.stage->Render();
    EXPECT_EQ(parts.renderer->frames, 4);
    EXPECT_EQ(parts.renderer->clears, 4);  // the root has no fore children
    // SetChild edits the back page; only Flip puts it on the fore page, after which the root stops
    // clearing.
    parts.stage->Root()->SetChild("bg", parts.renderer->CreateLayer());
    parts.stage->Root()->Flip();
    parts.stage->Render();
    EXPECT_EQ(parts.renderer->clears, 4);
  }
  {
    // Mode 1 draws only when Update found a change.
    StageParts parts(800, 600, false, 1);
    std::shared_ptr<ILayer> layer = parts.renderer->CreateLayer();
    parts.stage->Root()->SetChild("bg", layer);
    parts.stage->Root()->Flip();
    parts.stage->Update();
    parts.stage->Render();  // new content: drawn
    EXPECT_EQ(parts.renderer->frames, 1);
    for (int i = 0; i < 3; ++i) {
      parts.stage->Update();
      parts.stage->Render();
    }
    EXPECT_EQ(parts.renderer->frames, 1) << "a still screen draws nothing";
    parts.stage->RequestRedraw();
    // A redraw request raises the mode to 2 for exactly one drawn frame, then drops it back to 1.
    EXPECT_EQ(parts.stage->PowerSaving(), 2);
    parts.stage->Render();
    parts.stage->Render();
    EXPECT_EQ(parts.renderer->frames, 2) << "a paint request draws exactly one frame";
    EXPECT_EQ(parts.stage->PowerSaving(), 1);
    parts.stage->Root()->Find("bg")->SetLeft(5);
    parts.stage->Update();
    parts.stage->Render();
    EXPECT_EQ(parts.renderer->frames, 3) << "a moved layer is drawn";
  }
}

TEST(StageTransition, StateMachineWithInterruptions) {
  StageParts parts(800, 600);
  CStage& stage = *parts.stage;
  int ends = 0;
  auto onEnd = [&] {
    ++ends;
    // Ending inside the callback is what moves the back page forward; the fore-children counts
    // below depend on it.
    stage.EndTransition();
  };
  std::uint32_t now = 1000;
  // Sets the tween clock first, so tweens started afterwards count from 1000.
  parts.tweens.StepTweens(now);

  // A cross-fade runs its time, then flips.
  stage.Root()->SetChild("a", parts.renderer->CreateLayer());
  stage.BeginFade(500, onEnd);
  EXPECT_EQ(stage.GetTransitionState(), kTransitionFade);
  EXPECT_FLOAT_EQ(stage.TransitionLayer()->GetAlpha(), 0.0f);
  parts.tweens.StepTweens(now);
  parts.tweens.StepTweens(now + 250);
  // 250 of 500 ms gives alpha 0.5.
  EXPECT_NEAR(stage.TransitionLayer()->GetAlpha(), 0.5f, 1e-3);
  EXPECT_TRUE(stage.Root()->GetForeChildren().empty());
  parts.tweens.StepTweens(now + 500);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(stage.TransitionRunning());
  EXPECT_EQ(stage.Root()->GetForeChildren().size(), 1u);

  // Finishing completes it at once, and only once.
  now += 1000;
  stage.Root()->SetChild("b", parts.renderer->CreateLayer());
  stage.BeginFade(500, onEnd);
  parts.tweens.StepTweens(now);
  stage.FinishTransition();
  // The second call finds nothing running and does not call the callback again.
  stage.FinishTransition();
  EXPECT_EQ(ends, 2);
  EXPECT_FALSE(stage.TransitionRunning());
  EXPECT_EQ(stage.Root()->GetForeChildren().size(), 2u);
  // The already finished fade's tween must not end it a second time.
  parts.tweens.StepTweens(now + 600);
  EXPECT_EQ(ends, 2);

  // A flip during a transition drops it: the late completion never comes
  // and newer back-page edits stay unpublished.
  now += 1000;
  stage.BeginFade(500, onEnd);
  parts.tweens.StepTweens(now);
  // A Flip here drops the running fade; "c", added afterwards, is never published because its
  // callback never runs.
  stage.Flip();
  EXPECT_FALSE(stage.TransitionRunning());
  stage.Root()->SetChild("c", parts.renderer->CreateLayer());
  parts.tweens.StepTweens(now + 600);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(stage.Root()->GetForeChildren().size(), 2u);
  EXPECT_FALSE(stage.EndTransition()) << "nothing runs: nothing to end";
  EXPECT_EQ(stage.Root()->GetForeChildren().size(), 2u);

  // An aborted transition leaves the pages as they are.
  stage.BeginFade(500, onEnd);
  // Abort runs no callback and flips nothing.
  stage.AbortTransition();
  parts.tweens.StepTweens(now + 2000);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(stage.Root()->GetForeChildren().size(), 2u);
}

TEST(StageTransition, RuleWipeTilesTheRuleAndClampsVague) {
  StageParts parts(800, 600);
  CStage& stage = *parts.stage;
  CSurface colour;
  ASSERT_FALSE(colour.Create(4, 4, kFormatOpaque, 0));
  // A rule that is not 8-bit gray is refused, and nothing starts.
  EXPECT_FALSE(stage.BeginRule(colour, 32, 1000, nullptr));
  EXPECT_FALSE(stage.TransitionRunning());

  CSurface rule;
  ASSERT_FALSE(rule.Create(64, 64, kFormatGray8, 0));
  for (int y = 0; y < 64; ++y) {
    // Rule values are x + 2y, wrapping through the uint8_t cast.
    for (int x = 0; x < 64; ++x) rule.GetRow(y)[x] = static_cast<std::uint8_t>(x + 2 * y);
  }
  struct Case {
    int vague, clamped;
  };
  // Vague is clamped to 0..255.
  for (Case c : {Case{32, 32}, Case{0, 0}, Case{-5, 0}, Case{400, 255}}) {
    SCOPED_TRACE(c.vague);
    std::uint32_t now = 1 + static_cast<std::uint32_t>(c.clamped) * 10000;
    parts.tweens.StepTweens(now);
    int ends = 0;
    ASSERT_TRUE(stage.BeginRule(rule, c.vague, 1000, [&] {
      ++ends;
      stage.EndTransition();
    }));
    EXPECT_EQ(stage.GetTransitionState(), kTransitionRule);
    EXPECT_EQ(stage.RuleVague(), c.clamped);
    // The step starts at -v and runs to 255 + v, so at the start no rule value has been reached.
    EXPECT_EQ(stage.RuleStep(), -c.clamped);
    parts.tweens.StepTweens(now);
    parts.tweens.StepTweens(now + 500);
    // For v = 32: -32 + 319/2 = 127.5, truncated to 127; any v gives the same middle.
    EXPECT_EQ(stage.RuleStep(), 127);  // halfway from -v to 255 + v
    stage.Render();
    // The transition layer draws through the rule, tiled over the stage.
    std::shared_ptr<ISurface> mask = stage.TransitionLayer()->GetMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetWidth(), 800);
    EXPECT_EQ(mask->GetHeight(), 600);
    // The rule is tiled over the stage, so (69,71) reads rule (5,7) = 5 + 14.
    EXPECT_EQ(mask->GetPixel({64 + 5, 64 + 7}), static_cast<std::uint32_t>(5 + 14));
    EXPECT_EQ(stage.TransitionLayer()->GetMaskWindow(), (MaskWindow{c.clamped, 127}));
    parts.tweens.StepTweens(now + 1000);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(stage.TransitionLayer()->GetMask(), nullptr);
    // After the end the mask is removed and the window reset to {-1, 0}.
    EXPECT_EQ(stage.TransitionLayer()->GetMaskWindow(), (MaskWindow{-1, 0}));
  }
}

TEST(StageTransition, UpdateWaitsAndTheBackPageIsCapturedOnce) {
  StageParts parts(800, 600);
  CStage& stage = *parts.stage;
  test::WalkLog log;
  // Only this layer logs, tagging each render with where it drew.
  auto layer = std::make_shared<CRecordingLayer>(parts.renderer.get(), "new", &log);
  stage.Root()->SetChild("new", layer);
  stage.BeginFade(1000, nullptr);
  stage.Update();
  EXPECT_TRUE(log.entries.empty()) << "the tree does not update during a transition";
  // Two renders, yet a single offscreen entry: the back page is captured once and then reused.
  stage.Render();
  stage.Render();
  // Drawn into the capture surface once; the fore page shows nothing yet.
  EXPECT_EQ(log.entries, std::vector<std::string>{"new:render@offscreen"});
}

TEST(Screenshot, ResampleWorksInFixedPointWithFlooredDifferences) {
  CSurface source, target;
  ASSERT_FALSE(source.Create(2, 1, kFormatGray8, 0));
  source.GetRow(0)[0] = 0;
  source.GetRow(0)[1] = 255;
  ASSERT_FALSE(target.Create(4, 1, kFormatGray8, 0));
  Resample(source, TRect<float>::FromSize(0, 0, 2, 1), target, TRect<int>::FromSize(0, 0, 4, 1));
  // step 32767: u = 0, 127, 255, then the right pixel.
  EXPECT_EQ(target.GetPixel({0, 0}), 0u);
  // 255 * 127 / 256 = 126.5, floored to 126.
  EXPECT_EQ(target.GetPixel({1, 0}), 126u);
  // 255 * 255 / 256 = 254.0..., floored to 254.
  EXPECT_EQ(target.GetPixel({2, 0}), 254u);
  EXPECT_EQ(target.GetPixel({3, 0}), 255u);
  // Falling values round down too.
  source.GetRow(0)[0] = 255;
  source.GetRow(0)[1] = 0;
  Resample(source, TRect<float>::FromSize(0, 0, 2, 1), target, TRect<int>::FromSize(0, 0, 4, 1));
  EXPECT_EQ(target.GetPixel({1, 0}), 128u);  // 255 + floor(-255 * 127 / 256)
}

TEST(Screenshot, StageAreaIsCroppedAndHalvedBeforeTheLastPass) {
  StageParts parts(1000, 600);  // 100-pixel bars
  CStage& stage = *parts.stage;
  // Before TakeScreenshot there is no capture to scale, so nothing is made.
  EXPECT_EQ(stage.MakeScreenshot(160, 120), nullptr) << "no takess yet";
  parts.renderer->fillCapture = [](ISurface& s) {
    for (int y = 0; y < s.GetHeight(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(s.GetRow(y));
      // Bars red, stage area a horizontal ramp of blue.
      for (int x = 0; x < s.GetWidth(); ++x) {
        // Bars red; stage columns 100..899 are a blue ramp from 0 to 255.
        row[x] = (x < 100 || x >= 900) ? 0xFFFF0000u : 0xFF000000u | static_cast<std::uint32_t>((x - 100) * 255 / 799);
      }
    }
  };
  // The capture goes through CSizedRenderer::Capture, sized 1000x600 and filled above.
  stage.TakeScreenshot();
  std::unique_ptr<CSurface> shot = stage.MakeScreenshot(160, 120);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetWidth(), 160);
  EXPECT_EQ(shot->GetHeight(), 120);
  for (int x : {0, 80, 159}) {
    std::uint32_t pixel = shot->GetPixel({x, 60});
    // No red in any column shows both bars were cropped away.
    EXPECT_EQ(pixel & 0x00FF0000u, 0u) << "no bar colour at " << x;
    // The ramp survives scaling: column 159 expects 255, within a tolerance of 6 for the halving
    // and final resampling.
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), x * 255 / 159, 6) << x;
  }
  // A zero or negative requested size returns null.
  EXPECT_EQ(stage.MakeScreenshot(0, 120), nullptr);
  EXPECT_EQ(stage.MakeScreenshot(160, -1), nullptr);
}

}  // namespace
}  // namespace velmora
