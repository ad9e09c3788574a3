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

}  // namespace
}  // namespace velmora
