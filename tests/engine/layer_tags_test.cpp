// The layer tags through the interpreter: lyc's colour forms, clicks on
// overlapping layers, the clickable threshold, drags in their area, frame
// animations on a hand-moved clock, renames with their records, pixel edits
// of shared images, the save records of every tag, the error texts, the
// deferral of layer events, and the engine-event set-on/del-on tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "display/animation_layer.h"
#include "display/gdi_renderer.h"
#include "display/image_loader.h"
#include "display/png.h"
#include "display/surface_manager.h"
#include "engine/display_bridge.h"
#include "engine/engine_fixture.h"
#include "platform/clock.h"

namespace velmora {
namespace {

using test::EngineFixture;
using Pixel = std::array<int, 4>;  // blue, green, red, alpha

// Collects the n parameter of each note tag in the order the notes ran.
std::vector<std::string> g_notes;
void TagNote(CVelmora&, CScriptBlock& block, bool) {
  g_notes.push_back(block.Param("n"));
}

// A w x h PNG of one colour (0xAARRGGBB) in the game folder; opaque
// colours make an opaque picture.
void WriteImage(EngineFixture& f, const std::string& name, int w, int h, std::uint32_t argb) {
  CSurface surface;
  // Create and Save return false on success; alpha 0xFF selects the opaque format and any other
  // alpha the alpha format.
  ASSERT_FALSE(surface.Create(w, h, (argb >> 24) == 0xFF ? kFormatOpaque : kFormatAlpha, 0));
  surface.Fill(argb);
  std::string png;
  ASSERT_FALSE(CPng().Save(surface, png));
  f.Write(name, png);
}

// Registers note, clears earlier notes, starts the engine and runs one frame, so the script has
// run up to its first stop before the test looks.
CVelmora& StartGame(EngineFixture& f, const std::string& script) {
  f.Write("main.iet", script);
  f.AddTag("note", TagNote);
  g_notes.clear();
  CVelmora& engine = f.Start();
  f.Frames(1);
  return engine;
}

// Finds the node by id under the display root; no node, or one that is not a CVelmoraLayer, gives
// null.
std::shared_ptr<CVelmoraLayer> Layer(CVelmora& engine, const std::string& id) {
  return std::dynamic_pointer_cast<CVelmoraLayer>(engine.Display().Root()->Find(id));
}

// GetPixel gives 0xAARRGGBB; the bytes are split from the low end into Pixel's blue, green, red,
// alpha order.
Pixel PixelOf(ISurface& s, int x, int y) {
  const std::uint32_t p = s.GetPixel({x, y});
  return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
          static_cast<int>((p >> 16) & 0xFF), static_cast<int>(p >> 24)};
}

// Blue, green and red of the stage as drawn now.
Pixel StagePixel(CVelmora& engine, int x, int y) {
  // Render first so the stage picture reflects the current tree; alpha is zeroed so stage
  // comparisons ignore it.
  engine.Render();
  std::unique_ptr<CSurface> picture = engine.Display().StagePicture();
  EXPECT_TRUE(picture);
  if (!picture) return {};
  Pixel p = PixelOf(*picture, x, y);
  p[3] = 0;
  return p;
}

// Test names of the case tables.
constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

// Notes from handlers of overlapping layers are compared sorted, independent of the order they ran
// in.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// ---- lyc colours ----

struct ColourCase {
  const char* name;
  const char* color;
  // Surface format expected for the colour text.
  int format;
  Pixel surface;  // pixel of the layer's surface
  Pixel drawn;    // over the black stage
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << c.name;
}

class LycColours : public ::testing::TestWithParam<ColourCase> {};

// A 4 x 3 lyc is filled with its colour; stage pixel (4, 1) lies just right of columns 0 to 3 and
// stays black.
TEST_P(LycColours, MakeSolidSurfaces) {
  const ColourCase& c = GetParam();
  EngineFixture f;
  CVelmora& engine =
      StartGame(f, std::string("[lyc id=a width=4 height=3 color=") + c.color + "][flip][stop]");
  auto layer = Layer(engine, "a");
  ASSERT_TRUE(layer) << f.Joined();
  std::shared_ptr<ISurface> surface = layer->GetSurface();
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->GetWidth(), 4);
  EXPECT_EQ(surface->GetFormat(), c.format);
  EXPECT_EQ(PixelOf(*surface, 3, 2), c.surface);
  EXPECT_EQ(StagePixel(engine, 1, 1), c.drawn);
  EXPECT_EQ(StagePixel(engine, 4, 1), (Pixel{0, 0, 0, 0}));
  // The anchor is the centre of the picture.
  EXPECT_FLOAT_EQ(layer->GetAnchorX(), 2.0f);
  EXPECT_FLOAT_EQ(layer->GetAnchorY(), 1.5f);
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// Six hex digits, with or without a 0x or 0X prefix, are read as RRGGBB and give an opaque
// surface; in the argb case red 255 at alpha 128 over black draws as 127.
INSTANTIATE_TEST_SUITE_P(
    Layer, LycColours,
    ::testing::Values(
        ColourCase{"rgb", "ff0000", kFormatOpaque, {0, 0, 255, 255}, {0, 0, 255, 0}},
        ColourCase{"prefixed_rgb", "0xff0000", kFormatOpaque, {0, 0, 255, 255}, {0, 0, 255, 0}},
        ColourCase{"capital_prefix", "0X00ff00", kFormatOpaque, {0, 255, 0, 255}, {0, 255, 0, 0}},
        // d + (a x (s - d) >> 8): 128 x 255 >> 8.
        ColourCase{"argb", "80ff0000", kFormatAlpha, {0, 0, 255, 128}, {0, 0, 127, 0}},
        // Any other length is ARGB: "ff" is blue with alpha 0.
        ColourCase{"short_argb", "ff", kFormatAlpha, {255, 0, 0, 0}, {0, 0, 0, 0}}),
    kCaseName);

// ---- Clicks and rollovers on overlapping layers ----

struct OverlapCase {
  const char* name;
  const char* type;
  const char* upper;  // extra parameters of the upper layer's handler
  const char* lower;
  std::vector<std::string> notes;
};

void PrintTo(const OverlapCase& c, std::ostream* os) {
  *os << c.name;
}

class Overlaps : public ::testing::TestWithParam<OverlapCase> {};

// "up" sorts after "low": it is drawn above and sees the pointer first.
TEST_P(Overlaps, OnlyTheUpperOneUnlessItLetsThrough) {
  const OverlapCase& c = GetParam();
  EngineFixture f;
  const std::string type = c.type;
  CVelmora& engine =
      StartGame(f,
                "[lyc id=low width=100 height=100 color=ff0000]\n[lyc id=up width=100 height=100 "
                "color=00ff00]\n"
                "[lyevent id=low type=" +
                    type + " mode=init handler=note n=low " + c.lower +
                    "]\n"
                    "[lyevent id=up type=" +
                    type + " mode=init handler=note n=up " + c.upper + "]\n[flip][stop]\n");
  // Every type but click is driven by moving the pointer; the pointer only enters, so the rollout
  // case expects no note.
  if (type == "click") {
    f.Input().Click(50, 50);
  } else {
    f.Input().Move(50, 50);
  }
  f.Frames(3);
  EXPECT_EQ(Sorted(g_notes), c.notes);
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// penetration=1 on either layer lets the click or rollover reach the lower one too; penetration=0
// behaves like no setting.
INSTANTIATE_TEST_SUITE_P(
    Layer, Overlaps,
    ::testing::Values(
        OverlapCase{"click", "click", "", "", {"up"}},
        OverlapCase{"click_penetration_0", "click", "penetration=0", "", {"up"}},
        OverlapCase{"click_through_upper", "click", "penetration=1", "", {"low", "up"}},
        // The lower one's own pass-through runs it after the upper took the click.
        OverlapCase{"click_lower_passes", "click", "", "penetration=1", {"low", "up"}},
        OverlapCase{"rollover", "rollover", "", "", {"up"}},
        OverlapCase{"rollover_through", "rollover", "penetration=1", "", {"low", "up"}},
        // Rollouts and the drag events always pass through.
        OverlapCase{"rollout_on_entering", "rollout", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A clickable threshold of 128: alpha 127 lets the click through, 128 takes it.
TEST(LayerTags, ClickableThreshold128) {
  // The colour is alpha then 00ff00, so 7f is 127 and 80 is 128; alpha[1] tells the two apart,
  // giving 0 notes for 7f and 1 for 80.
  for (const char* alpha : {"7f", "80"}) {
    EngineFixture f;
    StartGame(f, std::string("[lyc id=a width=10 height=10 color=") + alpha +
                     "00ff00]\n[lyprop id=a clickablethreshold=128]\n"
                     "[lyevent id=a type=click mode=init handler=note n=a]\n[flip][stop]\n");
    f.Input().Click(5, 5);
    f.Frames(3);
    EXPECT_EQ(g_notes, (std::vector<std::string>(alpha[1] == 'f' ? 0 : 1, "a")))
        << "alpha " << alpha;
  }
}

// ---- Drags ----

struct DragCase {
  const char* name;
  // Area as lydrag text, then the expected left and top after the move.
  const char* area;
  float left, top;
};

void PrintTo(const DragCase& c, std::ostream* os) {
  *os << c.name;
}

class Drags : public ::testing::TestWithParam<DragCase> {};

// From (55, 55) on the layer at (50, 50) to (300, 10): unbounded that is
// (295, 5).
TEST_P(Drags, StayInTheirArea) {
  const DragCase& c = GetParam();
  EngineFixture f;
  CVelmora& engine =
      StartGame(f, std::string("[lyc id=d width=10 height=10 color=ff0000]\n"
                               "[lyprop id=d left=50 top=50 draggable=1 dragarea=") +
                       c.area + "]\n[setondragout id=d handler=note n=out]\n[flip][stop]\n");
  f.Input().Move(55, 55);
  f.Input().KeyDown(kKeyPrimaryButton);
  f.Frames(2);
  f.Input().Move(300, 10);
  f.Frames(1);
  auto layer = Layer(engine, "d");
  EXPECT_FLOAT_EQ(layer->GetLeft(), c.left);
  EXPECT_FLOAT_EQ(layer->GetTop(), c.top);
  EXPECT_TRUE(g_notes.empty());
  f.Input().KeyUp(kKeyPrimaryButton);
  f.Frames(2);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"out"}));
  // The layer is drawn where it was dropped.
  EXPECT_EQ(StagePixel(engine, static_cast<int>(c.left) + 1, static_cast<int>(c.top) + 1),
            (Pixel{0, 0, 255, 0}));
}

// All zeros means no limit; otherwise left is held to the area's x range and top to its y range,
// so 295 becomes 100, and 5 becomes 20 when the area starts at y 20; three numbers leave the drag
// unlimited.
INSTANTIATE_TEST_SUITE_P(Layer, Drags,
                         ::testing::Values(DragCase{"zero_area", "0,0,0,0", 295, 5},
                                           DragCase{"area_to_100", "0,0,100,100", 100, 5},
                                           DragCase{"area_from_60_20", "60,20,100,100", 100, 20},
                                           // Three numbers are no area.
                                           DragCase{"three_numbers", "0,0,100", 295, 5}),
                         kCaseName);

// ---- Animations ----

TEST(LayerTags, AnimationLoopsOnceOnAManualClock) {
  // The manual clock replaces the engine clock so frame times are set by hand; it is cleared at
  // the end of the test.
  CManualClock clock(1000);
  SetEngineClock(&clock);
  EngineFixture f;
  WriteImage(f, "r.png", 4, 4, 0xFFFF0000u);
  WriteImage(f, "g.png", 4, 4, 0xFF00FF00u);
  WriteImage(f, "b.png", 4, 4, 0xFF0000FFu);
  // Frames start at 0 (red), 100 (green) and 200 (blue), with the end at 300; init, the two adds
  // and the end each add a frame entry, hence four.
  CVelmora& engine = StartGame(f,
                               "[anime id=an mode=init file=r.png loop=1]\n"
                               "[anime id=an mode=add file=g.png time=100]\n"
                               "[anime id=an mode=add file=b.png time=200]\n"
                               "[anime id=an mode=end time=300]\n[flip][stop]\n");
  auto* animation = dynamic_cast<CAnimationLayer*>(Layer(engine, "an")->GetForeHolder().get());
  ASSERT_NE(animation, nullptr) << f.Joined();
  EXPECT_EQ(animation->GetFrames().size(), 4u);
  const Pixel red{0, 0, 255, 0}, green{0, 255, 0, 0}, blue{255, 0, 0, 0};
  const std::pair<std::uint32_t, Pixel> expected[] = {{0, red},    {99, red},   {100, green},
                                                      {250, blue}, {300, red},  {420, green},
                                                      {550, blue}, {650, blue}, {9000, blue}};
  // The clock starts with the first drawing.
  for (const auto& [ms, pixel] : expected) {
    // Offsets are added to 5000, the first drawing time, so 420 is 120 ms into the second pass
    // (green) and 550 is blue; from 650 on, past the second pass, the layer stays on blue, so
    // loop=1 plays the cycle twice.
    clock.Set(5000 + ms);
    EXPECT_EQ(StagePixel(engine, 1, 1), pixel) << ms << " ms";
  }
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
  SetEngineClock(nullptr);
}

// Declared ahead of its definition for the tests in between.
std::map<std::string, std::vector<std::string>> Records(CVelmora& engine);

// lyprop's own properties beside the basic ones.
TEST(LayerTags, LypropLayerProperties) {
  EngineFixture f;
  CVelmora& engine =
      StartGame(f,
                "[lyc id=a width=4 height=4 color=ff0000]\n"
                "[lyprop id=a clickablethreshold=77 draggable=1 dragarea=10,20,110,70 alpha=51]\n"
                "[lyc id=c.x width=4 height=4 color=ff0000]\n"
                "[lyprop id=c intermediate_render=1]\n[stop]\n");
  auto a = Layer(engine, "a");
  EXPECT_EQ(a->GetClickableThreshold(), 77);
  EXPECT_TRUE(a->GetDraggable());
  EXPECT_EQ(a->GetDragArea(), TRect<float>::FromSize(10, 20, 101, 51));
  EXPECT_FLOAT_EQ(a->GetLayerAlpha(), 0.2f);
  EXPECT_FLOAT_EQ(a->GetHolder()->GetAlpha(), 0.2f);  // the back page
  auto c = Layer(engine, "c");
  EXPECT_TRUE(c->IsIntermediateRender());
  EXPECT_EQ(c->GetIntermediateMode(), kFormatAlpha);
  // intermediate_render 1 selects the alpha format and 2 the opaque one.
  engine.ExecuteBlock(CScriptBlock("lyprop", {{"id", "c"}, {"intermediate_render", "2"}}, 1),
                      false);
  EXPECT_EQ(c->GetIntermediateMode(), kFormatOpaque);
  engine.ExecuteBlock(
      CScriptBlock("lyprop", {{"id", "a"}, {"draggable", "0"}, {"dragarea", "1,2,3"}}, 1), false);
  EXPECT_FALSE(a->GetDraggable());
  EXPECT_EQ(a->GetDragArea(),
            TRect<float>::FromSize(10, 20, 101, 51));  // three numbers are ignored
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// While a debug skip runs, lyc loads nothing and still records; a failed
// pixel edit is reported and kept for the load that ends the skip.
TEST(LayerTags, FastForwardBuildsWithoutPictures) {
  EngineFixture f;
  CVelmora& engine = StartGame(f, "[stop]\n");
  // The skip target is set only around the two tags, so the missing file gives no error while
  // lyedit still reports the layer has no surface.
  engine.Modes().debugSkipTarget = 100;
  engine.ExecuteBlock(CScriptBlock("lyc", {{"id", "a"}, {"file", "missing.png"}}, 1), false);
  engine.ExecuteBlock(CScriptBlock("lyedit", {{"id", "a"}, {"mode", "gray"}}, 2), false);
  engine.Modes().debugSkipTarget = 0;
  ASSERT_TRUE(Layer(engine, "a"));
  EXPECT_EQ(Layer(engine, "a")->GetSurface(), nullptr);
  EXPECT_EQ(Records(engine)["a"], (std::vector<std::string>{"lyc id=a", "lyedit id=a mode=gray"}));
  ASSERT_EQ(f.Lines().size(), 1u) << f.Joined();
  EXPECT_NE(f.Lines()[0].find("このレイヤーにはサーフェイスがありません。"), std::string::npos);
}

// On a window twice the stage's size the tree is drawn through a scaling
// view; clicks given in stage pixels still land on the layer they point at.
TEST(LayerTags, HitTestsFollowTheStageView) {
  EngineFixture f;
  auto renderer = std::make_shared<CGdiRenderer>(1600, 1200);
  ASSERT_FALSE(renderer->Initialize(nullptr));
  f.Services().renderer = renderer;
  StartGame(f,
            "[lyc id=a width=20 height=20 color=ff0000]\n[lyprop id=a left=40 top=40]\n"
            "[lyevent id=a type=click mode=init handler=note n=a]\n[flip][stop]\n");
  // The layer spans 40 to 60 in stage pixels, so (65, 65) misses it and (55, 55) hits it even
  // though the window is twice as large.
  f.Input().Click(65, 65);  // beside it
  f.Frames(3);
  EXPECT_TRUE(g_notes.empty());
  f.Input().Click(55, 55);
  f.Frames(3);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"a"}));
}

// ---- Rename ----

std::vector<std::string> Summary(const std::vector<CScriptBlock>& records) {
  std::vector<std::string> out;
  for (const CScriptBlock& r : records) {
    std::string s = r.Name() + " id=" + r.Param("id");
    for (const char* key : {"type", "mode", "n"}) {
      if (r.HasParam(key)) s += std::string(" ") + key + "=" + r.Param(key);
    }
    out.push_back(s);
  }
  return out;
}

// Maps each layer id in the display's tag log to the summaries of its records.
std::map<std::string, std::vector<std::string>> Records(CVelmora& engine) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [id, records] : engine.Display().LayerTagLog()) out[id] = Summary(records);
  return out;
}

// Renaming container a (with a.b) onto the image layer c: c goes first with
// its records, then a and a.b become c and c.b with theirs.
TEST(LayerTags, RenameMovesChildrenAndRecords) {
  EngineFixture f;
  CVelmora& engine = StartGame(f,
                               "[lyc id=a.b width=2 height=2 color=ff0000]\n"
                               "[lyprop id=a left=5]\n"
                               "[lyevent id=a.b type=click mode=init handler=note n=1]\n"
                               "[lyc id=c width=2 height=2 color=00ff00]\n"
                               "[lyprop id=c top=3]\n"
                               "[lyrename id=a to=c]\n[flip][stop]\n");
  EXPECT_EQ(Layer(engine, "a"), nullptr);
  ASSERT_TRUE(Layer(engine, "c"));
  // c is now the container that came from a, not the image layer written as c.
  EXPECT_EQ(Layer(engine, "c")->GetKind(), CLayerSet::kContainer);
  ASSERT_TRUE(Layer(engine, "c.b"));
  EXPECT_FLOAT_EQ(Layer(engine, "c")->GetLeft(), 5.0f);
  // a's lyprop now reads id=c, a.b's records moved to c.b, and c's earlier lyc and its top=3
  // lyprop are gone.
  EXPECT_EQ(Records(engine),
            (std::map<std::string, std::vector<std::string>>{
                {"c", {"lyprop id=c"}},
                {"c.b", {"lyc id=c.b", "lyevent id=c.b type=click mode=init n=1"}}}));
  // The moved handler still works (c.b lies at c's left, 5).
  f.Input().Click(6, 1);
  f.Frames(3);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// ---- Pixel edits ----

// Two layers show one cached image; gray edits only one of them, and the
// cache keeps the original pixels for later loads.
TEST(LayerTags, LyeditGrayOnASharedImage) {
  EngineFixture f;
  WriteImage(f, "img.png", 2, 1, 0xFFFF0000u);
  CVelmora& engine = StartGame(f,
                               "[lyc id=x file=img.png]\n[lyc id=y file=img.png]\n"
                               "[lyedit id=x mode=gray]\n[lyc id=z file=img.png]\n[stop]\n");
  ASSERT_TRUE(Layer(engine, "x") && Layer(engine, "y") && Layer(engine, "z")) << f.Joined();
  std::shared_ptr<ISurface> x = Layer(engine, "x")->GetSurface();
  std::shared_ptr<ISurface> y = Layer(engine, "y")->GetSurface();
  // The gray edit gave x its own surface, while y and z keep the cached one.
  EXPECT_NE(x, y);
  EXPECT_EQ(Layer(engine, "z")->GetSurface(), y);
  // int(255 x 0.298912) = 76.
  EXPECT_EQ(PixelOf(*x, 1, 0), (Pixel{76, 76, 76, 255}));
  EXPECT_EQ(PixelOf(*y, 1, 0), (Pixel{0, 0, 255, 255}));
  // The cache counts the two layers still on its surface, y and z.
  EXPECT_EQ(engine.Display().ImageCache().GetUseCount("img.png"), 2);
  EXPECT_EQ(Records(engine)["x"], (std::vector<std::string>{"lyc id=x", "lyedit id=x mode=gray"}));
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// An animation with a pending page: every frame of both pages is edited, each
// picture once (the edited pictures are the layer's own, and the page made
// by lyprop shares them).
TEST(LayerTags, LyeditOnAnAnimationWithTwoPages) {
  EngineFixture f;
  WriteImage(f, "one.png", 2, 2, 0xFF102030u);
  WriteImage(f, "two.png", 2, 2, 0xFF405060u);
  CVelmora& engine = StartGame(
      f,
      "[anime id=an mode=init file=one.png]\n[anime id=an mode=add file=two.png time=50]\n"
      "[flip]\n[lyedit id=an mode=negative]\n[lyprop id=an left=4]\n"
      "[lyedit id=an mode=add color=010101]\n[stop]\n");
  auto layer = Layer(engine, "an");
  ASSERT_TRUE(layer->HasBackPage()) << f.Joined();
  for (const auto& holder : {layer->GetForeHolder(), layer->GetHolder()}) {
    auto* animation = dynamic_cast<CAnimationLayer*>(holder.get());
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->GetFrames().size(), 2u);
    // Negative then add 010101 turns blue 0x30 into 0xCF and then 0xD0, and 0x60 into 0x9F and
    // then 0xA0, so each picture of both pages was edited exactly once by each lyedit.
    EXPECT_EQ(PixelOf(*animation->GetFrames().at(0)->GetSurface(), 1, 1),
              (Pixel{0xD0, 0xE0, 0xF0, 255}));
    EXPECT_EQ(PixelOf(*animation->GetFrames().at(50)->GetSurface(), 1, 1),
              (Pixel{0xA0, 0xB0, 0xC0, 255}));
  }
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

struct EditCase {
  const char* name;
  const char* params;
  // after is the surface pixel at (2, 1), the bottom-right corner of the 3 x 2 picture.
  std::uint32_t before;  // 0xAARRGGBB
  Pixel after;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class Edits : public ::testing::TestWithParam<EditCase> {};

TEST_P(Edits, ChangeEveryPixel) {
  const EditCase& c = GetParam();
  EngineFixture f;
  WriteImage(f, "img.png", 3, 2, c.before);
  // over.png is used only by the blend case.
  WriteImage(f, "over.png", 2, 2, 0x800000FFu);
  CVelmora& engine = StartGame(
      f, std::string("[lyc id=x file=img.png]\n[lyedit id=x ") + c.params + "]\n[stop]\n");
  ASSERT_TRUE(Layer(engine, "x")) << f.Joined();
  EXPECT_EQ(PixelOf(*Layer(engine, "x")->GetSurface(), 2, 1), c.after);
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// negative inverts colour and keeps alpha; add clamps each channel at 0xFF, and an 8-digit colour
// adds its own alpha, so 0x40 + 0x01 = 0x41; multiply keeps alpha and gives 200 x 255 >> 8 = 199
// for green and 200 x 128 >> 8 = 100 for red; an unknown mode leaves the pixel as loaded.
INSTANTIATE_TEST_SUITE_P(
    Layer, Edits,
    ::testing::Values(
        EditCase{"negative", "mode=negative", 0x80102030u, {0xCF, 0xDF, 0xEF, 0x80}},
        // c = 100 x (0.298912 + 0.586611 + 0.114478) = 100.0001.
        EditCase{"sepia", "mode=sepia", 0xFF646464u, {56, 78, 93, 255}},
        // A 6-digit colour adds alpha 0xFF too.
        EditCase{"add_rgb", "mode=add color=102030", 0x40F0F0F0u, {0xFF, 0xFF, 0xFF, 0xFF}},
        EditCase{"add_argb", "mode=add color=01102030", 0x40F0F0F0u, {0xFF, 0xFF, 0xFF, 0x41}},
        EditCase{"multiply", "mode=multiply color=80ff00", 0x80C8C8C8u, {0, 199, 100, 0x80}},
        // Blue at alpha 0x80 over opaque white from (1, 1) on.
        EditCase{
            "blend", "mode=blend file=over.png left=1 top=1", 0xFFFFFFFFu, {255, 127, 127, 255}},
        EditCase{"unknown_mode", "mode=unknown", 0xFF123456u, {0x56, 0x34, 0x12, 0xFF}}),
    kCaseName);

// ---- Save records ----

struct RecordStep {
  // Tag to run, its parameters, and the complete record map expected after it.
  const char* name;
  CScriptBlock::ParamMap params;
  std::map<std::string, std::vector<std::string>> records;  // afterwards
};

// All steps run on one engine in order, and each compares the whole record map, so every
// expectation depends on the steps before it.
TEST(LayerTags, SaveRecordsOfEveryTag) {
  EngineFixture f;
  WriteImage(f, "img.png", 2, 2, 0xFFFF0000u);
  CVelmora& engine = StartGame(f, "[stop]\n");
  using R = std::map<std::string, std::vector<std::string>>;
  // Records of the layer after its lyc and first lyprop; one lyprop record is kept however many
  // lyprops follow.
  const std::vector<std::string> base = {"lyc id=a", "lyprop id=a"};
  auto with = [&base](std::vector<std::string> more) {
    std::vector<std::string> v = base;
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  // A second init of a type replaces the first, a later disable replaces an earlier one, enable
  // drops the disable, reset drops the type's init, lydrag records nothing, and a new lyc on an id
  // starts its records afresh.
  const RecordStep steps[] = {
      {"lyc",
       {{"id", "a"}, {"width", "2"}, {"height", "2"}, {"color", "ff0000"}},
       R{{"a", {"lyc id=a"}}}},
      {"lyprop", {{"id", "a"}, {"left", "3"}}, R{{"a", base}}},
      {"lyevent",
       {{"id", "a"}, {"type", "click"}, {"mode", "init"}, {"n", "1"}},
       R{{"a", with({"lyevent id=a type=click mode=init n=1"})}}},
      {"lyevent",
       {{"id", "a"}, {"type", "click"}, {"mode", "init"}, {"n", "2"}},
       R{{"a", with({"lyevent id=a type=click mode=init n=2"})}}},
      {"lyevent",
       {{"id", "a"}, {"type", "rollover"}, {"mode", "init"}},
       R{{"a", with({"lyevent id=a type=click mode=init n=2",
                     "lyevent id=a type=rollover mode=init"})}}},
      {"lyevent",
       {{"id", "a"}, {"type", "click"}, {"mode", "disable"}, {"n", "3"}},
       R{{"a",
          with({"lyevent id=a type=click mode=init n=2", "lyevent id=a type=rollover mode=init",
                "lyevent id=a type=click mode=disable n=3"})}}},
      {"lyevent",
       {{"id", "a"}, {"type", "click"}, {"mode", "disable"}, {"n", "4"}},
       R{{"a",
          with({"lyevent id=a type=click mode=init n=2", "lyevent id=a type=rollover mode=init",
                "lyevent id=a type=click mode=disable n=4"})}}},
      {"lyevent",
       {{"id", "a"}, {"type", "click"}, {"mode", "enable"}},
       R{{"a", with({"lyevent id=a type=click mode=init n=2",
                     "lyevent id=a type=rollover mode=init"})}}},
      {"lyevent",
       {{"id", "a"}, {"type", "click"}, {"mode", "reset"}},
       R{{"a", with({"lyevent id=a type=rollover mode=init"})}}},
      // Unknown types, unknown modes and missing layers record nothing.
      {"lyevent",
       {{"id", "a"}, {"type", "press"}, {"mode", "init"}},
       R{{"a", with({"lyevent id=a type=rollover mode=init"})}}},
      {"lyevent",
       {{"id", "a"}, {"type", "click"}},
       R{{"a", with({"lyevent id=a type=rollover mode=init"})}}},
      {"setonclick",
       {{"id", "a"}},
       R{{"a", with({"lyevent id=a type=rollover mode=init", "setonclick id=a"})}}},
      {"delonclick",
       {{"id", "a"}},
       R{{"a",
          with({"lyevent id=a type=rollover mode=init", "setonclick id=a", "delonclick id=a"})}}},
      {"setonclick",
       {{"id", "none"}},
       R{{"a",
          with({"lyevent id=a type=rollover mode=init", "setonclick id=a", "delonclick id=a"})}}},
      {"lyedit",
       {{"id", "a"}, {"mode", "negative"}},
       R{{"a", with({"lyevent id=a type=rollover mode=init", "setonclick id=a", "delonclick id=a",
                     "lyedit id=a mode=negative"})}}},
      {"lydrag",
       {{"id", "a"}},
       R{{"a", with({"lyevent id=a type=rollover mode=init", "setonclick id=a", "delonclick id=a",
                     "lyedit id=a mode=negative"})}}},
      {"lyc",
       {{"id", "a"}, {"width", "2"}, {"height", "2"}, {"color", "ff0000"}},
       R{{"a", {"lyc id=a"}}}},
      // An image layer holds no children: nothing is made, nothing recorded.
      {"lyc",
       {{"id", "a.b"}, {"width", "2"}, {"height", "2"}, {"color", "ff0000"}},
       R{{"a", {"lyc id=a"}}}},
      {"anime",
       {{"id", "an"}, {"mode", "init"}, {"file", "img.png"}},
       R{{"a", {"lyc id=a"}}, {"an", {"anime id=an mode=init"}}}},
      {"anime",
       {{"id", "an"}, {"mode", "add"}, {"file", "img.png"}, {"time", "10"}},
       R{{"a", {"lyc id=a"}}, {"an", {"anime id=an mode=init", "anime id=an mode=add"}}}},
      {"anime",
       {{"id", "an"}, {"mode", "end"}, {"time", "20"}},
       R{{"a", {"lyc id=a"}},
         {"an", {"anime id=an mode=init", "anime id=an mode=add", "anime id=an mode=end"}}}},
      {"lydel",
       {{"id", "a"}},
       R{{"an", {"anime id=an mode=init", "anime id=an mode=add", "anime id=an mode=end"}}}},
      {"animedel", {{"id", "an"}}, R{}},
      {"lyprop", {{"id", "!"}, {"alpha", "128"}}, R{{"!", {"lyprop id=!"}}}},
      // No message layers yet: reported, not recorded.
      {"lyprop", {{"id", "~message0"}, {"left", "1"}}, R{{"!", {"lyprop id=!"}}}},
  };
  int line = 1;
  for (const RecordStep& step : steps) {
    // Each step gets the next line number; the failure message subtracts one to name the step just
    // run.
    engine.ExecuteBlock(CScriptBlock(step.name, step.params, line++), false);
    EXPECT_EQ(Records(engine), step.records) << "after " << step.name << " at step " << line - 1;
  }
  // lyprop on id ! set the root layer's alpha, 128 becoming 128 / 255.
  EXPECT_FLOAT_EQ(engine.Display().Root()->GetLayerAlpha(), 128.0f / 255.0f);
  ASSERT_EQ(f.Lines().size(), 1u) << f.Joined();  // the ~message0 lyprop

  // Replaying records nothing; the tags still act.
  engine.Display().SetReplaying(true);
  engine.ExecuteBlock(
      CScriptBlock("lyc", {{"id", "r"}, {"width", "1"}, {"height", "1"}, {"color", "0"}}, 1),
      false);
  engine.Display().SetReplaying(false);
  EXPECT_TRUE(Layer(engine, "r"));
  EXPECT_EQ(Records(engine).count("r"), 0u);
}

// A handler label without a file refers to the script that bound it.
TEST(LayerTags, HandlerRecordsNameTheirScript) {
  EngineFixture f;
  // sub.iet binds the click with only a label and returns; the later click must still reach *hit
  // in sub.iet rather than main.iet.
  f.Write("sub.iet",
          "[lyevent id=a type=click mode=init label=hit]\n[return]\n*hit\n[note n=hit]\n[stop]\n");
  CVelmora& engine =
      StartGame(f, "[lyc id=a width=5 height=5 color=ff0000]\n[call file=sub.iet]\n[flip][stop]\n");
  ASSERT_EQ(engine.Display().LayerTagLog()["a"].size(), 2u);
  // The lyevent record gains a file parameter naming the script that was running when it was
  // bound.
  EXPECT_EQ(engine.Display().LayerTagLog()["a"][1].Param("file"), "sub.iet");
  f.Input().Click(2, 2);
  f.Frames(3);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"hit"}));
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// ---- Error texts ----

// Surfaces whose pixels leave memory once `sealed` is set, when they were
// made while `sealable` was set (an image kept only on the device).
bool g_sealable = false;
bool g_sealed = false;

class CSealableSurface final : public CSurface {
 public:
  // True from Lock is read as failure here: only a surface made while g_sealable was set fails,
  // and only once g_sealed is on.
  bool Lock() override { return sealable_ && g_sealed; }

 private:
  // Captured when the surface is made, so later changes to g_sealable do not affect it.
  bool sealable_ = g_sealable;
};

class CSealingRenderer final : public CGdiRenderer {
 public:
  CSealingRenderer() : CGdiRenderer(800, 600) { Initialize(nullptr); }
  // Every surface the engine creates through this renderer can be sealed.
  std::shared_ptr<ISurface> CreateSurface() override {
    return std::make_shared<CSealableSurface>();
  }
};

struct ErrorCase {
  const char* name;
  const char* setup;  // script run first (with sealable surfaces after "|")
  CScriptBlock::ParamMap tag;
  const char* tagName;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class ErrorTexts : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTexts, AreReportedWithTheTag) {
  const ErrorCase& c = GetParam();
  EngineFixture f;
  WriteImage(f, "img.png", 2, 2, 0xFFFF0000u);
  auto renderer = std::make_shared<CSealingRenderer>();
  f.Services().renderer = renderer;
  g_sealable = false;
  g_sealed = false;
  std::string setup = c.setup;
  // Text before the bar runs as the script; a bar adds an animation loaded from img.png with
  // sealable surfaces.
  const std::size_t bar = setup.find('|');
  CVelmora& engine = StartGame(f, setup.substr(0, bar) + "[stop]\n");
  if (bar != std::string::npos) {
    // Made after the others: only these lose their pixels.
    g_sealable = true;
    engine.ExecuteBlock(
        CScriptBlock("anime", {{"id", "sealed"}, {"mode", "init"}, {"file", "img.png"}}, 1), false);
  }
  if (std::string(c.name) == "frame_without_surface") {
    // A frame that is a bare CLayer holds no surface; the layer is attached directly under the
    // root, bypassing the tags.
    auto animation = std::make_shared<CAnimationLayer>();
    animation->ResetFrames(std::make_shared<CLayer>());
    engine.Display().Root()->SetChild("bare",
                                      CVelmoraLayer::MakeImage(renderer, nullptr, animation));
  }
  // Sealing starts only now, so loads during setup succeed and only the tested tag meets sealed
  // pixels.
  g_sealed = true;
  ASSERT_TRUE(f.Lines().empty()) << f.Joined();
  engine.ExecuteBlock(CScriptBlock(c.tagName, c.tag, 7), false);
  g_sealed = g_sealable = false;
  ASSERT_EQ(f.Lines().size(), 1u) << f.Joined();
  const std::string& line = f.Lines()[0];
  EXPECT_EQ(line.rfind("main.iet(7): [" + std::string(c.tagName), 0), 0u) << line;
  const std::string message = c.message;
  EXPECT_EQ(line.substr(line.size() - message.size()), message) << line;
}

// Ending shared by the cases whose id names no layer.
constexpr char kNotFound[] = "指定されたレイヤーが見つかりません。";
// Ending shared by the cases with a missing file, and by lyc given a size but no colour.
constexpr char kNoFile[] = "指定されたファイルは見つからないか、非対応形式です。";

// economized_blend fails because img.png is also held by the sealed animation made after the bar;
// anime add on a plain lyc layer reports as a missing animation; lysave refuses a path that leaves
// its folder.
INSTANTIATE_TEST_SUITE_P(
    Layer, ErrorTexts,
    ::testing::Values(
        ErrorCase{"lyprop_missing", "", {{"id", "none"}, {"left", "1"}}, "lyprop", kNotFound},
        ErrorCase{"lyrename_missing", "", {{"id", "none"}, {"to", "x"}}, "lyrename", kNotFound},
        ErrorCase{"lydrag_missing", "", {{"id", "none"}}, "lydrag", kNotFound},
        ErrorCase{"lyedit_missing", "", {{"id", "none"}, {"mode", "gray"}}, "lyedit", kNotFound},
        ErrorCase{"lysave_missing", "", {{"id", "none"}, {"file", "x"}}, "lysave", kNotFound},
        ErrorCase{"lyc_file", "", {{"id", "a"}, {"file", "none.png"}}, "lyc", kNoFile},
        ErrorCase{
            "lyc_no_colour", "", {{"id", "a"}, {"width", "2"}, {"height", "2"}}, "lyc", kNoFile},
        ErrorCase{"lyc_mask",
                  "",
                  {{"id", "a"},
                   {"width", "2"},
                   {"height", "2"},
                   {"color", "ff0000"},
                   {"mask", "none.png"}},
                  "lyc",
                  kNoFile},
        ErrorCase{"anime_file",
                  "",
                  {{"id", "a"}, {"mode", "init"}, {"file", "none.png"}},
                  "anime",
                  kNoFile},
        ErrorCase{"blend_file",
                  "[lyc id=a width=2 height=2 color=ff0000]\n",
                  {{"id", "a"}, {"mode", "blend"}, {"file", "none.png"}},
                  "lyedit",
                  kNoFile},
        ErrorCase{"lysave_container",
                  "[lyc id=a.b width=2 height=2 color=ff0000]\n",
                  {{"id", "a"}, {"file", "x"}},
                  "lysave",
                  "このレイヤーにはサーフェイスがありません。"},
        ErrorCase{"lyedit_container",
                  "[lyc id=a.b width=2 height=2 color=ff0000]\n",
                  {{"id", "a"}, {"mode", "gray"}},
                  "lyedit",
                  "このレイヤーにはサーフェイスがありません。"},
        ErrorCase{"lyedit_sealed",
                  "|",
                  {{"id", "sealed"}, {"mode", "gray"}},
                  "lyedit",
                  "このアニメーションレイヤーにはピクセル操作できないフレームがあります。"},
        ErrorCase{"frame_without_surface",
                  "",
                  {{"id", "bare"}, {"mode", "gray"}},
                  "lyedit",
                  "このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。"},
        ErrorCase{
            "economized_blend",
            "[lyc id=a width=2 height=2 color=ff0000]\n|",
            {{"id", "a"}, {"mode", "blend"}, {"file", "img.png"}},
            "lyedit",
            "この画像は別のレイヤーに economize=\"1\" で読み込まれているため、使用できません。"},
        ErrorCase{"anime_end_missing",
                  "",
                  {{"id", "none"}, {"mode", "end"}},
                  "anime",
                  "指定されたアニメーションが見つかりません。"},
        ErrorCase{"anime_add_not_animation",
                  "[lyc id=a width=2 height=2 color=ff0000]\n",
                  {{"id", "a"}, {"mode", "add"}, {"file", "img.png"}, {"time", "5"}},
                  "anime",
                  "指定されたアニメーションが見つかりません。"},
        ErrorCase{"anime_mode",
                  "",
                  {{"id", "a"}, {"mode", "play"}},
                  "anime",
                  "modeパラメータが不正です。"},
        ErrorCase{"lysave_outside",
                  "[lyc id=a width=2 height=2 color=ff0000]\n",
                  {{"id", "a"}, {"file", "../x"}},
                  "lysave",
                  "パラメータが不正です。"}),
    [](const auto& info) { return std::string(info.param.name); });

// An image layer whose pixels are not in memory.
TEST(LayerTags, LyeditOnAnImageWithoutPixels) {
  EngineFixture f;
  auto renderer = std::make_shared<CSealingRenderer>();
  f.Services().renderer = renderer;
  g_sealable = true;
  // g_sealable is set before the lyc, so its surface becomes sealed with the next line.
  CVelmora& engine = StartGame(f, "[lyc id=a width=2 height=2 color=ff0000]\n[stop]\n");
  g_sealed = true;
  engine.ExecuteBlock(CScriptBlock("lyedit", {{"id", "a"}, {"mode", "gray"}}, 3), false);
  g_sealed = g_sealable = false;
  ASSERT_EQ(f.Lines().size(), 1u) << f.Joined();
  EXPECT_NE(f.Lines()[0].find("] このレイヤーはピクセル操作できません。"), std::string::npos)
      << f.Joined();
  EXPECT_EQ(engine.Display().LayerTagLog()["a"].size(), 1u);  // not recorded
}

// ---- lysave ----

TEST(LayerTags, LysaveWritesAPngInTheSaveFolder) {
  EngineFixture f;
  CVelmora& engine = StartGame(f, "[lyc id=a width=3 height=2 color=80ff0000]\n[stop]\n");
  engine.ExecuteBlock(CScriptBlock("lysave", {{"id", "a"}, {"file", "shots\\a"}}, 2), false);
  engine.ExecuteBlock(CScriptBlock("lysave", {{"id", "a"}, {"file", "b.dat"}}, 3), false);
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
  CSurface saved;
  ASSERT_FALSE(engine.Display().Loaders().LoadFile(saved, "shots\\a.png"));
  EXPECT_EQ(saved.GetWidth(), 3);
  // The saved file keeps alpha 128 and the pure red of the layer.
  EXPECT_EQ(PixelOf(saved, 2, 1), (Pixel{0, 0, 255, 128}));
  EXPECT_EQ(f.Dir().Read("b.dat").substr(1, 3), "PNG");
}

// ---- Deferral ----

struct DeferCase {
  const char* name;
  std::int32_t status;
  bool deferred;
};

void PrintTo(const DeferCase& c, std::ostream* os) {
  *os << c.name;
}

class Deferral : public ::testing::TestWithParam<DeferCase> {};

// A click raised while a transition runs or the interpreter is locked waits
// for the status to resume; in a stop it runs at once.
TEST_P(Deferral, ByStatus) {
  const DeferCase& c = GetParam();
  EngineFixture f;
  CVelmora& engine =
      StartGame(f,
                "[lyc id=a width=10 height=10 color=ff0000]\n"
                "[lyevent id=a type=click mode=init handler=note n=a]\n[flip][stop]\n");
  // Stopped is what the script already leaves, so only the other cases set a status.
  if (c.status != kStatusStopped) engine.SetStatus(c.status);
  f.Input().Click(5, 5);
  f.Frames(3);
  EXPECT_EQ(g_notes.size(), c.deferred ? 0u : 1u);
  if (c.deferred) {
    engine.ResumeStatus();
    f.Frames(1);
    EXPECT_EQ(g_notes.size(), 1u);
  }
  // After the deferred handler runs, the resumed status is stopped again.
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);
}

INSTANTIATE_TEST_SUITE_P(Layer, Deferral,
                         ::testing::Values(DeferCase{"stopped", kStatusStopped, false},
                                           DeferCase{"transition", kStatusTransition, true},
                                           DeferCase{"locked", kStatusLocked, true}),
                         kCaseName);

// While avoid is on, layer events are dropped.
TEST(LayerTags, AvoidDropsLayerEvents) {
  EngineFixture f;
  CVelmora& engine =
      StartGame(f,
                "[lyc id=a width=10 height=10 color=ff0000]\n"
                "[lyevent id=a type=rollover mode=init handler=note n=a]\n[flip][stop]\n");
  // With avoid on, the rollover over the layer adds no note.
  engine.Modes().avoidOn = true;
  f.Input().Move(5, 5);
  f.Frames(2);
  EXPECT_TRUE(g_notes.empty());
}

// ---- The end of a layer's video ----

class CFakeVideo final : public IVideoLayer {
 public:
  bool OpenVideo(SurfaceMaker, std::shared_ptr<CFile>, bool) override { return true; }
  void AdvanceVideo() override {}
  bool IsVideoPlaying() override { return false; }
  void SetDelayMargin(int) override {}
  void SetVideoFinishAction(std::function<void()> action) override { finish = std::move(action); }
  std::function<void()> finish;
};

TEST(LayerTags, VideoFinishHandlers) {
  EngineFixture f;
  CVelmora& engine = StartGame(f, "[lyc id=v width=2 height=2 color=ff0000]\n[stop]\n");
  auto video = std::make_shared<CFakeVideo>();
  Layer(engine, "v")->SetAttachment(video);
  engine.ExecuteBlock(
      CScriptBlock("setonvideofinish", {{"id", "v"}, {"handler", "note"}, {"n", "end"}}, 1), false);
  ASSERT_TRUE(video->finish);
  // Calling the action runs the note handler on the next frame.
  video->finish();
  f.Frames(1);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"end"}));
  engine.ExecuteBlock(CScriptBlock("delonvideofinish", {{"id", "v"}}, 2), false);
  // delonvideofinish leaves the video with an empty action.
  EXPECT_FALSE(video->finish);
  // Layers without a video are ignored.
  engine.ExecuteBlock(CScriptBlock("setonvideofinish", {{"id", "none"}, {"handler", "note"}}, 3),
                      false);
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

// ---- Engine events ----

struct StateSlot {
  const char* name;
  // Member pointer to the EventRecords field that seton and delon of this name fill and clear.
  CScriptBlock EventRecords::*slot;
};

TEST(EventTags, StateChangeSlotsFillAndClear) {
  const StateSlot slots[] = {{"automodein", &EventRecords::autoModeIn},
                             {"automodeout", &EventRecords::autoModeOut},
                             {"commandskipin", &EventRecords::commandSkipIn},
                             {"commandskipout", &EventRecords::commandSkipOut},
                             {"controlskipin", &EventRecords::controlSkipIn},
                             {"controlskipout", &EventRecords::controlSkipOut},
                             {"hidein", &EventRecords::hideIn},
                             {"hideout", &EventRecords::hideOut},
                             {"backlogin", &EventRecords::backlogIn},
                             {"backlogout", &EventRecords::backlogOut},
                             {"dirchg", &EventRecords::dirChange}};
  EngineFixture f;
  CVelmora& engine = StartGame(f, "[stop]\n");
  for (const StateSlot& s : slots) {
    // A label without a file is stored with file=main.iet, the script running at the time.
    engine.ExecuteBlock(CScriptBlock(std::string("seton") + s.name, {{"label", "x"}}, 1), false);
    const CScriptBlock& record = engine.Events().*s.slot;
    EXPECT_EQ(record.Name(), std::string("seton") + s.name);
    EXPECT_EQ(record.Param("file"), "main.iet") << s.name;
    engine.ExecuteBlock(CScriptBlock(std::string("delon") + s.name, {}, 2), false);
    // delon clears the slot, leaving a record with an empty name.
    EXPECT_TRUE((engine.Events().*s.slot).Name().empty()) << s.name;
  }
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

TEST(EventTags, PushKeysAndWindowButtons) {
  EngineFixture f;
  CVelmora& engine =
      StartGame(f,
                "[setonpush key=66 handler=note n=b]\n"
                "[setonpush key=67 keyrepeat=1 handler=note n=c]\n"
                "[setonpush key=68 keyrepeat=0 label=d]\n"
                "[setonwindowbutton button=0 handler=note n=close]\n"
                "[setonwindowbutton handler=note n=any]\n[stop]\n*d\n[note n=d]\n[stop]\n");
  EventRecords& events = engine.Events();
  // Only keys 66 and 68 are in pushKeys, 67 with keyrepeat=1 going to pushKeysRepeat instead;
  // keyrepeat=0 counts as no repeat.
  EXPECT_EQ(events.pushKeys.size(), 2u);
  EXPECT_EQ(events.pushKeys.at(68).Param("file"), "main.iet");
  EXPECT_EQ(events.pushKeysRepeat.count(67), 1u);
  f.Input().Key(66);
  f.Frames(3);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"b"}));
  // A matching button record makes OnWindowButton return true, and its handler runs on the
  // following frame; button 2 has no record of its own and falls to the any-button one.
  EXPECT_TRUE(engine.OnWindowButton(0));
  f.Frames(1);
  EXPECT_TRUE(engine.OnWindowButton(2));  // the any-button record
  f.Frames(1);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"b", "close", "any"}));

  engine.ExecuteBlock(CScriptBlock("delonpush", {{"key", "67"}}, 1), false);
  engine.ExecuteBlock(CScriptBlock("delonpush", {{"key", "66"}}, 1), false);
  // delon with a button removes only that button's record, leaving the any-button one; without a
  // button it clears the any-button record, after which button 0 is not handled.
  engine.ExecuteBlock(CScriptBlock("delonwindowbutton", {{"button", "0"}}, 1), false);
  EXPECT_TRUE(events.pushKeysRepeat.empty());
  EXPECT_EQ(events.pushKeys.size(), 1u);
  EXPECT_TRUE(events.windowButtons.empty());
  EXPECT_FALSE(events.anyWindowButton.Name().empty());
  engine.ExecuteBlock(CScriptBlock("delonwindowbutton", {}, 1), false);
  EXPECT_FALSE(engine.OnWindowButton(0));
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

}  // namespace
}  // namespace velmora
