// Renderer layers and the pointer: hit tests through the inverse world
// matrix and the clickable threshold, the per-frame events, drags within
// their area, and frame animations on a hand-moved clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/animation_layer.h"
#include "display/gdi_renderer.h"
#include "display/velmora_layer.h"
#include "platform/clock.h"

namespace velmora {
namespace {

class CFakePointer : public IPointerSource {
 public:
  TPoint<float> GetPointerPosition() const override { return position; }
  bool PrimaryClicked() const override { return clicked; }
  bool PrimaryPressed() const override { return pressed; }
  bool PrimaryHeld() const override { return held; }

  TPoint<float> position{};
  bool clicked = false, pressed = false, held = false;
};

// A surface whose pixel (x, y) has alpha `alphaOf(x, y)`.
template <typename F>
std::shared_ptr<CSurface> Picture(int w, int h, F alphaOf) {
  auto s = std::make_shared<CSurface>();
  EXPECT_FALSE(s->Create(w, h, kFormatAlpha, 0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = s->GetRow(y) + x * 4;
      p[0] = p[1] = p[2] = 100;
      p[3] = static_cast<std::uint8_t>(alphaOf(x, y));
    }
  }
  return s;
}

std::shared_ptr<CSurface> Opaque(int w, int h) {
  return Picture(w, h, [](int, int) { return 255; });
}

struct HitCase {
  const char* name;
  void (*setup)(CLayer&);
  TPoint<float> pointer;
  bool hit;
};

void PrintTo(const HitCase& c, std::ostream* os) {
  *os << c.name;
}

class HitTests : public ::testing::TestWithParam<HitCase> {};

// A 10x4 picture at (50, 20); the pointer's pixel centre is what is tested.
TEST_P(HitTests, MapThePointerIntoThePicture) {
  const HitCase& c = GetParam();
  CFakePointer pointer;
  CLayer layer;
  layer.SetInputSource(&pointer);
  layer.SetSurface(Opaque(10, 4));
  layer.SetLeft(50);
  layer.SetTop(20);
  c.setup(layer);
  layer.Update(CMatrix2D{}, 1.0f);
  pointer.position = c.pointer;
  EXPECT_EQ(layer.HitTest(), c.hit);
}

void Plain(CLayer&) {}
// Clockwise about the top-left corner: local (x, y) lands on (50 - y, 20 + x).
void Turned(CLayer& l) {
  l.SetRotate(90);
}
void Doubled(CLayer& l) {
  l.SetXScale(2);
  l.SetYScale(2);
}
void Clipped(CLayer& l) {
  l.SetClip(TRect<float>::FromSize(8, 0, 5, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Layer, HitTests,
    ::testing::Values(HitCase{"top_left_pixel", Plain, {50, 20}, true},
                      HitCase{"last_pixel", Plain, {59, 23}, true},
                      HitCase{"right_of_it", Plain, {60, 23}, false},
                      HitCase{"above_it", Plain, {55, 19}, false},
                      HitCase{"turned_inside", Turned, {46, 29}, true},
                      HitCase{"turned_left_edge", Turned, {45, 25}, false},
                      HitCase{"turned_where_it_was", Turned, {55, 21}, false},
                      HitCase{"doubled_far_corner", Doubled, {69, 27}, true},
                      HitCase{"doubled_beyond", Doubled, {70, 27}, false},
                      // The clip shows columns 8-9 only (2 wide, the surface ends).
                      HitCase{"clip_shown_column", Clipped, {51, 20}, true},
                      HitCase{"clip_beyond_surface", Clipped, {52, 20}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Threshold 128: a pixel of alpha 127 lets the click through, 128 takes it;
// threshold 0 takes the whole rectangle, even fully transparent pixels.
TEST(LayerHitTest, ClickableThreshold) {
  CFakePointer pointer;
  CLayer layer;
  layer.SetInputSource(&pointer);
  layer.SetSurface(Picture(3, 1, [](int x, int) { return x == 0 ? 127 : x == 1 ? 128 : 0; }));
  layer.Update(CMatrix2D{}, 1.0f);
  const bool expected[2][3] = {{true, true, true}, {false, true, false}};
  for (int t = 0; t < 2; ++t) {
    layer.SetClickableThreshold(t == 0 ? 0 : 128);
    for (int x = 0; x < 3; ++x) {
      pointer.position = {static_cast<float>(x), 0};
      EXPECT_EQ(layer.HitTest(), expected[t][x]) << "threshold " << (t ? 128 : 0) << " x " << x;
    }
  }
  // Opaque pictures are opaque whatever their fourth byte says.
  auto opaque = std::make_shared<CSurface>();
  ASSERT_FALSE(opaque->Create(1, 1, kFormatOpaque, 0));
  layer.SetSurface(opaque);
  layer.SetClickableThreshold(255);
  pointer.position = {0, 0};
  EXPECT_TRUE(layer.HitTest());
}

// ---- Events ----

class LayerEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    layer_.SetInputSource(&pointer_);
    layer_.SetSurface(Opaque(10, 10));
    layer_.SetLeft(100);
    layer_.SetTop(100);
    for (int type = 0; type < kEventTypeCount; ++type) {
      layer_.SetEventHandler(type, [this, type] { events_.push_back(kNames[type]); });
    }
  }
  // One update with the pointer at (x, y) and the button as given.
  void Step(float x, float y, bool pressed = false, bool held = false, bool clicked = false) {
    pointer_.position = {x, y};
    pointer_.pressed = pressed;
    pointer_.held = held;
    pointer_.clicked = clicked;
    layer_.Update(CMatrix2D{}, 1.0f);
  }
  static constexpr const char* kNames[kEventTypeCount] = {"click",  "rollover", "rollout",
                                                          "dragin", "drag",     "dragout"};
  CFakePointer pointer_;
  CLayer layer_;
  std::vector<std::string> events_;
};

TEST_F(LayerEvents, ClickRolloverRollout) {
  Step(0, 0);
  Step(105, 105);
  Step(105, 105, false, false, true);
  Step(0, 0, false, false, true);  // a click elsewhere
  EXPECT_EQ(events_, (std::vector<std::string>{"rollover", "click", "rollout"}));
  events_.clear();
  layer_.EnableEvent(kEventClick, false);
  Step(105, 105, false, false, true);
  EXPECT_EQ(events_, (std::vector<std::string>{"rollover"}));
  // Hidden layers are skipped: no rollout while hidden.
  layer_.SetVisible(false);
  Step(0, 0);
  EXPECT_EQ(events_, (std::vector<std::string>{"rollover"}));
}

// Without any armed handler and not draggable, the layer does not even keep
// its hover state.
TEST_F(LayerEvents, NothingArmedDoesNothing) {
  for (int type = 0; type < kEventTypeCount; ++type) layer_.SetEventHandler(type, {});
  Step(105, 105);
  EXPECT_FALSE(layer_.IsHovered());
}

struct DragCase {
  const char* name;
  TRect<float> area;
  float left, top;  // after moving the pointer from (105, 105) to (400, 10)
};

void PrintTo(const DragCase& c, std::ostream* os) {
  *os << c.name;
}

class Drags : public LayerEvents, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Drags, FollowThePointerWithinTheArea) {
  const DragCase& c = GetParam();
  layer_.SetEventHandler(kEventRollover, {});
  layer_.SetEventHandler(kEventRollout, {});
  layer_.SetDraggable(true);
  layer_.SetDragArea(c.area);
  Step(105, 105, true, true);
  EXPECT_TRUE(layer_.IsDragging());
  Step(400, 10, false, true);
  EXPECT_FLOAT_EQ(layer_.GetLeft(), c.left);
  EXPECT_FLOAT_EQ(layer_.GetTop(), c.top);
  // The world matrix moved with it at once.
  EXPECT_FLOAT_EQ(layer_.GetWorldMatrix().tx, c.left);
  Step(400, 10, false, false, true);
  EXPECT_FALSE(layer_.IsDragging());
  // A draggable layer takes no clicks.
  EXPECT_EQ(events_, (std::vector<std::string>{"dragin", "drag", "dragout"}));
}

INSTANTIATE_TEST_SUITE_P(
    Layer, Drags,
    ::testing::Values(DragCase{"no_area", {}, 395, 5},
                      // dragarea=0,0,0,0 as lyprop makes it: one pixel wide, yet no limit.
                      DragCase{"zero_area", TRect<float>::FromSize(0, 0, 1, 1), 395, 5},
                      DragCase{"area_0_0_100_100", TRect<float>::FromSize(0, 0, 101, 101), 100, 5},
                      DragCase{"area_below", TRect<float>::FromSize(50, 50, 51, 51), 100, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// A drag moves the shown page; a back page waiting for the flip follows, and
// "dragin" runs once although both pages hold the handler.
TEST(LayerSetDrag, BackPageFollowsAndDragInRunsOnce) {
  CFakePointer pointer;
  auto content = std::make_shared<CLayer>();
  content->SetInputSource(&pointer);
  content->SetSurface(Opaque(10, 10));
  auto layer = CVelmoraLayer::MakeImage(nullptr, nullptr, content);
  layer->SetDraggable(true);
  int dragIns = 0;
  layer->SetEventHandler(kEventDragIn, [&dragIns] { ++dragIns; });
  layer->BeginBack()->SetAlpha(0.5f);  // a pending page
  pointer.position = {5, 5};
  pointer.pressed = pointer.held = true;
  layer->Update(CMatrix2D{}, 1.0f);
  pointer.pressed = false;
  pointer.position = {25, 35};
  layer->Update(CMatrix2D{}, 1.0f);
  EXPECT_EQ(dragIns, 1);
  EXPECT_FLOAT_EQ(layer->GetLeft(), 20);
  EXPECT_FLOAT_EQ(layer->GetHolder()->GetLeft(), 20);
  EXPECT_FLOAT_EQ(layer->GetHolder()->GetTop(), 30);
  layer->BeginDrag();
  EXPECT_EQ(dragIns, 2);
}

// ---- Frame animations ----

class Animation : public ::testing::Test {
 protected:
  void SetUp() override { SetEngineClock(&clock_); }
  void TearDown() override { SetEngineClock(nullptr); }
  std::shared_ptr<CLayer> Frame(int width) {
    auto frame = std::make_shared<CLayer>();
    frame->SetSurface(Opaque(width, 1));
    return frame;
  }
  // The key shown at `ms` after the first Advance (made at 1000).
  std::uint32_t KeyAt(CAnimationLayer& a, std::uint32_t ms) {
    clock_.Set(1000 + ms);
    a.Advance();
    return a.GetCurrentKey();
  }
  CManualClock clock_{1000};
};

TEST_F(Animation, LoopOnceThenStayOnTheLastFrame) {
  CAnimationLayer a;
  a.ResetFrames(Frame(1));
  a.AddFrame(100, Frame(2));
  a.AddFrame(200, Frame(3));
  a.AddFrame(300, nullptr);
  a.SetLoop(1);
  a.Advance();  // starts the clock
  const std::pair<std::uint32_t, std::uint32_t> expected[] = {
      {99, 0},  {100, 100}, {199, 100}, {200, 200}, {299, 200}, {300, 0},
      {399, 0}, {400, 100}, {500, 200}, {600, 200}, {5000, 200}};
  for (auto [ms, key] : expected) EXPECT_EQ(KeyAt(a, ms), key) << ms << " ms";
  EXPECT_EQ(a.GetLoop(), 0);
  // Width and height are the current frame's.
  EXPECT_FLOAT_EQ(a.GetWidth(), 3);
}

TEST_F(Animation, EndlessLoopSkipsWholeCyclesAndZeroCycleStays) {
  CAnimationLayer a;
  a.ResetFrames(Frame(1));
  a.AddFrame(10, Frame(2));
  a.AddFrame(20, nullptr);
  a.Advance();
  EXPECT_EQ(KeyAt(a, 2000000015), 10u);  // 100 million cycles at once
  EXPECT_EQ(KeyAt(a, 2000000021), 0u);

  // An end at 0 (anime end without time) would restart for ever: it keeps
  // the first frame and the last frame stays.
  CAnimationLayer b;
  b.ResetFrames(Frame(1));
  b.AddFrame(50, Frame(2));
  b.AddFrame(0, nullptr);
  clock_.Set(1000);
  b.Advance();
  EXPECT_EQ(KeyAt(b, 40), 0u);
  EXPECT_FLOAT_EQ(b.GetWidth(), 1);
  EXPECT_EQ(KeyAt(b, 60), 50u);
  EXPECT_EQ(KeyAt(b, 100000), 50u);
  EXPECT_FALSE(b.HasNextFrame());
}

TEST_F(Animation, PausedTimeDoesNotCount) {
  CAnimationLayer a;
  a.ResetFrames(Frame(1));
  a.AddFrame(100, Frame(2));
  a.Advance();
  clock_.Set(1050);
  a.SetPaused(true);
  EXPECT_EQ(KeyAt(a, 5000), 0u);
  a.SetPaused(false);  // at 6000: 50 ms had passed
  EXPECT_EQ(KeyAt(a, 5049), 0u);
  EXPECT_EQ(KeyAt(a, 5050), 100u);
}

// The animation draws its current frame with its own matrix and look.
TEST_F(Animation, DrawsTheCurrentFrame) {
  auto renderer = std::make_shared<CGdiRenderer>(8, 2);
  ASSERT_FALSE(renderer->Initialize(nullptr));
  auto frame = [&](std::uint8_t blue) {
    auto layer = std::static_pointer_cast<CLayer>(renderer->CreateLayer());
    auto s = std::make_shared<CSurface>();
    EXPECT_FALSE(s->Create(2, 1, kFormatOpaque, 0));
    s->Fill(0xFF000000u | blue);
    layer->SetSurface(s);
    return layer;
  };
  CAnimationLayer a(renderer.get());
  a.ResetFrames(frame(10));
  a.AddFrame(100, frame(20));
  a.SetLeft(3);
  auto draw = [&] {
    renderer->Clear();
    a.Render(CMatrix2D{}, 1.0f);
    a.ClearHandled();
    return renderer->GetBackBuffer().GetRow(0)[3 * 4];
  };
  EXPECT_EQ(draw(), 10);
  clock_.Set(1100);
  EXPECT_EQ(draw(), 20);
  a.SetNegative(true);
  EXPECT_EQ(draw(), 255 - 20);
  EXPECT_EQ(renderer->GetBackBuffer().GetRow(0)[2 * 4], 0);  // left of it
}

// A moved back page (lyprop before a transition) and the shown page draw the
// animation at two places in one frame; each page keeps its own frames.
TEST_F(Animation, TwoPagesDrawAtTheirOwnPlaces) {
  auto renderer = std::make_shared<CGdiRenderer>(8, 1);
  ASSERT_FALSE(renderer->Initialize(nullptr));
  auto frame = std::static_pointer_cast<CLayer>(renderer->CreateLayer());
  auto picture = std::make_shared<CSurface>();
  ASSERT_FALSE(picture->Create(2, 1, kFormatOpaque, 0));
  picture->Fill(0xFF0000FFu);
  frame->SetSurface(picture);
  auto animation = std::make_shared<CAnimationLayer>(renderer.get());
  animation->ResetFrames(frame);
  auto layer = CVelmoraLayer::MakeImage(renderer, nullptr, animation);
  layer->BeginBack()->SetLeft(5);
  auto* back = dynamic_cast<CAnimationLayer*>(layer->GetHolder().get());
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->GetFrames().at(0), frame);
  EXPECT_EQ(back->GetFrames().at(0)->GetSurface(), picture);
  auto blueAt = [&](int x) { return renderer->GetBackBuffer().GetRow(0)[x * 4]; };
  for (int round = 0; round < 2; ++round) {
    renderer->Clear();
    layer->RenderBack(CMatrix2D{}, 1.0f);
    EXPECT_EQ(blueAt(5), 255);
    renderer->Clear();
    layer->Render(CMatrix2D{}, 1.0f);
    layer->ClearHandled();
    EXPECT_EQ(blueAt(0), 255) << "round " << round;
    EXPECT_EQ(blueAt(5), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace velmora
