#include <gtest/gtest.h>

#include "archive/pack_file.h"
#include "archive/pack_writer.h"
#include "app/boot.h"
#include "host/data_paths.h"
#include "host/dynamic_variables.h"
#include "platform/charset.h"
#include "platform/filesystem.h"
#include "engine/velmora.h"
#include "support/test_support.h"

namespace velmora {
namespace {

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDynamicVariables::DestroyInstance();
    ClearPackCaches();
    ForgetDirectoryListings();
  }
  void TearDown() override {
    CDynamicVariables::DestroyInstance();
    ClearPackCaches();
    SetCharsetMode(kCharsetUtf8);
    SetGameDataFolder("");
    SetSaveDataFolder("");
  }

  std::string Pack(const PackEntryList& entries, int version) {
    PackWriteOptions options;
    options.version = version;
    std::string archive, error;
    EXPECT_TRUE(BuildPackArchive(entries, options, archive, &error)) << error;
    return archive;
  }

  // Boots the folder and starts an engine on it; true when the boot script
  // loaded. `firstTag` receives the name of its first block.
  bool BootAndStart(std::string* firstTag = nullptr) {
    BootResult result = RunBootSteps({dir.Path(), "-headless"});
    EXPECT_EQ(result.outcome, BootResult::kContinue);
    CVelmoraPackFileFactory files;
    CVelmora::Services services;
    services.files = &files;
    CVelmora engine(services);
    if (engine.Start()) return false;
    if (firstTag) {
      const LoadedScript* script = engine.FindScript(engine.Caret().file);
      *firstTag = script && !script->blocks.empty() ? script->blocks[0].Name() : "";
    }
    return true;
  }

  test::TempDir dir;
};

TEST_F(BootTest, BootScriptInsideTheRootArchiveOfEveryVersion) {
  for (int version = 0; version <= 9; ++version) {
    SetUp();
    dir.Write("root.pfs", Pack({{"main.iet", "[packed]\n"}, {"system.ini", "[WINDOWS]\nCHARSET=UTF-8\n"}}, version));
    std::string tag;
    EXPECT_TRUE(BootAndStart(&tag)) << "version " << version;
    EXPECT_EQ(tag, "packed") << "version " << version;
    EXPECT_EQ(CDynamicVariables::Instance().GetString("ini.Charset"), "UTF-8") << "system.ini from the archive";
  }
}

TEST_F(BootTest, LooseFilesWinAndPatchesReplaceEntries) {
  dir.Write("root.pfs", Pack({{"main.iet", "[packed]\n"}}, 8));
  dir.Write("root.pfs.002", Pack({{"main.iet", "[patched]\n"}}, 5));
  std::string tag;
  ASSERT_TRUE(BootAndStart(&tag));
  EXPECT_EQ(tag, "patched");
  dir.Write("main.iet", "[loose]\n");
  SetUp();
  ASSERT_TRUE(BootAndStart(&tag));
  EXPECT_EQ(tag, "loose");
}

TEST_F(BootTest, ArchiveNamedAfterTheExecutable) {
  // A Windows game folder copied as it is: Game.exe with Game.pfs.
  dir.Write("Game.exe", "MZ");
  dir.Write("Game.pfs", Pack({{"main.iet", "[named]\n"}}, 2));
  std::string tag;
  ASSERT_TRUE(BootAndStart(&tag));
  EXPECT_EQ(tag, "named");
  EXPECT_EQ(ToOsName(RootPackPath(), kCharsetUtf8), dir.Path() + "/Game.pfs");
}

TEST_F(BootTest, ErrorReportListsThePatches) {
  dir.Write("system.ini", "[WINDOWS]\nSAVEPATH=save\n");
  dir.Write("root.pfs.000", "x");
  dir.Write("root.pfs.005", "x");
  EXPECT_FALSE(BootAndStart());
  std::string report = BootErrorReport();
  EXPECT_EQ(report,
            "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + dir.Path() +
                "/root.pfs <NG>\nパッチファイル状況:  0 5\nホームディレクトリ: " + dir.Path() +
                "\nセーブディレクトリ: " + dir.Path() + "/save\n起動スクリプトパス: main.iet\n");
  EXPECT_TRUE(IsDirectory(dir.Path() + "/save"));  // the save folder was made
}

TEST_F(BootTest, ConfigurationPathsAndArguments) {
  dir.Write("system.ini", "[WINDOWS]\nSAVEPATH=save\nSAVEPATH_CSIDL=26\nNO_SAVE=1\nCHARSET=UTF-8\n");
  test::TempDir home;
  setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  BootResult result = RunBootSteps({dir.Path(), "-headless", "-frames", "5", "pos"});
  unsetenv("XDG_DATA_HOME");
  const CDynamicVariables& store = CDynamicVariables::Instance();
  EXPECT_EQ(result.arguments, (StringMap{{"headless", ""}, {"frames", "5"}, {"0", "pos"}}));
  EXPECT_EQ(store.GetMap("ApplicationArguments"), result.arguments);
  EXPECT_EQ(store.GetString("GameDataPath"), FromOsName(dir.Path(), kCharsetUtf8));
  EXPECT_EQ(store.GetString("SaveDataPath"), FromOsName(home.Path(), kCharsetUtf8) + "\\save");
  EXPECT_EQ(SaveDataFolder(), home.Path() + "/save");
  EXPECT_FALSE(IsDirectory(home.Path() + "/save"));  // NO_SAVE: nothing is made
  EXPECT_EQ(CharsetMode(), kCharsetUtf8);
}

TEST_F(BootTest, ShiftJisGameKeepsPathsInTheEngineEncoding) {
  test::TempDir parent;
  std::string folder = parent.Path() + "/\xE8\xA1\xA8";  // "表"
  MakeDirectories(folder);
  test::ScopedDataFolders restore(folder);
  std::string ini = "[WINDOWS]\nCHARSET=SHIFT_JIS\n";
  WriteFileAtomic(folder + "/system.ini", ini);
  WriteFileAtomic(folder + "/main.iet", "[sjis]\n");
  BootResult result = RunBootSteps({folder, "-headless"});
  ASSERT_EQ(result.outcome, BootResult::kContinue);
  EXPECT_EQ(CharsetMode(), kCharsetShiftJis);
  std::string gameDataPath = CDynamicVariables::Instance().GetString("GameDataPath");
  EXPECT_EQ(gameDataPath.substr(gameDataPath.size() - 3), "\\\x95\x5C");
  CVelmoraPackFileFactory files;
  CVelmora::Services services;
  services.files = &files;
  CVelmora engine(services);
  EXPECT_FALSE(engine.Start());
}

TEST_F(BootTest, ScreenSaverLaunches) {
  dir.Write("system.ini", "[WINDOWS]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=settings\n");
  EXPECT_EQ(RunBootSteps({dir.Path(), "-headless", "-p"}).outcome, BootResult::kQuit);
  SetUp();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunBootSteps({dir.Path(), "-headless"}).outcome, BootResult::kQuit);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("settings"), std::string::npos);
  SetUp();
  EXPECT_EQ(RunBootSteps({dir.Path(), "-headless", "-s"}).outcome, BootResult::kContinue);
}

TEST_F(BootTest, SecondInstanceIsRefused) {
  std::string name = "velmora-test-" + std::to_string(::getpid());
  dir.Write("system.ini", "[WINDOWS]\nPREVENT_MULTIPLE_PROCESS=" + name + "\n");
  EXPECT_EQ(RunBootSteps({dir.Path(), "-headless"}).outcome, BootResult::kContinue);
  // flock locks belong to the open file, so a second open in this process
  // is refused like a second process would be.
  SetUp();
  EXPECT_EQ(RunBootSteps({dir.Path(), "-headless"}).outcome, BootResult::kQuitRefused);
}

}  // namespace
}  // namespace velmora
