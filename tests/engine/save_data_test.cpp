#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/save_data.h"
#include "save/save_file.h"
#include "support/heap_peak.h"

namespace velmora {
namespace {

TEST(SaveData, GlobalAndSystemFilesRoundTrip) {
  test::EngineFixture f;
  f.Write("main.iet", "");
  {
    CVelmora& engine = f.Start();
    CSaveData saves(engine, false);
    engine.Variables().SetText("g.name", "alice");
    engine.Variables().SetInt("g.count", 3);
    engine.Variables().SetInt("s.bgmvol", 500);
    engine.Variables().SetInt("f.slot", 9);
    engine.ReadMarks().Mark("main.iet", 4);
    saves.Save(false, false, "");  // a global changed: both files written
    EXPECT_FALSE(engine.Variables().GlobalChanged());
  }
  CVelmora& engine = f.Make();
  engine.UseSaveFiles(false);
  ASSERT_FALSE(engine.Start());
  CSaveData saves(engine, false);
  CVelmoraVariables& v = engine.Variables();
  EXPECT_EQ(v.GetText("g.name"), "alice");
  EXPECT_EQ(v.GetInt("g.count"), 3);
  EXPECT_EQ(v.GetInt("s.bgmvol"), 500);  // read after the start values
  EXPECT_EQ(v.Find("f.slot"), nullptr);
  EXPECT_TRUE(engine.ReadMarks().IsMarked("main.iet", 4));
  // Loading a global file through Load dispatches on its own kind.
  v.SetText("g.name", "bob");
  EXPECT_FALSE(saves.Load(false, "saveg.dat"));
  EXPECT_EQ(v.GetText("g.name"), "alice");
  EXPECT_TRUE(saves.Load(false, "missing.dat"));
}

TEST(SaveData, NoSaveWritesNothingAndDamageIsLogged) {
  test::EngineFixture f;
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  {
    CSaveData saves(engine, true);
    saves.Save(false, true, "");
    EXPECT_EQ(f.Dir().Read("saveg.dat"), "");
  }
  CSaveData saves(engine, false);
  saves.Save(false, true, "");
  std::string good = f.Dir().Read("saveg.dat");
  ASSERT_FALSE(good.empty());
  f.Write("saveg.dat", good.substr(0, good.size() / 2));
  engine.Variables().SetText("g.keep", "x");
  saves.LoadGlobalAndSystem();
  EXPECT_EQ(engine.Variables().GetText("g.keep"), "x");
  ASSERT_FALSE(f.Lines().empty());
  EXPECT_NE(f.Lines().back().find("saveg.dat"), std::string::npos);
}

using MarkTable = std::map<std::string, std::set<std::int32_t>>;

// A saveg.dat holding the given already-read table and no variables.
std::string GlobalFile(const MarkTable& table) {
  CSerializer s;
  s.WriteCount(table.size(), 1);
  for (const auto& [file, indexes] : table) {
    s.WriteString(file);
    s.WriteCount(indexes.size());
    for (std::int32_t index : indexes) s.WriteInt(index);
  }
  s.WriteCount(0, 2);
  return EncodeSaveFile(kSaveKindGlobal, s.Finish());
}

TEST(SaveData, ReadMarksCostWhatTheFileHolds) {
  // Indexes at the far end of the range, as a damaged or hostile file may
  // name them: each costs about what any other mark costs, and every mark
  // survives a save and a load unchanged.
  const MarkTable table = {
      {"a.iet", {0, 63, 64, 2147483647}},
      {"b.iet", {-5, 2147483646}},
      {"c.iet", {1 << 30}},
      {"d.iet", {-1}},
  };
  test::EngineFixture f;
  f.Write("main.iet", "");
  CVelmora& engine = f.Start();
  CSaveData saves(engine, false);
  const std::string file = GlobalFile(table);
  f.Write("saveg.dat", file);
  std::size_t peak = test::HeapPeakDuring([&] { saves.LoadGlobalAndSystem(); });
  if (test::HeapPeakAvailable()) {
    EXPECT_LT(peak, 256u << 10);
  }

  const CReadMarks& marks = engine.ReadMarks();
  const MarkTable expected = {
      {"a.iet", {0, 63, 64, 2147483647}}, {"b.iet", {2147483646}}, {"c.iet", {1 << 30}}};
  EXPECT_EQ(marks.Table(), expected);  // negative indexes are dropped
  struct Probe {
    const char* file;
    std::int32_t index;
    bool marked;
  };
  const Probe probes[] = {
      {"a.iet", 0, true},          {"a.iet", 1, false},          {"a.iet", 62, false},
      {"a.iet", 63, true},         {"a.iet", 64, true},          {"a.iet", 65, false},
      {"a.iet", 2147483647, true}, {"a.iet", 2147483646, false}, {"b.iet", 2147483647, false},
      {"b.iet", -5, false},        {"c.iet", 1 << 30, true},     {"d.iet", -1, false},
      {"none.iet", 0, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(marks.IsMarked(p.file, p.index), p.marked) << p.file << " " << p.index;
  }

  // Written back, the file has the same bytes as one made from the table.
  saves.Save(false, true, "");
  EXPECT_EQ(f.Dir().Read("saveg.dat"), GlobalFile(expected));
}

}  // namespace
}  // namespace velmora
