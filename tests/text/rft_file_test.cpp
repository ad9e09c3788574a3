/*
 * Checks how CRenderedFontFile opens one glyph entry of an .rft file. It tests which index slot
 * each character code reaches in each file version, that the table of an rft3 file is remembered
 * per name, that an open entry reads, seeks and clones like a small file, and that malformed files
 * fail. NumberedRft writes each slot's own number into that slot, and SlotOf opens the entry for a
 * code and reads the number back. Files are written into a temporary folder that the fixture hands
 * to ScopedDataFolders.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "host/data_paths.h"
#include "host/file.h"
#include "platform/charset.h"
#include "rft_builder.h"
#include "support/test_support.h"
#include "text/le_bytes.h"
#include "text/rendered_font_file.h"

namespace velmora {
namespace {

using test::BuildRft;
using test::RftContents;

// Every slot k of the table holds its own number, so an entry's content says
// which slot a code landed on.
std::string NumberedRft(const std::string& magic, int table, const std::string& fontText = "") {
  // fullIndex makes the index cover the whole table, so every code the table maps has an entry.
  RftContents contents{magic, table, {}, true};
  for (std::int64_t k = 0; k < RftEntryCount(table); ++k) {
    std::string number;
    AppendLeU32(number, static_cast<std::uint32_t>(k));
    contents.entries[k] = number;
  }
  // For rft3 the FONT text replaces slot 0's number, which is why rft3 codes land one slot later.
  if (!fontText.empty()) contents.entries[0] = fontText;
  return BuildRft(contents);
}

class RftFileTest : public ::testing::Test {
 protected:
  RftFileTest() : folders_(dir_.Path()) {}

  // The slot a code opens, -1 when OpenGlyphEntry fails.
  std::int64_t SlotOf(const std::string& name, unsigned code) {
    CRenderedFontFile file(std::make_shared<CFileFactory>(), kCharsetUtf8);
    // OpenGlyphEntry returns false on success. Each entry holds its slot number as a little-endian
    // 32-bit word.
    if (file.OpenGlyphEntry(name, code)) return -1;
    unsigned char bytes[4];
    EXPECT_EQ(file.ReadBytes(bytes, 4), 4u);
    return LoadLeU32(bytes);
  }

  // dir_ is declared before folders_ so that it is built first, because the constructor passes its
  // path to folders_.
  test::TempDir dir_;
  test::ScopedDataFolders folders_;
};

TEST_F(RftFileTest, CodesFindTheirSlotInEveryVersion) {
  dir_.Write("v0.rft", NumberedRft("rft0", 0));
  dir_.Write("v1.rft", NumberedRft("rft1", 1));
  dir_.Write("v2.rft", NumberedRft("rft2", 1));
  dir_.Write("v3s.rft", NumberedRft("rft3", 2, "[FONT]\nCHARSET=SHIFT_JIS\n"));
  dir_.Write("v3u.rft", NumberedRft("rft3", 3, "[FONT]\nCHARSET=UTF-8\n"));
  struct Case {
    const char* file;
    unsigned code;
    std::int64_t slot;  // -1: no entry
  } cases[] = {
      // rft0 starts its double-byte range at 0x8141.
      {"v0", 0x21, 0}, {"v0", 0x7E, 93}, {"v0", 0xA1, 94}, {"v0", 0xDF, 156},
      {"v0", 0x8141, 157}, {"v0", 0x9FFC, 8024}, {"v0", 0xE040, 8025}, {"v0", 0xEAA4, 10685},
      {"v0", 0xF040, 10686}, {"v0", 0xF9FC, 13178}, {"v0", 0x8140, -1}, {"v0", 0x9FFD, -1},
      {"v0", 0x20, -1}, {"v0", 0x7F, -1}, {"v0", 0xA0, -1}, {"v0", 0xE0, -1}, {"v0", 0xFA40, -1},
      {"v0", 0, -1},
      // rft1 and rft2 have the full-width space.
      {"v1", 0x8140, 157}, {"v1", 0x8141, 158}, {"v1", 0x9FFC, 8025}, {"v1", 0xE040, 8026},
      {"v1", 0xF9FC, 13179}, {"v1", 0x9FFD, -1}, {"v1", 0x20, -1},
      {"v2", 0x8140, 157}, {"v2", 0xF9FC, 13179},
      // rft3 puts the FONT text in slot 0.
      {"v3s", 0x21, 1}, {"v3s", 0x8140, 158}, {"v3s", 0xF9FC, 13180}, {"v3s", 0x3042, -1},
      {"v3u", 0x21, 1}, {"v3u", 0x7E, 94}, {"v3u", 0x80, 95}, {"v3u", 0x3042, 12321},
      {"v3u", 0xD7FF, 55262}, {"v3u", 0xE000, 55263}, {"v3u", 0xFFFF, 63454},
      {"v3u", 0xD800, -1}, {"v3u", 0x7F, -1}, {"v3u", 0x20, -1},
  };
  // Worked from the table: rft0 numbers 0x21 to 0x7E as slots 0 to 93, and 0xA1 to 0xDF as slots
  // 94 to 156. The UTF-8 rft3 table gives code minus 32 up to 0x7E and code minus 33 from 0x80 on
  // (0x80 is slot 95). It also skips the 2048 surrogates, so 0xE000 is 57344 - 33 - 2048 = 55263.
  for (const Case& c : cases) {
    // The ".rft" suffix is added when the name alone does not open.
    EXPECT_EQ(SlotOf(c.file, c.code), c.slot) << c.file << " " << std::hex << c.code;
  }

  // One file object opens each version in turn. rft2 reports kRft1 as its version and is told
  // apart by IsColor.
  CRenderedFontFile file(std::make_shared<CFileFactory>(), kCharsetUtf8);
  struct Version {
    const char* file;
    int version;
    bool color;
  } versions[] = {{"v0.rft", kRft0, false}, {"v1.rft", kRft1, false}, {"v2.rft", kRft1, true},
                  {"v3u.rft", kRft3, false}};
  for (const Version& v : versions) {
    ASSERT_FALSE(file.OpenGlyphEntry(v.file, 0x21)) << v.file;
    EXPECT_EQ(file.GetVersion(), v.version) << v.file;
    EXPECT_EQ(file.IsColor(), v.color) << v.file;
  }
}

TEST_F(RftFileTest, TheRft3TableIsDecidedOncePerName) {
  // The first open reads the FONT text and fixes the Shift_JIS table for this name, in which
  // 0x8140 is slot 158.
  dir_.Write("m.rft", BuildRft({"rft3", 2, {{0, "[FONT]\nCHARSET=SJIS\n"}, {158, "sp"}}}));
  CRenderedFontFile file(std::make_shared<CFileFactory>(), kCharsetUtf8);
  EXPECT_FALSE(file.OpenGlyphEntry("m.rft", 0x8140));
  // Same name, new content: the first decision still holds.
  dir_.Write("m.rft", BuildRft({"rft3", 3, {{0, "[FONT]\nCHARSET=UTF-8\n"}, {12321, "a"}}}));
  // The file now declares the UTF-8 table, but the remembered Shift_JIS table has no slot for
  // 0x3042. So the open fails until ForgetRft3Tables clears the remembered tables.
  EXPECT_TRUE(file.OpenGlyphEntry("m.rft", 0x3042));
  ForgetRft3Tables();
  EXPECT_FALSE(file.OpenGlyphEntry("m.rft", 0x3042));
}

TEST_F(RftFileTest, AnEntryReadsAsAFileOfItsOwn) {
  dir_.Write("w.rft", BuildRft({"rft1", 1, {{0, "before"}, {1, "WXYZ"}, {2, "after"}}}));
  CRenderedFontFile file(std::make_shared<CFileFactory>(), kCharsetUtf8);
  // A plain OpenFile on an rft file fails, and closing with nothing open returns -1.
  EXPECT_TRUE(file.OpenFile("w.rft"));
  EXPECT_EQ(file.CloseFile(), -1);
  // In rft1, 0x21 is slot 0, so 0x22 opens slot 1, "WXYZ". The size and reads are limited to the
  // entry, not the whole file.
  ASSERT_FALSE(file.OpenGlyphEntry("w.rft", 0x22));
  EXPECT_EQ(file.GetSize(), 4);
  char buffer[16] = {};
  EXPECT_EQ(file.ReadBytes(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "WXYZ");
  EXPECT_EQ(file.TellPosition(), 4);

  // Positions are relative to the entry start, so SEEK_END by -2 gives 4 - 2 = 2.
  EXPECT_EQ(file.SeekTo(-2, SEEK_END), 0);
  EXPECT_EQ(file.TellPosition(), 2);
  // Relative moves that leave the entry are refused and do not move.
  EXPECT_EQ(file.SeekTo(3, SEEK_CUR), 0);
  EXPECT_EQ(file.TellPosition(), 2);
  EXPECT_EQ(file.SeekTo(-3, SEEK_CUR), 0);
  EXPECT_EQ(file.TellPosition(), 2);
  // From 2, moving by -1 lands on 1, inside the entry, so the next two bytes are X and Y.
  EXPECT_EQ(file.SeekTo(-1, SEEK_CUR), 0);
  EXPECT_EQ(file.ReadBytes(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "XY");

  // A clone shares the entry; reading through one does not move the other.
  auto clone = file.CloneFile(true);
  EXPECT_EQ(clone->SeekTo(0, SEEK_SET), 0);
  EXPECT_EQ(clone->ReadBytes(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 'W');
  // The original is still at position 3, after XY, so it reads Z.
  EXPECT_EQ(file.ReadBytes(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 'Z');

  // An absolute seek past the end returns 0 yet leaves no valid position: TellPosition gives -1
  // and reads return nothing.
  EXPECT_EQ(file.SeekTo(9, SEEK_SET), 0);
  EXPECT_EQ(file.TellPosition(), -1);
  EXPECT_EQ(file.ReadBytes(buffer, 1), 0u);
  // After CloseFile, the size and any seek report -1.
  EXPECT_EQ(file.CloseFile(), 0);
  EXPECT_EQ(file.GetSize(), -1);
  EXPECT_EQ(file.SeekTo(0, SEEK_SET), -1);
}

TEST_F(RftFileTest, BrokenFilesAndEntriesDoNotOpen) {
  std::string good = BuildRft({"rft1", 1, {{0, "ok"}}});
  std::string pastEnd = good;
  // Byte 8 is the low byte of slot 0's length, which follows the four-byte magic and the four-byte
  // offset.
  pastEnd[8] = 100;  // length of slot 0 beyond the file
  // Slot 0 is present but empty, and 0x21 lands on it.
  std::string empty = BuildRft({"rft1", 1, {{0, ""}, {1, "x"}}});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"magic", "rft9" + good.substr(4)}, {"upper", "RFT1" + good.substr(4)},
      {"short", "rf"},                    {"cut index", good.substr(0, 9)},
      {"past end", pastEnd},              {"zero length", empty},
  };
  CRenderedFontFile file(std::make_shared<CFileFactory>(), kCharsetUtf8);
  EXPECT_FALSE(file.OpenGlyphEntry(dir_.Write("good.rft", good), 0x21));  // absolute name
  // Every case is written to the same name, and every failed open leaves no entry open, which
  // GetSize reports as -1. "cut index" keeps only one byte of the eight-byte index entry.
  for (const Case& c : cases) {
    dir_.Write("b.rft", c.bytes);
    EXPECT_TRUE(file.OpenGlyphEntry("b.rft", 0x21)) << c.name;
    EXPECT_EQ(file.GetSize(), -1) << c.name;
  }
  // A name that does not exist, even with the .rft suffix added, fails too.
  EXPECT_TRUE(file.OpenGlyphEntry("absent", 0x21));
}

}  // namespace
}  // namespace velmora
