/*
 * Drives the script interpreter through EngineFixture: each test writes script files, registers
 * tag handlers, starts the engine and advances frames, then checks the captured log lines, the
 * blocks the handlers received, and the engine's status, call stack and variable scopes. Handlers
 * reach test state only through the global g_seen pointer, which a SeenScope aims at its own
 * vector while it lives, so the scope must exist before the frames whose blocks are to be
 * recorded. Later tests cover events and their deferral, tag and log filters supplied as
 * IScriptHooks, Shift_JIS log output, and a CCaret round trip through CSerializer.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/engine_fixture.h"
#include "platform/charset.h"

namespace velmora {
namespace {

using test::EngineFixture;

// Records every block a test tag receives.
std::vector<CScriptBlock>* g_seen = nullptr;
// Keeps a copy of the block as the handler got it, with parameters already substituted, so tests
// can read resolved values; does nothing while no SeenScope is alive.
void TagSeen(CVelmora&, CScriptBlock& block, bool) {
  if (g_seen) g_seen->push_back(block);
}
// Once in click wait the interpreter runs no further blocks until the status changes, which the
// status and event tests rely on.
void TagClickWait(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusClickWait); }

// The destructor sets g_seen to null rather than restoring an earlier scope, so only one SeenScope
// should be alive at a time.
struct SeenScope {
  std::vector<CScriptBlock> blocks;
  SeenScope() { g_seen = &blocks; }
  ~SeenScope() { g_seen = nullptr; }
};

TEST(Interpreter, UnknownTagIsReportedAndTheScriptGoesOn) {
  EngineFixture f;
  f.Write("main.iet", "[&linetag allow=0]\n\ntext\n[foo a=\"1\"]\n[seen]\n");
  f.AddTag("seen", TagSeen);
  CVelmora& engine = f.Start();
  // The scope is opened after Start, so only blocks run by the following frame are recorded.
  SeenScope seen;
  f.Frames(1);
  // The text line is a known tag (print); only foo is unknown.
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{
                           "main.iet(4): [foo a=\"1\"] 未知のタグ、または未定義のマクロです。"}));
  EXPECT_EQ(seen.blocks.size(), 1u);
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
}

// Built with 3, the fixture logs a trace line for each executed block, which the last expectation
// reads.
TEST(Interpreter, DollarIndirectionAndTrace) {
  EngineFixture f(3);
  // $f.x reads a variable, $$f.name reads f.name and then the variable it names, the quoted
  // "$f.x+1" is evaluated to 42, plain=5 is taken as is, and $1+ fails to evaluate and becomes
  // empty.
  f.Write("main.iet", "[seen one=$f.x two=$$f.name sum=\"$f.x+1\" plain=5 bad=$1+]\n");
  f.AddTag("seen", TagSeen);
  CVelmora& engine = f.Start();
  engine.Variables().SetInt("f.x", 41);
  engine.Variables().SetText("f.name", "f.target");
  engine.Variables().SetText("f.target", "deep");
  SeenScope seen;
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 1u);
  const CScriptBlock& b = seen.blocks[0];
  EXPECT_EQ(b.Param("one"), "41");
  EXPECT_EQ(b.Param("two"), "deep");
  EXPECT_EQ(b.Param("sum"), "42");
  EXPECT_EQ(b.Param("plain"), "5");
  EXPECT_EQ(b.Param("bad"), "");
  ASSERT_FALSE(f.Lines().empty());
  // The trace lists parameters sorted by name, each with its source text quoted and, when
  // substituted, the resolved value in parentheses; bad shows empty parentheses, plain none.
  EXPECT_EQ(f.Lines()[0],
            "main.iet(1): [seen bad=\"$1+\"() one=\"$f.x\"(41) plain=\"5\" sum=\"$f.x+1\"(42) two=\"$$f.name\"(deep)]");
}

TEST(Interpreter, QuietBlocksAndInternalJumpsAreNotTraced) {
  EngineFixture f(3);
  f.Write("main.iet", "[if exp=1]\n[/if]\n");
  f.AddTag("seen", TagSeen);
  f.AddTag("if", TagSeen);
  CVelmora& engine = f.Start();
  SeenScope seen;
  engine.ExecuteBlock(CScriptBlock("seen", {{"a", "1"}}, 7), true);
  EXPECT_TRUE(f.Lines().empty());
  engine.ExecuteBlock(CScriptBlock("seen", {}, 0), false);
  EXPECT_EQ(f.Lines(), std::vector<std::string>{"[seen]"});
}

// The 20000-character value must appear whole in the trace line, so the log path cannot cut lines
// to any fixed length.
TEST(Interpreter, LongSubstitutedValuesAreLoggedWhole) {
  EngineFixture f(3);
  f.Write("main.iet", "[seen v=$t.long]\n");
  f.AddTag("seen", TagSeen);
  CVelmora& engine = f.Start();
  std::string big(20000, 'x');
  engine.Variables().SetText("t.long", big);
  f.Frames(1);
  ASSERT_FALSE(f.Lines().empty());
  EXPECT_EQ(f.Lines()[0], "main.iet(1): [seen v=\"$t.long\"(" + big + ")]");
}

// greet is no tag, so the *greet label in macro.iet runs with who=world in a new scope; after
// return $who no longer resolves and substitutes as "0", and the scope depth is back to 0.
TEST(Interpreter, MacrosTakeParametersInALocalScopeAndReturn) {
  EngineFixture f;
  f.Write("main.iet", "[greet who=world]\n[seen after=$who]\n");
  f.Write("macro.iet", "*greet\n[seen inside=$who depth=$t.depth]\n[return]\n");
  f.Write("more.iet", "*greet\n[seen from=more]\n[return]\n");
  f.AddTag("seen", TagSeen);
  // Return pops the call made for the macro and with it the macro's variable scope.
  f.AddTag("return", [](CVelmora& e, CScriptBlock&, bool) { e.Return(); });
  CVelmora& engine = f.Start();
  SeenScope seen;
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 2u);
  EXPECT_EQ(seen.blocks[0].Param("inside"), "world");
  EXPECT_EQ(seen.blocks[1].Param("after"), "0");  // the scope is gone after the return
  EXPECT_EQ(engine.Variables().ScopeDepth(), 0u);

  // A macro file added later hides a label of the same name in macro.iet.
  seen.blocks.clear();
  // Jump, like Call, returns false on success; rerunning main.iet must now reach more.iet's
  // *greet, so a macro file added later wins over an earlier one with the same label.
  engine.MacroFiles().push_back("more.iet");
  ASSERT_FALSE(engine.Jump("main.iet", ""));
  f.Frames(1);
  ASSERT_FALSE(seen.blocks.empty());
  EXPECT_EQ(seen.blocks[0].Param("from"), "more");
}

// Each successful Call pushes one call-stack entry and one variable scope; Log indents by two
// spaces per call depth, so depth 2 gives the four spaces expected.
TEST(Interpreter, LogIsIndentedByCallDepth) {
  EngineFixture f(3);
  f.Write("main.iet", "[seen]\n");
  f.Write("sub.iet", "*s\n[seen]\n");
  f.AddTag("seen", TagSeen);
  CVelmora& engine = f.Start();
  ASSERT_FALSE(engine.Call("sub.iet", "s"));
  ASSERT_FALSE(engine.Call("sub.iet", "s"));
  engine.Log(1, "depth %d", 2);
  EXPECT_EQ(f.Lines().back(), "    depth 2");
  // A missing label or missing file makes Call return true and push nothing, which the stack size
  // of 2 afterwards confirms.
  EXPECT_TRUE(engine.Call("sub.iet", "nolabel"));
  EXPECT_TRUE(engine.Call("none.iet", ""));
  EXPECT_EQ(engine.CallStack().size(), 2u);
  EXPECT_EQ(engine.Variables().ScopeDepth(), 2u);
  // Return gives true while it pops an entry, removing that call's scope too, and false once the
  // stack is empty.
  EXPECT_TRUE(engine.Return());
  EXPECT_TRUE(engine.Return());
  EXPECT_FALSE(engine.Return());
  EXPECT_EQ(engine.Variables().ScopeDepth(), 0u);
}

// No script file exists, so the boot script is not found and Start reports failure instead of
// running.
TEST(Interpreter, StartFailsWithoutTheBootScript) {
  EngineFixture f;
  f.Start();
  EXPECT_TRUE(f.StartFailed());
}

// ini.Boot names the script without an extension; Start finds start.iet by adding .iet and places
// the caret in it.
TEST(Interpreter, BootScriptFoundWithTheIetExtension) {
  EngineFixture f;
  CDynamicVariables::Instance().SetString("ini.Boot", "start");
  f.Write("start.iet", "[seen]\n");
  CVelmora& engine = f.Start();
  EXPECT_FALSE(f.StartFailed());
  EXPECT_EQ(engine.Caret().file, "start.iet");
}

// The numeric s.* values are pinned exactly; the build date and Windows version texts are only
// checked for being non-empty.
TEST(Interpreter, SystemVariablesAtStart) {
  EngineFixture f;
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  CVelmoraVariables& v = engine.Variables();
  EXPECT_EQ(v.GetInt("s.engineversion"), 2552);
  EXPECT_EQ(v.GetInt("s.minimumsupportversion"), 1103);
  EXPECT_EQ(v.GetInt("s.savedataversion"), 1002);
  EXPECT_EQ(v.GetInt("s.bgmvol"), 1000);
  EXPECT_EQ(v.GetInt("s.automodewait"), 1000);
  EXPECT_NE(v.Find("s.status.alreadyread"), nullptr);
  EXPECT_FALSE(v.GetText("s.builddate").empty());
  EXPECT_FALSE(v.GetText("s.windowsversion").empty());
}

// Auto mode is allowed before being switched on; Reset then turns it off, withdraws the
// permission, clears the s.status.automode mirror, and restores the default macro list and
// right-click script.
TEST(Interpreter, ResetSwitchesAutoModeOffAndForbidsIt) {
  EngineFixture f;
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  engine.Modes().autoModeAllowed = true;
  engine.SetAutoMode(true, false);
  ASSERT_EQ(engine.Variables().GetInt("s.status.automode"), 1);
  engine.Reset();
  EXPECT_FALSE(engine.Modes().autoModeOn);
  EXPECT_FALSE(engine.Modes().autoModeAllowed);
  EXPECT_EQ(engine.Variables().GetInt("s.status.automode"), 0);
  EXPECT_EQ(engine.MacroFiles(), std::vector<std::string>{"macro.iet"});
  EXPECT_EQ(engine.RightClick().script, "rclick.iet");
}

// stopnow enters click wait, so the following seen tag stays unrun for three frames; entering the
// wait makes a save call with saveGlobals false and no file name.
TEST(Interpreter, StatusRules) {
  EngineFixture f;
  f.Write("main.iet", "[stopnow]\n[seen]\n");
  f.AddTag("seen", TagSeen);
  f.AddTag("stopnow", TagClickWait);
  CVelmora& engine = f.Start();
  SeenScope seen;
  f.Frames(3);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_TRUE(seen.blocks.empty());
  // Entering the click wait saved the globals (not forced, no slot).
  ASSERT_FALSE(f.Saves().calls.empty());
  EXPECT_FALSE(f.Saves().calls.back().saveGlobals);
  EXPECT_EQ(f.Saves().calls.back().file, "");

  // While locked, a request for running is not applied; ResumeStatus returns to the status that
  // was in force before the lock, here click wait.
  engine.SetStatus(kStatusLocked);
  engine.SetStatus(kStatusRunning);
  EXPECT_EQ(engine.GetStatus(), kStatusLocked);
  engine.ResumeStatus();
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  // Leaving click wait for running lets the rest of the script run within one frame.
  engine.SetStatus(kStatusRunning);
  f.Frames(1);
  EXPECT_EQ(seen.blocks.size(), 1u);
  // The end of the script halts and forces the global save.
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
  EXPECT_TRUE(f.Saves().calls.back().saveGlobals);
}

// On the first pass both seen tags report alreadyread 0; again jumps back to *top once, and on the
// second pass both report 1, so marks are set as blocks run and read on the next visit.
TEST(Interpreter, ReadMarksDriveAlreadyRead) {
  EngineFixture f;
  f.Write("main.iet", "*top\n[seen r=$s.status.alreadyread]\n[seen r=$s.status.alreadyread]\n[again]\n");
  int rounds = 0;
  // The tag lambda captures nothing, so it reaches the local counter through this static pointer,
  // which is set before the frames run.
  static int* roundsPtr;
  roundsPtr = &rounds;
  f.AddTag("seen", TagSeen);
  f.AddTag("again", [](CVelmora& e, CScriptBlock&, bool) {
    // Only the first call jumps; an empty file name jumps within the current script.
    if ((*roundsPtr)++ == 0) e.Jump("", "top");
  });
  CVelmora& engine = f.Start();
  SeenScope seen;
  f.Frames(1);
  std::vector<std::string> flags;
  for (const auto& b : seen.blocks) flags.push_back(b.Param("r"));
  EXPECT_EQ(flags, (std::vector<std::string>{"0", "0", "1", "1"}));
  // Block index 0 of main.iet is expected to carry a read mark.
  EXPECT_TRUE(engine.ReadMarks().IsMarked("main.iet", 0));
}

// FireEvent returns false when it starts a handler and true when it has nothing to run; the
// handler runs on the next frame, and afterwards the interrupted click wait is back, for a plain
// tag and for a macro alike.
TEST(Interpreter, EventHandlerRunsBeforeTheNextBlockAndResumes) {
  EngineFixture f;
  f.Write("main.iet", "[wait1]\n[seen n=after]\n");
  f.Write("macro.iet", "*handlemacro\n[seen n=$x]\n[return]\n");
  f.AddTag("seen", TagSeen);
  f.AddTag("wait1", TagClickWait);
  f.AddTag("return", [](CVelmora& e, CScriptBlock&, bool) { e.Return(); });
  CVelmora& engine = f.Start();
  SeenScope seen;
  f.Frames(1);
  ASSERT_EQ(engine.GetStatus(), kStatusClickWait);
  // A plain tag as handler: runs, and the click wait is there again.
  EXPECT_FALSE(engine.FireEvent(CScriptBlock("ev", {{"handler", "seen"}, {"n", "plain"}}, 1)));
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 1u);
  EXPECT_EQ(seen.blocks[0].Param("n"), "plain");
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  // A macro as handler: its return resumes the wait as well.
  EXPECT_FALSE(engine.FireEvent(CScriptBlock("ev", {{"handler", "handlemacro"}, {"x", "m"}}, 1)));
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 2u);
  EXPECT_EQ(seen.blocks[1].Param("n"), "m");
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
  EXPECT_EQ(engine.CallStack().size(), 0u);
  EXPECT_EQ(engine.Variables().ScopeDepth(), 0u);
  // An empty record performs nothing.
  EXPECT_TRUE(engine.FireEvent(CScriptBlock()));
  // A place that is not there performs nothing either, but says so; the
  // wait stays.
  std::size_t before = f.Lines().size();
  // A label missing from main.iet gives true and exactly one log line with the not-found report;
  // the click wait is kept on the next frame.
  EXPECT_TRUE(engine.FireEvent(CScriptBlock("ev", {{"label", "nowhere"}, {"file", "main.iet"}}, 7)));
  ASSERT_EQ(f.Lines().size(), before + 1);
  EXPECT_NE(f.Lines().back().find("指定された場所は見つかりません。"), std::string::npos) << f.Lines().back();
  f.Frames(1);
  EXPECT_EQ(engine.GetStatus(), kStatusClickWait);
}

// The handler interrupts the wait inside macro m; after it runs and the status resumes, the
// macro's next tag must still see p=kept rather than the event's p=event, so the handler must not
// replace the macro's scope.
TEST(Interpreter, EventHandlerInsideAMacroKeepsItsParameters) {
  EngineFixture f;
  f.Write("main.iet", "[m p=kept]\n");
  f.Write("macro.iet", "*m\n[wait1]\n[seen p=$p]\n[return]\n");
  f.AddTag("seen", TagSeen);
  f.AddTag("wait1", TagClickWait);
  f.AddTag("return", [](CVelmora& e, CScriptBlock&, bool) { e.Return(); });
  CVelmora& engine = f.Start();
  SeenScope seen;
  f.Frames(1);
  engine.FireEvent(CScriptBlock("ev", {{"handler", "seen"}, {"p", "event"}}, 1));
  f.Frames(1);
  engine.SetStatus(kStatusRunning);
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 2u);
  EXPECT_EQ(seen.blocks[1].Param("p"), "kept");
}

// RaiseEvent's first argument picks the event kind and the second lets the event past the
// per-frame limit, so of three raises of kind 0 only two handlers run.
TEST(Interpreter, RaiseEventLimitsAndDefers) {
  EngineFixture f;
  f.Write("main.iet", "[wait1]\n");
  f.AddTag("seen", TagSeen);
  f.AddTag("wait1", TagClickWait);
  CVelmora& engine = f.Start();
  SeenScope seen;
  f.Frames(1);
  CScriptBlock click("ev", {{"handler", "seen"}}, 1);
  engine.RaiseEvent(0, false, click);
  engine.RaiseEvent(0, false, click);  // one click event per frame
  engine.RaiseEvent(0, true, click);   // unless always
  f.Frames(1);
  EXPECT_EQ(seen.blocks.size(), 2u);
  // In a transient state events wait for ResumeStatus, which fires them last
  // first; each handler interrupts the one fired before it, so they run in
  // the order they were raised.
  seen.blocks.clear();
  engine.SetStatus(kStatusHidden);
  engine.RaiseEvent(2, true, CScriptBlock("ev", {{"handler", "seen"}, {"n", "1"}}, 1));
  engine.RaiseEvent(2, true, CScriptBlock("ev", {{"handler", "seen"}, {"n", "2"}}, 1));
  f.Frames(1);
  EXPECT_TRUE(seen.blocks.empty());
  engine.ResumeStatus();
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 2u);
  EXPECT_EQ(seen.blocks[0].Param("n"), "1");
  EXPECT_EQ(seen.blocks[1].Param("n"), "2");
}

// With no records OnWindowButton returns false; once anyWindowButton is set, any button number is
// handled and stored in s.status.windowbutton.
TEST(Interpreter, WindowButtonWithoutRecordsIsNotHandled) {
  EngineFixture f;
  f.Write("main.iet", "");
  f.AddTag("seen", TagSeen);
  CVelmora& engine = f.Start();
  EXPECT_FALSE(engine.OnWindowButton(0));
  engine.Events().anyWindowButton = CScriptBlock("any", {{"handler", "seen"}}, 1);
  EXPECT_TRUE(engine.OnWindowButton(2));
  EXPECT_EQ(engine.Variables().GetInt("s.status.windowbutton"), 2);
}

// Hook object standing in for script filters: the tag filter's {false, 1, ""} keeps drop from
// running, {true, 0, "boom"} lets broken run but logs the message, and seen gains a changed
// parameter before its handler sees it.
class CFilters final : public IScriptHooks {
 public:
  // Set only after Start has returned the engine; until then the log filter does not log back.
  CVelmora* engine = nullptr;
  Result CallTagFilter(CScriptBlock& block) override {
    if (block.Name() == "drop") return {false, 1, ""};
    if (block.Name() == "broken") return {true, 0, "boom"};
    if (block.Name() == "seen") block.SetParam("changed", "yes");
    return {};
  }
  Result CallEventFilter(const CScriptBlock&) override { return {}; }
  // A line holding "outer" makes the filter log again, and that inner line is expected before the
  // outer one; a line holding "secret" is dropped.
  Result CallLogFilter(const std::string& line) override {
    // A filter that logs again must not disturb the line being written.
    if (engine && line.find("outer") != std::string::npos) engine->Log(1, "inner from filter");
    if (line.find("secret") != std::string::npos) return {false, 1, ""};
    return {};
  }
  Result CallFunction(const std::string&, const std::map<std::string, std::string>*) override { return {}; }
};

TEST(Interpreter, TagAndLogFilters) {
  EngineFixture f;
  f.Write("main.iet", "[drop]\n[broken]\n[seen]\n");
  CFilters filters;
  f.AddTag("seen", TagSeen);
  f.AddTag("drop", TagSeen);
  f.AddTag("broken", TagSeen);
  CVelmora& engine = f.Start(&filters);
  filters.engine = &engine;
  SeenScope seen;
  f.Frames(1);
  ASSERT_EQ(seen.blocks.size(), 2u);
  EXPECT_EQ(seen.blocks[0].Name(), "broken");
  EXPECT_EQ(seen.blocks[1].Param("changed"), "yes");
  // The first log line is broken's filter report, so drop added no line of its own.
  EXPECT_EQ(f.Lines().at(0), "[Lua] TagFilter broken: boom");
  f.Lines().clear();
  engine.Log(1, "outer line");
  engine.Log(1, "a secret line");
  EXPECT_EQ(f.Lines(), (std::vector<std::string>{"inner from filter", "outer line"}));
}

TEST(Interpreter, ShiftJisLogLinesComeOutAsUtf8) {
  // The fixture runs the engine in Shift_JIS, and the script's tag name and value are Shift_JIS
  // bytes.
  EngineFixture f(1, kCharsetShiftJis);
  f.Write("main.iet", "[\x95\x5C a=\x83\x5D]\n");  // Shift_JIS "表" and "ゾ"
  f.Start();
  f.Frames(1);
  ASSERT_EQ(f.Lines().size(), 1u);
  // The capture sees the engine encoding: convert for the comparison.
  EXPECT_EQ(ShiftJisToUtf8(f.Lines()[0]),
            "main.iet(1): [表 a=\"ゾ\"] 未知のタグ、または未定義のマクロです。");
}

TEST(Interpreter, ShiftJisLogFormatsAreTranslatedByTheirText) {
  // A format built at run time: one buffer, a different text each time.
  EngineFixture f(1, kCharsetShiftJis);
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  f.Lines().clear();
  // Each format goes into the same buffer, so every Log call sees one pointer with a different
  // text; the expected lines show formats are matched by content, the third repeating the first.
  char format[32];
  for (const char* text : {"表 %d", "ソ %d", "表 %d"}) {
    std::snprintf(format, sizeof format, "%s", text);
    engine.Log(1, format, 7);
  }
  ASSERT_EQ(f.Lines().size(), 3u);
  EXPECT_EQ(ShiftJisToUtf8(f.Lines()[0]), "表 7");
  EXPECT_EQ(ShiftJisToUtf8(f.Lines()[1]), "ソ 7");
  EXPECT_EQ(ShiftJisToUtf8(f.Lines()[2]), "表 7");
}

// A caret is written with version 3 and read back; file, index, deadline, the insert queue and the
// current block return as written, but the status pair may change according to the table.
TEST(Caret, SavedStatusValues) {
  struct Case {
    std::int32_t status, previous;
    bool waitFlag;
    std::int32_t first, second;
  } cases[] = {
      {kStatusClickWait, kStatusRunning, false, kStatusClickWait, kStatusRunning},
      {kStatusWaiting, kStatusRunning, true, kStatusRunning, kStatusWaiting},
      {kStatusHidden, kStatusClickWait, false, kStatusClickWait, kStatusClickWait},
  };
  // Per the table: click wait returns unchanged; waiting with waitTime set returns as running with
  // waiting as the previous status; hidden returns as the click wait it was covering, in both
  // fields.
  for (const Case& c : cases) {
    CCaret caret("a.iet", 7);
    caret.status = c.status;
    caret.previousStatus = c.previous;
    caret.waitTime = c.waitFlag;
    caret.deadline = 1234;
    caret.insertQueue.emplace_back("x", CScriptBlock::ParamMap{{"k", "v"}}, 3);
    caret.block = CScriptBlock("cur", {}, 9);
    CSerializer w;
    w.WriteObject(caret, 3);
    CSerializer r;
    // Attach reads the buffer Finish produced, laid out with a trailing directory, and returns
    // true on success.
    ASSERT_TRUE(r.Attach(CSerializer::kTrailingDirectory, w.Finish()));
    CCaret back;
    ASSERT_TRUE(r.ReadObject(back, 3));
    EXPECT_EQ(back.status, c.first);
    EXPECT_EQ(back.previousStatus, c.second);
    EXPECT_EQ(back.file, "a.iet");
    EXPECT_EQ(back.index, 7);
    EXPECT_EQ(back.deadline, 1234);
    ASSERT_EQ(back.insertQueue.size(), 1u);
    EXPECT_EQ(back.insertQueue[0].Param("k"), "v");
    EXPECT_EQ(back.block.Name(), "cur");
  }
}

}  // namespace
}  // namespace velmora
