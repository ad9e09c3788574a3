// The pack-aware file layer: lookup through the root, patches and
// sub-archives, the caches, magic paths, and reads confined to an entry.
#include <gtest/gtest.h>

#include "archive/pack_index.h"
#include "archive_test_util.h"

namespace velmora {
namespace {

using test::ArchiveTest;
using test::BuildArchive;
using test::Pattern;
using test::ReadAll;

// The entries cover a large patterned payload, a name inside a backslash folder, an empty entry, a
// multibyte UTF-8 folder name, and a capitalised name used to show that lookups are
// case-sensitive.
const PackEntryList kEntries = {
    {"a.png", Pattern(1000, 1)},
    {"dir\\b.txt", "hello"},
    {"empty", ""},
    {"\xE6\x97\xA5\xE6\x9C\xAC\\c.dat", Pattern(41, 2)},
    {"Case.txt", "upper"},
};

TEST_F(ArchiveTest, EveryVersionRoundTrips) {
  // Each version from 0 to 9 is written in turn as the root archive. The caches are cleared on
  // every pass so the index parsed for the previous version is not reused.
  for (int version = 0; version <= 9; ++version) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    ClearPackCaches();
    std::string file = BuildArchive(kEntries, version);
    dir_.Write("root.pfs", file);
    for (const auto& [name, data] : kEntries) {
      CVelmoraPackFile f;
      // OpenFile returns false on success, so a successful open is asserted as false.
      ASSERT_FALSE(f.OpenFile(name)) << name;
      EXPECT_EQ(f.GetSize(), static_cast<std::int64_t>(data.size()));
      EXPECT_EQ(ReadAll(f), data) << name;
      EXPECT_EQ(f.GetName(), name);
      EXPECT_EQ(f.GetPackName(), "root.pfs");
    }
    // Names are exact: case matters inside archives, "/" means "\".
    EXPECT_EQ(Open("case.txt"), "<fail>");
    EXPECT_EQ(Open("dir/b.txt"), "hello");
    // Scrambled versions do not show the names or the data in the file.
    EXPECT_EQ(file.find("dir\\b.txt") == std::string::npos, IsIndexScrambled(version));
    EXPECT_EQ(file.find(kEntries[0].second) == std::string::npos, IsDataScrambled(version));
  }
}

TEST_F(ArchiveTest, PatchesOverrideTheRootAcrossGaps) {
  // Patches are the root name plus a numeric suffix. Having 002 and 007 but no 001 shows that the
  // search goes past a gap. The higher number overrides the lower one, so c.png comes from 007 and
  // not 002, while b.png, found in no patch, still comes from the root.
  WriteArchive("root.pfs", {{"a.png", "root a"}, {"b.png", "root b"}, {"c.png", "root c"}}, 8);
  WriteArchive("root.pfs.002", {{"a.png", "patch 2 a"}, {"c.png", "patch 2 c"}}, 9);
  WriteArchive("root.pfs.007", {{"c.png", "patch 7 c"}, {"new.png", "patch 7 new"}}, 0);
  EXPECT_EQ(Open("a.png"), "patch 2 a");
  EXPECT_EQ(Open("b.png"), "root b");
  EXPECT_EQ(Open("c.png"), "patch 7 c");
  EXPECT_EQ(Open("new.png"), "patch 7 new");
  CVelmoraPackFile f;
  ASSERT_FALSE(f.OpenFile("a.png"));
  EXPECT_EQ(f.GetPackName(), "root.pfs.002");

  // The vector starts with a stale element to show that ListPackEntries replaces its contents. On
  // success it returns false and gives the names merged across root and patches, each listed once.
  std::vector<std::string> names = {"stale"};
  EXPECT_FALSE(f.ListPackEntries("root.pfs", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.png", "new.png"}));
  // An archive that was never opened gives true, the failure value.
  EXPECT_TRUE(f.ListPackEntries("nothing.pfs", names));

  // A patch added after the root was opened is not seen.
  WriteArchive("root.pfs.001", {{"b.png", "late"}});
  EXPECT_EQ(Open("b.png"), "root b");
}

TEST_F(ArchiveTest, ArchiveAppendedToAnExecutable) {
  // Both stub layouts are tried: the archive start held at offset 28, or held in the last 4 bytes
  // of the file. SetRootPackPath then points at the executable, so the archive appended to it
  // serves as the root.
  for (bool atEnd : {false, true}) {
    SCOPED_TRACE(atEnd ? "start in the last 4 bytes" : "start at offset 28");
    ClearPackCaches();
    dir_.Write("game.exe", BuildArchive({{"a.png", "inside exe"}}, 0, true, atEnd));
    SetRootPackPath("game.exe");
    EXPECT_EQ(Open("a.png"), "inside exe");
  }
}

TEST_F(ArchiveTest, Version5SeekXorsWithTheDataKeyAtThatPosition) {
  const std::string plain = Pattern(60, 9);
  WriteArchive("root.pfs", {{"data.bin", plain}}, 5);
  CVelmoraPackFile f;
  ASSERT_FALSE(f.OpenFile("data.bin"));
  EXPECT_EQ(ReadAll(f), plain);

  auto pack = f.GetPack("root.pfs");
  ASSERT_TRUE(pack);
  ASSERT_TRUE(pack->dataScrambled);
  // The data key is the SHA-1 of the index as it stands after unscrambling.
  std::string file = dir_.Read("root.pfs");
  // The header is three magic bytes followed by a 32-bit little-endian index length. Only its low
  // two bytes are read, which is enough for this small index, and the index begins at offset 7.
  std::uint32_t n = static_cast<unsigned char>(file[3]) | static_cast<unsigned char>(file[4]) << 8;
  std::string index = file.substr(7, n);
  // Undoing the index scramble gives back the plain index, which is what the data key is hashed
  // from.
  XorWithKey(index.data(), index.size(), IndexKey(), 0);
  EXPECT_EQ(pack->dataKey, Sha1Digest(index.data(), index.size()));

  unsigned char byte = 0;
  ASSERT_EQ(f.SeekTo(25, SEEK_SET), 0);
  ASSERT_EQ(f.ReadBytes(&byte, 1), 1u);
  EXPECT_EQ(byte, static_cast<unsigned char>(plain[25]));
  // Entry data starts right after the index, at 7 + n. The key phase is the offset within the
  // entry, so byte 25 is XORed with key byte 25 mod 20 = 5.
  const unsigned char stored = static_cast<unsigned char>(file[7 + n + 25]);
  EXPECT_EQ(byte, stored ^ pack->dataKey[5]);

  // Raw reads return the stored bytes.
  f.SetRawRead(true);
  ASSERT_EQ(f.SeekTo(25, SEEK_SET), 0);
  ASSERT_EQ(f.ReadBytes(&byte, 1), 1u);
  EXPECT_EQ(byte, stored);
  ASSERT_EQ(f.SeekTo(0, SEEK_SET), 0);
  // This archive has a single entry, so with raw reads the whole entry equals every stored byte
  // after the index.
  EXPECT_EQ(ReadAll(f), file.substr(7 + n));
}

TEST_F(ArchiveTest, SeeksAndReadsStayInsideTheEntry) {
  // Two neighbouring entries are used so that a read running past the first entry's end would pull
  // in "ABCDEF…" from the second.
  WriteArchive("root.pfs", {{"first", "0123456789"}, {"second", "ABCDEFGHIJ"}}, 9);
  CVelmoraPackFile f;
  ASSERT_FALSE(f.OpenFile("first"));
  char buf[64];
  EXPECT_EQ(f.ReadBytes(buf, sizeof buf), 10u);  // never into "second"
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_EQ(f.ReadBytes(buf, sizeof buf), 0u);
  EXPECT_EQ(f.TellPosition(), 10);

  struct Case {
    std::int64_t offset;
    int origin;
    int result;
    std::int64_t position;  // after the call, starting from 4
  };
  // Every case starts at position 4 in the 10-byte entry. Valid targets are 0 to 10 inclusive; a
  // refused seek returns -1 and leaves the position at 4. For example, -4 from the current
  // position lands on 0 and is accepted, while -5 would land on -1 and is refused. The extreme
  // offsets must not wrap into range, and origin 7 is none of SEEK_SET, SEEK_CUR or SEEK_END.
  const Case cases[] = {
      {2, SEEK_SET, 0, 2},   {10, SEEK_SET, 0, 10}, {11, SEEK_SET, -1, 4}, {-1, SEEK_SET, -1, 4},
      {3, SEEK_CUR, 0, 7},   {-4, SEEK_CUR, 0, 0},  {-5, SEEK_CUR, -1, 4}, {7, SEEK_CUR, -1, 4},
      {-3, SEEK_END, 0, 7},  {0, SEEK_END, 0, 10},  {1, SEEK_END, -1, 4},  {-11, SEEK_END, -1, 4},
      {INT64_MIN, SEEK_CUR, -1, 4}, {INT64_MAX, SEEK_END, -1, 4}, {0, 7, -1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    ASSERT_EQ(f.SeekTo(4, SEEK_SET), 0);
    EXPECT_EQ(f.SeekTo(c.offset, c.origin), c.result);
    EXPECT_EQ(f.TellPosition(), c.position);
  }
  ASSERT_EQ(f.SeekTo(-3, SEEK_END), 0);
  EXPECT_EQ(f.ReadBytes(buf, sizeof buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");

  // After the first close, a second CloseFile fails. The closed object reports position -1,
  // refuses seeks, reads nothing, and gives size 0 and an empty name.
  EXPECT_EQ(f.CloseFile(), 0);
  EXPECT_EQ(f.CloseFile(), -1);
  EXPECT_EQ(f.TellPosition(), -1);
  EXPECT_EQ(f.SeekTo(0, SEEK_SET), -1);
  EXPECT_EQ(f.ReadBytes(buf, 1), 0u);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.GetName(), "");
}

TEST_F(ArchiveTest, SubArchivesAreSearchedOnceAndMissesRemembered) {
  WriteArchive("root.pfs", {{"a.png", "root"}});
  WriteArchive("se.pfs", {{"click.wav", "click"}});
  WriteArchive("se.pfs.000", {{"patched.wav", "patched"}});
  // This archive file has no .pfs suffix, yet it is still found as the sub-archive for names under
  // voice\ch1.
  WriteArchive("voice/ch1", {{"x.ogg", "voice x"}});  // sub-archive without suffix

  // The part of the name before the separator names the sub-archive se.pfs. se.pfs.000 then
  // patches that sub-archive the same way numbered files patch the root.
  EXPECT_EQ(Open("se\\click.wav"), "click");
  EXPECT_EQ(Open("se\\patched.wav"), "patched");
  // Probes counts archive lookups. An unchanged count shows the repeated open was answered from
  // the cache.
  std::uint64_t before = Probes();
  EXPECT_EQ(Open("se\\click.wav"), "click");  // served from the cache
  EXPECT_EQ(Probes(), before);

  EXPECT_EQ(Open("voice\\ch1\\x.ogg"), "voice x");

  // The first miss costs probes and is recorded in missingNames. The repeated miss then costs
  // none.
  before = Probes();
  EXPECT_EQ(Open("se\\none.wav"), "<fail>");
  EXPECT_GT(Probes(), before);
  EXPECT_EQ(GetPackCacheStats().missingNames, 1u);
  before = Probes();
  EXPECT_EQ(Open("se\\none.wav"), "<fail>");
  EXPECT_EQ(Probes(), before);

  // A loose file still comes first for a remembered miss.
  dir_.Write("se/none.wav", "loose now");
  // A remembered miss does not hide a loose file written later: the loose file is still found
  // before the miss cache is consulted.
  EXPECT_EQ(Open("se\\none.wav"), "loose now");
}

TEST_F(ArchiveTest, NameWithoutSeparatorIsNotSearchedInSubArchives) {
  // A name with no separator gives no folder to name a sub-archive. So title.pfs is never probed
  // and no miss is recorded, even though it holds an entry called title.
  WriteArchive("root.pfs", {{"a.png", "root"}});
  WriteArchive("title.pfs", {{"title", "in sub"}});
  EXPECT_EQ(Open("a.png"), "root");
  std::uint64_t before = Probes();
  EXPECT_EQ(Open("title"), "<fail>");
  EXPECT_EQ(Probes(), before);
  EXPECT_EQ(GetPackCacheStats().missingNames, 0u);
}

TEST_F(ArchiveTest, ShiftJisNamesSplitOnlyAtRealSeparators) {
  // In Shift_JIS mode the folder name's trail byte equals the backslash byte, so the name must be
  // split by whole characters. The archive on disk carries the converted OS name of that folder.
  SetCharsetMode(kCharsetShiftJis);
  // "表" is 0x95 0x5C in Shift_JIS: its second byte looks like "\".
  const std::string folder = "\x95\x5C";
  dir_.Write("\xE8\xA1\xA8.pfs", BuildArchive({{"a.png", "sjis sub"}}, 8));
  CVelmoraPackFile f(kCharsetShiftJis);
  ASSERT_FALSE(f.OpenFile(folder + "\\a.png"));
  EXPECT_EQ(ReadAll(f), "sjis sub");
}

TEST_F(ArchiveTest, DamagedArchivesAreAbsentAndProbedAgain) {
  std::string good = BuildArchive({{"a.png", Pattern(100, 3)}, {"b.png", "b"}}, 9);
  // The cases are an empty file, a bad magic, a stub too short to use, a cut index and a cut
  // header.
  const std::string cases[] = {
      "",
      "pfX" + test::Le32({0}),
      "MZ",
      good.substr(0, 40),  // index cut
      good.substr(0, 12),
  };
  for (const std::string& bytes : cases) {
    ClearPackCaches();
    dir_.Write("root.pfs", bytes);
    CVelmoraPackFile f;
    EXPECT_TRUE(f.OpenFile("a.png"));
    EXPECT_FALSE(f.GetPack("root.pfs"));
    std::uint64_t before = Probes();
    EXPECT_FALSE(f.GetPack("root.pfs"));
    // A failed parse is not cached, so every GetPack call probes the file again, adding exactly
    // one probe each time.
    EXPECT_EQ(Probes(), before + 1);  // not cached
  }
}

TEST_F(ArchiveTest, MagicPaths) {
  dir_.Write("dlcdir/a.png", "dlc a");
  dir_.Write("a.png", "plain a");
  // Before the alias is registered, and for the bare forms that name no alias, opens through a
  // leading colon fail.
  EXPECT_EQ(Open(":"), "<fail>");
  EXPECT_EQ(Open(":/"), "<fail>");
  EXPECT_EQ(Open(":\\a.png"), "<fail>");
  EXPECT_EQ(Open(":dlc/a.png"), "<fail>");
  SetMagicPath("dlc", "dlcdir");
  // Once dlc is mapped to dlcdir, either separator after the alias works. GetName then reports the
  // resolved path with backslashes.
  EXPECT_EQ(Open(":dlc/a.png"), "dlc a");
  EXPECT_EQ(Open(":dlc\\a.png"), "dlc a");
  CVelmoraPackFile f;
  ASSERT_FALSE(f.OpenFile(":dlc/a.png"));
  EXPECT_EQ(f.GetName(), "dlcdir\\a.png");
  // A plain CPackFile knows no aliases.
  CPackFile plain;
  // A plain CPackFile does not resolve the colon prefix, so the open fails.
  EXPECT_TRUE(plain.OpenFile(":dlc/a.png"));
}

TEST_F(ArchiveTest, LooseFileWinsAndIsNeverDescrambled) {
  const std::string packed = Pattern(64, 4);
  WriteArchive("root.pfs", {{"a.png", "packed a"}, {"s.bin", packed}}, 9);
  // The loose a.png shadows the packed entry of the same name.
  dir_.Write("a.png", "loose a");
  CVelmoraPackFile f;
  ASSERT_FALSE(f.OpenFile("s.bin"));
  EXPECT_EQ(ReadAll(f), packed);
  // The same object reopened on a loose file reads it as it stands.
  ASSERT_FALSE(f.OpenFile("a.png"));
  EXPECT_EQ(f.GetPackName(), "");
  EXPECT_EQ(f.GetSize(), 7);
  EXPECT_EQ(ReadAll(f), "loose a");
  ASSERT_EQ(f.SeekTo(-2, SEEK_END), 0);
  EXPECT_EQ(ReadAll(f), " a");
}

TEST_F(ArchiveTest, CloneKeepsTheClassAndOptionallyTheState) {
  WriteArchive("root.pfs", {{"a.png", "0123456789"}}, 8);
  dir_.Write("sub/x.png", "x");
  SetMagicPath("m", "sub");
  CVelmoraPackFile f;
  ASSERT_FALSE(f.OpenFile("a.png"));
  ASSERT_EQ(f.SeekTo(4, SEEK_SET), 0);
  // CloneFile(false) gives a closed object of the same class, at position -1, that still resolves
  // magic paths. CloneFile(true) copies the open entry and its position 4, so reading returns the
  // last six bytes.
  auto fresh = f.CloneFile(false);
  ASSERT_TRUE(std::dynamic_pointer_cast<CVelmoraPackFile>(fresh));
  EXPECT_EQ(fresh->TellPosition(), -1);
  EXPECT_FALSE(fresh->OpenFile(":m/x.png"));  // magic paths kept
  auto copy = f.CloneFile(true);
  EXPECT_EQ(copy->GetSize(), 10);
  EXPECT_EQ(copy->GetName(), "a.png");
  EXPECT_EQ(ReadAll(*copy), "456789");
}

TEST_F(ArchiveTest, FactoryMakesPackAwareFiles) {
  WriteArchive("root.pfs", {{"a.png", "packed"}});
  CVelmoraPackFileFactory factory;
  std::shared_ptr<CFile> file = factory.CreateFile();
  ASSERT_TRUE(std::dynamic_pointer_cast<CVelmoraPackFile>(file));
  ASSERT_FALSE(file->OpenFile("a.png"));
  EXPECT_EQ(ReadAll(*file), "packed");
}

TEST_F(ArchiveTest, AbsoluteRootPackPath) {
  test::TempDir other;
  other.Write("game/root.pfs", BuildArchive({{"a.png", "far away"}}, 7));
  // A root given as an absolute path outside the data folder is opened directly.
  SetRootPackPath(other.Path() + "/game/root.pfs");
  EXPECT_EQ(Open("a.png"), "far away");
}

// The root and its patches are opened by their OS path, which is never
// converted (read as Shift_JIS, the bytes of "é" would become "ﾃｩ"); sub-
// archives are found by engine names, converted and joined to the game
// folder.
TEST_F(ArchiveTest, RootByOsPathSubArchivesByEngineName) {
  SetCharsetMode(kCharsetShiftJis);
  // The folder bytes are UTF-8 and must reach the OS unchanged even though the charset mode is
  // Shift_JIS.
  const std::string folder = "g_caf\xC3\xA9";
  dir_.Write(folder + "/root.pfs", BuildArchive({{"a.txt", "root"}, {"b.txt", "root b"}}, 8));
  dir_.Write(folder + "/root.pfs.001", BuildArchive({{"b.txt", "patched"}}, 8));
  // 資料.pfs holding 表.txt, whose Shift_JIS name has 0x5C as a trail byte.
  dir_.Write("\xE8\xB3\x87\xE6\x96\x99.pfs", BuildArchive({{"\x95\x5C.txt", "sub"}}, 8));
  SetRootPackPath(folder + "/root.pfs");
  EXPECT_EQ(Open("a.txt"), "root");
  EXPECT_EQ(Open("b.txt"), "patched");
  // The engine name is in Shift_JIS bytes. It is converted to find the sub-archive written above,
  // and the 0x5C trail byte inside the entry name must not split the name.
  EXPECT_EQ(Open("\x8E\x91\x97\xBF\\\x95\x5C.txt"), "sub");  // 資料\表.txt
  // The same root given by an absolute path, with the caches cleared, again finds its patch.
  SetRootPackPath(dir_.Path() + "/" + folder + "/root.pfs");
  ClearPackCaches();
  EXPECT_EQ(Open("b.txt"), "patched");
}

}  // namespace
}  // namespace velmora
