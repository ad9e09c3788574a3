#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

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

  // Boots the folder (`dir` unless named) and starts an engine on it; true
  // when the boot script loaded. `firstTag` receives the name of its first block.
  bool BootAndStart(std::string* firstTag = nullptr, const std::string& folder = "") {
    BootResult result = RunBootSteps({folder.empty() ? dir.Path() : folder, "-headless"});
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
  // A Windows game folder copied as it is: Game.exe with Game.pfs. The name
  // is an OS name and is never converted: "〜" would come back from
  // Shift_JIS (the charset here, with no system.ini) as "～".
  for (std::string name : {"Game", "\xE4\xBD\x93\xE9\xA8\x93\xE7\x89\x88\xE3\x80\x9C"}) {
    SCOPED_TRACE(name);
    test::TempDir game;
    WriteFileAtomic(game.Path() + "/" + name + ".exe", "MZ");
    WriteFileAtomic(game.Path() + "/" + name + ".pfs", Pack({{"main.iet", "[named]\n"}}, 2));
    std::string tag;
    ASSERT_TRUE(BootAndStart(&tag, game.Path()));
    EXPECT_EQ(tag, "named");
    EXPECT_EQ(CharsetMode(), kCharsetShiftJis);
    EXPECT_EQ(RootPackPath(), game.Path() + "/" + name + ".pfs");
    SetUp();
  }
}

TEST_F(BootTest, FolderWithoutAnExecutableSearchesOnlyRootPfs) {
  // velmora.pfs would be the archive beside a program of that name, but
  // here no program is in the folder.
  dir.Write("velmora.pfs", Pack({{"main.iet", "[wrong]\n"}}, 8));
  dir.Write("root.pfs", Pack({{"main.iet", "[right]\n"}}, 8));
  std::string tag;
  ASSERT_TRUE(BootAndStart(&tag));
  EXPECT_EQ(tag, "right");
  EXPECT_EQ(RootPackPath(), dir.Path() + "/root.pfs");
  RemoveFile(dir.Path() + "/root.pfs");
  SetUp();
  EXPECT_FALSE(BootAndStart());
  EXPECT_EQ(RootPackPath(), dir.Path() + "/root.pfs");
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
  EXPECT_EQ(store.GetString("GameDataPath"), Backslashed(dir.Path()));
  EXPECT_EQ(store.GetString("SaveDataPath"), Backslashed(home.Path()) + "\\save");
  EXPECT_EQ(SaveDataFolder(), home.Path() + "/save");
  EXPECT_FALSE(IsDirectory(home.Path() + "/save"));  // NO_SAVE: nothing is made
  EXPECT_EQ(CharsetMode(), kCharsetUtf8);
}

// The game folder, as the system names it, is never converted into the
// engine encoding and back: a Shift_JIS game in a folder whose name has no
// Shift_JIS form ("é", raw bytes) or changes on the way back ("〜" returns as
// "～") still finds its files and root.pfs, and saves into its own folder.
TEST_F(BootTest, GameFoldersWithAnyName) {
  struct Folder {
    std::string name;
    std::string seenShiftJis, seenUtf8;  // the name as scripts see it
  } folders[] = {
      {"g_caf\xC3\xA9", "g_caf?", "g_caf\xC3\xA9"},
      {"\xE4\xBD\x93\xE9\xA8\x93\xE7\x89\x88\xE3\x80\x9Cwave",  // 体験版〜wave
       "\x91\xCC\x8C\xB1\x94\xC5\x81\x60wave", "\xE4\xBD\x93\xE9\xA8\x93\xE7\x89\x88\xE3\x80\x9Cwave"},
      {"bad\xFFname", "bad?name", "bad?name"},
      {"sp ace \"dq\" 'sq'", "sp ace \"dq\" 'sq'", "sp ace \"dq\" 'sq'"},
  };
  // A Japanese game file copied to a Japanese name in the save folder; "表"
  // has 0x5C as its second Shift_JIS byte.
  const std::string kScript = "[file command=copy src=資料.txt dst=写し/表.txt]\n";
  for (const Folder& folder : folders) {
    for (int mode : {kCharsetShiftJis, kCharsetUtf8}) {
      for (bool packed : {false, true}) {
        SCOPED_TRACE(testing::PrintToString(folder.name) + (mode == kCharsetUtf8 ? " UTF-8" : " Shift_JIS") +
                     (packed ? " root.pfs" : " loose"));
        SetUp();
        test::TempDir parent;
        const std::string game = parent.Path() + "/" + folder.name;
        ASSERT_TRUE(MakeDirectories(game));
        std::string ini = "[WINDOWS]\nSAVEPATH=save\n";
        if (mode == kCharsetUtf8) ini += "CHARSET=UTF-8\n";
        const std::string script = Utf8ToEngine(mode, kScript);
        if (packed) {
          WriteFileAtomic(game + "/root.pfs", Pack({{"system.ini", ini},
                                                    {"main.iet", script},
                                                    {Utf8ToEngine(mode, "資料.txt"), "data"}},
                                                   8));
        } else {
          WriteFileAtomic(game + "/system.ini", ini);
          WriteFileAtomic(game + "/main.iet", script);
          WriteFileAtomic(game + "/資料.txt", "data");
        }

        // The folder also travels as an option value, whole.
        BootResult result = RunBootSteps({game, "-headless", "-note", game});
        ASSERT_EQ(result.outcome, BootResult::kContinue);
        EXPECT_EQ(result.arguments.at("note"), game);
        EXPECT_EQ(CharsetMode(), mode);
        EXPECT_EQ(GameDataFolder(), game);
        EXPECT_EQ(SaveDataFolder(), game + "/save");
        EXPECT_EQ(RootPackPath(), game + "/root.pfs");
        const std::string seen = Backslashed(parent.Path()) + "\\" +
                                 (mode == kCharsetUtf8 ? folder.seenUtf8 : folder.seenShiftJis);
        const CDynamicVariables& store = CDynamicVariables::Instance();
        EXPECT_EQ(store.GetString("GameDataPath"), seen);
        EXPECT_EQ(store.GetString("SaveDataPath"), seen + "\\save");

        CVelmoraPackFileFactory files;
        CVelmora::Services services;
        services.files = &files;
        CVelmora engine(services);
        ASSERT_FALSE(engine.Start());
        engine.Frame(1);
        EXPECT_EQ(parent.Read(folder.name + "/save/写し/表.txt"), "data");
        // Nothing was made beside the game folder.
        std::vector<std::string> siblings;
        for (const auto& e : std::filesystem::directory_iterator(parent.Path())) {
          siblings.push_back(e.path().filename().string());
        }
        EXPECT_EQ(siblings, std::vector<std::string>{folder.name});
      }
    }
  }
}

TEST_F(BootTest, ErrorReportShowsPathsAsTheSystemNamesThem) {
  test::TempDir parent;
  const std::string game = parent.Path() + "/\xE4\xBD\x93\xE9\xA8\x93\xE7\x89\x88\xE3\x80\x9Cwave";  // 体験版〜wave
  MakeDirectories(game);
  WriteFileAtomic(game + "/system.ini", "[WINDOWS]\nSAVEPATH=\x83\x5A\x81\x5B\x83\x75\n");  // セーブ
  WriteFileAtomic(game + "/root.pfs", "not an archive");
  WriteFileAtomic(game + "/root.pfs.003", "x");
  ASSERT_EQ(RunBootSteps({game, "-headless"}).outcome, BootResult::kContinue);
  EXPECT_EQ(CharsetMode(), kCharsetShiftJis);
  CVelmoraPackFileFactory files;
  CVelmora::Services services;
  services.files = &files;
  CVelmora engine(services);
  EXPECT_TRUE(engine.Start());
  EXPECT_EQ(BootErrorReport(), "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + game +
                                   "/root.pfs <OK>\nパッチファイル状況:  3\nホームディレクトリ: " + game +
                                   "\nセーブディレクトリ: " + game + "/セーブ\n起動スクリプトパス: main.iet\n");
  EXPECT_TRUE(IsDirectory(game + "/セーブ"));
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
