#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace velmora {
namespace {

using test::EngineFixture;

std::vector<CScriptBlock>* g_seen = nullptr;
void TagSeen(CVelmora&, CScriptBlock& block, bool) {
  if (g_seen) g_seen->push_back(block);
}
void TagClickWait(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusClickWait); }
void TagStop(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusStopped); }
void TagJumpTop(CVelmora& engine, CScriptBlock&, bool) { engine.Jump("", "top"); }
void TagReturn(CVelmora& engine, CScriptBlock&, bool) {
  if (!engine.Return()) engine.SetStatus(kStatusHalted);
}

struct Recorder {
  std::vector<CScriptBlock> blocks;
  Recorder() { g_seen = &blocks; }
  ~Recorder() { g_seen = nullptr; }
  std::vector<std::string> Values(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(b.Param(key));
    return out;
  }
};

void AddTestTags(EngineFixture& f) {
  f.AddTag("seen", TagSeen);
  f.AddTag("cw", TagClickWait);
  f.AddTag("st", TagStop);
  f.AddTag("jumptop", TagJumpTop);
  f.AddTag("ret", TagReturn);
}

// Text that appears until its animation is stopped or has run its frames.
class CFakeMessages final : public IMessageLayerHost {
 public:
  int framesLeft = 0;
  int indications = 0;
  void RemoveClickWaitIndication() override {}
  void ShowClickWaitIndication() override { ++indications; }
  void AnimateNewText(bool) override {}
  bool InTweensDone() override { return framesLeft <= 0; }
  bool OutTweensDone() override { return true; }
  void StopInTweens() override { framesLeft = 0; }
  void HideWindow() override {}
  void ShowWindow() override {}
  std::string CurrentLayerName() override { return "message0"; }
};

TEST(Frame, ClickWaitEndsOnTheProceedRole) {
  EngineFixture f;
  f.Write("main.iet", "[seen n=1]\n[cw]\n[seen n=2]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  f.Frames(30);
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"1"});
  EXPECT_TRUE(engine.WaitsForInputOnly());
  f.Input().Click(100, 100);
  f.Frames(1);  // pressed
  EXPECT_EQ(seen.blocks.size(), 1u);
  f.Frames(1);  // released: decided
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
}

TEST(Frame, FirstClickCompletesTheTextAndTheSecondEndsTheWait) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen]\n");
  CFakeMessages messages;
  messages.framesLeft = 1000;
  AddTestTags(f);
  CVelmora& engine = f.Start(nullptr, &messages);
  Recorder seen;
  f.Frames(2);
  EXPECT_EQ(messages.indications, 0);  // no glyph while the text appears
  f.Input().Click(1, 1);
  f.Frames(2);
  EXPECT_TRUE(seen.blocks.empty());
  EXPECT_EQ(engine.Variables().GetInt("s.clickskip"), 1);
  EXPECT_GT(messages.indications, 0);
  f.Input().Click(1, 1);
  f.Frames(2);
  EXPECT_EQ(seen.blocks.size(), 1u);
}

TEST(Frame, AutoModeEndsAClickWaitAfterTheConfiguredTime) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  engine.Variables().SetInt("s.automodewait", 1000);
  engine.SetAutoMode(true, true);
  EXPECT_EQ(engine.Variables().GetInt("s.status.automode"), 1);
  f.Frames(1);
  std::uint32_t waitStarted = f.Now();
  int frames = 0;
  while (seen.blocks.empty() && frames < 200) {
    f.Frames(1);
    ++frames;
  }
  ASSERT_EQ(seen.blocks.size(), 1u);
  std::uint32_t waited = f.Now() - waitStarted;
  EXPECT_GE(waited, 1000u);
  EXPECT_LE(waited, 1100u);
  EXPECT_FALSE(engine.WaitsForInputOnly());
}

TEST(Frame, AutoModeOffRoleAndNotAllowedRefusal) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  f.Frames(1);
  // Role 9 (key A) does nothing while auto mode is not allowed.
  f.Input().Key('A');
  f.Frames(2);
  EXPECT_FALSE(engine.Modes().autoModeOn);
  engine.Modes().autoModeAllowed = true;
  f.Input().Key('A');
  f.Frames(2);
  EXPECT_TRUE(engine.Modes().autoModeOn);
  // A click ends it (role 10 while stop-by-click is on) without passing the wait.
  f.Input().Click(5, 5);
  f.Frames(2);
  EXPECT_FALSE(engine.Modes().autoModeOn);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
}

TEST(Frame, CommandSkipStopsAtUnreadText) {
  EngineFixture f;
  f.Write("main.iet", "*top\n[seen n=a]\n[cw]\n[seen n=b]\n[cw]\n[jumptop]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  engine.Events().commandSkipOut = CScriptBlock("out", {{"handler", "seen"}, {"n", "skipout"}}, 1);
  Recorder seen;
  f.Frames(1);
  f.Input().Click(1, 1);
  f.Frames(3);
  ASSERT_EQ(seen.Values("n"), (std::vector<std::string>{"a", "b"}));
  // Everything up to here is read; skipping passes its click waits (one a
  // frame) and stops at the first block never executed, firing skipout.
  engine.Jump("main.iet", "top");
  engine.SetCommandSkip(true, true);
  f.Frames(10);
  EXPECT_FALSE(engine.Modes().commandSkip);
  EXPECT_EQ(engine.Variables().GetInt("s.status.commandskip"), 0);
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"a", "b", "a", "b", "skipout", "a"}));
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
}

TEST(Frame, ControlSkipFollowsTheHeldKey) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen]\n[cw]\n[seen]\n[cw]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  f.Frames(1);
  f.Input().KeyDown(17);  // Ctrl
  f.Frames(3);
  EXPECT_TRUE(engine.Modes().controlSkip);
  EXPECT_EQ(engine.Variables().GetInt("s.status.controlskip"), 1);
  EXPECT_EQ(seen.blocks.size(), 2u);  // skipping passes the click waits
  f.Input().KeyUp(17);
  f.Frames(2);
  EXPECT_FALSE(engine.Modes().controlSkip);
  EXPECT_EQ(engine.Variables().GetInt("s.status.controlskip"), 0);
}

TEST(Frame, KeyRecordsFireInKeyOrderAndTheFirstThatPerformsEndsTheFrame) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  engine.Events().pushKeys[66] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "B"}}, 1);
  engine.Events().pushKeys[65] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "A"}}, 1);
  engine.Events().pushKeysRepeat[67] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "C"}}, 1);
  f.Frames(1);
  f.Input().Key(66);
  f.Input().Key(65);
  f.Frames(3);
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"A"});
  // Records with key repeat answer to IsPush, which the press frame sets.
  seen.blocks.clear();
  f.Input().KeyDown(67);
  f.Frames(3);
  f.Input().KeyUp(67);
  f.Frames(2);
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"C"});
}

TEST(Frame, RightClickScriptEntersAndLeaves) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen n=main]\n");
  f.Write("rclick.iet", "[seen n=menu]\n[cw]\n*leave\n[seen n=leave]\n[ret]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  f.Frames(1);
  f.Input().RightClick(1, 1);
  f.Frames(2);
  EXPECT_TRUE(seen.blocks.empty());  // not allowed after start
  engine.RightClick().allowed = true;
  f.Input().RightClick(1, 1);
  f.Frames(2);
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"menu"});
  EXPECT_TRUE(engine.RightClick().mode);
  f.Input().RightClick(1, 1);
  f.Frames(2);
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"menu", "leave"}));
  EXPECT_FALSE(engine.RightClick().mode);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_EQ(engine.Caret().file, "main.iet");
}

TEST(Frame, HiddenWindowWaitsForTheShowRole) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  engine.Events().hideIn = CScriptBlock("hidein", {{"handler", "seen"}, {"n", "in"}}, 1);
  engine.Events().hideOut = CScriptBlock("hideout", {{"handler", "seen"}, {"n", "out"}}, 1);
  engine.Modes().hideAllowed = true;
  Recorder seen;
  f.Frames(1);
  // The hidein handler runs from its own position first, then the hidden
  // state shows again.
  f.Input().Key(32);  // space: role 3
  f.Frames(3);
  EXPECT_EQ(engine.GetStatus(), kStatusHidden);
  f.Input().Key(32);  // role 4 shows the window again; the wait goes on
  f.Frames(3);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"in", "out"}));
}

TEST(Frame, AvoidStopsTheScriptUntilSwitchedOff) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  engine.Modes().avoidPicture = "cover.png";
  f.InputSystem().KeyConfig().AddKey(15, 'V');
  f.InputSystem().KeyConfig().AddKey(16, 'W');
  Recorder seen;
  f.Frames(1);
  f.Input().Key('V');
  f.Frames(2);
  EXPECT_TRUE(engine.Modes().avoidOn);
  EXPECT_EQ(engine.Variables().GetInt("s.status.avoid"), 1);
  f.Input().Click(1, 1);
  f.Frames(3);
  EXPECT_TRUE(seen.blocks.empty());
  f.Input().Key('W');
  f.Frames(2);
  EXPECT_FALSE(engine.Modes().avoidOn);
  f.Input().Click(1, 1);
  f.Frames(2);
  EXPECT_EQ(seen.blocks.size(), 1u);
}

class CFailingHooks final : public IScriptHooks {
 public:
  int calls = 0;
  Result CallTagFilter(CScriptBlock&) override { return {}; }
  Result CallEventFilter(const CScriptBlock&) override { return {}; }
  Result CallLogFilter(const std::string&) override { return {}; }
  Result CallFunction(const std::string&, const std::map<std::string, std::string>*) override {
    ++calls;
    return {true, 0, "attempt to call a nil value"};
  }
};

TEST(Frame, FailingEnterFrameHookIsLoggedOnceAndDropped) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n");
  CFailingHooks hooks;
  AddTestTags(f);
  CVelmora& engine = f.Start(&hooks);
  engine.Hooks().onEnterFrame = "tick";
  f.Frames(5);
  EXPECT_EQ(hooks.calls, 1);
  EXPECT_EQ(f.Lines(), std::vector<std::string>{"[Lua] onEnterFrame tick: attempt to call a nil value"});
}

TEST(Frame, DebugSkipRunsToItsTargetAndNeverSpinsForever) {
  EngineFixture f;
  f.Write("main.iet", "*top\n[cw]\n[seen n=1]\n[cw]\n[seen n=2]\n[cw]\n[jumptop]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  engine.Modes().debugSkipTarget = 4;  // the second click wait
  f.Frames(1);
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(engine.Modes().debugSkipTarget, 0);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  // A target the loop never reaches: each frame gives control back.
  engine.Modes().debugSkipTarget = 1000;
  f.Frames(2);
  EXPECT_NE(engine.Modes().debugSkipTarget, 0);
  EXPECT_GT(seen.blocks.size(), 4u);
}

TEST(Frame, DebugSkipEndsAtAStop) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen]\n[st]\n[seen]\n");
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  engine.Modes().debugSkipTarget = 100;
  f.Frames(1);
  EXPECT_EQ(seen.blocks.size(), 1u);
  EXPECT_EQ(engine.Modes().debugSkipTarget, 0);
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);
}

TEST(Frame, KeyConfigTagRebindsARole) {
  EngineFixture f;
  f.Write("main.iet", "[keyconfig role=0 keys=\"32,400\"]\n[cw]\n[seen]\n");
  AddTestTags(f);
  f.Start();
  Recorder seen;
  f.Frames(1);
  // The out-of-range code is reported; the valid one is bound.
  ASSERT_EQ(f.Lines().size(), 1u);
  EXPECT_NE(f.Lines()[0].find("main.iet(1): [keyconfig"), std::string::npos);
  f.Input().Click(1, 1);  // no longer a proceed key
  f.Frames(2);
  EXPECT_TRUE(seen.blocks.empty());
  f.Input().Key(32);
  f.Frames(2);
  EXPECT_EQ(seen.blocks.size(), 1u);
}

}  // namespace
}  // namespace velmora
