/*
 * Checks the save file wrapper. A stream passed through EncodeSaveFile comes back from
 * DecodeSaveFile with its kind, version 1002 and the trailing-directory layout. Hand-built version
 * 1000 and 1001 files decode to their raw stream in their own layouts. Damaged variants of a good
 * file, from empty input to single flipped bits, are all refused.
 */
#include <gtest/gtest.h>

#include "save/save_file.h"

namespace velmora {
namespace {

TEST(SaveFile, RoundTripAndOlderVersions) {
  std::string stream = "stream bytes \x01\x02";
  DecodedSaveFile out;
  std::string error;
  ASSERT_TRUE(DecodeSaveFile(EncodeSaveFile('G', stream), out, error)) << error;
  EXPECT_EQ(out.kind, 'G');
  EXPECT_EQ(out.version, 1002);
  EXPECT_EQ(out.stream, stream);
  EXPECT_EQ(out.layout, CSerializer::kTrailingDirectory);

  // 1000 and 1001 hold the stream uncompressed, in their own layouts.
  for (int version : {1000, 1001}) {
    std::string file = "BOWS";
    // The version follows the four-byte magic as little-endian bytes, low byte first.
    for (int i = 0; i < 4; ++i) file += static_cast<char>((version >> (8 * i)) & 0xFF);
    file += "raw";
    ASSERT_TRUE(DecodeSaveFile(file, out, error));
    EXPECT_EQ(out.stream, "raw");
    EXPECT_EQ(out.layout, version == 1000 ? CSerializer::kInlineHeaders : CSerializer::kTrailingDirectory);
  }
}

TEST(SaveFile, DamagedFilesAreRefusedWhole) {
  std::string good = EncodeSaveFile('X', std::string(3000, 'a') + "tail");
  DecodedSaveFile out;
  std::string error;
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"short", "BOWX"},
      {"foreign", "ZIP" + good.substr(3)},
      {"old version", good.substr(0, 4) + std::string("\xE7\x03\0\0", 4) + good.substr(8)},
      {"truncated", good.substr(0, good.size() - 5)},
      {"header only", good.substr(0, 12)},
      {"trailing bytes", good + "x"},
  };
  // Bytes 8 to 11 act as the stored length, low byte first: bumping byte 8 makes it disagree, and
  // 0x7F in byte 11 makes it huge.
  std::string lengthLie = good;
  lengthLie[8] = static_cast<char>(lengthLie[8] + 1);
  cases.emplace_back("stored length differs", lengthLie);
  std::string huge = good;
  huge[11] = '\x7F';
  cases.emplace_back("huge stored length", huge);
  // Each seventh byte past the 12-byte header has bit 0x10 flipped, one file per position.
  for (std::size_t i = 12; i < good.size(); i += 7) {
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x10);
    cases.emplace_back("bit flip at " + std::to_string(i), flipped);
  }
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(DecodeSaveFile(bytes, out, error)) << name;
  }
}

}  // namespace
}  // namespace velmora
