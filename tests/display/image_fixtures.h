// Small images made by the tests: PNG of any colour type, JPEG, PSD.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {

struct PngPicture {
  PngPicture(int width, int height, int colorType, int bitDepth, std::vector<std::uint8_t> rows = {},
          std::vector<std::uint8_t> palette = {}, std::vector<std::uint8_t> paletteAlpha = {},
          int transparentGray = -1, long transparentRgb = -1)
      : width(width), height(height), colorType(colorType), bitDepth(bitDepth),
        rows(std::move(rows)), palette(std::move(palette)), paletteAlpha(std::move(paletteAlpha)),
        transparentGray(transparentGray), transparentRgb(transparentRgb) {}

  int width;
  int height;
  int colorType;  // PNG_COLOR_TYPE_*
  int bitDepth;
  std::vector<std::uint8_t> rows;          // packed rows, as PNG stores them
  std::vector<std::uint8_t> palette;       // r, g, b triples
  std::vector<std::uint8_t> paletteAlpha;  // tRNS of a palette image
  int transparentGray;                     // tRNS of a gray image
  long transparentRgb;                     // tRNS of an RGB image, 0xRRGGBB
  std::map<std::string, std::string> texts;
  bool interlaced = false;
};
std::string EncodePng(const PngPicture& picture);

enum class JpegMode {
  kBaseline,
  kProgressive,     // libjpeg's usual progressive scans, DC in two steps
  kComponentScans,  // progressive: per component one DC scan, then per component one AC scan
};

// `pixels`: gray bytes (components 1) or r, g, b (components 3).
std::string EncodeJpeg(int width, int height, int components,
                       const std::vector<std::uint8_t>& pixels, int quality = 100,
                       JpegMode mode = JpegMode::kBaseline);

// `planes`: channel-major samples (r, g, b[, a] planes of width x height).
std::string EncodePsd(int channels, int width, int height, bool runLength,
                      const std::vector<std::uint8_t>& planes, int depth = 8, int mode = 3);

}  // namespace velmora::test
