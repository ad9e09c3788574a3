/*
 * Tests the INI parser, the WINDOWS settings layered over defaults in the dynamic-variable store,
 * the store's typed getters, and command-line parsing. Config values go from CIni::Parse through
 * ApplyIniSection into ini.* keys, which CharsetFromConfig and WindowStyleFromConfig then read.
 * Tests that touch the store destroy its single instance first and last, so no test's values leak
 * into another.
 */
#include <gtest/gtest.h>

#include "host/config.h"
#include "host/dynamic_variables.h"
#include "host/ini.h"
#include "platform/charset.h"

namespace velmora {
namespace {

TEST(Ini, SectionsKeysAndComments) {
  CIni ini(kCharsetUtf8);
  // Keys before any header go in the empty-named section. Keys and values are trimmed of spaces
  // and CR, and only the first '=' splits a line. A ';' line is skipped, but a ';' inside a value
  // is kept, and a backslash escapes '=' in a key.
  ini.Parse(
      "top=1\n"
      "; a comment = not a key\n"
      "[WINDOWS]\r\n"
      "  WIDTH = 1024 \r\n"
      "A=b=c;d\n"
      "k\\=x=escaped\n"
      "multi\nline=joined\n"
      "[Other]\n"
      "last=no newline");
  EXPECT_EQ(ini.Get("", "top"), "1");
  EXPECT_EQ(ini.GetInt("WINDOWS", "WIDTH", 0), 1024);
  EXPECT_EQ(ini.Get("WINDOWS", "A"), "b=c;d");
  EXPECT_EQ(ini.Get("WINDOWS", "k=x"), "escaped");
  // The line multi has no '=', so it is carried into the next line's key along with its newline.
  EXPECT_EQ(ini.Get("WINDOWS", "multi\nline"), "joined");
  EXPECT_EQ(ini.Get("Other", "last"), "no newline");
  EXPECT_EQ(ini.Get("Missing", "x"), "");
  EXPECT_EQ(ini.GetString("WINDOWS", "none", "dflt"), "dflt");
}

TEST(Ini, LaterSectionReplacesEarlierWhole) {
  CIni ini(kCharsetUtf8);
  // A repeated header throws away the earlier keys, so HEIGHT falls back to its default instead of
  // keeping 2.
  ini.Parse("[WINDOWS]\nWIDTH=1\nHEIGHT=2\n[WINDOWS]\nWIDTH=3\n");
  EXPECT_EQ(ini.GetInt("WINDOWS", "WIDTH", 0), 3);
  EXPECT_EQ(ini.GetInt("WINDOWS", "HEIGHT", -1), -1);
}

TEST(Ini, IntAndBoolConversions) {
  CIni ini(kCharsetUtf8);
  ini.Parse("[S]\na=abc\nb=\nc=12px\nd=true\ne=-3\nf=99999999999\n");
  // Non-numeric text gives 0, an empty value gives the default, 12px reads its numeric prefix, and
  // overflow clamps to 2147483647. GetBool reads the value as a number, so true counts as false
  // and -3 counts as true.
  EXPECT_EQ(ini.GetInt("S", "a", 7), 0);
  EXPECT_EQ(ini.GetInt("S", "b", 7), 7);
  EXPECT_EQ(ini.GetInt("S", "c", 7), 12);
  EXPECT_FALSE(ini.GetBool("S", "d", true));
  EXPECT_TRUE(ini.GetBool("S", "e", false));
  EXPECT_EQ(ini.GetInt("S", "f", 0), 2147483647);
}

TEST(Ini, MultiByteCharactersNeverDelimit) {
  // Shift_JIS 0x95 0x5C ("表") holds a backslash byte, 0x83 0x5D a "]".
  CIni sjis(kCharsetShiftJis);
  sjis.Parse("[\x95\x5C]\nk\x83\x5D=v\x95\x5C\n");
  EXPECT_EQ(sjis.Get("\x95\x5C", "k\x83\x5D"), "v\x95\x5C");
}

TEST(Ini, ByteOrderMarkHidesTheFirstSection) {
  CIni ini(kCharsetUtf8);
  // The three BOM bytes become part of the first header, so WINDOWS is not found and Width keeps
  // its default of 800.
  ini.Parse("\xEF\xBB\xBF[WINDOWS]\nWIDTH=1024\n");
  EXPECT_EQ(ini.FindSection("WINDOWS"), nullptr);
  CDynamicVariables::DestroyInstance();
  auto& store = CDynamicVariables::Instance();
  StoreIniDefaults(store);
  ApplyIniSection(ini, store);
  EXPECT_EQ(store.GetInt("ini.Width"), 800);
  CDynamicVariables::DestroyInstance();
}

TEST(Config, DefaultsAndOverrides) {
  CDynamicVariables::DestroyInstance();
  auto& store = CDynamicVariables::Instance();
  StoreIniDefaults(store);
  EXPECT_EQ(store.GetInt("ini.Width"), 800);
  EXPECT_EQ(store.GetInt("ini.Height"), 600);
  EXPECT_EQ(store.GetString("ini.Boot"), "main.iet");
  EXPECT_EQ(store.GetString("ini.Charset"), "SHIFT_JIS");
  EXPECT_EQ(store.GetInt("ini.SavePathCSIDL"), -1);
  EXPECT_FALSE(store.Has("ini.FontCacheSize"));
  EXPECT_EQ(CharsetFromConfig(store), kCharsetShiftJis);

  CIni ini(kCharsetUtf8);
  ini.Parse(
      "[WINDOWS]\nWIDTH=abc\nHEIGHT=\nCHARSET=utf-8\nSIDECUT=2\nNO_SAVE=no\nBOOT=start.iet\n"
      "FONT_CACHE_SIZE=5\nDEBUG_MODE=1\n");
  ApplyIniSection(ini, store);
  // WIDTH=abc stores 0, while an empty HEIGHT leaves 600; NO_SAVE=no reads false because
  // non-numeric text counts as 0.
  EXPECT_EQ(store.GetInt("ini.Width"), 0);
  EXPECT_EQ(store.GetInt("ini.Height"), 600);
  EXPECT_EQ(CharsetFromConfig(store), kCharsetShiftJis);  // only exact "UTF-8"
  EXPECT_TRUE(store.GetBool("ini.SideCut"));
  EXPECT_FALSE(store.GetBool("ini.NoSave"));
  EXPECT_EQ(store.GetString("ini.Boot"), "start.iet");
  // FONT_CACHE_SIZE has no default and exists only once the INI sets it.
  EXPECT_EQ(store.GetInt("ini.FontCacheSize"), 5);
  EXPECT_EQ(store.GetInt("ini.DebugMode"), 1);

  CIni utf8(kCharsetUtf8);
  utf8.Parse("[WINDOWS]\nCHARSET=UTF-8\n");
  ApplyIniSection(utf8, store);
  EXPECT_EQ(CharsetFromConfig(store), kCharsetUtf8);
  CDynamicVariables::DestroyInstance();
}

TEST(Config, WindowStyle) {
  struct Case {
    const char* ini;
    unsigned style;
  } cases[] = {
      {"", kStyleFixedCaption},
      {"RESIZABLE=1\n", kStyleOverlappedWindow},
      {"FRAMELESS=1\nRESIZABLE=1\n", kStylePopup},
  };
  // FRAMELESS takes precedence over RESIZABLE; with neither set, the window gets a fixed caption.
  for (const Case& c : cases) {
    CDynamicVariables::DestroyInstance();
    auto& store = CDynamicVariables::Instance();
    StoreIniDefaults(store);
    CIni ini(kCharsetUtf8);
    ini.Parse(std::string("[WINDOWS]\n") + c.ini);
    ApplyIniSection(ini, store);
    EXPECT_EQ(WindowStyleFromConfig(store), c.style) << c.ini;
  }
  CDynamicVariables::DestroyInstance();
}

TEST(DynamicVariables, TypedGettersGiveNeutralValues) {
  CDynamicVariables::DestroyInstance();
  auto& store = CDynamicVariables::Instance();
  store.SetString("x", "text");
  // Reading a key as the wrong type gives 0, false or an empty string rather than converting the
  // stored value.
  EXPECT_EQ(store.GetInt("x"), 0);
  EXPECT_FALSE(store.GetBool("missing"));
  EXPECT_EQ(store.GetString("missing"), "");
  store.SetInt("x", 5);  // a setter replaces a value of any type
  EXPECT_EQ(store.GetInt("x"), 5);
  EXPECT_EQ(store.GetString("x"), "");
  store.SetMap("m", {{"a", "1"}});
  EXPECT_EQ(store.GetMap("m").at("a"), "1");
  CDynamicVariables::DestroyInstance();
}

TEST(CommandLine, Parsing) {
  struct Case {
    std::vector<std::string> args;
    StringMap expected;
  } cases[] = {
      {{}, {}},
      {{"-a", "-b", "x"}, {{"a", ""}, {"b", "x"}}},
      {{"foo", "bar baz"}, {{"0", "foo"}, {"1", "bar baz"}}},
      {{"-fsr", "-s"}, {{"fsr", ""}, {"s", ""}}},
      {{"-input", "/abs/file.txt", "/x"}, {{"input", "/abs/file.txt"}, {"0", "/x"}}},
      {{"-x", "1", "-x", "2"}, {{"x", "2"}}},
      {{"-frames", "60", "-headless"}, {{"frames", "60"}, {"headless", ""}}},
      // Elements stay whole: spaces, both quotes, an empty value.
      {{"-input", "my file.txt", "-shot", "", "say \"hi\" 'now'"},
       {{"input", "my file.txt"}, {"shot", ""}, {"0", "say \"hi\" 'now'"}}},
      {{"\"quoted\"", "-v", "' a '"}, {{"0", "\"quoted\""}, {"v", "' a '"}}},
      {{"-", "x"}, {{"", "x"}}},
  };
  // The argument after a dash option becomes its value unless it starts with a dash. Other
  // arguments are numbered from 0, a repeated option keeps its last value, and a bare dash makes
  // an empty key.
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(ParseCommandLine(c.args), c.expected) << shown;
  }
}

}  // namespace
}  // namespace velmora
