/*
 * Tests for how the engine runs frame by frame: click waits, auto mode, command and control skip,
 * key records, the right-click script, the hidden window, avoid, hooks, debug skip and key
 * configuration. Each test builds an EngineFixture, registers the tags below before Start, then
 * steps frames 17 ms apart and checks status, mode flags and the s.status variables. A Recorder
 * points the global g_seen at its own vector, so blocks reach a test only while one is alive.
 * Input is decided on release, so a click needs two frames. The parameterised suites check
 * failures: the right-click script that cannot be entered or left, and the answers of
 * WaitsForInputOnly.
 */
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace velmora {
namespace {

using test::EngineFixture;

// Null outside a Recorder's lifetime, so the seen tag records nothing then; only one Recorder may
// be alive, since each constructor overwrites the pointer and each destructor clears it.
std::vector<CScriptBlock>* g_seen = nullptr;
// The whole block is copied, so a test can later read any of its parameters through
// Recorder::Values.
void TagSeen(CVelmora&, CScriptBlock& block, bool) {
  if (g_seen) g_seen->push_back(block);
}
// Sets the status directly rather than through a wait tag, so the frame loop alone decides when
// the wait ends.
void TagClickWait(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusClickWait); }
void TagStop(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusStopped); }
// Passes an empty file name and the label top; CommandSkipStopsAtUnreadText and the debug-skip
// tests use it to loop the script.
void TagJumpTop(CVelmora& engine, CScriptBlock&, bool) { engine.Jump("", "top"); }
// When there is nothing to return to, the script is halted so it does not run on past the tag.
void TagReturn(CVelmora& engine, CScriptBlock&, bool) {
  if (!engine.Return()) engine.SetStatus(kStatusHalted);
}

struct Recorder {
  std::vector<CScriptBlock> blocks;
  Recorder() { g_seen = &blocks; }
  ~Recorder() { g_seen = nullptr; }
  // One entry per recorded block, in the order the blocks ran.
  std::vector<std::string> Values(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(b.Param(key));
    return out;
  }
};

// Must run before Start, because AddTag only reaches engines made after it.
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
  // Nothing here counts this down, so only StopInTweens, reached through a click, finishes the
  // text.
  int framesLeft = 0;
  int indications = 0;
  void RemoveClickWaitIndication() override {}
  // Counts how often the click-wait glyph is shown.
  void ShowClickWaitIndication() override { ++indications; }
  void AnimateNewText(bool) override {}
  bool InTweensDone() override { return framesLeft <= 0; }
  bool OutTweensDone() override { return true; }
  void StopInTweens() override { framesLeft = 0; }
  void HideWindow() override {}
  void ShowWindow() override {}
  std::string CurrentLayerName() override { return "message0"; }
};

// Thirty frames without input leave the script at the click wait; the press frame changes nothing
// and the release frame proceeds to the last block, after which the status is halted.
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

// With the text still appearing, the first click stops the text tweens and sets s.clickskip to 1
// instead of passing the wait; only the second click reaches the seen tag.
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

// Frames are 17 ms apart, so a 1000 ms auto wait ends on the first frame at or past 1000 ms; the
// 1100 ms bound allows a few frames of slack.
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
  // The cap of 200 frames (3400 ms) keeps the loop finite if auto mode never proceeds.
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

// Auto mode switches on only once autoModeAllowed is set; the click that ends it leaves the script
// at its click wait.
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

// The first pass reads every block up to the second click wait, but [jumptop] is never reached.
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
  // Second pass: skipping passes both read click waits (a, b); [jumptop] was never run, so
  // skipping stops there, skipout fires, and the jump leads to a and the first click wait, where
  // the script now waits.
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"a", "b", "a", "b", "skipout", "a"}));
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
}

// KeyDown without KeyUp holds Ctrl, so the skip lasts over all three frames and passes two click
// waits; releasing the key ends it and resets s.status.controlskip.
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
  // B is registered before A, so the order that counts is the key order, not the order of
  // insertion.
  engine.Events().pushKeys[66] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "B"}}, 1);
  engine.Events().pushKeys[65] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "A"}}, 1);
  engine.Events().pushKeysRepeat[67] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "C"}}, 1);
  f.Frames(1);
  f.Input().Key(66);
  f.Input().Key(65);
  f.Frames(3);
  // Both keys are released in the same frame; A (65) comes first in key order and performs, which
  // ends the frame, so B never fires.
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"A"});
  // Records with key repeat answer to IsPush, which the press frame sets.
  seen.blocks.clear();
  f.Input().KeyDown(67);
  f.Frames(3);
  f.Input().KeyUp(67);
  f.Frames(2);
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"C"});
}

// Right-click does nothing until RightClick().allowed is set; the next press enters rclick.iet, a
// further press jumps to its leave label, and [ret] returns to main.iet, whose click wait goes on.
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

// Space serves as role 3 while the window shows and role 4 while it is hidden; each change fires
// its own event record.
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

// Roles 15 and 16 are bound to V and W here; while avoid is on, clicks do not pass the click wait.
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

// Every CallFunction counts the call and reports a failure with a message; the other hooks return
// an empty Result.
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

// Over five frames the failing onEnterFrame hook is called once and logged once, with the hook and
// function names before the message.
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

// The loop stops once the target is reached, clears debugSkipTarget and leaves the script at a
// click wait, so the first frame records 1 and 2.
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

// A stop ends debug skip before the target, clearing it; only the block before [st] is recorded.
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

// Role 0 is rebound to 32 and 400; the out-of-range code is logged with file and line, the valid
// one is bound, so a click no longer proceeds but space does.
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

// ---- Frames and events: faults that hung a frame or left a state behind ----

// A right-click script that cannot be entered or left: the press is logged
// once and consumed, the frame ends, and the script goes on as before.
struct RightClickFailure {
  const char* name;
  // Null means no rclick.iet is written at all.
  const char* rclick;  // rclick.iet, or null
  int presses;
  std::vector<std::string> errors;
  // Expected RightClick().mode after all presses.
  bool modeAfterPresses;
  // Compared with every block recorded since the Recorder was made, not only those after the
  // click.
  std::vector<std::string> seenAfterClick;  // after one left click more
};

void PrintTo(const RightClickFailure& c, std::ostream* os) { *os << c.name; }

class RightClickFailures : public ::testing::TestWithParam<RightClickFailure> {};

// Each press gets three frames, enough for press and release; the block budget turns a spinning
// frame into a failed check instead of a hang.
TEST_P(RightClickFailures, AreLoggedOnceAndConsumeThePress) {
  const RightClickFailure& c = GetParam();
  EngineFixture f;
  f.Write("main.iet", "[cw]\n[seen n=main]\n");
  if (c.rclick) f.Write("rclick.iet", c.rclick);
  AddTestTags(f);
  CVelmora& engine = f.Start();
  engine.SetBlockBudget(100000);  // a frame that spins fails here instead of hanging
  engine.RightClick().allowed = true;
  Recorder seen;
  f.Frames(1);
  for (int i = 0; i < c.presses; ++i) {
    f.Input().RightClick(1, 1);
    f.Frames(3);
  }
  EXPECT_FALSE(engine.BlockBudgetExceeded());
  EXPECT_EQ(f.Lines(), c.errors);
  EXPECT_EQ(engine.RightClick().mode, c.modeAfterPresses);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  f.Input().Click(1, 1);
  f.Frames(3);
  EXPECT_EQ(seen.Values("n"), c.seenAfterClick);
  EXPECT_FALSE(engine.BlockBudgetExceeded());
}

// NoScript: each of the two presses logs once and the mode stays off, so the later click proceeds
// to the seen main tag.
INSTANTIATE_TEST_SUITE_P(
    FramesAndEvents, RightClickFailures,
    ::testing::Values(
        RightClickFailure{"NoScript", nullptr, 2,
                          {"右クリックスクリプトを呼び出せません。(rclick.iet)",
                           "右クリックスクリプトを呼び出せません。(rclick.iet)"},
                          false, {"main"}},
        // Entered, then left twice without a leave label: the menu's wait
        // and its call stay as they were.
        RightClickFailure{"NoLeaveLabel", "[seen n=menu]\n[cw]\n[ret]\n", 3,
                          {"  右クリックスクリプトに leave ラベルがありません。(rclick.iet)",
                           "  右クリックスクリプトに leave ラベルがありません。(rclick.iet)"},
                          true, {"menu"}}),
    [](const ::testing::TestParamInfo<RightClickFailure>& info) { return info.param.name; });

// WaitsForInputOnly, which ends a headless run without -frames, answers
// from the same test as the wait handler: where it says yes, frames without
// input leave the script where it is; where it says no, the script moves.
struct InputOnlyCase {
  const char* name;
  const char* main;
  void (*setup)(CVelmora&);
  // Status the script must show after the first frame and the setup.
  std::int32_t status;
  // Expected answer of WaitsForInputOnly, and so whether ninety frames without input leave status
  // and caret index unchanged.
  bool inputOnly;
};

void PrintTo(const InputOnlyCase& c, std::ostream* os) { *os << c.name; }

class WaitsForInputOnly : public ::testing::TestWithParam<InputOnlyCase> {};

// Ninety frames (about 1.5 s) outlast the 500 ms waits, so a case answering no must move within
// them.
TEST_P(WaitsForInputOnly, AgreesWithWhatTheFramesDo) {
  const InputOnlyCase& c = GetParam();
  EngineFixture f;
  f.Write("main.iet", c.main);
  AddTestTags(f);
  CVelmora& engine = f.Start();
  f.Frames(1);
  if (c.setup) c.setup(engine);
  ASSERT_EQ(engine.GetStatus(), c.status);
  EXPECT_EQ(engine.WaitsForInputOnly(), c.inputOnly);
  const std::int32_t index = engine.Caret().index;
  f.Frames(90);  // 1.5 s
  bool moved = engine.GetStatus() != c.status || engine.Caret().index != index;
  EXPECT_EQ(moved, !c.inputOnly);
  if (c.inputOnly) {
    EXPECT_TRUE(engine.WaitsForInputOnly());
  }
}

void AutoModeOn(CVelmora& engine) { engine.SetAutoMode(true, true); }
// skipUnread is set first because the freshly started script has read nothing, and a skip that
// stops at unread text would not pass the click wait.
void CommandSkipOn(CVelmora& engine) {
  engine.Modes().skipUnread = true;
  engine.SetCommandSkip(true, true);
}

INSTANTIATE_TEST_SUITE_P(
    FramesAndEvents, WaitsForInputOnly,
    ::testing::Values(InputOnlyCase{"ClickWait", "[cw]\n[seen]\n", nullptr, kStatusClickWait, true},
                      InputOnlyCase{"ClickWaitInAutoMode", "[cw]\n[seen]\n", AutoModeOn, kStatusClickWait, false},
                      InputOnlyCase{"ClickWaitWhileSkipping", "[cw]\n[seen]\n", CommandSkipOn, kStatusClickWait,
                                    false},
                      InputOnlyCase{"ClickWaitWithTime", "[wait input=1 time=500]\n[seen]\n", nullptr,
                                    kStatusClickWait, false},
                      InputOnlyCase{"TimedWait", "[wait time=500]\n[seen]\n", nullptr, kStatusWaiting, false},
                      InputOnlyCase{"Stop", "[stop]\n[seen]\n", nullptr, kStatusStopped, true},
                      // Auto mode and skipping pass click waits, never a stop.
                      InputOnlyCase{"StopInAutoMode", "[stop]\n[seen]\n", AutoModeOn, kStatusStopped, true},
                      InputOnlyCase{"StopWhileSkipping", "[stop]\n[seen]\n", CommandSkipOn, kStatusStopped, true}),
    [](const ::testing::TestParamInfo<InputOnlyCase>& info) { return info.param.name; });

// Keeps only the last SetMuted value; the other calls do nothing.
class CRecordingSound final : public ISoundHost {
 public:
  void UpdateStreams() override {}
  void ApplyVolumes(std::int32_t, std::int32_t, std::int32_t) override {}
  int EffectState(const std::string&) override { return -1; }
  std::uint32_t EffectStartTime(const std::string&) override { return 0; }
  void SetMuted(bool on) override { muted = on; }
  bool muted = false;
};

// ShowCover stores the picture and reports success; RemoveCover clears it, so an empty string
// means no cover.
class CCoverStage final : public IStageHost {
 public:
  void StepTweens(std::uint32_t) override {}
  void Update() override {}
  void SetPaused(bool) override {}
  bool SetLayerVisible(const std::string&, bool) override { return false; }
  void FadeLayer(const std::string&, bool) override {}
  bool ShowCover(const std::string& picture) override {
    cover = picture;
    return true;
  }
  void RemoveCover() override { cover.clear(); }
  bool TransitionRunning() override { return false; }
  void FinishTransition() override {}
  void AbortTransition() override {}
  void Render() override {}
  std::string cover;
};

// With avoidWindowButton 2, window button 0 ends avoid entirely: sound unmuted, cover removed,
// s.status.avoid back to 0, and the button's own record still fires on the next frame.
TEST(Frame, WindowButtonValueTwoSwitchesAvoidOffWholly) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n");
  CRecordingSound sound;
  CCoverStage stage;
  f.Services().sound = &sound;
  f.Services().stage = &stage;
  AddTestTags(f);
  CVelmora& engine = f.Start();
  Recorder seen;
  f.Frames(1);
  engine.Modes().avoidPicture = "cover.png";
  engine.Modes().avoidWindowButton = 2;
  engine.SetAvoid(true);
  ASSERT_TRUE(sound.muted);
  ASSERT_EQ(stage.cover, "cover.png");
  engine.Events().windowButtons[0] = CScriptBlock("setonwindowbutton", {{"handler", "seen"}, {"n", "close"}}, 1);
  EXPECT_TRUE(engine.OnWindowButton(0));
  EXPECT_FALSE(engine.Modes().avoidOn);
  EXPECT_EQ(engine.Variables().GetInt("s.status.avoid"), 0);
  EXPECT_FALSE(sound.muted);
  EXPECT_EQ(stage.cover, "");
  f.Frames(1);
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"close"});
}

// An event filter that removes another key record while the records fire.
class CRemovingFilter final : public IScriptHooks {
 public:
  // Set after Start, because the engine only exists once Start has returned.
  CVelmora* engine = nullptr;
  Result CallTagFilter(CScriptBlock&) override { return {}; }
  // On A's record only, it removes B's record and adds one for C while the key records are being
  // walked.
  Result CallEventFilter(const CScriptBlock& record) override {
    if (record.Param("n") != "A") return {};
    engine->Events().pushKeys.erase(66);
    engine->Events().pushKeys[67] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "C"}}, 1);
    return {false, 2, ""};  // stopped, nothing performed: the walk goes on
  }
  Result CallLogFilter(const std::string&) override { return {}; }
  Result CallFunction(const std::string&, const std::map<std::string, std::string>*) override { return {}; }
};

// A is stopped by the filter, B is gone before its turn, and C, added meanwhile, is found, so the
// walk reads the live map rather than a copy taken before it.
TEST(Frame, KeyRecordsAreReadInPlace) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n");
  CRemovingFilter filter;
  AddTestTags(f);
  CVelmora& engine = f.Start(&filter);
  filter.engine = &engine;
  Recorder seen;
  engine.Events().pushKeys[65] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "A"}}, 1);
  engine.Events().pushKeys[66] = CScriptBlock("setonpush", {{"handler", "seen"}, {"n", "B"}}, 1);
  f.Frames(1);
  f.Input().Key(65);
  f.Input().Key(66);
  f.Input().Key(67);
  f.Frames(3);
  // B was taken away before its turn; C, added meanwhile, is found.
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"C"});
}

}  // namespace
}  // namespace velmora
