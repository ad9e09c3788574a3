// velmora-script on Shift_JIS games: a compiled CP932 scenario loads to the
// same blocks as its source, and dump and compile take the encoding from the
// game's system.ini as the engine does, with -sjis and -utf8 over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/pack_writer.h"
#include "host/data_paths.h"
#include "platform/charset.h"
#include "script/compiled_script.h"
#include "script/script_dump.h"
#include "script/script_loader.h"
#include "support/test_support.h"

#ifdef VELMORA_SCRIPT_TOOL

namespace velmora {
namespace {

using ToolResult = test::ProgramResult;

// Runs the tool in `folder` (relative names in `args` resolve there).
ToolResult RunTool(const std::string& folder, const std::vector<std::string>& args) {
  return test::RunProgram(VELMORA_SCRIPT_TOOL, args, folder);
}

LoadedScript Parse(const std::string& bytes, int charsetMode) {
  CFileFactory noFiles;
  LoadedScript script;
  std::vector<std::string> warnings;
  EXPECT_EQ(BuildScript(bytes, charsetMode, noFiles, script, warnings), ScriptBytesResult::kParsed);
  return script;
}

std::string Sjis(const char* utf8) { return Utf8ToShiftJis(utf8); }

// Readable in a failure message, and as exact as the blocks themselves.
std::string Listing(const LoadedScript& script) { return DumpScript(script.blocks, script.labels, kCharsetShiftJis); }

// Second bytes of these CP932 characters are grammar bytes when read one by
// one: 表 ソ 予 構 end in 0x5C (the escape), ー in 0x5B ("["), ァ and the
// full-width space in 0x40 ("@").
const char kScenarioUtf8[] =
    "*表示\n"
    "ソフトー表示@\n"
    "[eval exp=\"f.ソ='予表'\"]\n"
    "[ソ 表=ァ]\n"
    "say 表,構　ー\n"
    "*構成\n"
    "「能力ー」[ソ]\n"
    "[if exp=\"f.a==1\"]\n"
    "表\n"
    "[else]\n"
    "申ー\n"
    "[/if]\n";

TEST(ScriptTool, ShiftJisCompileLoadsLikeItsSource) {
  const std::string source = Sjis(kScenarioUtf8);
  for (const char* trail : {"\x95\x5C", "\x83\x5C", "\x81\x5B", "\x83\x40"}) {
    ASSERT_NE(source.find(trail), std::string::npos) << "the fixture lost a tricky character";
  }
  test::TempDir game;
  game.Write("system.ini", "[WINDOWS]\nDEBUG_MODE=1\n");  // no CHARSET: Shift_JIS
  game.Write("tag.ini", "[say]\n0=who\n1=text\n");
  game.Write("scn/main.iet", source);

  ToolResult compiled = RunTool(game.Path(), {"compile", "-game", ".", "scn/main.iet", "scn/main.vsb"});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(compiled.err, "");

  // Both through the engine's loader, as a Shift_JIS game loads them.
  test::ScopedDataFolders folders(game.Path());
  SetCharsetMode(kCharsetShiftJis);
  CFileFactory files;
  CNullLuaHost lua;
  std::vector<std::string> log;
  ScriptLoadContext context{files, lua, [&log](int, const std::string& line) { log.push_back(line); },
                            kCharsetShiftJis};
  LoadedScriptCache cache;
  std::string fromSource = "scn\\main.iet", fromCompiled = "scn\\main.vsb";
  ASSERT_FALSE(cache.Load(fromSource, context));
  ASSERT_FALSE(cache.Load(fromCompiled, context));
  EXPECT_EQ(log, std::vector<std::string>());
  const LoadedScript& text = *cache.Find(fromSource);
  const LoadedScript& binary = *cache.Find(fromCompiled);
  EXPECT_EQ(Listing(binary), Listing(text));
  EXPECT_TRUE(binary.blocks == text.blocks);
  EXPECT_TRUE(binary.labels == text.labels);

  // That common form is the Shift_JIS reading, not some shared garbling; dump
  // prints it in UTF-8, from the source and from the compiled file.
  const std::string listing = ShiftJisToUtf8(Listing(text));
  EXPECT_EQ(listing,
            "0 2 [print data=\"ソフトー表示\"]\n"
            "1 2 [@]\n"
            "2 3 [eval exp=\"f.ソ='予表'\"]\n"
            "3 4 [ソ 表=\"ァ\"]\n"
            "4 5 [say text=\"構　ー\" who=\"表\"]\n"
            "5 7 [print data=\"「能力ー」\"]\n"
            "6 7 [ソ]\n"
            "7 8 [if \\vindex=\"10\" exp=\"f.a==1\"]\n"
            "8 9 [print data=\"表\"]\n"
            "9 0 [\\vgoto \\vindex=\"11\"]\n"
            "10 11 [print data=\"申ー\"]\n"
            "*表示 0\n"
            "*構成 5\n");
  for (const char* file : {"scn/main.iet", "scn/main.vsb"}) {
    ToolResult dumped = RunTool(game.Path(), {"dump", "-game", ".", file});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.out, listing) << file;
  }
}

TEST(ScriptTool, DumpAndCompileFindTheEncodingLikeTheEngine) {
  // "表[a]" is a character and a tag in Shift_JIS; read as UTF-8 the 0x5C
  // escapes the bracket and the line is one text run.
  const std::string bytes = Sjis("表[a]\n");
  const std::string sjisDump = ShiftJisToUtf8(DumpScript(Parse(bytes, kCharsetShiftJis).blocks, {}, kCharsetShiftJis));
  const std::string utf8Dump = DumpScript(Parse(bytes, kCharsetUtf8).blocks, {}, kCharsetUtf8);
  ASSERT_NE(sjisDump, utf8Dump);

  std::string packedIni;
  ASSERT_TRUE(BuildPackArchive({{"system.ini", "[WINDOWS]\nCHARSET=UTF-8\n"}}, PackWriteOptions{}, packedIni));
  const std::string utf8Ini = "[WINDOWS]\nCHARSET=UTF-8\n";
  const std::string sjisIni = "[WINDOWS]\nCHARSET=Shift_JIS\n";
  const std::string plainIni = "[WINDOWS]\nWIDTH=640\n";

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // besides the script
    std::string folder;                                      // where the tool runs
    std::vector<std::string> options;
    std::string script;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no system.ini: the engine's default", {}, "game", {}, "s.iet", kCharsetShiftJis},
      {"system.ini beside the file", {{"game/system.ini", utf8Ini}}, ".", {}, "game/s.iet", kCharsetUtf8},
      {"system.ini without CHARSET", {{"game/system.ini", plainIni}}, ".", {}, "game/s.iet", kCharsetShiftJis},
      {"system.ini in the root archive", {{"game/root.pfs", packedIni}}, ".", {}, "game/s.iet", kCharsetUtf8},
      {"file in the current folder", {{"game/system.ini", utf8Ini}}, "game", {}, "s.iet", kCharsetUtf8},
      {"-game DIR for a file elsewhere", {{"other/system.ini", utf8Ini}}, ".", {"-game", "other"}, "game/s.iet",
       kCharsetUtf8},
      {"-game DIR over the file's folder",
       {{"game/system.ini", utf8Ini}, {"other/system.ini", sjisIni}},
       ".",
       {"-game", "other"},
       "game/s.iet",
       kCharsetShiftJis},
      {"-sjis over system.ini", {{"game/system.ini", utf8Ini}}, ".", {"-sjis"}, "game/s.iet", kCharsetShiftJis},
      {"-utf8 over the default", {}, ".", {"-utf8"}, "game/s.iet", kCharsetUtf8},
      {"-utf8 over -game DIR", {{"other/system.ini", sjisIni}}, ".", {"-game", "other", "-utf8"}, "game/s.iet",
       kCharsetUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir root;
    root.Write("game/s.iet", bytes);
    root.Write("other/.keep", "");
    for (const auto& [name, content] : c.files) root.Write(name, content);
    const std::string folder = root.Path() + "/" + c.folder;

    std::vector<std::string> args = {"dump"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.script);
    ToolResult dumped = RunTool(folder, args);
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.out, c.expected == kCharsetUtf8 ? utf8Dump : sjisDump);

    args[0] = "compile";
    args.push_back(root.Path() + "/out.vsb");
    ToolResult compiled = RunTool(folder, args);
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    LoadedScript script;
    ASSERT_TRUE(ReadCompiledScript(root.Read("out.vsb"), script.blocks, script.labels));
    EXPECT_EQ(Listing(script), Listing(Parse(bytes, c.expected)));
  }

  test::TempDir root;
  root.Write("s.iet", bytes);
  ToolResult missing = RunTool(root.Path(), {"dump", "-game", "nowhere", "s.iet"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("nowhere: not a folder"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace velmora

#endif  // VELMORA_SCRIPT_TOOL
