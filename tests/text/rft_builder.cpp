/*
 * Builds test inputs as byte strings. BuildRft lays out an rft file as a four-byte magic, then an
 * index of two little-endian 32-bit words (offset, length) per slot, then the entry bytes in slot
 * order. GrayPng and BgraPng fill a surface row by row and save it as PNG.
 */
#include "rft_builder.h"

#include <cstring>

#include "display/png.h"
#include "text/le_bytes.h"
#include "text/rendered_font_file.h"

namespace velmora::test {

std::string BuildRft(const RftContents& contents) {
  std::int64_t slots = contents.fullIndex ? RftEntryCount(contents.table)
                       : contents.entries.empty() ? 0
                                              : contents.entries.rbegin()->first + 1;
  std::string out = contents.magic;
  std::string data;
  // Offsets count from the file start and assume a four-byte magic. For a single entry "ok",
  // dataStart is 4 + 8 = 12 and the whole file is 14 bytes.
  std::size_t dataStart = 4 + 8 * static_cast<std::size_t>(slots);
  std::string index;
  for (std::int64_t slot = 0; slot < slots; ++slot) {
    auto entry = contents.entries.find(slot);
    if (entry == contents.entries.end()) {
      // A slot with no entry gets offset 0 and length 0.
      AppendLeU32(index, 0);
      AppendLeU32(index, 0);
      continue;
    }
    AppendLeU32(index, static_cast<std::uint32_t>(dataStart + data.size()));
    AppendLeU32(index, static_cast<std::uint32_t>(entry->second.size()));
    data += entry->second;
  }
  return out + index + data;
}

std::string GrayPng(int width, int height, const std::vector<std::uint8_t>& pixels) {
  CSurface surface;
  surface.Create(width, height, kFormatGray8, 0);
  // Only width bytes per row are copied, because the surface's rows may be longer. pixels must
  // hold width * height bytes.
  for (int y = 0; y < height; ++y) std::memcpy(surface.GetRow(y), &pixels[y * width], width);
  std::string out;
  CPng().Save(surface, out);
  return out;
}

std::string BgraPng(int width, int height, const std::vector<std::uint32_t>& argb) {
  CSurface surface;
  surface.Create(width, height, kFormatAlpha, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = argb[y * width + x];
      std::uint8_t* p = surface.GetRow(y) + 4 * x;
      p[0] = v & 0xFF;
      p[1] = (v >> 8) & 0xFF;
      p[2] = (v >> 16) & 0xFF;
      p[3] = v >> 24;
    }
  }
  std::string out;
  CPng().Save(surface, out);
  return out;
}

}  // namespace velmora::test
