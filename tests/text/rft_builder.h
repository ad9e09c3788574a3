// Writes .rft files for the tests: a magic, an index over a code table (cut
// after the last entry used unless the whole table is asked for) and the data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {

struct RftContents {
  std::string magic;  // "rft0" ... "rft3"
  int table;          // as RftEntryIndex numbers them
  // Index slot -> entry bytes. For rft3 slot 0 is the FONT text.
  std::map<std::int64_t, std::string> entries;
  bool fullIndex = false;
};
std::string BuildRft(const RftContents& contents);

// A PNG of 8-bit coverage rows (gray) or B, G, R, A pixels (colour).
std::string GrayPng(int width, int height, const std::vector<std::uint8_t>& pixels);
std::string BgraPng(int width, int height, const std::vector<std::uint32_t>& argb);

}  // namespace velmora::test
