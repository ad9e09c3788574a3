#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/display_bridge.h"

namespace velmora {
namespace {

using test::EngineFixture;

int g_after = 0;
void TagAfter(CVelmora&, CScriptBlock&, bool) { ++g_after; }

TEST(TweenTags, SyncTweenHoldsTheScriptUntilItCompletes) {
  EngineFixture f;
  f.Write("main.iet", "[lytween id=! param=alpha from=0 to=255 time=500 sync=1]\n[after]\n");
  f.AddTag("after", TagAfter);
  CVelmora& engine = f.Start();
  g_after = 0;
  f.Frames(1);
  EXPECT_EQ(engine.GetStatus(), kStatusWaiting);
  EXPECT_FLOAT_EQ(engine.Display().Root()->GetAlpha(), 0.0f);
  f.Frames(15);  // about 255 ms
  EXPECT_EQ(g_after, 0);
  float halfway = engine.Display().Root()->GetAlpha();
  EXPECT_GT(halfway, 0.3f);
  EXPECT_LT(halfway, 0.7f);
  f.Frames(20);
  EXPECT_EQ(g_after, 1);
  EXPECT_FLOAT_EQ(engine.Display().Root()->GetAlpha(), 1.0f);
  // The end state is what a load replays.
  const auto& log = engine.Display().LayerTagLog();
  ASSERT_EQ(log.count("!"), 1u);
  EXPECT_EQ(log.at("!").back().Name(), "lyprop");
}

TEST(TweenTags, UnknownLayerIsReportedAndDeletionFinishesTweens) {
  EngineFixture f;
  f.Write("main.iet",
          "[lytween id=nothing param=left to=5 time=100]\n"
          "[lytween id=! param=left from=0 to=100 time=10000 handler=after]\n"
          "[lytweendel id=!]\n");
  f.AddTag("after", TagAfter);
  CVelmora& engine = f.Start();
  g_after = 0;
  f.Frames(3);
  ASSERT_FALSE(f.Lines().empty());
  EXPECT_EQ(f.Lines()[0], "main.iet(1): [lytween id=\"nothing\" param=\"left\" time=\"100\" to=\"5\"] 指定されたレイヤーが見つかりません。");
  EXPECT_FLOAT_EQ(engine.Display().Root()->GetLeft(), 100.0f);  // finished at once
  EXPECT_EQ(g_after, 1);  // its completion handler ran
}

TEST(DisplayBridge, FadesOfListedLayers) {
  EngineFixture f;
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  CDisplayBridge& display = engine.Display();
  display.Root()->SetChild("x", CVelmoraLayer::MakeContainer(nullptr, nullptr));
  auto layer = std::dynamic_pointer_cast<CVelmoraLayer>(display.Root()->Find("x"));
  ASSERT_TRUE(layer);
  layer->SetLayerAlpha(128.0f / 255.0f);
  display.FadeLayer("x", false);
  display.StepTweens(1000);
  display.StepTweens(1500);
  EXPECT_NEAR(layer->GetAlpha(), 0.5f, 0.02f);  // linear over one second
  display.StepTweens(2100);
  EXPECT_FLOAT_EQ(layer->GetAlpha(), 0.0f);
  EXPECT_TRUE(layer->GetVisible());  // stays visible at alpha 0
  display.FadeLayer("x", true);
  EXPECT_FLOAT_EQ(layer->GetAlpha(), 0.0f);
  display.StepTweens(3000);
  display.StepTweens(4100);
  EXPECT_FLOAT_EQ(layer->GetAlpha(), 128.0f / 255.0f);
  display.FadeLayer("missing", true);  // skipped
  EXPECT_TRUE(display.SetLayerVisible("x", false));
  EXPECT_FALSE(display.SetLayerVisible("missing", false));
}

// ---- Tweens and the interpreter: sync waits and resets ----

std::vector<std::string> g_notes;
void TagNote(CVelmora&, CScriptBlock& block, bool) { g_notes.push_back(block.Param("n")); }
void TagXDone(CVelmora&, CScriptBlock&, bool) { g_notes.push_back("x-done"); }

struct Checkpoint {
  int frames;  // run this many frames, then:
  std::vector<std::string> notes;
  std::size_t tweens;
};

struct TweenCase {
  const char* name;
  const char* main;
  void (*setup)(CVelmora&);  // after the start, before the first frame
  std::vector<Checkpoint> checkpoints;
};

void PrintTo(const TweenCase& c, std::ostream* os) { *os << c.name; }

class SyncAndReset : public ::testing::TestWithParam<TweenCase> {};

TEST_P(SyncAndReset, RunAsExpected) {
  const TweenCase& c = GetParam();
  EngineFixture f;
  f.Write("main.iet", c.main);
  f.AddTag("note", TagNote);
  f.AddTag("xdone", TagXDone);
  CVelmora& engine = f.Start();
  engine.SetBlockBudget(100000);
  if (c.setup) c.setup(engine);
  g_notes.clear();
  int frames = 0;
  for (const Checkpoint& point : c.checkpoints) {
    f.Frames(point.frames);
    frames += point.frames;
    EXPECT_EQ(g_notes, point.notes) << "after frame " << frames;
    EXPECT_EQ(engine.Display().Tweens().Count(), point.tweens) << "after frame " << frames;
  }
  EXPECT_FALSE(engine.BlockBudgetExceeded());
  EXPECT_TRUE(f.Lines().empty()) << f.Joined();
}

void AddLayerX(CVelmora& engine) {
  engine.Display().Root()->SetChild("x", CVelmoraLayer::MakeContainer(nullptr, nullptr));
}

// Frames are 17 ms apart from 1 ms; tweens start at their first step (frame 2).
INSTANTIATE_TEST_SUITE_P(
    Tweens, SyncAndReset,
    ::testing::Values(
        // The handler of the short tween jumps away at 118 ms and starts a
        // timed wait; the sync tween's end at 318 ms leaves that wait alone.
        TweenCase{"SyncEndsOnlyTheWaitItStarted",
                  "[lytween id=! param=top from=0 to=1 time=100 label=away]\n"
                  "[lytween id=! param=left from=0 to=100 time=300 sync=1]\n"
                  "[note n=not-here]\n"
                  "*away\n[note n=away]\n[wait time=1000]\n[note n=waited]\n",
                  nullptr,
                  {{30, {"away"}, 0}, {45, {"away", "waited"}, 0}}},
        // The wait begins at /tweenset and lasts for the whole set (400 ms).
        TweenCase{"SyncInsideATweenSetWaitsForTheWholeSet",
                  "[tweenset]\n"
                  "[lytween id=! param=left from=0 to=10 time=200 sync=1]\n"
                  "[note n=inside]\n"
                  "[lytween id=! param=top from=0 to=10 time=200]\n"
                  "[/tweenset]\n"
                  "[note n=after]\n",
                  nullptr,
                  {{1, {"inside"}, 1}, {20, {"inside"}, 1}, {10, {"inside", "after"}, 0}}},
        // No completion of the first pass runs after the reset: neither the
        // root's (which would jump the fresh script) nor x's.
        TweenCase{"ResetDropsEveryTweenWithoutItsCompletion",
                  "[if estimate=$g.reset]\n[note n=restarted]\n[wait time=500]\n[note n=end]\n[exit]\n[/if]\n"
                  "[var name=g.reset data=1]\n"
                  "[lytween id=! param=left from=0 to=100 time=100 label=done]\n"
                  "[lytween id=x param=left from=0 to=100 time=100 handler=xdone]\n"
                  "[reset]\n"
                  "*done\n[note n=root-done]\n",
                  AddLayerX,
                  {{1, {"restarted"}, 0}, {40, {"restarted", "end"}, 0}}}),
    [](const ::testing::TestParamInfo<TweenCase>& info) { return info.param.name; });

TEST(Tweens, SyncWaitEndsUnderAHiddenWindowAndInsideACalledHandler) {
  // The waiting position may be under the hidden window or on the call
  // stack when its tween completes; it resumes running, nothing else does.
  EngineFixture f;
  f.Write("main.iet", "[note n=start]\n");
  f.AddTag("note", TagNote);
  CVelmora& engine = f.Start();
  g_notes.clear();
  f.Frames(1);

  engine.Jump("", "");
  engine.BeginTweenWait(7);
  engine.SetStatus(kStatusHidden);
  engine.EndTweenWait(8);  // another wait's token
  EXPECT_EQ(engine.Caret().previousStatus, kStatusWaiting);
  engine.EndTweenWait(7);
  engine.ResumeStatus();
  EXPECT_EQ(engine.GetStatus(), kStatusRunning);

  engine.Jump("", "");
  engine.BeginTweenWait(9);
  ASSERT_FALSE(engine.FireEvent(CScriptBlock("ev", {{"handler", "note"}, {"n", "handler"}}, 1)));
  engine.EndTweenWait(9);
  EXPECT_EQ(engine.GetStatus(), kStatusRunning);  // the handler's own position
  f.Frames(1);
  // The handler ran, returned into the position, which runs on.
  EXPECT_EQ(g_notes, (std::vector<std::string>{"start", "handler", "start"}));
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
}

}  // namespace
}  // namespace velmora
