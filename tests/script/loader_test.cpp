// Block renderings, the compiled form (also against hostile bytes), loading
// by name with the cache, [lua] blocks and logged warnings, and the
// velmora-script tool.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "archive/pack_writer.h"
#include "host/data_paths.h"
#include "platform/charset.h"
#include "save/serializer.h"
#include "script/compiled_script.h"
#include "script/script_dump.h"
#include "script/script_loader.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// Exercises most of the grammar; used for the compiled-form round trips.
const char kScenario[] =
    "*start\n"
    "「こんにちは」@\n"
    "[if exp=\"f.a==1\"]\n"
    "[wait time=500 fast]\n"
    "[elseif exp='f.a==2']\n"
    "「二」\n"
    "[else]\n"
    "cm\n"
    "[/if]\n"
    "*loop\n"
    "[loop][lua]\n"
    "x = 1\n"
    "[/lua][/loop]\n"
    "[link target=\"*a,b\" text=\"x\ty\"]\n"
    "*end\n";

// Parses scenario text as UTF-8 and fails the current test unless BuildScript reports kParsed;
// warnings are collected and dropped, so callers see only blocks and labels.
LoadedScript ParseText(const std::string& text) {
  CFileFactory noFiles;  // the test folders hold no tag.ini
  LoadedScript script;
  std::vector<std::string> warnings;
  EXPECT_EQ(BuildScript(text, kCharsetUtf8, noFiles, script, warnings), ScriptBytesResult::kParsed);
  return script;
}

// Renders a script as the listing these tests compare: one line per block with its index, source
// line and tag form, then one line per label with its block index.
std::string Dump(const LoadedScript& script) {
  return DumpScript(script.blocks, script.labels, kCharsetUtf8);
}

// Encodes a value as four little-endian bytes, low byte first, after a cast to unsigned so
// negatives keep their two's-complement bits: Int(2) is 02 00 00 00 and Int(-1) is FF FF FF FF.
std::string Int(std::int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}
// A compiled-form string: length, bytes, zero.
std::string Str(const std::string& s) { return Int(static_cast<std::int32_t>(s.size())) + s + '\0'; }
// Built with an explicit length of 5 so the trailing zero byte is part of the string; the const
// char* constructor would stop at it and leave four bytes.
const std::string kHeader("VSB\x07\0", 5);

// TagForm wraps each value in quotes without escaping quotes inside it, while ListForm joins the
// name, keys and values with commas and escapes only commas in values as \,. A block without
// parameters renders as its bare name, Param gives an empty string for an absent key, and a
// kGotoTag block counts as internal while link does not.
TEST(ScriptBlock, Renderings) {
  CScriptBlock block("link", {{"target", "*a,b"}, {"text", "x \"y\""}}, 4);
  EXPECT_EQ(block.TagForm(), "[link target=\"*a,b\" text=\"x \"y\"\"]");
  EXPECT_EQ(block.ListForm(), "link,target,*a\\,b,text,x \"y\"");
  EXPECT_EQ(CScriptBlock("@", {}, 1).TagForm(), "[@]");
  EXPECT_EQ(CScriptBlock("@", {}, 1).ListForm(), "@");
  EXPECT_EQ(block.Param("target"), "*a,b");
  EXPECT_EQ(block.Param("none"), "");
  EXPECT_FALSE(block.IsInternal());
  EXPECT_TRUE(CScriptBlock(kGotoTag, {}, 0).IsInternal());
}

// The target starts with another name, a stale parameter and another line, and equality after
// ReadObject shows all three are replaced, not merged; the negative line -12 also survives. Both
// sides use object id 7.
TEST(ScriptBlock, SavedForm) {
  CScriptBlock block("wait", {{"time", "500"}, {"0", "fast"}}, -12);
  CSerializer writer;
  writer.WriteObject(block, 7);
  CSerializer reader;
  ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, writer.Finish()));
  CScriptBlock loaded("old", {{"stale", "1"}}, 3);
  ASSERT_TRUE(reader.ReadObject(loaded, 7));
  EXPECT_EQ(loaded, block);

  // Field order line, name, params in plain values.
  CSerializer compact;
  compact.SetCompact(true);
  CScriptBlock("a", {{"k", "v"}}, 2).Serialize(compact);
  std::string bytes = compact.Finish();
  const std::string expected = Int(2) + Int(1) + "a" + Int(1) + Int(1) + "k" + Int(1) + "v";
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
}

// The scenario holds labels, if/elseif/else, a [lua] inside a loop and quoted values with commas
// and tabs, so equal blocks, labels and listings after writing and reading show the compiled form
// keeps all of them.
TEST(CompiledScript, RoundTripKeepsBlocksAndLabels) {
  LoadedScript parsed = ParseText(kScenario);
  std::string compiled = WriteCompiledScript(parsed.blocks, parsed.labels);
  ASSERT_TRUE(IsCompiledScript(compiled));
  LoadedScript read;
  ASSERT_TRUE(ReadCompiledScript(compiled, read.blocks, read.labels));
  EXPECT_EQ(read.blocks, parsed.blocks);
  EXPECT_EQ(read.labels, parsed.labels);
  EXPECT_EQ(Dump(read), Dump(parsed));
}


// Each record starts with a kind: 1 is a label named by one string, 0 a block given as name, line
// and a parameter count followed by key and value strings, and the kind-9 record is passed over.
// The record count 4 includes that skipped record. Labels take the number of blocks read so far,
// so *top, before any block, gets 0 and *end, after the only block, gets 1.
TEST(CompiledScript, RecordsAsWritten) {
  // A label, a record of an unknown kind (skipped), a block whose strings
  // hold a zero byte (read up to it), a label after the last block.
  std::string file = kHeader + Int(4) +
                     Int(1) + Str("top") +
                     Int(9) + Str("ignored") +
                     Int(0) + Str(std::string("wa\0it", 5)) + Int(3) + Int(1) + Str("time") + Str("5") +
                     Int(1) + Str("end");
  LoadedScript s;
  ASSERT_TRUE(ReadCompiledScript(file, s.blocks, s.labels));
  EXPECT_EQ(Dump(s), "0 3 [wa time=\"5\"]\n*top 0\n*end 1\n");
}

// A failed read must leave both outputs empty, which the loop checks after every prefix, from 0
// bytes up to one byte short of the full file.
TEST(CompiledScript, HostileBytesAreRefused) {
  LoadedScript parsed = ParseText(kScenario);
  const std::string good = WriteCompiledScript(parsed.blocks, parsed.labels);
  LoadedScript s;
  // Every truncation is refused, never read past its end.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ReadCompiledScript(std::string_view(good).substr(0, n), s.blocks, s.labels));
    EXPECT_TRUE(s.blocks.empty());
    EXPECT_TRUE(s.labels.empty());
  }
  const std::string bad[] = {
      kHeader + Int(-1),
      kHeader + Int(0x7FFFFFFF) + Int(1) + Str("x"),
      kHeader + Int(1) + Int(1) + Int(-5) + std::string(16, 'x'),
      kHeader + Int(1) + Int(1) + Int(0x7FFFFFF0) + std::string(16, 'x'),
      kHeader + Int(1) + Int(1) + Int(3) + "abc",  // no room for the terminator
      kHeader + Int(1) + Int(0) + Str("a") + Int(1) + Int(0x10000000) + std::string(32, '\0'),
      kHeader + Int(1) + Int(0) + Str("a") + Int(1) + Int(-1),
  };
  for (const std::string& b : bad) {
    EXPECT_FALSE(ReadCompiledScript(b, s.blocks, s.labels));
  }
  // An empty record list is a valid, empty script.
  EXPECT_TRUE(ReadCompiledScript(kHeader + Int(0), s.blocks, s.labels));
}

// Only the header decides: "VSB", any fourth byte (0xFF passes) and a zero fifth byte; case
// matters, and a non-zero fifth byte fails.
TEST(CompiledScript, HeaderDecidesTheForm) {
  EXPECT_TRUE(IsCompiledScript(std::string("VSB\xFF\0", 5)));
  EXPECT_TRUE(IsCompiledScript("VSB1"));  // the read buffer ends in a zero byte
  EXPECT_FALSE(IsCompiledScript("VSB"));
  EXPECT_FALSE(IsCompiledScript("VSB11"));
  EXPECT_FALSE(IsCompiledScript("vsb1\0"));
  // A fifth byte that is not 0: parsed as text (a line tag, as it begins
  // with a letter).
  LoadedScript s = ParseText(std::string("VSB\x01\x01\n[a]", 9));
  EXPECT_EQ(Dump(s), "0 1 [VSB\\x01\\x01]\n1 2 [a]\n");
}

// Lua host stub that records every chunk as (name, source) and fails only chunks mentioning boom;
// going by the loading tests, a true return marks a failed chunk with its message in error, and
// false a chunk that ran.
class FailingLua : public ILuaHost {
 public:
  bool RunChunk(const std::string& source, const std::string& chunkName, std::string& error) override {
    runs.emplace_back(chunkName, source);
    if (source.find("boom") == std::string::npos) return false;
    error = "[string \"x\"]:1: boom";
    return true;
  }
  std::vector<std::pair<std::string, std::string>> runs;
};

// dir_ must stay declared before folders_: members are built in declaration order and folders_
// takes dir_.Path(), which makes the temporary folder the data folder the loader searches.
class Loading : public ::testing::Test {
 protected:
  Loading() : folders_(dir_.Path()) { SetCharsetMode(kCharsetUtf8); }

  // Builds a fresh context on each call; its log callback appends (level, line) pairs to log_,
  // which the tests read back after Load.
  ScriptLoadContext Context() {
    return {files_, lua_, [this](int level, const std::string& line) { log_.emplace_back(level, line); },
            kCharsetUtf8};
  }

  test::TempDir dir_;
  test::ScopedDataFolders folders_;
  CFileFactory files_;
  FailingLua lua_;
  std::vector<std::pair<int, std::string>> log_;
  // Keyed by the resolved file name that Load writes back into the name it was given.
  LoadedScriptCache cache_;
};

// Load returns false on success and true when nothing could be loaded, and rewrites the name to
// the file it found, trying the exact name before adding ".iet". A missing file shows only in the
// return value: the name stays unchanged and nothing is logged.
TEST_F(Loading, NameFallbackAndCache) {
  dir_.Write("main.iet", "[a]");
  std::string name = "main";
  EXPECT_FALSE(cache_.Load(name, Context()));
  EXPECT_EQ(name, "main.iet");
  ASSERT_NE(cache_.Find("main.iet"), nullptr);
  EXPECT_EQ(cache_.Find("main.iet")->blocks.size(), 1u);

  // Later loads come from the cache, even after the file changed.
  dir_.Write("main.iet", "[a][b]");
  name = "main";
  EXPECT_FALSE(cache_.Load(name, Context()));
  EXPECT_EQ(name, "main.iet");
  name = "main.iet";
  EXPECT_FALSE(cache_.Load(name, Context()));
  EXPECT_EQ(cache_.Find("main.iet")->blocks.size(), 1u);
  // "main" and "main.iet" both reach one entry, so the cache holds a single script.
  EXPECT_EQ(cache_.Size(), 1u);

  // An exact name wins over the ".iet" form.
  dir_.Write("other", "[x]");
  dir_.Write("other.iet", "[y][z]");
  name = "other";
  EXPECT_FALSE(cache_.Load(name, Context()));
  EXPECT_EQ(name, "other");
  EXPECT_EQ(cache_.Find("other")->blocks.size(), 1u);

  name = "missing";
  EXPECT_TRUE(cache_.Load(name, Context()));
  EXPECT_EQ(name, "missing");
  EXPECT_TRUE(log_.empty());

  // Clear drops every entry, so Find returns null afterwards.
  cache_.Clear();
  EXPECT_EQ(cache_.Find("main.iet"), nullptr);
}

TEST_F(Loading, LuaBlocksRunAtLoadAndAreEmptied) {
  dir_.Write("s.iet", "[lua]ok()[/lua]\n\n[lua]\nboom()\n[/lua]\n[a]");
  std::string name = "s.iet";
  ASSERT_FALSE(cache_.Load(name, Context()));
  ASSERT_EQ(lua_.runs.size(), 2u);
  EXPECT_EQ(lua_.runs[0], std::make_pair(std::string("s.iet"), std::string("ok()")));
  EXPECT_EQ(lua_.runs[1].second, "\nboom()\n");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], std::make_pair(1, std::string("s.iet(3): [Lua] [string \"x\"]:1: boom")));
  EXPECT_EQ(Dump(*cache_.Find("s.iet")), "0 1 [lua script=\"\"]\n1 3 [lua script=\"\"]\n2 6 [a]\n");
}

TEST_F(Loading, WarningsAreLoggedWithTheName) {
  dir_.Write("w.iet", "[a]\n[else]\nwait 1\n");
  std::string name = "w";
  ASSERT_FALSE(cache_.Load(name, Context()));
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0], std::make_pair(2, std::string("w.iet(2): else に対応する if が見つかりません。")));
  EXPECT_EQ(log_[1].second.substr(0, 9), "w.iet(3):");
}

TEST_F(Loading, TagIniComesThroughTheFactory) {
  // Read like a C string: nothing after a zero byte counts.
  dir_.Write("tag.ini", std::string("[wait]\n0=time\n\0[fade]\n0=time\n", 29));
  dir_.Write("t.iet", "wait 300\nfade 1\n");
  std::string name = "t.iet";
  ASSERT_FALSE(cache_.Load(name, Context()));
  EXPECT_EQ(Dump(*cache_.Find("t.iet")), "0 1 [wait time=\"300\"]\n");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].second.substr(0, 9), "t.iet(2):");
}

// The compiled file goes through the same loading steps as text: both give one listing, and the
// [lua] block in each runs.
TEST_F(Loading, CompiledFilesLoadLikeText) {
  LoadedScript parsed = ParseText(kScenario);
  dir_.Write("c.iet", WriteCompiledScript(parsed.blocks, parsed.labels));
  dir_.Write("t.iet", kScenario);
  std::string compiled = "c", text = "t";
  ASSERT_FALSE(cache_.Load(compiled, Context()));
  ASSERT_FALSE(cache_.Load(text, Context()));
  EXPECT_EQ(Dump(*cache_.Find("c.iet")), Dump(*cache_.Find("t.iet")));
  EXPECT_EQ(lua_.runs.size(), 2u);  // one [lua] block in each
}

// The header promises 3 records but only the kind of the first follows, so reading fails: Load
// returns true, nothing is cached, and one level-1 line names the file with no line number.
TEST_F(Loading, DamagedCompiledFileFails) {
  dir_.Write("d.iet", kHeader + Int(3) + Int(0));
  std::string name = "d.iet";
  EXPECT_TRUE(cache_.Load(name, Context()));
  EXPECT_EQ(cache_.Find("d.iet"), nullptr);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].first, 1);
  EXPECT_EQ(log_[0].second.substr(0, 7), "d.iet: ");
}

// Both the global charset and the context's are switched, and the warning comes back as Shift_JIS
// bytes, so it is converted to UTF-8 before comparing.
TEST_F(Loading, ShiftJisWarningsAreInTheEngineEncoding) {
  SetCharsetMode(kCharsetShiftJis);
  dir_.Write("j.iet", "[/loop]");
  std::string name = "j.iet";
  ScriptLoadContext context = Context();
  context.charsetMode = kCharsetShiftJis;
  ASSERT_FALSE(cache_.Load(name, context));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(ShiftJisToUtf8(log_[0].second), "j.iet(1): /loop に対応する loop が見つかりません。");
}

#ifdef VELMORA_SCRIPT_TOOL
// Runs the tool through the shell with the tool path and output file in single quotes, sending
// stdout and stderr to outFile. Arguments are passed as given, so callers quote their own paths.
// Returns the exit code, or -1 when the process did not exit normally.
int RunTool(const std::string& arguments, const std::string& outFile) {
  std::string command = std::string("'") + VELMORA_SCRIPT_TOOL + "' " + arguments + " > '" + outFile + "' 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The compiled output and its source load through the cache to equal blocks and labels, and the
// tool's dump of the compiled file matches the in-process listing byte for byte.
TEST_F(Loading, ToolCompileLoadsToTheSameScript) {
  std::string source = dir_.Write("src.iet", kScenario);
  std::string out = dir_.Path() + "/out.iet";
  ASSERT_EQ(RunTool("compile -utf8 '" + source + "' '" + out + "'", dir_.Path() + "/log"), 0);
  std::string compiled = "out", text = "src";
  ASSERT_FALSE(cache_.Load(compiled, Context()));
  ASSERT_FALSE(cache_.Load(text, Context()));
  EXPECT_EQ(cache_.Find("out.iet")->blocks, cache_.Find("src.iet")->blocks);
  EXPECT_EQ(cache_.Find("out.iet")->labels, cache_.Find("src.iet")->labels);

  // dump prints the listing the tests use.
  ASSERT_EQ(RunTool("dump -utf8 '" + out + "'", dir_.Path() + "/dump"), 0);
  EXPECT_EQ(dir_.Read("dump"), Dump(ParseText(kScenario)));
}

TEST_F(Loading, ToolCheckCoversLooseFilesAndArchives) {
  test::TempDir game;
  game.Write("system.ini", "[WINDOWS]\nCHARSET=UTF-8\n");
  game.Write("main.iet", "[a]\n");
  game.Write("sub/bad.iet", "\n[/if]\n");
  std::string archive;
  ASSERT_TRUE(BuildPackArchive({{"main.iet", "[else]\n"}, {"scn\\p.iet", "[/loop]\n"}, {"x.png", "[/if]"}},
                               PackWriteOptions{}, archive));
  game.Write("root.pfs", archive);
  ASSERT_TRUE(BuildPackArchive({{"s.iet", "[elseif]\n"}}, PackWriteOptions{}, archive));
  game.Write("bgm.pfs", archive);

  EXPECT_EQ(RunTool("check '" + game.Path() + "'", dir_.Path() + "/check"), 1);
  EXPECT_EQ(dir_.Read("check"),
            "sub\\bad.iet(2): /if に対応する if が見つかりません。\n"
            "scn\\p.iet(1): /loop に対応する loop が見つかりません。\n"
            "bgm\\s.iet(1): elseif に対応する if が見つかりません。\n");

  // With every script clean, empty archive files still give exit 1 because they cannot be read;
  // only after removing them does check succeed with no output.
  game.Write("sub/bad.iet", "[a]\n");
  game.Write("root.pfs", "");
  game.Write("bgm.pfs", "");
  EXPECT_EQ(RunTool("check -utf8 '" + game.Path() + "'", dir_.Path() + "/check"), 1);  // unreadable archives
  std::remove((game.Path() + "/root.pfs").c_str());
  std::remove((game.Path() + "/bgm.pfs").c_str());
  EXPECT_EQ(RunTool("check '" + game.Path() + "'", dir_.Path() + "/check"), 0);
  EXPECT_EQ(dir_.Read("check"), "");
}
#endif

}  // namespace
}  // namespace velmora
