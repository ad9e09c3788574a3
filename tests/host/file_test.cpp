/*
 * Tests path splitting, opening and reading files relative to the game folder, cloning an open
 * file, and expanding colon-prefixed magic paths. Each file test makes a temporary folder and
 * points the data folders at it for the test's lifetime, so relative names resolve inside that
 * folder.
 */
#include <gtest/gtest.h>

#include "host/data_paths.h"
#include "host/file.h"
#include "host/file_name.h"
#include "host/magic_paths.h"
#include "platform/charset.h"
#include "support/test_support.h"

namespace velmora {
namespace {

TEST(FileName, Splitting) {
  struct Case {
    const char* path;
    const char* folder;
    const char* base;
    const char* ext;
    const char* noExt;
  } cases[] = {
      {"a\\b\\c.tar.gz", "a\\b", "c", "tar.gz", "a\\b\\c"},
      {"plain", "", "plain", "", "plain"},
      {"dir.x\\file", "dir.x", "file", "", "dir.x\\file"},
      {"\\root.pfs", "", "root", "pfs", "\\root"},
  };
  // The extension is everything after the first dot of the base name, so c.tar.gz gives tar.gz. A
  // dot in a folder name does not count, and a leading separator leaves the folder empty.
  for (const Case& c : cases) {
    CFileName name(c.path, kCharsetUtf8);
    EXPECT_EQ(name.Folder(), c.folder) << c.path;
    EXPECT_EQ(name.BaseName(), c.base) << c.path;
    EXPECT_EQ(name.Extension(), c.ext) << c.path;
    EXPECT_EQ(name.WithoutExtension(), c.noExt) << c.path;
  }
  // FolderWithSeparator keeps the trailing backslash, but a name with no folder gives an empty
  // string, not a lone separator.
  EXPECT_EQ(CFileName("a\\b", kCharsetUtf8).FolderWithSeparator(), "a\\");
  EXPECT_EQ(CFileName("b", kCharsetUtf8).FolderWithSeparator(), "");
  // "表" in Shift_JIS ends with 0x5C: not a separator.
  CFileName sjis("\x95\x5C.png", kCharsetShiftJis);
  EXPECT_EQ(sjis.Folder(), "");
  EXPECT_EQ(sjis.BaseName(), "\x95\x5C");
}

TEST(File, OpensRelativeToTheGameFolderCaseInsensitively) {
  test::TempDir dir;
  test::ScopedDataFolders folders(dir.Path());
  dir.Write("Data/Image.PNG", "0123456789");
  CFile file(kCharsetUtf8);
  // The file on disk is Data/Image.PNG, so this lowercase backslash name opens only because
  // matching ignores case; GetName returns the name as it was asked for.
  EXPECT_FALSE(file.OpenFile("data\\image.png"));  // false = success
  EXPECT_EQ(file.GetName(), "data\\image.png");
  EXPECT_EQ(file.GetSize(), 10);
  char buf[4] = {};
  EXPECT_EQ(file.ReadBytes(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(file.TellPosition(), 3);
  // After three of the ten bytes are read, seeking to two before the end leaves two bytes, so
  // asking for four returns 2.
  EXPECT_EQ(file.SeekTo(-2, SEEK_END), 0);
  EXPECT_EQ(file.ReadBytes(buf, 4), 2u);
  EXPECT_EQ(file.CloseFile(), 0);
  // A second close fails with -1, and a closed file reads nothing and reports position -1.
  EXPECT_EQ(file.CloseFile(), -1);
  EXPECT_EQ(file.ReadBytes(buf, 1), 0u);
  EXPECT_EQ(file.TellPosition(), -1);
  EXPECT_TRUE(file.OpenFile("missing.png"));
  EXPECT_TRUE(file.OpenFile("Data"));  // a folder is not a file
}

TEST(File, CloneSharesTheStreamWhenAsked) {
  test::TempDir dir;
  test::ScopedDataFolders folders(dir.Path());
  dir.Write("a.txt", "abc");
  CFile file(kCharsetUtf8);
  ASSERT_FALSE(file.OpenFile("a.txt"));
  // CloneFile(false) gives a clone that is not open. CloneFile(true) gives an open one that can
  // still be read after the original closes, starting from the beginning because nothing was read
  // yet.
  auto closed = file.CloneFile(false);
  EXPECT_FALSE(closed->IsOpen());
  auto copy = file.CloneFile(true);
  EXPECT_EQ(copy->GetName(), "a.txt");
  file.CloseFile();
  std::string rest;
  EXPECT_TRUE(ReadRemaining(*copy, rest));
  EXPECT_EQ(rest, "abc");
}

TEST(MagicPaths, Expansion) {
  ClearMagicPaths();
  EXPECT_EQ(ExpandMagicPath("plain\\a.png"), "plain\\a.png");
  // A colon with no name, or with a name that was never set, yields no path at all rather than the
  // input unchanged.
  EXPECT_EQ(ExpandMagicPath(":/a.png"), std::nullopt);
  EXPECT_EQ(ExpandMagicPath(":\\a.png"), std::nullopt);
  EXPECT_EQ(ExpandMagicPath(":"), std::nullopt);
  EXPECT_EQ(ExpandMagicPath(":dlc/a.png"), std::nullopt);
  SetMagicPath("dlc", "extra\\dlc1");
  // The text after the name is appended verbatim, so the forward slash stays next to the stored
  // backslashes; setting an empty value makes the name unknown again.
  EXPECT_EQ(ExpandMagicPath(":dlc/a.png"), "extra\\dlc1/a.png");
  EXPECT_EQ(ExpandMagicPath(":dlc"), "extra\\dlc1");
  SetMagicPath("dlc", "");
  EXPECT_EQ(ExpandMagicPath(":dlc/a.png"), std::nullopt);
}

}  // namespace
}  // namespace velmora
