#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/save_data.h"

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

}  // namespace
}  // namespace velmora
