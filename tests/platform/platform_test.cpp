#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/charset.h"
#include "platform/filesystem.h"
#include "support/test_support.h"

namespace velmora {
namespace {

TEST(Charset, CharLength) {
  struct Case {
    int mode;
    unsigned char lead;
    int length;
  } cases[] = {
      {kCharsetShiftJis, 0x41, 1}, {kCharsetShiftJis, 0x81, 2}, {kCharsetShiftJis, 0x9F, 2},
      {kCharsetShiftJis, 0xA0, 1}, {kCharsetShiftJis, 0xB1, 1}, {kCharsetShiftJis, 0xE0, 2},
      {kCharsetShiftJis, 0xFC, 2}, {kCharsetShiftJis, 0xFD, 1}, {kCharsetUtf8, 0x41, 1},
      {kCharsetUtf8, 0xC3, 2},     {kCharsetUtf8, 0xE3, 3},     {kCharsetUtf8, 0xF0, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(CharLength(c.mode, c.lead), c.length) << int(c.lead);
  // A sequence cut by the end of the text never runs past it.
  EXPECT_EQ(NextChar(kCharsetUtf8, "a\xE3", 1), 2u);
}

TEST(Charset, CharacterCodesAsUtf16Units) {
  struct Utf8Case {
    const char* text;
    unsigned unit;
  } utf8[] = {
      {"A", 0x41},          {"\xE3\x81\x82x", 0x3042},  // あ
      {"\xC3\xA9", 0xE9}, {"\xF0\x9F\x98\x80", 0xD83D},  // U+1F600 -> high surrogate
      {"", 0},              {"\xE3\x81", 0},  // cut short
      {"\xC0\x80", 0},    {"\xED\xA0\x80", 0},  // overlong, surrogate
      {"\x80", 0},         {"\xF5\x80\x80\x80", 0},
  };
  for (const Utf8Case& c : utf8) EXPECT_EQ(FirstUtf16Unit(c.text), c.unit) << c.text;

  struct SjisCase {
    unsigned code;
    unsigned unit;
  } sjis[] = {
      {0x82A0, 0x3042}, {0x8140, 0x3000}, {0x889F, 0x4E9C},  // あ, full-width space, 亜
      {0xB1, 0xFF71},   {0x5C, 0x5C},     {0x41, 0x41},      // ｱ, backslash stays
      {0x8120, 0},      {0x10000, 0},                         // bad trail byte, out of range
  };
  for (const SjisCase& c : sjis) EXPECT_EQ(ShiftJisCodeToUtf16(c.code), c.unit) << std::hex << c.code;
}

TEST(OsNames, ConversionAtTheBoundary) {
  EXPECT_EQ(ToOsName("bgm\\title.ogg", kCharsetUtf8), "bgm/title.ogg");
  EXPECT_EQ(ToOsName("a\xFF\\b\\c", kCharsetUtf8), "a\xFF/b/c");  // a malformed byte hides nothing
  // Shift_JIS "表\a.png": the 0x5C inside the character stays, then UTF-8.
  EXPECT_EQ(ToOsName("\x95\x5C\\a.png", kCharsetShiftJis), "\xE8\xA1\xA8/a.png");
  EXPECT_EQ(FromOsName("/home/u/\xE8\xA1\xA8", kCharsetShiftJis), "\\home\\u\\\x95\x5C");
  EXPECT_EQ(ShiftJisToUtf8("\x5C"), "\\");  // CP932, not the yen sign
}

TEST(Charset, MalformedUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\xC3\xA9\xE3\x80\x9C\xF0\x9F\x98\x80", true},  // é 〜 U+1F600
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},           // U+FFFF, U+10FFFF
      {"\xFF", false},
      {"\xFE", false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xC1\x81", false},          // overlong "A"
      {"\xE0\x80\xAE", false},      // overlong "."
      {"\xF0\x80\x80\xAE", false},  // overlong "."
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},              // stray continuation
      {"a\xE3\x80", false},         // cut short
      {"\xC3(", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

// Names used to write, delete or load inside a folder: the check runs on the
// converted name, so no malformed byte can hide a separator or "..".
TEST(OsNames, ConfinedNames) {
  const std::string kNo = "<refused>";
  struct Case {
    int mode;
    std::string name;
    std::string os;
  } cases[] = {
      {kCharsetUtf8, "save\\slot1.dat", "save/slot1.dat"},
      {kCharsetUtf8, "a/b/c", "a/b/c"},
      {kCharsetUtf8, "\xE6\x97\xA5\\\xE6\x9C\xAC.dat", "\xE6\x97\xA5/\xE6\x9C\xAC.dat"},
      {kCharsetUtf8, "..foo", "..foo"},
      {kCharsetUtf8, "a\\..b\\.\\c", "a/..b/./c"},
      // A byte that claims a long sequence would once swallow "/../".
      {kCharsetUtf8, "\xFF/../../x", kNo},
      {kCharsetUtf8, "\xFF\\..\\..\\x", kNo},
      {kCharsetUtf8, "\xFE/x", kNo},
      {kCharsetUtf8, "\xC0/../x", kNo},
      {kCharsetUtf8, "\xC0\xAE\xC0\xAE/x", kNo},  // overlong ".."
      {kCharsetUtf8, "\xF5\x80\x80\x80/x", kNo},
      {kCharsetUtf8, "x\xE3\x80", kNo},
      {kCharsetUtf8, std::string("a\0/../../x", 10), kNo},
      // Shift_JIS: 0x5C inside a character is no separator; a lead byte
      // before "/" is not a character and is refused.
      {kCharsetShiftJis, "\x95\x5C\\a.png", "\xE8\xA1\xA8/a.png"},
      {kCharsetShiftJis, "\x95\x5C..", "\xE8\xA1\xA8.."},
      {kCharsetShiftJis, "\x83\x5C\x83\x74\x83\x67\\x", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/x"},
      {kCharsetShiftJis, "\x95/../../x", kNo},
      {kCharsetShiftJis, "\x81", kNo},
      {kCharsetShiftJis, "\x82\xA0\\..\\..\\x", kNo},
      {kCharsetShiftJis, "\xEF\x40", kNo},  // a lead and trail that name nothing
      // In both encodings: absolute names, drive forms, "..", names that
      // name no file.
      {kCharsetShiftJis, "..\\x", kNo},
      {kCharsetUtf8, "a\\..\\..\\x", kNo},
      {kCharsetUtf8, "a/../b", kNo},
      {kCharsetShiftJis, "..", kNo},
      {kCharsetUtf8, "/etc/passwd", kNo},
      {kCharsetShiftJis, "\\x", kNo},
      {kCharsetUtf8, "C:\\x", kNo},
      {kCharsetShiftJis, "c:x", kNo},
      {kCharsetUtf8, "", kNo},
      {kCharsetShiftJis, "dir\\", kNo},
      {kCharsetUtf8, "a/.", kNo},
  };
  for (const Case& c : cases) {
    std::optional<std::string> os = ToConfinedOsName(c.name, c.mode);
    EXPECT_EQ(os.value_or(kNo), c.os) << "mode " << c.mode << " " << testing::PrintToString(c.name);
    EXPECT_EQ(IsSafeRelativeName(c.name, c.mode), os.has_value());
  }
}

TEST(OsNames, PathsAsScriptsSeeThem) {
  struct Case {
    int mode;
    std::string os;
    std::string seen;
  } cases[] = {
      // "é" has no Shift_JIS form; "〜" has one (which converts back to a
      // different character, so paths are never converted back).
      {kCharsetShiftJis, "/home/u/g_caf\xC3\xA9", "\\home\\u\\g_caf?"},
      {kCharsetShiftJis, "/h/\xE4\xBD\x93\xE9\xA8\x93\xE7\x89\x88\xE3\x80\x9Cwave",
       "\\h\\\x91\xCC\x8C\xB1\x94\xC5\x81\x60wave"},
      {kCharsetShiftJis, "/h/\xE8\xA1\xA8/x", "\\h\\\x95\x5C\\x"},
      {kCharsetShiftJis, "/h/bad\xFF", "\\h\\bad?"},
      {kCharsetUtf8, "/h/g_caf\xC3\xA9", "\\h\\g_caf\xC3\xA9"},
      {kCharsetUtf8, "/h/bad\xFF\xC0\xAF", "\\h\\bad???"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OsPathForScripts(c.os, c.mode), c.seen) << "mode " << c.mode << " " << c.os;
  }
}

TEST(AtomicFile, OldFileSurvivesAFailedWrite) {
  test::TempDir dir;
  std::string target = dir.Write("save/slot.dat", "old");
  {
    CAtomicFile file;
    ASSERT_TRUE(file.Open(target));
    file.Write("new", 3);
    // Destroyed without Commit: nothing replaces the old file.
  }
  EXPECT_EQ(dir.Read("save/slot.dat"), "old");
  std::string error;
  EXPECT_TRUE(WriteFileAtomic(JoinOsPath(dir.Path(), "deep/er/slot.dat"), "new", &error)) << error;
  EXPECT_EQ(dir.Read("deep/er/slot.dat"), "new");
  // A target inside a folder that cannot be created fails and says why.
  dir.Write("blocker", "x");
  EXPECT_FALSE(WriteFileAtomic(JoinOsPath(dir.Path(), "blocker/slot.dat"), "new", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace velmora
