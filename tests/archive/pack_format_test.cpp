// The archive format itself: keys, the bytes the writer produces for every
// version (built here by hand), and how the parser treats damaged files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <vector>

#include "archive/pack_index.h"
#include "archive/pack_key.h"
#include "archive_test_util.h"

namespace velmora {
namespace {

using test::BuildArchive;
using test::Le32;
using test::Pattern;

// Each key byte becomes two lowercase hex digits, high nibble first, so keys compare as ordinary
// hex text.
std::string Hex(const PackKey& key) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : key) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// This is a byte-by-byte reference for XorWithKey. Byte i uses key byte (phase + i) mod 20, so
// phase is where the data starts within the 20-byte key. With phase 25, byte 0 takes key[5].
void NaiveXor(std::string& bytes, const PackKey& key, std::size_t phase) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[(phase + i) % 20]);
}

TEST(PackKey, Sha1GivesTheStandardDigest) {
  EXPECT_EQ(Hex(Sha1Digest("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(Sha1Digest("", 0)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(PackKey, IndexKeyComesFromTheBuild) {
  // The build supplies this macro as hex text that may be uppercase, so it is lowercased before
  // comparing with Hex.
  std::string configured = VELMORA_TEST_INDEX_KEY;
  for (char& c : configured) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Hex(IndexKey()), configured);
}

TEST(PackKey, WordWiseXorMatchesBytewise) {
  PackKey key = Sha1Digest("key", 3);
  // The lengths lie on both sides of 64, and the phases include 20 and values far past it. Each
  // result must match NaiveXor exactly.
  for (std::size_t length : {0u, 1u, 19u, 40u, 63u, 64u, 65u, 200u, 1001u}) {
    for (std::size_t phase : {0u, 1u, 7u, 19u, 20u, 25u, 123457u}) {
      std::string data = Pattern(length, static_cast<unsigned>(length + phase));
      std::string expected = data;
      NaiveXor(expected, key, phase);
      XorWithKey(data.data(), data.size(), key, phase);
      ASSERT_EQ(data, expected) << "length " << length << " phase " << phase;
    }
  }
}

// One entry "a" holding "xyz", written by hand in each version's layout.
std::string HandMadeArchive(int version) {
  const std::string data = "xyz";
  // Version 0 has no index length. The header is pf0 followed by a 32-bit count, then fixed
  // 268-byte records: a 260-byte zero-padded name, an offset and a size. The data therefore starts
  // at 7 + 268.
  if (version == 0) {
    std::string record = "a" + std::string(259, '\0') + Le32({7 + 268, 3});
    return "pf0" + Le32({1}) + record + data;
  }
  std::string index;
  std::uint32_t offset = 0;
  // The index length does not depend on the offset's value; place it after.
  for (int pass = 0; pass < 2; ++pass) {
    if (version == 1) {
      index = Le32({0, 1, 1}) + "a" + Le32({offset, 3});
    } else if (version <= 5) {
      // Root directory (no ids), count, name, object: length 16, no ids,
      // empty volume path, offset, size.
      index = Le32({0, 1, 1}) + "a" + Le32({16, 0, 0, offset, 3});
    } else {
      // count, name, object (volume path, offset, size) at 9; directory at
      // 21 lists the object (start 9) and then the root, neither with ids.
      index = Le32({1, 1}) + "a" + Le32({0, offset, 3}) + Le32({2, 9, 0, 0, 0}) + Le32({21});
    }
    offset = static_cast<std::uint32_t>(7 + index.size());
  }
  std::string stored = index;
  std::string payload = data;
  // The data key is the SHA-1 of the plain index, taken before the index itself is scrambled, so
  // these two lines must stay in this order.
  if (IsDataScrambled(version)) NaiveXor(payload, Sha1Digest(index.data(), index.size()), 0);
  if (IsIndexScrambled(version)) NaiveXor(stored, IndexKey(), 0);
  return "pf" + std::string(1, static_cast<char>('0' + version)) + Le32({static_cast<std::uint32_t>(index.size())}) +
         stored + payload;
}

TEST(PackFormat, WriterAndReaderFollowTheLayoutOfEveryVersion) {
  for (int version = 0; version <= 9; ++version) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    std::string expected = HandMadeArchive(version);
    // The writer's output must equal the hand-built bytes exactly. The reader must then place the
    // entry at the last 3 bytes.
    EXPECT_EQ(BuildArchive({{"a", "xyz"}}, version), expected);

    CMemoryPackSource source(expected);
    auto info = ReadPackArchive(source, "x.pfs");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->entries.size(), 1u);
    const auto& entry = info->entries.at("a");
    EXPECT_EQ(entry.volumePath, "x.pfs");
    EXPECT_EQ(entry.offset, static_cast<std::int32_t>(expected.size() - 3));
    EXPECT_EQ(entry.size, 3);
    EXPECT_EQ(info->dataScrambled, IsDataScrambled(version));
    std::string bytes;
    ASSERT_TRUE(ReadPackEntry(source, *info, entry, bytes));
    EXPECT_EQ(bytes, "xyz");
  }
}

TEST(PackFormat, ExecutableStubFindsTheArchiveStart) {
  PackEntryList entries = {{"a.png", Pattern(50, 1)}, {"b\\c.txt", "hello"}};
  for (int version : {0, 5, 9}) {
    for (bool atEnd : {false, true}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " atEnd " << atEnd);
      std::string file = BuildArchive(entries, version, true, atEnd);
      ASSERT_EQ(file.substr(0, 2), "MZ");
      // Only the low 16 bits of the word at offset 28 are read. That is 64 when the start is held
      // there, and 0 when the start is in the last 4 bytes instead.
      std::uint32_t at28 = static_cast<unsigned char>(file[28]) | static_cast<unsigned char>(file[29]) << 8;
      EXPECT_EQ(at28, atEnd ? 0u : 64u);
      CMemoryPackSource source(file);
      PackHeader header;
      ASSERT_TRUE(ReadPackHeader(source, header));
      // Either way ReadPackHeader finds the archive at base 64, just after the stub.
      EXPECT_EQ(header.base, 64u);
      auto info = ReadPackArchive(source, "game.exe");
      ASSERT_TRUE(info);
      for (const auto& [name, data] : entries) {
        std::string bytes;
        ASSERT_TRUE(ReadPackEntry(source, *info, info->entries.at(name), bytes));
        EXPECT_EQ(bytes, data);
      }
    }
  }
}

TEST(PackFormat, DamagedFilesAreNotArchives) {
  std::string v9 = BuildArchive({{"a", "0123456789"}}, 9);
  std::string v0 = BuildArchive({{"a", "x"}, {"b", "y"}}, 0);
  std::string stub(64, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case fails differently: a cut header, a bad digit or magic, stubs that are malformed
  // (start past the end, start 0 in both places, too short to hold offset 28), a cut version-0
  // record, a count far beyond the file, an index length beyond the file, and a truncated archive.
  const Case cases[] = {
      {"empty", ""},
      {"header cut", "pf8\x01"},
      {"letter instead of digit", "pfa" + Le32({0})},
      {"wrong magic", "px8" + Le32({0})},
      {"M without Z", "MX" + std::string(60, '\0') + "pf8" + Le32({0})},
      {"MZ with start beyond the file", stub.substr(0, 28) + Le32({0x7FFFFFF0}) + stub.substr(32)},
      {"MZ with start 0 twice", stub + Le32({0})},
      {"MZ too short for offset 28", "MZ" + std::string(10, '\0')},
      {"version 0 record cut", v0.substr(0, 7 + 268 + 100)},
      {"version 0 hostile count", "pf0" + Le32({0xFFFFFFFF}) + std::string(300, 'x')},
      {"index longer than the file", "pf9" + Le32({0x7FFFFFFF}) + std::string(20, 'x')},
      {"truncated archive", v9.substr(0, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemoryPackSource source(c.bytes);
    EXPECT_FALSE(ReadPackArchive(source, "x.pfs"));
  }
}

TEST(PackFormat, EntriesOutsideTheFileAreDropped) {
  // Version 1 index by hand: "in" fits, "far" starts beyond the end, "long"
  // runs past it, "neg" has a negative size, "wrap" a negative offset.
  std::string index = Le32({0, 5});
  auto add = [&](const std::string& name, std::uint32_t offset, std::uint32_t size) {
    index += Le32({static_cast<std::uint32_t>(name.size())}) + name + Le32({offset, size});
  };
  std::uint32_t dataAt = 0;
  // The entries must be added in the same order in both passes so the index length, and with it
  // dataAt, stays the same. "DATA" is 4 bytes, so "long" overruns the file by one byte.
  for (int pass = 0; pass < 2; ++pass) {
    index = Le32({0, 5});
    add("in", dataAt, 4);
    add("far", 100000, 1);
    add("long", dataAt, 5);
    add("neg", dataAt, 0xFFFFFFFF);
    add("wrap", 0x80000000, 1);
    dataAt = static_cast<std::uint32_t>(7 + index.size());
  }
  std::string file = "pf1" + Le32({static_cast<std::uint32_t>(index.size())}) + index + "DATA";
  CMemoryPackSource source(file);
  std::vector<PackEntryOutside> outside;
  auto info = ReadPackArchive(source, "x.pfs", &outside);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->entries.size(), 1u);
  EXPECT_EQ(info->entries.count("in"), 1u);

  // The dropped ones are reported with the numbers as stored.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> reported;
  for (const PackEntryOutside& entry : outside) reported[entry.name] = {entry.offset, entry.size};
  const std::map<std::string, std::pair<std::int64_t, std::int64_t>> expected = {
      {"far", {100000, 1}}, {"long", {dataAt, 5}}, {"neg", {dataAt, -1}}, {"wrap", {INT32_MIN, 1}}};
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(outside.size(), 4u);
}

TEST(PackFormat, IndexThatEndsEarlyKeepsWhatWasRead) {
  // Version 2 index claiming three entries but holding one: the rest read
  // as default entries (empty name, offset 0, size 0).
  std::string index = Le32({0, 3, 1}) + "a" + Le32({16, 0, 0, 0, 2});
  std::string file = "pf2" + Le32({static_cast<std::uint32_t>(index.size())}) + index;
  CMemoryPackSource source(file);
  auto info = ReadPackArchive(source, "x.pfs");
  ASSERT_TRUE(info);
  // Both missing entries read as defaults under the same empty name, so the map holds two entries
  // and not three.
  EXPECT_EQ(info->entries.size(), 2u);
  EXPECT_EQ(info->entries.at("a").size, 2);
  EXPECT_EQ(info->entries.at("").size, 0);

  // A trailing-directory index cut short loses its directory: empty archive.
  std::string v6 = BuildArchive({{"a", "xyz"}}, 6);
  // This keeps the first 20 bytes of the version-6 index. That covers the count and name but not
  // the trailing directory, so the archive parses yet lists nothing.
  std::string cut = "pf6" + Le32({20}) + v6.substr(7, 20);
  CMemoryPackSource cutSource(cut);
  auto cutInfo = ReadPackArchive(cutSource, "x.pfs");
  ASSERT_TRUE(cutInfo);
  EXPECT_TRUE(cutInfo->entries.empty());
}

TEST(PackFormat, LongVersion0NameWithoutTerminatorStaysInItsField) {
  // The 260 name bytes fill the field with no zero byte. The name is read as exactly 260
  // characters, and the offset and size after it are still read correctly.
  std::string record = std::string(260, 'n') + Le32({7 + 268, 1});
  std::string file = "pf0" + Le32({1}) + record + "z";
  CMemoryPackSource source(file);
  auto info = ReadPackArchive(source, "x.pfs");
  ASSERT_TRUE(info);
  ASSERT_EQ(info->entries.size(), 1u);
  EXPECT_EQ(info->entries.begin()->first, std::string(260, 'n'));
}

TEST(PackFormat, LaterDuplicateNameWins) {
  for (int version : {0, 1, 4, 9}) {
    // Two entries share one name. For each version the one written second must be the one read.
    std::string file = BuildArchive({{"a", "first"}, {"a", "second"}}, version);
    CMemoryPackSource source(file);
    auto info = ReadPackArchive(source, "x.pfs");
    ASSERT_TRUE(info);
    std::string bytes;
    ASSERT_TRUE(ReadPackEntry(source, *info, info->entries.at("a"), bytes));
    EXPECT_EQ(bytes, "second") << "version " << version;
  }
}

TEST(PackFormat, WriterRefusesWhatTheFormatCannotHold) {
  PackWriteOptions options;
  std::string out, error;
  options.version = 0;
  // The writer refuses a 260-byte version-0 name even though the reader accepts one. It also
  // refuses a version past 9 and reports the reason in error.
  EXPECT_FALSE(BuildPackArchive({{std::string(260, 'n'), "x"}}, options, out, &error));
  EXPECT_FALSE(error.empty());
  options.version = 10;
  EXPECT_FALSE(BuildPackArchive({{"a", "x"}}, options, out, &error));
}

TEST(PackFormat, FileInfoSerializesWithoutIds) {
  CSerializer w;
  w.SetCompact(true);
  w.WriteObject(CPackFile::CFileInfo("v.pfs", 12, 34));
  std::string bytes = w.Finish();
  // In compact mode a file info is written as a 32-bit name length, the name, then offset and
  // size, with no ids between them.
  EXPECT_EQ(bytes.substr(0, 17), Le32({5}) + "v.pfs" + Le32({12, 34}));
}

}  // namespace
}  // namespace velmora
