// Limits that keep one frame's work bounded: the call depth, the nesting of
// blocks run from inside blocks, and the block budget of headless runs.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"

namespace velmora {
namespace {

using test::EngineFixture;

int g_after = 0;
void TagAfter(CVelmora&, CScriptBlock&, bool) { ++g_after; }
void TagClickWait(CVelmora& engine, CScriptBlock&, bool) { engine.SetStatus(kStatusClickWait); }

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A script that would recurse forever: the recursion is refused once, with
// one logged error, and the script goes on after it within the same frame.
struct RecursionCase {
  const char* name;
  const char* main;
  const char* macros;       // macro.iet, or null
  const char* error;        // the one error line, without its indentation
  std::size_t indentLevels; // call depth when it is logged
};

void PrintTo(const RecursionCase& c, std::ostream* os) { *os << c.name; }

class Recursion : public ::testing::TestWithParam<RecursionCase> {};

TEST_P(Recursion, IsRefusedOnceAndTheScriptGoesOn) {
  const RecursionCase& c = GetParam();
  EngineFixture f;
  f.Write("main.iet", c.main);
  if (c.macros) f.Write("macro.iet", c.macros);
  f.AddTag("after", TagAfter);
  CVelmora& engine = f.Start();
  g_after = 0;
  f.Frames(1);
  ASSERT_EQ(f.Lines().size(), 1u);
  EXPECT_EQ(f.Lines()[0], std::string(c.indentLevels * 2, ' ') + c.error);
  EXPECT_EQ(g_after, 1);
  EXPECT_EQ(engine.GetStatus(), kStatusHalted);
  EXPECT_TRUE(engine.CallStack().empty());
  EXPECT_EQ(engine.Variables().ScopeDepth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    BoundedWork, Recursion,
    ::testing::Values(
        RecursionCase{"MacroCallingItself", "[rec]\n[after]\n", "*rec\n[rec]\n[return]\n",
                      "macro.iet(2): [rec] 呼び出しの入れ子が深すぎます。", kMaxCallDepth},
        RecursionCase{"LabelCallingItself", "[call label=rec]\n[after]\n[exit]\n*rec\n[call label=rec]\n[return]\n",
                      nullptr, "main.iet(5): [call label=\"rec\"] 呼び出しの入れ子が深すぎます。", kMaxCallDepth},
        RecursionCase{"TagRunningItself", "[var name=t.x data=\"tag,data,$t.x\"]\n[tag data=\"$t.x\"]\n[after]\n",
                      nullptr, "main.iet(2): [tag data=\"$t.x\"] タグの入れ子が深すぎます。", 0}),
    [](const ::testing::TestParamInfo<RecursionCase>& info) { return info.param.name; });

// With the call stack full, every way of calling is refused with the depth
// error, and a name that is no macro is still reported as unknown.
TEST(BoundedWork, EveryCallIsRefusedAtTheDepthLimit) {
  EngineFixture f;
  f.Write("main.iet", "[cw]\n*sub\n[after]\n");
  f.Write("macro.iet", "*mac\n[after]\n[return]\n");
  f.AddTag("after", TagAfter);
  f.AddTag("cw", TagClickWait);
  CVelmora& engine = f.Start();
  f.Frames(1);
  engine.CallStack().resize(kMaxCallDepth, engine.Caret());
  const std::string indent(kMaxCallDepth * 2, ' ');
  struct Case {
    CScriptBlock block;
    std::string message;
  };
  const Case cases[] = {
      {CScriptBlock("mac", {}, 7), "main.iet(7): [mac] 呼び出しの入れ子が深すぎます。"},
      {CScriptBlock("call", {{"label", "sub"}}, 8), "main.iet(8): [call label=\"sub\"] 呼び出しの入れ子が深すぎます。"},
      {CScriptBlock("nosuch", {}, 9), "main.iet(9): [nosuch] 未知のタグ、または未定義のマクロです。"},
  };
  for (const Case& c : cases) {
    f.Lines().clear();
    engine.ExecuteBlock(c.block, true);
    ASSERT_EQ(f.Lines().size(), 1u) << c.message;
    EXPECT_EQ(f.Lines()[0], indent + c.message);
    EXPECT_EQ(engine.CallStack().size(), kMaxCallDepth);
    EXPECT_EQ(engine.Caret().file, "main.iet");
  }
  // Event records that would push a position: nothing is performed.
  const CScriptBlock records[] = {
      CScriptBlock("ev", {{"label", "sub"}, {"call", "1"}}, 3),
      CScriptBlock("ev", {{"handler", "after"}}, 4),
  };
  for (const CScriptBlock& record : records) {
    f.Lines().clear();
    EXPECT_TRUE(engine.FireEvent(record));
    ASSERT_EQ(f.Lines().size(), 1u);
    EXPECT_NE(f.Lines()[0].find("呼び出しの入れ子が深すぎます。"), std::string::npos);
    EXPECT_EQ(engine.CallStack().size(), kMaxCallDepth);
    EXPECT_TRUE(engine.Caret().insertQueue.empty());
  }
  // One below the limit the call goes through.
  engine.CallStack().pop_back();
  EXPECT_FALSE(engine.Call("", "sub"));
  EXPECT_EQ(engine.CallStack().size(), kMaxCallDepth);
}

// The block budget of headless runs counts run-loop steps since the last
// wait; it never trips on scripts that wait, however long a frame runs.
struct BudgetCase {
  const char* name;
  std::string main;
  std::int64_t budget;
  std::int32_t debugSkipTarget;
  bool exceeded;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class BlockBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BlockBudget, CutsOnlyAFrameThatNeverReachesAWait) {
  const BudgetCase& c = GetParam();
  EngineFixture f;
  f.Write("main.iet", c.main);
  f.AddTag("after", TagAfter);
  f.AddTag("cw", TagClickWait);
  CVelmora& engine = f.Start();
  engine.SetBlockBudget(c.budget);
  engine.Modes().debugSkipTarget = c.debugSkipTarget;
  g_after = 0;
  f.Frames(1);
  EXPECT_EQ(engine.BlockBudgetExceeded(), c.exceeded);
  if (c.exceeded) {
    ASSERT_EQ(f.Lines().size(), 1u);
    EXPECT_NE(f.Lines()[0].find("ウェイトに達しないまま " + std::to_string(c.budget) +
                                " ブロックを実行したため、中断しました。"),
              std::string::npos)
        << f.Lines()[0];
    EXPECT_EQ(engine.GetStatus(), kStatusRunning);  // cut inside the run
  } else {
    EXPECT_TRUE(f.Lines().empty()) << f.Joined();
  }
}

INSTANTIATE_TEST_SUITE_P(
    BoundedWork, BlockBudget,
    ::testing::Values(
        BudgetCase{"EndlessLoop", "[loop estimate=1]\n[/loop]\n[after]\n", 1000, 0, true},
        BudgetCase{"NoBudgetMeansNoLimit", Repeat("[after]\n", 2000) + "[cw]\n", 0, 0, false},
        BudgetCase{"UnderTheBudget", Repeat("[after]\n", 40) + "[cw]\n", 50, 0, false},
        BudgetCase{"OverTheBudget", Repeat("[after]\n", 60) + "[cw]\n", 50, 0, true},
        // A debug skip runs many pages in one frame; each wait it passes
        // starts the count again.
        BudgetCase{"DebugSkipPassesManyWaits", Repeat(Repeat("[after]\n", 30) + "[cw]\n", 40) + "[after]\n", 50,
                   40 * 31, false}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora
