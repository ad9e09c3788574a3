#include <gtest/gtest.h>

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
  // Shift_JIS "表\a.png": the 0x5C inside the character stays, then UTF-8.
  EXPECT_EQ(ToOsName("\x95\x5C\\a.png", kCharsetShiftJis), "\xE8\xA1\xA8/a.png");
  EXPECT_EQ(FromOsName("/home/u/\xE8\xA1\xA8", kCharsetShiftJis), "\\home\\u\\\x95\x5C");
  EXPECT_EQ(ShiftJisToUtf8("\x5C"), "\\");  // CP932, not the yen sign
}

TEST(OsNames, SafeRelativeNames) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"save\\slot1.dat", true}, {"a/b/c", true},     {"..\\x", false},       {"a\\..\\..\\x", false},
      {"/etc/passwd", false},    {"\\x", false},      {"C:\\x", false},       {"", false},
      {"..foo", true},           {"a/../b", false},   {"\x95\x5C..", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeRelativeName(c.name, kCharsetShiftJis), c.safe) << c.name;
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
