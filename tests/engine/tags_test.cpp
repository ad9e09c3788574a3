// The flow-control, wait, mode, system and debug tags, run from small
// scripts in a temporary game folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine_fixture.h"
#include "platform/charset.h"
#include "engine/native_modules.h"
#include "engine/tags.h"

namespace velmora {
namespace {

using test::EngineFixture;

// Points at the vector that TagSeen and TagDepth append to; null means those tags record nothing.
// A Recorder sets it on construction and clears it on destruction, so only one Recorder may live
// at a time: a second would take over the pointer and the first one's destructor would then null
// it.
std::vector<CScriptBlock>* g_seen = nullptr;
// The engine hands the tag the block with its parameters already worked out, so a `$f.a` parameter
// is copied here as its computed value (see VarTag, where "$f.a+1" arrives as "6").
void TagSeen(CVelmora&, CScriptBlock& block, bool) {
  if (g_seen) g_seen->push_back(block);
}
// Records the scope depth and the call depth where it runs.
void TagDepth(CVelmora& engine, CScriptBlock& block, bool) {
  // The depths are written into the block itself before it is copied, so
  // Recorder::Values("scopes") and Values("calls") can read them later like any other parameter.
  block.SetParam("scopes", std::to_string(engine.Variables().ScopeDepth()));
  block.SetParam("calls", std::to_string(engine.CallStack().size()));
  if (g_seen) g_seen->push_back(block);
}

// Collects every block the seen and depth tags run while it is alive. The tests build it after
// Start and before Frames, so only blocks run during the frames are caught.
struct Recorder {
  std::vector<CScriptBlock> blocks;
  Recorder() { g_seen = &blocks; }
  ~Recorder() { g_seen = nullptr; }
  // Gives one entry per recorded block in run order; a block without the key contributes an empty
  // string, which is why TagRunsATagGivenAsText expects {"", "after"}.
  std::vector<std::string> Values(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(b.Param(key));
    return out;
  }
};

// Both tags must be registered before Start. Each test's script can then use [seen] and [depth]
// without any further setup.
CVelmora& StartWithSeen(EngineFixture& f) {
  f.AddTag("seen", TagSeen);
  f.AddTag("depth", TagDepth);
  CVelmora& engine = f.Start();
  return engine;
}

// A message-layer host that does nothing except record each AnimateNewText call. Its two done
// flags answer the in-tween and out-tween polls that the scenario waits make. StopInTweens marks
// the in-tweens finished.
class CFakeMessages final : public IMessageLayerHost {
 public:
  std::vector<bool> animations;  // the `complete` flag of each call
  bool inDone = true, outDone = true;
  std::string layer = "message0";
  void RemoveClickWaitIndication() override {}
  void ShowClickWaitIndication() override {}
  void AnimateNewText(bool complete) override { animations.push_back(complete); }
  bool InTweensDone() override { return inDone; }
  bool OutTweensDone() override { return outDone; }
  void StopInTweens() override { inDone = true; }
  void HideWindow() override {}
  void ShowWindow() override {}
  std::string CurrentLayerName() override { return layer; }
};

// A sound host driven by two maps. The tests treat state 2 as a looping channel, 1 as playing and
// 0 as stopped. A channel missing from states reports -1.
class CFakeSound final : public ISoundHost {
 public:
  std::map<std::string, int> states;
  std::map<std::string, std::uint32_t> started;
  void UpdateStreams() override {}
  void ApplyVolumes(std::int32_t, std::int32_t, std::int32_t) override {}
  int EffectState(const std::string& channel) override {
    auto it = states.find(channel);
    return it == states.end() ? -1 : it->second;
  }
  // operator[] inserts a zero start time for a channel that has not been set, rather than failing.
  std::uint32_t EffectStartTime(const std::string& channel) override { return started[channel]; }
  void SetMuted(bool) override {}
};

// A window host that keeps every caption, every message box and a count of each toggle, so the
// tests can check what the tags asked of the window.
class CRecordingWindow final : public IWindowHost {
 public:
  std::vector<std::string> captions;
  int fullScreenToggles = 0, minimizeToggles = 0;
  std::vector<std::pair<std::string, std::string>> messages;
  void SetCaption(const std::string& utf8) override { captions.push_back(utf8); }
  void ToggleFullScreen() override { ++fullScreenToggles; }
  void MinimizeOrRestore() override { ++minimizeToggles; }
  void ShowMessage(const std::string& caption, const std::string& text) override {
    messages.emplace_back(caption, text);
  }
};

// ---- Flow ----

TEST(FlowTags, ConditionEstimates) {
  // The condition is read from the estimate text. In these cases 0, a non-numeric word, an empty
  // value and a missing parameter all count as false. A nonzero number counts as true, even when
  // negative or followed by letters as in "7x". No case writes a log line.
  struct Case {
    const char* tag;
    bool bodyRuns;
  } cases[] = {
      {"[if estimate=0]", false},  {"[if estimate=abc]", false}, {"[if]", false},
      {"[if estimate=1]", true},   {"[if estimate=-3]", true},   {"[if estimate=\"7x\"]", true},
      {"[if estimate=\"\"]", false},
  };
  // Each case builds a new fixture, with its own folder and engine, so no variable or script
  // carries over from one case to the next.
  for (const Case& c : cases) {
    EngineFixture f;
    f.Write("main.iet", std::string(c.tag) + "\n[seen n=body]\n[/if]\n[seen n=after]\n");
    StartWithSeen(f);
    Recorder seen;
    f.Frames(1);
    // "after" follows [/if] and always runs; only whether "body" comes before it depends on the
    // case.
    std::vector<std::string> expected = c.bodyRuns ? std::vector<std::string>{"body", "after"}
                                                   : std::vector<std::string>{"after"};
    EXPECT_EQ(seen.Values("n"), expected) << c.tag;
    EXPECT_TRUE(f.Lines().empty()) << c.tag;
  }
}

TEST(FlowTags, IfElseifElseChooseOneBranchFromComputedConditions) {
  // Only one branch runs. For example, with value 2 the if test "$f.a==1" fails, the elseif
  // "$f.a==2" holds, and the script records "two" and then "end"; the else branch is skipped.
  for (int value : {1, 2, 3}) {
    EngineFixture f;
    f.Write("main.iet",
            "[var name=f.a data=" + std::to_string(value) +
                "]\n"
                "[if estimate=\"$f.a==1\"]\n[seen n=one]\n"
                "[elseif estimate=\"$f.a==2\"]\n[seen n=two]\n"
                "[else]\n[seen n=other]\n[/if]\n[seen n=end]\n");
    StartWithSeen(f);
    Recorder seen;
    f.Frames(1);
    const char* branch = value == 1 ? "one" : value == 2 ? "two" : "other";
    EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{branch, "end"})) << value;
  }
}

TEST(FlowTags, LoopTestsItsComputedConditionOnEveryPass) {
  EngineFixture f;
  // The estimate is worked out again before every pass. With f.i at 0, 1 and 2 the body runs and
  // records the value, then adds one. At 3 "$f.i<3" fails, so the next block is "done".
  f.Write("main.iet",
          "[var name=f.i data=0]\n"
          "[loop estimate=\"$f.i<3\"]\n[seen i=$f.i]\n[var name=f.i data=\"$f.i+1\"]\n[/loop]\n"
          "[seen i=done]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  EXPECT_EQ(seen.Values("i"), (std::vector<std::string>{"0", "1", "2", "done"}));
  // The loop leaves f.i at 3, the first value that failed the condition.
  EXPECT_EQ(engine.Variables().GetInt("f.i"), 3);
}

TEST(FlowTags, AConditionLeftOpenSkipsToTheEndOfTheFile) {
  // A false condition with no closing tag has nothing to skip to. Everything after it is passed
  // over up to the end of the file, and the engine halts with the body never run.
  for (const char* open : {"[if estimate=0]", "[loop estimate=0]"}) {
    EngineFixture f;
    f.Write("main.iet", std::string("[seen n=before]\n") + open + "\n[seen n=body]\n");
    CVelmora& engine = StartWithSeen(f);
    Recorder seen;
    f.Frames(1);
    EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"before"}) << open;
    EXPECT_EQ(engine.GetStatus(), kStatusHalted) << open;
  }
}

TEST(FlowTags, JumpAndCallFailuresAreReportedAndTheScriptGoesOn) {
  EngineFixture f;
  // Three failures in a row: a missing file, a missing label in the current file, and a missing
  // label in a file that does exist. The last one shows that a bad label does not fall back to the
  // start of other.iet.
  f.Write("main.iet",
          "[jump file=none.iet]\n[call label=nolabel]\n[jump file=other.iet label=nolabel]\n[seen n=on]\n");
  f.Write("other.iet", "*there\n[seen n=other]\n");
  StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  // Each failure logs "file(line): " followed by the tag with its values quoted, then the
  // not-found message. Execution carries on with the next block.
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{
                           "main.iet(1): [jump file=\"none.iet\"] 指定された場所は見つかりません。",
                           "main.iet(2): [call label=\"nolabel\"] 指定された場所は見つかりません。",
                           "main.iet(3): [jump file=\"other.iet\" label=\"nolabel\"] 指定された場所は見つかりません。"}));
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"on"});
}

TEST(FlowTags, JumpToALabelInAnotherFileAndCallWithALocalScope) {
  EngineFixture f;
  // Trace: "main" runs at depth 0. call enters sub.iet at *in, so "notme" is skipped, with one
  // scope and one call; the nested call goes to 2. Each return pops one level, so "back" is at 0
  // again. jump pushes nothing, so "other" is also at 0, and "skipped" never runs because a jump
  // does not come back.
  f.Write("main.iet", "[depth n=main]\n[call file=sub label=in]\n[depth n=back]\n[jump file=other.iet label=there]\n"
                      "[seen n=skipped]\n");
  f.Write("sub.iet", "[seen n=notme]\n*in\n[depth n=sub]\n[call label=deeper]\n[return]\n*deeper\n[depth n=deep]\n"
                     "[return]\n");
  f.Write("other.iet", "[seen n=notme]\n*there\n[depth n=other]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"main", "sub", "deep", "back", "other"}));
  EXPECT_EQ(seen.Values("scopes"), (std::vector<std::string>{"0", "1", "2", "0", "0"}));
  EXPECT_EQ(seen.Values("calls"), (std::vector<std::string>{"0", "1", "2", "0", "0"}));
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
  EXPECT_TRUE(f.Lines().empty());
}

TEST(FlowTags, ReturnAtTopLevelAndExitHaltWithTheGlobalSave) {
  // At top level, return has nowhere to go, so it halts like exit. Three frames show that nothing
  // resumes. Either way, the last save writes the globals with an empty file name.
  for (const char* halt : {"[return]", "[exit]"}) {
    EngineFixture f;
    f.Write("main.iet", std::string("[seen n=1]\n") + halt + "\n[seen n=2]\n");
    CVelmora& engine = StartWithSeen(f);
    Recorder seen;
    f.Frames(3);
    EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"1"}) << halt;
    EXPECT_EQ(engine.GetStatus(), kStatusHalted) << halt;
    ASSERT_FALSE(f.Saves().calls.empty()) << halt;
    EXPECT_TRUE(f.Saves().calls.back().saveGlobals) << halt;
    EXPECT_EQ(f.Saves().calls.back().file, "") << halt;
  }
  // exit also ends a called script: nothing returns.
  EngineFixture f;
  // exit inside a called file ends the whole run. The caller's "back" never runs, so the recorder
  // stays empty.
  f.Write("main.iet", "[call file=sub.iet]\n[seen n=back]\n");
  f.Write("sub.iet", "[exit]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(2);
  EXPECT_TRUE(seen.blocks.empty());
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
}

TEST(FlowTags, StopAndAtMarkStartTheTextAndWait) {
  EngineFixture f;
  // The "@" at the end of the text line starts the text and then waits for a click; [seen n=1]
  // comes only after that wait.
  f.Write("main.iet", "[&linetag allow=0]\ntext@\n[seen n=1]\n[stop]\n[seen n=2]\n");
  CFakeMessages messages;
  f.AddTag("seen", TagSeen);
  f.AddTag("print", [](CVelmora&, CScriptBlock&, bool) {});
  CVelmora& engine = f.Start(nullptr, &messages);
  // Auto mode is allowed and switched on first, so the test can check that the click wait leaves
  // it on and that [stop] turns it off.
  engine.Modes().autoModeAllowed = true;
  engine.SetAutoMode(true, true);
  Recorder seen;
  f.Frames(1);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  // A single animation call with complete=false: the text is animated normally rather than shown
  // whole.
  EXPECT_EQ(messages.animations, std::vector<bool>{false});
  EXPECT_TRUE(engine.Modes().autoModeOn);  // a click wait leaves auto mode on

  // While skipping the text stands complete at once; stop ends auto mode.
  engine.Modes().commandSkip = true;
  engine.Modes().skipUnread = true;
  f.Frames(1);
  EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"1"});
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);
  EXPECT_EQ(messages.animations, (std::vector<bool>{false, true}));
  EXPECT_FALSE(engine.Modes().autoModeOn);
  f.Frames(10);
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);  // nothing ends a stop

  // With stop-by-stop off auto mode stays on.
  engine.Modes().stopByStop = false;
  engine.SetAutoMode(true, true);
  ASSERT_FALSE(engine.Jump("", ""));
  engine.Modes().commandSkip = false;
  f.Frames(1);
  // Forcing the running status moves past the click wait that the text line left. The following
  // frame then reaches [stop], which this time leaves auto mode on.
  engine.SetStatus(kStatusRunning);
  f.Frames(1);
  EXPECT_EQ(engine.GetStatus(), kStatusStopped);
  EXPECT_TRUE(engine.Modes().autoModeOn);
}

TEST(FlowTags, SplitEscapedFields) {
  // Backslash escapes the next character, so "\\," keeps a comma and "\\\\" keeps one backslash. A
  // lone trailing backslash is kept as it is, an empty text gives no fields, and adjacent commas
  // give empty fields. In the Shift_JIS case each two-byte character whose second byte is 0x5C is
  // kept whole. Only the backslash after the second character escapes the comma, which is why the
  // last field ends in ",".
  struct Case {
    int mode;
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {kCharsetUtf8, "", {}},
      {kCharsetUtf8, "wait,time,500", {"wait", "time", "500"}},
      {kCharsetUtf8, "a,b\\,c", {"a", "b,c"}},
      {kCharsetUtf8, "a,,", {"a", "", ""}},
      {kCharsetUtf8, "x\\\\,y", {"x\\", "y"}},
      {kCharsetUtf8, "end\\", {"end\\"}},
      {kCharsetUtf8, "\\あ,い", {"あ", "い"}},
      // The second byte of a Shift_JIS character may be a backslash.
      {kCharsetShiftJis, "\x95\x5C,\x83\x5C\\,", {"\x95\x5C", "\x83\x5C,"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitEscaped(c.text, c.mode), c.fields) << c.text;
  // Unlike SplitEscaped, SplitList drops empty fields, so "a,,b," gives two fields and "" gives
  // none.
  EXPECT_EQ(SplitList("a,,b,"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitList("").empty());
}

TEST(FlowTags, TagRunsATagGivenAsText) {
  EngineFixture f;
  // The data is split with the escape rules above. The first field names the tag, and the rest
  // pair up as key and value, giving [seen a="x,y" b="2"].
  f.Write("main.iet",
          "[tag data=\"seen,a,x\\\\,y,b,2\"]\n"  // the file holds x\\,y: the parser keeps one backslash
          "[tag data=\"wait,time\"]\n[tag data=\"\"]\n[tag]\n"
          "[tag data=\"wait,time,500\"]\n[seen n=after]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 1u);
  EXPECT_EQ(seen.blocks[0].Param("a"), "x,y");
  EXPECT_EQ(seen.blocks[0].Param("b"), "2");
  // The built block keeps the line number of the [tag] that made it.
  EXPECT_EQ(seen.blocks[0].Line(), 1);
  // A key with no value, an empty data value and a missing data parameter all log the
  // invalid-parameter message and run nothing.
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{
                           "main.iet(2): [tag data=\"wait,time\"] パラメータが不正です。",
                           "main.iet(3): [tag data=\"\"] パラメータが不正です。",
                           "main.iet(4): [tag] パラメータが不正です。"}));
  EXPECT_EQ(engine.GetStatus(), kStatusWaiting);
  // The clock stands at 1 when the wait begins here, so time=500 gives a deadline of 501.
  EXPECT_EQ(engine.Caret().deadline, 1 + 500);
  // 31 frames match the [wait time=500] case of TimedWaitsEndAtTheirDeadline (the first frame, 29
  // more still waiting, and one to end it). Then "after" runs, after the first seen block, which
  // has no n.
  f.Frames(31);
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"", "after"}));
}

TEST(FlowTags, TagKeepsTheQuietFlag) {
  EngineFixture f(3);
  f.Write("main.iet", "");
  CVelmora& engine = StartWithSeen(f);
  // With the quiet flag true, neither the [tag] nor the tag it builds writes a trace line.
  engine.ExecuteBlock(CScriptBlock("tag", {{"data", "seen,k,v"}}, 5), true);
  EXPECT_TRUE(f.Lines().empty());
  engine.ExecuteBlock(CScriptBlock("tag", {{"data", "seen,k,v"}}, 5), false);
  // With the flag false, both are traced: the outer block as written, and then the built [seen] in
  // quoted form with the outer block's line.
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{"main.iet(5): [tag data=\"seen,k,v\"]", "main.iet(5): [seen k=\"v\"]"}));
}

TEST(FlowTags, MacroFilesAddedOnceAndRemoved) {
  EngineFixture f;
  f.Write("main.iet",
          "[macroadd file=more.iet]\n[macroadd file=more.iet]\n[greet]\n[macrodel file=more.iet]\n[greet]\n"
          "[macrodel file=more.iet]\n[macroadd]\n");
  f.Write("macro.iet", "*greet\n[seen from=macro]\n[return]\n");
  f.Write("more.iet", "*greet\n[seen from=more]\n[return]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  // The first [greet] comes from more.iet and the second, after the delete, from macro.iet.
  EXPECT_EQ(seen.Values("from"), (std::vector<std::string>{"more", "macro"}));
  // The remaining list holds only macro.iet, the file the engine had before any macroadd ran.
  EXPECT_EQ(engine.MacroFiles(), std::vector<std::string>{"macro.iet"});
  EXPECT_EQ(f.Lines(), std::vector<std::string>{"main.iet(7): [macroadd] パラメータが不足しているか、間違っています。"});
}

TEST(FlowTags, ResetRestartsTheGameKeepingGlobalsAndSystemValues) {
  EngineFixture f;
  f.Write("main.iet",
          "[seen n=start v=$f.game]\n[if estimate=$g.kept]\n[exit]\n[/if]\n"
          "[var name=f.game data=1]\n[var name=g.kept data=1]\n[var name=t.temp data=1]\n"
          "[macroadd file=more.iet]\n[call file=sub.iet]\n");
  f.Write("sub.iet", "[depth n=sub]\n[reset]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  // The reset ran inside a call: the restart forgets the call and its
  // scope and the game variables; the global one ends the second pass.
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"start", "sub", "start"}));
  // An unset f.game expands to "0" on both passes, because the reset forgot the value set on the
  // first pass. The sub block has no v parameter, so its entry is empty.
  EXPECT_EQ(seen.Values("v"), (std::vector<std::string>{"0", "", "0"}));
  // The depth tag in sub.iet ran inside the call, one scope deep; after the reset the scope depth
  // is back to 0.
  EXPECT_EQ(seen.blocks[1].Param("scopes"), "1");
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
  CVelmoraVariables& v = engine.Variables();
  EXPECT_EQ(v.GetInt("g.kept"), 1);
  EXPECT_EQ(v.Find("t.temp"), nullptr);
  // The system value survives the reset, while the temporary t.temp is gone.
  EXPECT_EQ(v.GetInt("s.engineversion"), 2552);
  EXPECT_EQ(v.ScopeDepth(), 0u);
  EXPECT_EQ(engine.MacroFiles(), std::vector<std::string>{"macro.iet"});
  // Each reset first wrote the globals.
  int forced = 0;
  // Counts the saves that wrote the globals with no file name. The reset and the final [exit] each
  // make one, so there are at least two.
  for (const auto& call : f.Saves().calls) forced += call.saveGlobals && call.file.empty() ? 1 : 0;
  EXPECT_GE(forced, 2);
}

// ---- wait ----

struct WaitFixture {
  EngineFixture f;
  CFakeMessages messages;
  CFakeSound sound;
  CVelmora* engine = nullptr;
  explicit WaitFixture(const std::string& wait) {
    f.Write("main.iet", wait + "\n[seen n=after]\n");
    f.Services().sound = &sound;
  }
  CVelmora& Start() {
    f.AddTag("seen", TagSeen);
    engine = &f.Start(nullptr, &messages);
    return *engine;
  }
};

TEST(WaitTag, TimedWaitsEndAtTheirDeadline) {
  // framesStillWaiting counts frames after the first at which the wait must still hold. One more
  // frame must then run "after". The input=2 case ends by its 100 ms time alone.
  struct Case {
    const char* tag;
    int framesStillWaiting;  // frames after the first that still wait
  } cases[] = {
      {"[wait time=500]", 29},  // ends at the first frame after 1 + 500 ms
      {"[wait time=0]", 0},     // ends at the next frame
      {"[wait]", 0},
      {"[wait input=2 time=100]", 5},
  };
  for (const Case& c : cases) {
    WaitFixture w(c.tag);
    CVelmora& engine = w.Start();
    Recorder seen;
    w.f.Frames(1 + c.framesStillWaiting);
    EXPECT_EQ(engine.GetStatus(), kStatusWaiting) << c.tag;
    EXPECT_TRUE(engine.Caret().waitTime) << c.tag;
    EXPECT_TRUE(seen.blocks.empty()) << c.tag;
    w.f.Frames(1);
    EXPECT_EQ(seen.blocks.size(), 1u) << c.tag;
    // Every timed wait in the table starts one text animation with complete=false.
    EXPECT_EQ(w.messages.animations, std::vector<bool>{false}) << c.tag;
  }
}

TEST(WaitTag, ClickWaitWithoutTimeEndsOnlyOnTheProceedRole) {
  WaitFixture w("[wait input=1]");
  CVelmora& engine = w.Start();
  Recorder seen;
  // Without a time the deadline stays 0, so 120 frames pass and the engine is still in the click
  // wait, waiting for input only.
  w.f.Frames(120);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_EQ(engine.Caret().deadline, 0);
  EXPECT_TRUE(engine.WaitsForInputOnly());
  w.f.Input().Click(1, 1);
  w.f.Frames(2);
  EXPECT_EQ(seen.blocks.size(), 1u);
  // A click ends it, but no s.clickskip variable is created, because there was no time the click
  // could cut short.
  EXPECT_EQ(engine.Variables().Find("s.clickskip"), nullptr);  // a plain click wait
}

TEST(WaitTag, ClickWaitWithTimeEndsOnEitherAndMarksAClickSkip) {
  {
    // With a time, a click ends the wait early and sets s.clickskip to 1.
    WaitFixture w("[wait input=1 time=1000]");
    CVelmora& engine = w.Start();
    Recorder seen;
    w.f.Frames(3);
    EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
    w.f.Input().Click(1, 1);
    w.f.Frames(2);
    EXPECT_EQ(seen.blocks.size(), 1u);
    EXPECT_EQ(engine.Variables().GetInt("s.clickskip"), 1);
  }
  {
    // Without a click, the 100 ms deadline ends the wait within 8 frames.
    WaitFixture w("[wait input=1 time=100]");
    w.Start();
    Recorder seen;
    w.f.Frames(8);
    EXPECT_EQ(seen.blocks.size(), 1u);
  }
}

TEST(WaitTag, SkippingPassesOverInputTwo) {
  WaitFixture w("[wait input=2 time=1000]");
  CVelmora& engine = w.Start();
  // Command skip with read tracking off passes an input=2 wait in the same frame, without starting
  // any text animation.
  engine.Modes().commandSkip = true;
  engine.ReadTracking() = false;
  Recorder seen;
  w.f.Frames(1);
  EXPECT_EQ(seen.blocks.size(), 1u);
  EXPECT_TRUE(w.messages.animations.empty());
}

TEST(WaitTag, SoundChannelWaits) {
  {
    // No such channel: nothing to wait for.
    WaitFixture w("[wait se=missing]");
    w.Start();
    Recorder seen;
    w.f.Frames(1);
    EXPECT_EQ(seen.blocks.size(), 1u);
  }
  {
    // Until the channel stops; a looping channel keeps the wait.
    WaitFixture w("[wait se=voice]");
    // State 2 keeps the wait through 30 frames, and the caret names the channel. Setting the state
    // to 0 ends the wait on the next frame.
    w.sound.states["voice"] = 2;
    CVelmora& engine = w.Start();
    Recorder seen;
    w.f.Frames(30);
    EXPECT_TRUE(engine.Caret().waitSound);
    EXPECT_EQ(engine.Caret().channel, "voice");
    EXPECT_TRUE(seen.blocks.empty());
    w.sound.states["voice"] = 0;
    w.f.Frames(1);
    EXPECT_EQ(seen.blocks.size(), 1u);
  }
  {
    // With a time: counted from the sound's start.
    WaitFixture w("[wait se=voice time=100]");
    // The deadline is counted from the sound's start time: 1000 + 100 = 1100, not from the clock
    // when the wait began.
    w.sound.states["voice"] = 1;
    w.sound.started["voice"] = 1000;
    CVelmora& engine = w.Start();
    w.f.Frames(1);
    EXPECT_EQ(engine.Caret().deadline, 1100);
    EXPECT_TRUE(engine.Caret().waitTime);
  }
  {
    // Not playing: the time cannot be counted, so no wait.
    WaitFixture w("[wait se=voice time=100]");
    // State 0 means there is no start time to count from, so the wait is skipped and "after" runs
    // in the first frame.
    w.sound.states["voice"] = 0;
    w.Start();
    Recorder seen;
    w.f.Frames(1);
    EXPECT_EQ(seen.blocks.size(), 1u);
  }
}

TEST(WaitTag, VideoAndMessageAnimationWaits) {
  {
    // The caret records a video wait on layer "movie". No such layer plays, so the next frame ends
    // the wait.
    WaitFixture w("[wait video=movie]");
    CVelmora& engine = w.Start();
    w.f.Frames(1);
    EXPECT_TRUE(engine.Caret().waitVideo);
    EXPECT_EQ(engine.Caret().videoLayer, "movie");
    Recorder seen;
    w.f.Frames(1);  // no such layer playing
    EXPECT_EQ(seen.blocks.size(), 1u);
  }
  for (int scenario : {1, 2}) {
    WaitFixture w("[wait scenario=" + std::to_string(scenario) + "]");
    (scenario == 1 ? w.messages.inDone : w.messages.outDone) = false;
    CVelmora& engine = w.Start();
    engine.Modes().commandSkip = true;  // scenario 1 animates even while skipping
    engine.ReadTracking() = false;
    Recorder seen;
    w.f.Frames(5);
    EXPECT_EQ(engine.GetStatus(), kStatusWaiting);
    EXPECT_EQ(engine.Caret().waitIn, scenario == 1);
    EXPECT_EQ(engine.Caret().waitOut, scenario == 2);
    // Only scenario 1 starts a text animation, and it does so even while skipping.
    EXPECT_EQ(w.messages.animations, scenario == 1 ? std::vector<bool>{false} : std::vector<bool>{});
    // Once both flags report done, one frame runs "after".
    w.messages.inDone = w.messages.outDone = true;
    w.f.Frames(1);
    EXPECT_EQ(seen.blocks.size(), 1u) << scenario;
  }
}

TEST(WaitTag, AutoModeGoingOffKeepsTheWaitsDeadline) {
  WaitFixture w("[wait time=300]");
  CVelmora& engine = w.Start();
  engine.Modes().autoModeAllowed = true;
  engine.SetAutoMode(true, true);
  Recorder seen;
  w.f.Frames(2);
  // Turning auto mode off during the wait keeps its deadline, so the 300 ms wait still ends by
  // time within the next 20 frames.
  engine.SetAutoMode(false, true);
  EXPECT_NE(engine.Caret().deadline, 0);
  w.f.Frames(20);
  EXPECT_EQ(seen.blocks.size(), 1u);
}

// ---- Modes ----

TEST(ModeTags, AllowRules) {
  // With no mode tags, only skipping is allowed. A mode tag without allow turns allowing on. In
  // these cases any allow value other than "0" (including "yes", "" and "2") allows, and "0"
  // forbids, even right after [automode] allowed it.
  struct Case {
    const char* tags;
    bool autoMode, rightClick, hide, skip;
  } cases[] = {
      {"", false, false, false, true},
      {"[automode]\n[rclick file=menu.iet]\n[hide]\n[skip]", true, true, true, true},
      {"[automode allow=1]\n[rclick allow=yes]\n[hide allow=\"\"]\n[skip allow=2]", true, true, true, true},
      {"[automode]\n[automode allow=0]\n[rclick allow=0]\n[hide allow=0]\n[skip allow=0]", false, false, false, false},
  };
  for (const Case& c : cases) {
    EngineFixture f;
    f.Write("main.iet", std::string(c.tags) + "\n");
    CVelmora& engine = f.Start();
    f.Frames(1);
    EXPECT_EQ(engine.Modes().autoModeAllowed, c.autoMode) << c.tags;
    EXPECT_EQ(engine.RightClick().allowed, c.rightClick) << c.tags;
    EXPECT_EQ(engine.Modes().hideAllowed, c.hide) << c.tags;
    EXPECT_EQ(engine.Modes().skipAllowed, c.skip) << c.tags;
    EXPECT_TRUE(f.Lines().empty()) << c.tags;
  }
  EngineFixture f;
  // rclick allow=0 forbids right-click but keeps the script name that an earlier rclick set.
  f.Write("main.iet", "[rclick file=menu.iet]\n[rclick allow=0]\n");
  CVelmora& engine = f.Start();
  f.Frames(1);
  EXPECT_EQ(engine.RightClick().script, "menu.iet");
}

TEST(ModeTags, ForbiddingSwitchesRunningModesOff) {
  EngineFixture f;
  f.Write("main.iet", "[automode allow=0]\n[skip allow=0]\n");
  f.AddTag("seen", TagSeen);
  CVelmora& engine = f.Start();
  // The event blocks name seen as their handler, so each event that fires shows up in the recorder
  // with its n.
  engine.Events().commandSkipOut = CScriptBlock("ev", {{"handler", "seen"}, {"n", "skipout"}}, 1);
  engine.Events().autoModeOut = CScriptBlock("ev", {{"handler", "seen"}, {"n", "autoout"}}, 1);
  engine.ReadTracking() = false;
  engine.SetAutoMode(true, true);
  engine.SetCommandSkip(true, true);
  engine.SetControlSkip(true);
  Recorder seen;
  // Forbidding auto mode and skipping turns off the running auto, command-skip and control-skip
  // modes. It clears their s.status variables and fires the auto-mode-out event and then the
  // skip-out event, in that order.
  f.Frames(1);
  EXPECT_FALSE(engine.Modes().autoModeOn);
  EXPECT_FALSE(engine.Modes().commandSkip);
  EXPECT_FALSE(engine.Modes().controlSkip);
  CVelmoraVariables& v = engine.Variables();
  EXPECT_EQ(v.GetInt("s.status.automode"), 0);
  EXPECT_EQ(v.GetInt("s.status.commandskip"), 0);
  EXPECT_EQ(v.GetInt("s.status.controlskip"), 0);
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"autoout", "skipout"}));
}

TEST(ModeTags, SettingsStoredByTheModeTags) {
  EngineFixture f;
  f.Write("main.iet",
          "[automode layer=autoicon stopbyclick=0 stopbystop=0 syncse=\"voice,,se1\"]\n"
          "[skip unread=1]\n[hide window=\"a,b.c\"]\n[avoid file=cover.png windowbutton=2]\n"
          "[alreadyread mode=0]\n[seen]\n");
  CFakeMessages messages;
  f.AddTag("seen", [](CVelmora& e, CScriptBlock&, bool) {
    const EngineModes& m = e.Modes();
    EXPECT_EQ(m.autoModeTies.at("message0"), "autoicon");
    EXPECT_FALSE(m.stopByClick);
    EXPECT_FALSE(m.stopByStop);
    EXPECT_EQ(m.autoModeChannels, (std::vector<std::string>{"voice", "se1"}));
    EXPECT_TRUE(m.skipUnread);
    EXPECT_EQ(m.hideLayers, (std::set<std::string>{"a", "b.c"}));
    EXPECT_EQ(m.avoidPicture, "cover.png");
    EXPECT_EQ(m.avoidWindowButton, 2);
    EXPECT_FALSE(e.ReadTracking());
  });
  CVelmora& engine = f.Start(nullptr, &messages);
  f.Frames(1);
  // Absent parameters change only what they govern; an absent layer clears
  // the tie of the current message layer.
  ASSERT_FALSE(engine.Jump("", ""));
  // Each tag runs once with no parameters. Settings tied to parameters that are absent keep their
  // values: stopByClick, the channel list, skipUnread and the hide list. The auto-mode tie of
  // message0 is cleared, the avoid picture and button are reset, and read tracking is back on.
  engine.ExecuteBlock(CScriptBlock("automode", {}, 1), true);
  engine.ExecuteBlock(CScriptBlock("skip", {}, 1), true);
  engine.ExecuteBlock(CScriptBlock("hide", {}, 1), true);
  engine.ExecuteBlock(CScriptBlock("avoid", {}, 1), true);
  engine.ExecuteBlock(CScriptBlock("alreadyread", {}, 1), true);
  const EngineModes& m = engine.Modes();
  EXPECT_TRUE(m.autoModeTies.empty());
  EXPECT_FALSE(m.stopByClick);
  EXPECT_EQ(m.autoModeChannels.size(), 2u);
  EXPECT_TRUE(m.skipUnread);
  EXPECT_EQ(m.hideLayers.size(), 2u);
  EXPECT_EQ(m.avoidPicture, "");
  EXPECT_EQ(m.avoidWindowButton, 0);
  EXPECT_TRUE(engine.ReadTracking());
}

TEST(ModeTags, ExecActsAsAKeyPressAndYieldsOneFrame) {
  struct Case {
    // Without mode, exec toggles the current state. With mode, it sets the state, whatever it was
    // before. The automode cases show that exec turns auto mode on even though no [automode] tag
    // allowed it.
    const char* tag;
    bool skipBefore, skipAfter, autoAfter;
  } cases[] = {
      {"[exec command=skip]", false, true, false},
      {"[exec command=skip]", true, false, false},
      {"[exec command=skip mode=1]", true, true, false},
      {"[exec command=skip mode=0]", false, false, false},
      {"[exec command=automode]", false, false, true},
      {"[exec command=automode mode=0]", false, false, false},
  };
  for (const Case& c : cases) {
    EngineFixture f;
    f.Write("main.iet", std::string("[seen n=before]\n") + c.tag + "\n[seen n=after]\n");
    CVelmora& engine = StartWithSeen(f);
    engine.ReadTracking() = false;
    // Forbidding skip does not stop exec from switching it; s.status.commandskip follows the
    // switch as well.
    engine.Modes().skipAllowed = false;  // exec switches regardless
    engine.SetCommandSkip(c.skipBefore, true);
    Recorder seen;
    f.Frames(1);
    EXPECT_EQ(seen.Values("n"), std::vector<std::string>{"before"}) << c.tag;
    // After the exec, only "before" has run and the engine is waiting. The next frame runs
    // "after", so exec yields exactly one frame.
    EXPECT_EQ(engine.GetStatus(), kStatusWaiting) << c.tag;
    EXPECT_EQ(engine.Modes().commandSkip, c.skipAfter) << c.tag;
    EXPECT_EQ(engine.Variables().GetInt("s.status.commandskip"), c.skipAfter ? 1 : 0) << c.tag;
    EXPECT_EQ(engine.Modes().autoModeOn, c.autoAfter) << c.tag;
    f.Frames(1);
    EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"before", "after"})) << c.tag;
  }
}

TEST(ModeTags, ExecWindowCommandsAndRequests) {
  EngineFixture f;
  CRecordingWindow window;
  f.Services().window = &window;
  f.Write("main.iet",
          "[exec command=fullscreen]\n[exec command=minimize]\n[exec command=fullscreen]\n"
          "[exec command=rclick]\n[seen n=main]\n[exec command=jump]\n[seen n=end]\n");
  f.Write("rclick.iet", "[seen n=menu]\n[return]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(8);
  EXPECT_EQ(window.fullScreenToggles, 2);
  EXPECT_EQ(window.minimizeToggles, 1);
  // The right-click request entered the right-click script at the next
  // frame; its return came back into the exec's wait.
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"menu", "main", "end"}));
  EXPECT_FALSE(engine.RightClick().mode);
  EXPECT_EQ(f.Lines(), std::vector<std::string>{"main.iet(6): [exec command=\"jump\"] パラメータが不正です。"});

  // Hide raises the request that the next frame handles.
  EngineFixture g;
  // The hide request is handled on the frame after the exec, so two frames leave the engine
  // hidden.
  g.Write("main.iet", "[exec command=hide]\n");
  CVelmora& hidden = g.Start();
  g.Frames(2);
  EXPECT_EQ(hidden.GetStatus(), kStatusHidden);

  // A locked interpreter stays locked.
  EngineFixture h;
  h.Write("main.iet", "");
  CVelmora& locked = h.Start();
  locked.SetStatus(kStatusLocked);
  // In the locked state the backlog command only sets its request flag; the status stays locked.
  locked.ExecuteBlock(CScriptBlock("exec", {{"command", "backlog"}}, 1), false);
  EXPECT_EQ(locked.GetStatus(), kStatusLocked);
  EXPECT_TRUE(locked.RightClick().requestBacklog);
}

// ---- System ----

TEST(SystemTags, CaptionIsUtf8ForTheWindow) {
  // The second fixture argument sets the engine charset, so script text is kept in Shift_JIS and
  // the caption is converted to UTF-8 before it reaches the window.
  EngineFixture f(1, kCharsetShiftJis);
  CRecordingWindow window;
  f.Services().window = &window;
  f.Write("main.iet", "[caption data=\"\x95\x5C\x8E\xA6\"]\n");  // Shift_JIS 表示
  f.Start();
  f.Frames(1);
  EXPECT_EQ(window.captions, std::vector<std::string>{"表示"});
}

TEST(SystemTags, AcceptedTagsOfOtherPlatformsDoNothing) {
  EngineFixture f;
  // Each of these tags is accepted silently. The text between [lua] and [/lua] is not run, and the
  // script ends halted with an empty log.
  f.Write("main.iet", "[statusbar data=x]\n[vibrate time=3]\n[trophy id=1]\n[lua]x = 1\n[/lua]\n");
  CVelmora& engine = f.Start();
  f.Frames(1);
  EXPECT_TRUE(f.Lines().empty());
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
}

TEST(SystemTags, OpenBrowserPassesTheUrlAsOneArgument) {
  // The stand-in xdg-open writes one file per call: its argument count and
  // arguments.
  test::TempDir bin, calls;
  // The script writes its argument count and then each argument on its own line. It writes to a
  // .tmp file and then renames it, so the poll below never reads a partial file.
  bin.Write("xdg-open", "#!/bin/sh\nout=\"" + calls.Path() + "/call-$$\"\n" +
                            "printf '%s\\n' \"$#\" \"$@\" > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
  std::filesystem::permissions(bin.Path() + "/xdg-open", std::filesystem::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  // The folder with the recording script is put first on PATH, so it is the xdg-open that the
  // engine starts. PATH is restored right after the frames have run.
  setenv("PATH", (bin.Path() + ":" + savedPath).c_str(), 1);

  EngineFixture f;
  // A URL beginning with "-" would reach xdg-open as an option.
  f.Write("main.iet",
          "[openbrowser url=\"-x\"]\n[openbrowser url=\"--help\"]\n"
          "[openbrowser url=\"http://localhost/a b;echo x&y=$(id)\"]\n[openbrowser]\n");
  f.Start();
  f.Frames(1);
  setenv("PATH", savedPath.c_str(), 1);
  std::vector<std::string> files;
  // The browser is started asynchronously, so the loop polls every 10 ms, for up to about 5
  // seconds, until a finished file appears.
  for (int i = 0; i < 500 && files.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& e : std::filesystem::directory_iterator(calls.Path())) {
      if (e.path().extension() != ".tmp") files.push_back(e.path().string());
    }
  }
  // Calls for the refused URLs would have started first; give any straggler
  // time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  files.clear();
  for (const auto& e : std::filesystem::directory_iterator(calls.Path())) files.push_back(e.path().string());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0]);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  // One argument, kept byte for byte, even with its space, semicolon, ampersand and "$(...)".
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, "http://localhost/a b;echo x&y=$(id)");
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{"main.iet(1): [openbrowser url=\"-x\"] パラメータが不正です。",
                                                 "main.iet(2): [openbrowser url=\"--help\"] パラメータが不正です。",
                                                 "main.iet(4): [openbrowser] パラメータが不足しているか、間違っています。"}));
}

// Open keeps the message, title, field flag and callback, and returns false. The test completes
// the dialog by calling the stored callback. CompleteAsCancel reports button 0 with empty text.
class CFakeDialog final : public IDialogHost {
 public:
  int opened = 0;
  std::string message, title;
  bool textField = false;
  std::function<void(int, const std::string&)> done;
  bool Open(const std::string& m, const std::string& t, bool field,
            std::function<void(int, const std::string&)> callback) override {
    ++opened;
    message = m;
    title = t;
    textField = field;
    done = std::move(callback);
    return false;
  }
  void CompleteAsCancel() override {
    if (done) done(0, std::string());
  }
};

TEST(SystemTags, DialogWaitsForItsResult) {
  EngineFixture f;
  CFakeDialog dialog;
  f.Services().dialog = &dialog;
  f.Write("main.iet",
          "[dialog message=\"Name?\" title=Who varname=f.button textfield=f.name textfieldsize=3]\n"
          "[seen b=$f.button t=$f.name]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(5);
  // The dialog state remembers that the engine was running before it.
  EXPECT_EQ(engine.GetStatus(), kStatusDialog);
  EXPECT_EQ(engine.Caret().previousStatus, kStatusRunning);
  EXPECT_EQ(dialog.message, "Name?");
  EXPECT_EQ(dialog.title, "Who");
  EXPECT_TRUE(dialog.textField);
  // Entering the dialog state ran no entry action: no save.
  EXPECT_TRUE(f.Saves().calls.empty());
  // Both results arrive outside a frame. The text is cut to the three characters that
  // textfieldsize allows (characters, not bytes), and the second report is ignored. Neither is
  // used until the next frame runs the script on.
  dialog.done(2, "あいうえお");
  dialog.done(1, "again");  // a second report changes nothing
  EXPECT_TRUE(seen.blocks.empty());
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 1u);
  EXPECT_EQ(seen.blocks[0].Param("b"), "2");
  EXPECT_EQ(seen.blocks[0].Param("t"), "あいう");
  ASSERT_NE(engine.Variables().Find("f.button"), nullptr);
  // The button number is stored as a number, not as text.
  EXPECT_FALSE(engine.Variables().Find("f.button")->IsText());
}

TEST(SystemTags, DialogTextsInShiftJis) {
  EngineFixture f(1, kCharsetShiftJis);
  CFakeDialog dialog;
  f.Services().dialog = &dialog;
  f.Write("main.iet", "[dialog message=\"\x95\x5C\" textfield=f.t]\n");  // 表
  CVelmora& engine = f.Start();
  f.Frames(1);
  // The engine's Shift_JIS message is converted to UTF-8 for the host, and the UTF-8 text the host
  // returns is converted back into Shift_JIS before it is stored.
  EXPECT_EQ(dialog.message, "表");
  dialog.done(0, "表示");
  f.Frames(1);
  EXPECT_EQ(engine.Variables().GetText("f.t"), "\x95\x5C\x8E\xA6");
}

TEST(SystemTags, DialogWithoutAHostOrDuringADebugSkip) {
  {
    // The stand-in closes it at once; the script goes on next frame.
    EngineFixture f;
    // With no dialog host the dialog ends at once with button 0, and "[seen b=$f.b]" runs within
    // two frames.
    f.Write("main.iet", "[dialog message=x varname=f.b]\n[seen b=$f.b]\n");
    StartWithSeen(f);
    Recorder seen;
    f.Frames(2);
    ASSERT_EQ(seen.blocks.size(), 1u);
    EXPECT_EQ(seen.blocks[0].Param("b"), "0");
  }
  {
    EngineFixture f;
    CFakeDialog dialog;
    f.Services().dialog = &dialog;
    f.Write("main.iet", "[dialog message=x]\n[seen]\n");
    CVelmora& engine = StartWithSeen(f);
    // With a debug-skip target set, the dialog is never opened and the script goes on within the
    // same frame.
    engine.Modes().debugSkipTarget = 100;
    Recorder seen;
    f.Frames(1);
    EXPECT_EQ(dialog.opened, 0);
    EXPECT_EQ(seen.blocks.size(), 1u);
  }
}

// Creates the target's parent folders first, and overwrites any earlier copy.
void CopyModule(const char* from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

TEST(SystemTags, CallNativeLoadsModulesFromTheGameFolder) {
  EngineFixture f;
  const std::string game = f.Dir().Path();
  CopyModule(VELMORA_TEST_NATIVE, game + "/lib/Module.so");
  // The two built modules are placed in the game folder: one under lib/ and one at the top level.
  CopyModule(VELMORA_TEST_NATIVE_NODELETE, game + "/nodelete.so");
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  struct Case {
    std::string module, method, param;
    std::string result;
  } cases[] = {
      {"lib\\Module.so", "Echo", "hello", "echo:hello"},
      {"lib/module.so", "Echo", "", "echo:"},  // names are found in any case
      {"lib\\Module.so", "Deletes", "", "2"},  // both results went back to the module
      {"lib\\Module.so", "Nothing", "x", ""},
      {"lib\\Module.so", "Missing", "x", ""},
      {"nodelete.so", "Echo", "x", ""},
      {"absent.so", "Echo", "x", ""},
      {game + "/lib/Module.so", "Echo", "x", ""},  // absolute names are refused
      {"lib\\..\\lib\\Module.so", "Echo", "x", ""},
      {"main.iet", "Echo", "x", ""},  // not a shared object
  };
  for (const Case& c : cases) {
    // f.r is set to "old" before each call, so an empty expected result shows that the tag
    // replaced the value rather than leaving it.
    engine.Variables().SetText("f.r", "old");
    engine.ExecuteBlock(CScriptBlock("callnative",
                                     {{"module", c.module}, {"method", c.method}, {"param", c.param}, {"result", "f.r"}},
                                     1),
                        false);
    EXPECT_EQ(engine.Variables().GetText("f.r"), c.result) << c.module << " " << c.method;
  }
  // Loaded once each (the case-insensitive name finds the same file).
  EXPECT_EQ(engine.NativeModules().LoadedCount(), 2u);
  EXPECT_TRUE(f.Lines().empty());
}

CScriptBlock CallNativeBlock(const std::string& module, const std::string& method, const std::string& param) {
  return CScriptBlock("callnative", {{"module", module}, {"method", method}, {"param", param}, {"result", "f.r"}}, 1);
}

// Runs one callnative tag with its result in f.r and returns that text. f.r is reset to "old"
// first, so a call that writes nothing shows as "old" and not as "".
std::string CallNative(CVelmora& engine, const std::string& module, const std::string& method,
                       const std::string& param) {
  engine.Variables().SetText("f.r", "old");
  CScriptBlock block = CallNativeBlock(module, method, param);
  engine.ExecuteBlock(block, false);
  return engine.Variables().GetText("f.r");
}

// dlsym on the module's handle also answers from its dependencies; libc's
// functions must not be reachable by name, and nothing of theirs is freed.
TEST(SystemTags, CallNativeReachesOnlyTheModulesOwnExports) {
  EngineFixture f;
  const std::string game = f.Dir().Path();
  CopyModule(VELMORA_TEST_NATIVE, game + "/mod.so");
  f.Write("victim.txt", "keep");
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  // The variable is set so that a working getenv would hand its value back as the result.
  setenv("VELMORA_TEST_SECRET", "secret", 1);
  struct Case {
    std::string method, param;
  } cases[] = {
      {"getenv", "VELMORA_TEST_SECRET"},
      {"unlink", game + "/victim.txt"},
      {"system", "touch " + game + "/made.txt"},
      {"free", "x"},
      {"strdup", "x"},
      {"remove", game + "/victim.txt"},
  };
  // Every name here belongs to the C library rather than the module. Each gives an empty result
  // and does nothing: the victim file stays, no file is made, and the secret is not returned.
  for (const Case& c : cases) EXPECT_EQ(CallNative(engine, "mod.so", c.method, c.param), "") << c.method;
  unsetenv("VELMORA_TEST_SECRET");
  EXPECT_EQ(f.Dir().Read("victim.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(game + "/made.txt"));
  // The module's own exports still work, and its Delete never saw a
  // foreign pointer.
  EXPECT_EQ(CallNative(engine, "mod.so", "Echo", "x"), "echo:x");
  // Here Deletes reports 1 after one Echo, as the earlier test reported 2 after two.
  EXPECT_EQ(CallNative(engine, "mod.so", "Deletes", ""), "1");
}

// The module name is checked in the form the system sees: a malformed byte
// cannot hide "..", and a name that does not convert is refused.
TEST(SystemTags, CallNativeStaysInTheGameFolder) {
  test::TempDir outside;
  CopyModule(VELMORA_TEST_NATIVE, outside.Path() + "/mod.so");
  // Only the outside folder's last name is kept, so the relative names below can climb out of the
  // game folder and back into it.
  const std::string out = std::filesystem::path(outside.Path()).filename().string();
  for (int mode : {kCharsetUtf8, kCharsetShiftJis}) {
    SCOPED_TRACE(mode == kCharsetUtf8 ? "UTF-8" : "Shift_JIS");
    EngineFixture f(1, mode);
    const std::string game = f.Dir().Path();
    f.Write("main.iet", "");
    // 表\mod.so: the 0x5C inside the character is no separator.
    CopyModule(VELMORA_TEST_NATIVE, game + "/\xE8\xA1\xA8/mod.so");
    const std::string japanese = mode == kCharsetUtf8 ? "\xE8\xA1\xA8\\mod.so" : "\x95\x5C\\mod.so";
    // Refused names: climbing out with either separator, and an absolute path to the same module.
    std::vector<std::string> refused = {"../" + out + "/mod.so", "..\\" + out + "\\mod.so", outside.Path() + "/mod.so"};
    // Folders named by the bytes alone, so the system could walk through
    // them if the check let the name pass.
    for (const char* lead : {"\xFF", "\xFE", "\xF8", "\xC0", "\x95", "\x81"}) {
      // The folder named by the lone byte really exists, so "lead/../../" would resolve outside
      // the game folder if the name were allowed through to the file system.
      std::filesystem::create_directories(game + "/" + lead);
      refused.push_back(lead + std::string("/../../") + out + "/mod.so");
      refused.push_back(lead + std::string("\\..\\..\\") + out + "\\mod.so");
    }
    CVelmora& engine = f.Start();
    for (const std::string& module : refused) {
      EXPECT_EQ(CallNative(engine, module, "Echo", "x"), "") << testing::PrintToString(module);
    }
    // Not one refused name loaded a module.
    EXPECT_EQ(engine.NativeModules().LoadedCount(), 0u);
    // The Japanese folder name, whose Shift_JIS form has 0x5C as its second byte, still reaches
    // the module copied under it.
    EXPECT_EQ(CallNative(engine, japanese, "Echo", "x"), "echo:x");
    EXPECT_TRUE(f.Lines().empty());
  }
}

TEST(SystemTags, FileCopyWritesANewFileInTheSaveFolder) {
  EngineFixture f;
  // A 2 MiB file plus 123 bytes, filled with a pattern that changes every byte, so a truncated or
  // shifted copy would not match.
  std::string big(2 * 1048576 + 123, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  f.Write("a.txt", "content");
  f.Write("big.bin", big);
  f.Write("main.iet",
          "[file command=copy src=a.txt dst=out/deep/b.txt]\n[file command=copy src=big.bin dst=big2.bin]\n"
          "[file command=copy src=a.txt dst=a.txt]\n");
  f.Start();
  f.Frames(1);
  EXPECT_TRUE(f.Lines().empty());
  EXPECT_EQ(f.Dir().Read("out/deep/b.txt"), "content");
  EXPECT_EQ(f.Dir().Read("big2.bin"), big);
  EXPECT_EQ(f.Dir().Read("a.txt"), "content");
}

TEST(SystemTags, FileCopyAndDeleteRefusals) {
  test::TempDir outside;
  outside.Write("victim.txt", "keep");
  const std::string outsideName = std::filesystem::path(outside.Path()).filename().string();
  EngineFixture f;
  f.Write("a.txt", "content");
  f.Write("blocker", "a file where a folder would have to be");
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  struct Case {
    CScriptBlock::ParamMap params;
    const char* message;
  } cases[] = {
      {{{"command", "copy"}, {"src", "a.txt"}, {"dst", "../" + outsideName + "/victim.txt"}}, "パラメータが不正です。"},
      {{{"command", "copy"}, {"src", "a.txt"}, {"dst", outside.Path() + "/victim.txt"}}, "パラメータが不正です。"},
      {{{"command", "copy"}, {"src", "a.txt"}}, "パラメータが不正です。"},
      {{{"command", "copy"}, {"src", "none.txt"}, {"dst", "x.txt"}}, "ファイルが見つかりません。"},
      {{{"command", "copy"}, {"src", "a.txt"}, {"dst", "blocker\\x.txt"}}, "書き込み先ファイルが作成できません。"},
      {{{"command", "delete"}, {"target", "..\\" + outsideName + "\\victim.txt"}}, "パラメータが不正です。"},
      {{{"command", "delete"}, {"target", outside.Path() + "/victim.txt"}}, "パラメータが不正です。"},
      {{{"command", "delete"}}, "パラメータが不正です。"},
      {{{"command", "move"}}, "パラメータが不正です。"},
  };
  for (const Case& c : cases) {
    // The log is cleared before each case, so each expectation sees only that case's line.
    f.Lines().clear();
    CScriptBlock block("file", c.params, 4);
    engine.ExecuteBlock(block, false);
    EXPECT_EQ(f.Lines(), std::vector<std::string>{"main.iet(4): " + block.TagForm() + " " + c.message})
        << block.TagForm();
  }
  EXPECT_EQ(outside.Read("victim.txt"), "keep");
  // The copy under "blocker" made nothing, and the refused copies left no file at the top level.
  EXPECT_FALSE(std::filesystem::exists(f.Dir().Path() + "/x.txt"));

  // Deleting works inside the save folder and says nothing about a file
  // that is not there.
  f.Lines().clear();
  f.Write("old/save.dat", "x");
  // The stored file is old/save.dat, so the delete matches the name without regard to case. The
  // file is removed, but its folder stays.
  engine.ExecuteBlock(CScriptBlock("file", {{"command", "delete"}, {"target", "old\\SAVE.dat"}}, 5), false);
  // Deleting a file that is not there, and the clear_cache command, both log nothing.
  engine.ExecuteBlock(CScriptBlock("file", {{"command", "delete"}, {"target", "none.dat"}}, 6), false);
  engine.ExecuteBlock(CScriptBlock("file", {{"command", "clear_cache"}}, 7), false);
  EXPECT_FALSE(std::filesystem::exists(f.Dir().Path() + "/old/save.dat"));
  EXPECT_TRUE(std::filesystem::exists(f.Dir().Path() + "/old"));
  EXPECT_TRUE(f.Lines().empty());
}

// A malformed byte before "/../" once hid the escape from the check; in
// either encoding the name must convert cleanly and stay in the save folder.
TEST(SystemTags, FileNamesThatHideAnEscapeAreRefused) {
  test::TempDir outside;
  outside.Write("victim.txt", "keep");
  const std::string out = std::filesystem::path(outside.Path()).filename().string();
  for (int mode : {kCharsetUtf8, kCharsetShiftJis}) {
    SCOPED_TRACE(mode == kCharsetUtf8 ? "UTF-8" : "Shift_JIS");
    EngineFixture f(1, mode);
    const std::string save = f.Dir().Path();
    f.Write("a.txt", "content");
    f.Write("main.iet", "");
    std::vector<std::string> names = {"../" + out + "/X", "..\\" + out + "\\X", outside.Path() + "/X"};
    // Each lone byte becomes a real folder, so a "lead/../../" name would lead outside the save
    // folder if it were passed on to the file system.
    for (const char* lead : {"\xFF", "\xFE", "\xF8", "\xC0", "\xC1", "\x95", "\x81"}) {
      std::filesystem::create_directories(save + "/" + lead);  // the system could walk through it
      names.push_back(lead + std::string("/../../") + out + "/X");
      names.push_back(lead + std::string("\\..\\..\\") + out + "\\X");
    }
    CVelmora& engine = f.Start();
    for (const std::string& name : names) {
      // Each name ends in "X"; that last character is replaced to give a copy target and a delete
      // target in the outside folder.
      std::string copyTo = name.substr(0, name.size() - 1) + "copied.txt";
      std::string deleteIt = name.substr(0, name.size() - 1) + "victim.txt";
      const CScriptBlock blocks[] = {
          CScriptBlock("file", {{"command", "copy"}, {"src", "a.txt"}, {"dst", copyTo}}, 3),
          CScriptBlock("file", {{"command", "delete"}, {"target", deleteIt}}, 3),
      };
      // Each block is copied into run, so the const array is not passed to ExecuteBlock directly.
      for (CScriptBlock run : blocks) {
        f.Lines().clear();
        engine.ExecuteBlock(run, false);
        // The log holds engine text; it is converted only when written out.
        EXPECT_EQ(f.Lines(), std::vector<std::string>{"main.iet(3): " + run.TagForm() + " " +
                                                      Utf8ToEngine(mode, "パラメータが不正です。")})
            << testing::PrintToString(name);
      }
    }
    EXPECT_EQ(outside.Read("victim.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(outside.Path() + "/copied.txt"));

    // A clean Japanese name works: 表\ソ.txt, both with 0x5C as a trail byte
    // in Shift_JIS.
    f.Lines().clear();
    const std::string japanese = mode == kCharsetUtf8 ? "\xE8\xA1\xA8\\\xE3\x82\xBD.txt" : "\x95\x5C\\\x83\x5C.txt";
    // The file on disk is always named in UTF-8, so in Shift_JIS mode the name is converted before
    // the file system sees it.
    const std::string onDisk = save + "/\xE8\xA1\xA8/\xE3\x82\xBD.txt";
    engine.ExecuteBlock(CScriptBlock("file", {{"command", "copy"}, {"src", "a.txt"}, {"dst", japanese}}, 4), false);
    EXPECT_EQ(f.Dir().Read("\xE8\xA1\xA8/\xE3\x82\xBD.txt"), "content");
    engine.ExecuteBlock(CScriptBlock("file", {{"command", "delete"}, {"target", japanese}}, 5), false);
    EXPECT_FALSE(std::filesystem::exists(onDisk));
    EXPECT_TRUE(f.Lines().empty());
  }
}

// Records the five arguments of the last sync and returns the result the test set. The tests treat
// an empty result as success.
class CFakeTransfer final : public ISaveServerTransfer {
 public:
  std::string result;
  std::vector<std::string> last;
  std::string SyncSaveFile(const std::string& file, const std::string& server, const std::string& appName,
                           const std::string& id, const std::string& pass) override {
    last = {file, server, appName, id, pass};
    return result;
  }
};

TEST(SystemTags, UnisonLogsItsResultWithThePasswordMasked) {
  EngineFixture f(3);
  CFakeTransfer transfer;
  f.Services().saveServer = &transfer;
  f.Write("main.iet", "[unison file=save1.dat server=\"http://localhost/s\" appname=game id=me pass=$t.pw]\n");
  // Built with Make and started by hand, so t.pw can be set before the first frame. pass=$t.pw is
  // expanded when the tag runs.
  CVelmora& engine = f.Make();
  ASSERT_FALSE(engine.Start());
  engine.Variables().SetText("t.pw", "secret");
  engine.Variables().SetText("s.result", "before");
  transfer.result = "";
  f.Frames(1);
  EXPECT_EQ(transfer.last, (std::vector<std::string>{"save1.dat", "http://localhost/s", "game", "me", "secret"}));
  // An empty result from the transfer leaves s.result as it was.
  EXPECT_EQ(engine.Variables().GetText("s.result"), "before");  // success keeps the old result
  ASSERT_EQ(f.Lines().size(), 1u);
  // The trace line lists parameters in name order and shows the password as "****", not its value.
  EXPECT_EQ(f.Lines()[0],
            "main.iet(1): [unison appname=\"game\" file=\"save1.dat\" id=\"me\" pass=\"****\" "
            "server=\"http://localhost/s\"]");

  f.Lines().clear();
  transfer.result = "ログインできません";
  ASSERT_FALSE(engine.Jump("", ""));
  f.Frames(1);
  // A non-empty result is stored in s.result and added to the end of the trace line.
  EXPECT_EQ(engine.Variables().GetText("s.result"), "ログインできません");
  ASSERT_EQ(f.Lines().size(), 2u);
  EXPECT_EQ(f.Lines()[1],
            "main.iet(1): [unison appname=\"game\" file=\"save1.dat\" id=\"me\" pass=\"****\" "
            "server=\"http://localhost/s\"] ログインできません");
  // No log line holds the real password, whether the call succeeded or failed.
  for (const std::string& line : f.Lines()) EXPECT_EQ(line.find("secret"), std::string::npos);

  // A file outside the save folder is refused before anything is sent.
  f.Lines().clear();
  transfer.last.clear();
  // The save-folder check runs before the transfer is called, so last stays empty and only the
  // invalid-parameter line is logged.
  engine.ExecuteBlock(CScriptBlock("unison", {{"file", "../x.dat"}, {"pass", "secret"}}, 2), true);
  EXPECT_TRUE(transfer.last.empty());
  EXPECT_EQ(f.Lines(), std::vector<std::string>{"main.iet(2): [unison file=\"../x.dat\" pass=\"****\"] パラメータが不正です。"});
  // So is one whose malformed byte would hide the ".." from a byte scanner.
  f.Lines().clear();
  engine.ExecuteBlock(CScriptBlock("unison", {{"file", "\xFF/../../x.dat"}, {"pass", "secret"}}, 2), true);
  EXPECT_TRUE(transfer.last.empty());
  ASSERT_EQ(f.Lines().size(), 1u);
  EXPECT_NE(f.Lines()[0].find("パラメータが不正です。"), std::string::npos);
}

TEST(SystemTags, UnisonWithoutATransferReportsNoConnection) {
  EngineFixture f;
  f.Write("main.iet", "[unison file=a.dat pass=pw]\n");
  CVelmora& engine = f.Start();
  f.Frames(1);
  // With no transfer set, the connection-failure text is logged after the masked tag and is also
  // stored in s.result.
  EXPECT_EQ(f.Lines(), std::vector<std::string>{"main.iet(1): [unison file=\"a.dat\" pass=\"****\"] サーバへの接続に失敗しました"});
  EXPECT_EQ(engine.Variables().GetText("s.result"), "サーバへの接続に失敗しました");
}

// ---- Debug ----

class CFakeDebugControl final : public IDebugControl {
 public:
  bool linkOpen = false;
  int linksOpened = 0;
  std::vector<std::pair<std::int32_t, std::string>> servers;
  bool LinkOpen() override { return linkOpen; }
  void OpenLink() override {
    linkOpen = true;
    ++linksOpened;
  }
  bool StartServer(std::int32_t port, const std::string& root) override {
    servers.emplace_back(port, root);
    return false;
  }
};

TEST(DebugTags, ModeLevelLinkAndServer) {
  EngineFixture f;
  CFakeDebugControl control;
  f.Services().debugControl = &control;
  f.Write("main.iet",
          "[debug level=3]\n[seen]\n[debug mode=2]\n[debug mode=2 level=1]\n[debug mode=0]\n[unknowntag]\n"
          "[debug server=80]\n[debug server=1024 server_root=docs]\n[debug server=49151]\n[debug server=49152]\n"
          "[debug mode=1]\n");
  CVelmora& engine = StartWithSeen(f);
  f.Frames(1);
  // The trace of a tag is written before it runs.
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{"main.iet(2): [seen]", "main.iet(3): [debug mode=\"2\"]"}));
  EXPECT_EQ(control.linksOpened, 1);
  EXPECT_EQ(control.servers, (std::vector<std::pair<std::int32_t, std::string>>{{1024, "docs"}, {49151, ""}}));
  EXPECT_EQ(engine.DebugMode(), 1);
  EXPECT_EQ(engine.DebugLevel(), 1);
  // Lines written in mode 2 went to the debugger's text.
  EXPECT_NE(engine.TakeDebuggerText().find("main.iet(4): [debug level=\"1\" mode=\"2\"]"), std::string::npos);
}

TEST(DebugTags, DebugPrintWritesAtItsLevel) {
  EngineFixture f;
  f.Write("main.iet", "[call file=sub.iet]\n");
  f.Write("sub.iet", "\n[debugprint data=\"hello world\"]\n[debugprint level=1 data=one]\n[debugprint level=2 data=two]\n");
  f.Start();
  f.Frames(1);
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{"  sub.iet(2): hello world", "  sub.iet(3): one"}));
}

TEST(DebugTags, DebugReloadReadsTheScriptsAgain) {
  EngineFixture f;
  CRecordingWindow window;
  f.Services().window = &window;
  f.Write("main.iet", "[call file=sub.iet]\n[seen n=main]\n");
  f.Write("sub.iet", "[rewrite]\n[debugreload]\n[seen n=sub]\n[debugreload dialog=0]\n[return]\n");
  // The lambda captures nothing, so it reaches the fixture through a static pointer.
  static EngineFixture* fixture;
  fixture = &f;
  f.AddTag("rewrite", [](CVelmora&, CScriptBlock&, bool) {
    fixture->Write("sub.iet", "[seen n=x]\n[seen n=x]\n[seen n=edited]\n[seen n=x]\n[return]\n");
    fixture->Write("main.iet", "[seen n=x]\n[seen n=main-edited]\n");
  });
  StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  // Positions stay: the blocks after each reload come from the new files.
  EXPECT_EQ(seen.Values("n"), (std::vector<std::string>{"edited", "x", "main-edited"}));
  // Only the one reload that ran showed a message box.
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].first, "デバッグ");
  EXPECT_EQ(window.messages[0].second, kReloadMessage);
}

// ---- var ----

TEST(VarTag, PlainFormStoresText) {
  EngineFixture f;
  // data=5 is stored as text, yet "$f.a+1" adds as a number to give "6", while adding 'x' joins
  // the text into "5x". A var with no data, or with no name, stores nothing and logs nothing.
  f.Write("main.iet", "[var name=f.a data=5]\n[seen sum=\"$f.a+1\" joined=\"$f.a+'x'\"]\n[var name=f.b]\n[var data=1]\n");
  CVelmora& engine = StartWithSeen(f);
  Recorder seen;
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 1u);
  EXPECT_EQ(seen.blocks[0].Param("sum"), "6");
  EXPECT_EQ(seen.blocks[0].Param("joined"), "5x");
  ASSERT_NE(engine.Variables().Find("f.a"), nullptr);
  EXPECT_TRUE(engine.Variables().Find("f.a")->IsText());
  EXPECT_EQ(engine.Variables().Find("f.b"), nullptr);
  EXPECT_EQ(engine.Variables().Find(""), nullptr);
  EXPECT_TRUE(f.Lines().empty());
}

}  // namespace
}  // namespace velmora
