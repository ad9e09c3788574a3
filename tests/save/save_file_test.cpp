#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "save/save_data.h"
#include "save/save_file.h"

namespace velmora {
namespace {

TEST(SaveFile, RoundTripAndOlderVersions) {
  std::string stream = "stream bytes \x01\x02";
  DecodedSaveFile out;
  std::string error;
  ASSERT_TRUE(DecodeSaveFile(EncodeSaveFile('G', stream), out, error)) << error;
  EXPECT_EQ(out.kind, 'G');
  EXPECT_EQ(out.version, 1002);
  EXPECT_EQ(out.stream, stream);
  EXPECT_EQ(out.layout, CSerializer::kTrailingDirectory);

  // 1000 and 1001 hold the stream uncompressed, in their own layouts.
  for (int version : {1000, 1001}) {
    std::string file = "BOWS";
    for (int i = 0; i < 4; ++i) file += static_cast<char>((version >> (8 * i)) & 0xFF);
    file += "raw";
    ASSERT_TRUE(DecodeSaveFile(file, out, error));
    EXPECT_EQ(out.stream, "raw");
    EXPECT_EQ(out.layout, version == 1000 ? CSerializer::kInlineHeaders : CSerializer::kTrailingDirectory);
  }
}

TEST(SaveFile, DamagedFilesAreRefusedWhole) {
  std::string good = EncodeSaveFile('X', std::string(3000, 'a') + "tail");
  DecodedSaveFile out;
  std::string error;
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"short", "BOWX"},
      {"foreign", "ZIP" + good.substr(3)},
      {"old version", good.substr(0, 4) + std::string("\xE7\x03\0\0", 4) + good.substr(8)},
      {"truncated", good.substr(0, good.size() - 5)},
      {"header only", good.substr(0, 12)},
      {"trailing bytes", good + "x"},
  };
  std::string lengthLie = good;
  lengthLie[8] = static_cast<char>(lengthLie[8] + 1);
  cases.emplace_back("stored length differs", lengthLie);
  std::string huge = good;
  huge[11] = '\x7F';
  cases.emplace_back("huge stored length", huge);
  for (std::size_t i = 12; i < good.size(); i += 7) {
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x10);
    cases.emplace_back("bit flip at " + std::to_string(i), flipped);
  }
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(DecodeSaveFile(bytes, out, error)) << name;
  }
}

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
  CSaveData saves(engine, false);
  engine.GetServices().save = &saves;
  ASSERT_FALSE(engine.Start());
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
