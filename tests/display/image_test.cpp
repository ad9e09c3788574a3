/*
 * Tests for the PNG, JPEG and PSD decoders and for the loader set that resolves file names. Images
 * are built in memory with the encoders from image_fixtures and fed in through CMemoryFile or raw
 * byte pointers. Every Load, LoadWithText, LoadFromMemory and LoadFile call returns true on
 * failure. Byte-level helpers rewrite PNG and JPEG headers, or cut scans out of a JPEG, to make
 * damaged files, and table-driven cases check each format's pixel values and refusals.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "display/image_loader.h"
#include "display/jpeg.h"
#include "display/memory_file.h"
#include "display/png.h"
#include "display/psd.h"
#include "host/file.h"
#include "image_fixtures.h"
#include "support/test_support.h"

namespace velmora {
namespace {

using test::EncodeJpeg;
using test::EncodePng;
using test::EncodePsd;
using test::JpegMode;
using test::PngPicture;

// Rewrites a PNG's IHDR size (with a valid CRC).
std::string WithSize(std::string png, std::uint32_t width, std::uint32_t height) {
  // Stores a value big-endian at the given offset, as PNG fields are stored.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  // IHDR data starts at 16: 8 signature bytes, a 4-byte length and the 4-byte type. Width comes
  // first, then height at 20.
  put(16, width);
  put(20, height);
  // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and sits right after
  // them at 12 + 17 = 29.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  put(29, static_cast<std::uint32_t>(crc));
  return png;
}

TEST(Png, EveryColourTypeGivesItsFormat) {
  struct Case {
    const char* name;
    PngPicture picture;
    int format;
    std::vector<std::uint32_t> pixels;  // GetPixel of the first row
  } cases[] = {
      {"gray8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x10, 0xF0}}, kFormatGray8, {0x10, 0xF0}},
      {"gray1", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}}, kFormatGray8, {0xFF, 0, 0xFF}},
      {"gray4", {2, 1, PNG_COLOR_TYPE_GRAY, 4, {0x1F}}, kFormatGray8, {0x11, 0xFF}},
      {"gray16", {2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}}, kFormatGray8,
       {0x12, 0xAB}},
      {"gray8 tRNS", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x10, 0xF0}, {}, {}, 0x10}, kFormatGray8,
       {0x10, 0xF0}},
      {"rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}}, kFormatOpaque,
       {0xFF0A141E, 0xFF28323C}},
      {"rgb8 tRNS",
       {2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {}, {}, -1, 0x0A141E},
       kFormatOpaque, {0xFF0A141E, 0xFF28323C}},
      {"rgb16", {1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 0, 2, 0, 3, 0}}, kFormatOpaque, {0xFF010203}},
      {"palette",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {1, 2, 3, 200, 100, 50}}, kFormatOpaque,
       {0xFFC86432, 0xFF010203}},
      {"palette4 tRNS",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10}, {1, 2, 3, 200, 100, 50}, {0x80}},
       kFormatAlpha, {0xFFC86432, 0x80010203}},
      {"gray alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x80, 0x40}}, kFormatAlpha,
       {0x40808080}},
      {"gray alpha16", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x80, 0, 0x40, 0}}, kFormatAlpha,
       {0x40808080}},
      {"rgba8", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}}, kFormatAlpha, {0x04010203}},
      {"rgba16", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 9, 2, 9, 3, 9, 4, 9}}, kFormatAlpha,
       {0x04010203}},
  };
  CPng png;
  for (const Case& c : cases) {
    CMemoryFile file(EncodePng(c.picture));
    CSurface surface;
    ASSERT_FALSE(png.Load(&surface, file)) << c.name;
    EXPECT_EQ(surface.GetFormat(), c.format) << c.name;
    EXPECT_EQ(surface.GetWidth(), c.picture.width);
    for (std::size_t x = 0; x < c.pixels.size(); ++x) {
      // GetPixel reports 0xAARRGGBB. For palette4 tRNS, index 0 takes alpha 0x80 from the table,
      // while index 1, which has no entry, stays 255.
      EXPECT_EQ(surface.GetPixel({static_cast<int>(x), 0}), c.pixels[x]) << c.name << " x=" << x;
    }
  }
}

TEST(Png, InterlacedImageDecodesWhole) {
  PngPicture picture{5, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8};
  // Pixel i carries the bytes 4i, 4i+1, 4i+2 and 4i+3 as r, g, b and a, so every Adam7 pass can be
  // checked against its own position.
  for (int i = 0; i < 25; ++i) {
    for (int k = 0; k < 4; ++k) picture.rows.push_back(static_cast<std::uint8_t>(i * 4 + k));
  }
  picture.interlaced = true;
  CMemoryFile file(EncodePng(picture));
  CSurface surface;
  ASSERT_FALSE(CPng().Load(&surface, file));
  for (int i = 0; i < 25; ++i) {
    std::uint32_t r = i * 4, g = r + 1, b = r + 2, a = r + 3;
    EXPECT_EQ(surface.GetPixel({i % 5, i / 5}), a << 24 | r << 16 | g << 8 | b) << i;
  }
}

TEST(Png, TextChunksAndHeaderOnlyReads) {
  PngPicture picture{1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}};
  picture.texts = {{"Title", "a picture"}, {"Comment", "made here"}};
  CMemoryFile file(EncodePng(picture));
  CPng::TextMap texts{{"stale", "x"}};
  CPng png;
  // A null surface reads only the text chunks. The stale entry must be gone afterwards, so the map
  // is replaced rather than merged.
  ASSERT_FALSE(png.LoadWithText(nullptr, file, &texts));
  EXPECT_EQ(texts, picture.texts);
  CSurface surface;
  ASSERT_FALSE(png.LoadWithText(&surface, file, &texts));
  EXPECT_EQ(texts, picture.texts);
  EXPECT_EQ(surface.GetPixel({0, 0}), 7u);
  CPng whole(true);  // the read-whole-file-first option decodes the same
  CSurface again;
  ASSERT_FALSE(whole.LoadWithText(&again, file, &texts));
  EXPECT_EQ(again.GetPixel({0, 0}), 7u);
}

TEST(Png, SaveRoundTripsEveryFormat) {
  for (int format : {kFormatGray8, kFormatOpaque, kFormatAlpha}) {
    CSurface surface;
    ASSERT_FALSE(surface.Create(3, 2, format, 0));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3 * surface.GetBytesPerPixel(); ++x) {
        surface.GetRow(y)[x] = static_cast<std::uint8_t>(y * 50 + x * 7 + 1);
      }
    }
    std::string bytes;
    CPng png;
    ASSERT_FALSE(png.SaveWithText(surface, bytes, {{"Software", "velmora"}}));
    CMemoryFile file(bytes);
    CSurface loaded;
    CPng::TextMap texts;
    ASSERT_FALSE(png.LoadWithText(&loaded, file, &texts));
    EXPECT_EQ(texts.at("Software"), "velmora");
    EXPECT_EQ(loaded.GetFormat(), format);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        std::uint32_t expected = surface.GetPixel({x, y});
        // Opaque surfaces are saved without their fourth byte, so the reloaded pixel has alpha 255
        // whatever was stored there.
        if (format == kFormatOpaque) expected |= 0xFF000000u;  // the fourth byte is dropped
        EXPECT_EQ(loaded.GetPixel({x, y}), expected) << format;
      }
    }
  }
  CSurface empty;
  std::string out;
  // Saving a surface that was never created is expected to fail.
  EXPECT_TRUE(CPng().Save(empty, out));
}

TEST(Png, DamagedFilesAreRefused) {
  PngPicture picture{16, 16, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint8_t>(16 * 16 * 3, 0x55)};
  std::string good = EncodePng(picture);
  std::string badCrc = good;
  // The last 12 bytes are IEND and the 4 before them are the IDAT CRC, so size − 20 falls inside
  // the IDAT data.
  badCrc[good.size() - 20] ^= 0x5A;  // inside IDAT
  std::string wrongIhdr = good;
  // Offset 12 is the first letter of the first chunk's type, so the file no longer starts with
  // IHDR.
  wrongIhdr[12] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"signature only", good.substr(0, 8)},
      {"truncated", good.substr(0, good.size() / 2)},
      {"no end", good.substr(0, good.size() - 12)},
      {"bad crc", badCrc},
      {"not IHDR", wrongIhdr},
      {"jpeg", EncodeJpeg(1, 1, 1, {0})},
      {"huge", WithSize(good, 100000, 100000)},
      {"chunk longer than the file", good.substr(0, 33) + std::string("\x60\0\0\0", 4) +
                                         good.substr(37)},
      {"zero width", WithSize(good, 0, 16)},
  };
  CPng png;
  for (const Case& c : cases) {
    CMemoryFile file(c.bytes);
    CSurface surface;
    EXPECT_TRUE(png.Load(&surface, file)) << c.name;
  }
}

// Offsets of a JPEG's scans (SOS markers). Header segments are walked by
// their lengths; inside entropy-coded data 0xFF is always stuffed, so a
// plain search finds the later scans.
std::vector<std::size_t> JpegScans(const std::string& jpeg) {
  std::vector<std::size_t> scans;
  // Scanning starts after the 2-byte SOI. Each header segment is skipped by its big-endian length
  // until the first SOS.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    if (static_cast<unsigned char>(jpeg[at + 1]) == 0xDA) break;
    at += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  // After the first SOS, a byte search for FF DA finds each later scan start.
  for (; at + 1 < jpeg.size(); ++at) {
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF &&
        static_cast<unsigned char>(jpeg[at + 1]) == 0xDA) {
      scans.push_back(at);
    }
  }
  return scans;
}

// Rewrites the picture size in a JPEG's frame header.
std::string WithJpegSize(std::string jpeg, unsigned width, unsigned height) {
  std::size_t at = 2;
  while (at + 9 <= jpeg.size()) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    // Handles SOF0, SOF1 and SOF2. After the marker and length comes one precision byte, so height
    // sits at +5..+6 and width at +7..+8.
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width);
      break;
    }
    at += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  return jpeg;
}

// A busy picture, so its scans are long enough to cut in the middle.
std::vector<std::uint8_t> Busy(int width, int height, int components) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * components);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 7 * 91);
  return pixels;
}

TEST(Jpeg, ColourGrayAndAlphaPlane) {
  // Flat 8x8 blocks survive quality 100 within a step or two.
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 64; ++i) rgb.insert(rgb.end(), {200, 100, 50});
  std::string colour = EncodeJpeg(8, 8, 3, rgb);
  CJpg jpg;
  CSurface surface;
  CMemoryFile file(colour);
  ASSERT_FALSE(jpg.Load(&surface, file));
  EXPECT_EQ(surface.GetFormat(), kFormatOpaque);
  const std::uint8_t* px = surface.GetRow(3) + 4 * 5;
  // Memory holds B, G, R, then 255 for an opaque JPEG, and quality 100 keeps the flat colour
  // within 2 steps.
  EXPECT_NEAR(px[0], 50, 2);  // blue, green, red, 255
  EXPECT_NEAR(px[1], 100, 2);
  EXPECT_NEAR(px[2], 200, 2);
  EXPECT_EQ(px[3], 255);

  std::string gray = EncodeJpeg(8, 8, 1, std::vector<std::uint8_t>(64, 90));
  CSurface graySurface;
  ASSERT_FALSE(jpg.LoadFromMemory(&graySurface, reinterpret_cast<const std::uint8_t*>(gray.data()),
                                  gray.size()));
  EXPECT_EQ(graySurface.GetFormat(), kFormatGray8);
  EXPECT_NEAR(static_cast<int>(graySurface.GetPixel({7, 7})), 90, 1);

  std::vector<std::uint8_t> alphaPixels(64, 0);
  for (int i = 32; i < 64; ++i) alphaPixels[i] = 255;  // top half clear, bottom opaque
  std::string alpha = EncodeJpeg(8, 8, 1, alphaPixels);
  auto bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
  for (int round = 0; round < 2; ++round) {  // the alpha buffer is reused
    CSurface withAlpha;
    // The gray alpha JPEG becomes the alpha channel: rows 0–3 are clear and rows 4–7 opaque, with
    // tolerance for JPEG rounding.
    ASSERT_FALSE(jpg.LoadFromMemory(&withAlpha, bytes(colour), colour.size(), bytes(alpha),
                                    alpha.size()));
    EXPECT_EQ(withAlpha.GetFormat(), kFormatAlpha);
    EXPECT_LE(withAlpha.GetRow(0)[3], 3);
    EXPECT_GE(withAlpha.GetRow(7)[3], 252);
    EXPECT_NEAR(withAlpha.GetRow(7)[2], 200, 2);
  }

  // An alpha plane stored in colour gives its luminance.
  std::vector<std::uint8_t> alphaRgb;
  for (std::uint8_t a : alphaPixels) alphaRgb.insert(alphaRgb.end(), {a, a, a});
  std::string colourAlpha = EncodeJpeg(8, 8, 3, alphaRgb);
  CSurface withColourAlpha;
  ASSERT_FALSE(jpg.LoadFromMemory(&withColourAlpha, bytes(colour), colour.size(),
                                  bytes(colourAlpha), colourAlpha.size()));
  EXPECT_LE(withColourAlpha.GetRow(0)[3], 3);
  EXPECT_GE(withColourAlpha.GetRow(7)[3], 252);

  // Sides of 16384 pixels are accepted, one more is not.
  for (auto [w, h] : {std::pair{16384, 1}, std::pair{1, 16384}}) {
    // A single gray row or column of 16384 samples must decode, and the surface takes the width of
    // the image.
    std::string edge = EncodeJpeg(w, h, 1, std::vector<std::uint8_t>(16384, 90));
    CSurface s;
    EXPECT_FALSE(jpg.LoadFromMemory(&s, bytes(edge), edge.size())) << w << "x" << h;
    EXPECT_EQ(s.GetWidth(), w);
  }

  // Cut inside a scan, then closed with an end marker as if nothing were missing.
  auto cutInScan = [](const std::string& jpeg, std::size_t scan) {
    std::vector<std::size_t> scans = JpegScans(jpeg);
    // The cut lands halfway between this scan's start and the next one, or the end of the file
    // minus the 2-byte EOI for the last scan.
    std::size_t end = scan + 1 < scans.size() ? scans[scan + 1] : jpeg.size() - 2;
    return jpeg.substr(0, (scans.at(scan) + end) / 2) + "\xFF\xD9";
  };
  const std::string busy = EncodeJpeg(32, 32, 3, Busy(32, 32, 3));
  const std::string busyAlpha = EncodeJpeg(32, 32, 1, Busy(32, 32, 1));
  const std::string progressive =
      EncodeJpeg(32, 32, 3, Busy(32, 32, 3), 90, JpegMode::kProgressive);
  const std::vector<std::size_t> scans = JpegScans(progressive);
  ASSERT_GE(scans.size(), 3u);
  // The first scan holds the upper bits of every DC value; a later one
  // refines them. Without the first, the refinement comes out of order.
  const std::string noDcScan = progressive.substr(0, scans[0]) + progressive.substr(scans[1]);
  // Scans DC Y, DC Cb, DC Cr, AC Y, AC Cb, AC Cr: without both Cb scans the
  // order stays sound, yet Cb has no data at all.
  const std::string apart = EncodeJpeg(32, 32, 3, Busy(32, 32, 3), 90, JpegMode::kComponentScans);
  const std::vector<std::size_t> apartScans = JpegScans(apart);
  ASSERT_EQ(apartScans.size(), 6u);
  // Keeps scans 0, 2, 3 and 5 and drops scan 1 (Cb DC) and scan 4 (Cb AC), so no Cb data remains.
  const std::string noCb = apart.substr(0, apartScans[1]) +
                           apart.substr(apartScans[2], apartScans[4] - apartScans[2]) +
                           apart.substr(apartScans[5]);
  CSurface apartSurface;
  EXPECT_FALSE(jpg.LoadFromMemory(&apartSurface, bytes(apart), apart.size()));  // whole, it loads

  struct Refusal {
    const char* name;
    std::string image, alphaPlane;
    bool withAlpha;
    bool beforePixels;  // refused on the header: no surface is made
  } refusals[] = {
      {"alpha of another size", colour, EncodeJpeg(4, 8, 1, std::vector<std::uint8_t>(32, 1)), true,
       true},
      {"gray image with alpha", gray, alpha, true, true},
      {"damaged alpha", colour, alpha.substr(0, 30), true, true},
      {"truncated", colour.substr(0, colour.size() / 2), "", false, false},
      {"no SOI", colour.substr(2), "", false, true},
      {"one byte", colour.substr(0, 1), "", false, true},
      {"png", EncodePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, {0}}), "", false, true},
      {"header only", colour.substr(0, 200), "", false, false},
      {"16384x8192 declared by a few hundred bytes", WithJpegSize(colour, 16384, 8192), "", false,
       true},
      {"16385 wide", EncodeJpeg(16385, 1, 1, std::vector<std::uint8_t>(16385, 90)), "", false,
       true},
      {"16385 high", EncodeJpeg(1, 16385, 1, std::vector<std::uint8_t>(16385, 90)), "", false,
       true},
      {"cut in the scan, then an end marker", cutInScan(busy, 0), "", false, false},
      {"alpha cut in the scan, then an end marker", busy, cutInScan(busyAlpha, 0), true, true},
      {"progressive cut in a scan, then an end marker", cutInScan(progressive, 2), "", false, true},
      {"progressive without its first DC scan", noDcScan, "", false, true},
      {"progressive without any scan of one component", noCb, "", false, true},
  };
  for (const Refusal& r : refusals) {
    CSurface s;
    // Cases without alpha pass nullptr, with a size of 0 from their empty plane string.
    EXPECT_TRUE(jpg.LoadFromMemory(&s, bytes(r.image), r.image.size(),
                                   r.withAlpha ? bytes(r.alphaPlane) : nullptr,
                                   r.alphaPlane.size()))
        << r.name;
    if (r.beforePixels) {
      EXPECT_EQ(s.GetWidth(), 0) << r.name;
    }
  }
}

// Planes r, g, b[, a] of a 3x2 image.
std::vector<std::uint8_t> PsdPlanes(int channels, std::uint8_t alpha = 255) {
  std::vector<std::uint8_t> planes;
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < 6; ++i) {
      // Channel c sample i is c·60 + i, and the alpha plane uses the given value, so pixel (2, 1)
      // (index 5) is r 5, g 65, b 125.
      planes.push_back(c == 3 ? alpha : static_cast<std::uint8_t>(c * 60 + i));
    }
  }
  return planes;
}

TEST(Psd, RawAndRunLengthComposites) {
  for (bool rle : {false, true}) {
    for (int channels : {3, 4}) {
      CMemoryFile file(EncodePsd(channels, 3, 2, rle, PsdPlanes(channels)));
      CSurface surface;
      ASSERT_FALSE(CPsdLoader().Load(&surface, file)) << rle << channels;
      EXPECT_EQ(surface.GetFormat(), channels == 3 ? kFormatOpaque : kFormatAlpha);
      EXPECT_EQ(surface.GetPixel({2, 1}), 0xFF05417Du);  // r 5, g 65, b 125, opaque
    }
  }
  // Runs: a row of one value packs as a repeat.
  std::vector<std::uint8_t> flat(3 * 40 * 2, 9);
  // Each 40-byte row of the value 9 packs into one repeat header and one byte.
  CMemoryFile runs(EncodePsd(3, 40, 2, true, flat));
  CSurface surface;
  ASSERT_FALSE(CPsdLoader().Load(&surface, runs));
  EXPECT_EQ(surface.GetPixel({39, 1}), 0xFF090909u);
}

TEST(Psd, AlphaRules) {
  // All alpha 0: shown opaque.
  CMemoryFile clear(EncodePsd(4, 3, 2, false, PsdPlanes(4, 0)));
  CSurface surface;
  ASSERT_FALSE(CPsdLoader().Load(&surface, clear));
  // Every alpha sample is 0 here, and the loader is expected to show the image opaque instead.
  EXPECT_EQ(surface.GetPixel({0, 0}) >> 24, 255u);

  // White matte removal: alpha 128 keeps red 255 and turns red 128 into 1.
  std::vector<std::uint8_t> planes = {255, 128, 0, 0, 0, 0, 128, 128};  // r, g, b, a planes
  struct Case {
    bool removeMatte;
    std::uint32_t first, second;
  } cases[] = {{true, 0x80FF0000u, 0x80010000u}, {false, 0x80FF0000u, 0x80800000u}};
  for (const Case& c : cases) {
    CMemoryFile file(EncodePsd(4, 2, 1, false, planes));
    CSurface s;
    ASSERT_FALSE(CPsdLoader(c.removeMatte).Load(&s, file));
    EXPECT_EQ(s.GetPixel({0, 0}), c.first);
    EXPECT_EQ(s.GetPixel({1, 0}), c.second);
  }
  CMemoryFile opaque(EncodePsd(4, 2, 1, false, {0, 0, 0, 0, 255, 255, 0, 255}));
  CSurface s;
  ASSERT_FALSE(CPsdLoader().Load(&s, opaque));
  // Alpha is 0 and 255 here, not all zero, so the all-zero rule does not apply and the first pixel
  // keeps alpha 0.
  EXPECT_EQ(s.GetPixel({0, 0}), 0x000000FFu);  // alpha 0 pixels keep alpha 0
  EXPECT_EQ(s.GetPixel({1, 0}), 0xFF0000FFu);
}

TEST(Psd, RefusedFiles) {
  std::string good = EncodePsd(3, 3, 2, false, PsdPlanes(3));
  std::string rle = EncodePsd(3, 3, 2, true, PsdPlanes(3));
  std::string overrun = rle;
  // Each 3-byte row packs as a literal header plus 3 bytes, so size − 4 is the last row's header,
  // now claiming 128 bytes.
  overrun[overrun.size() - 4] = 0x7F;  // a literal run far longer than the row
  std::string bigCount = rle;
  // 26 header bytes, 4 for the colour data length, 8 for the resources length and its filler, 4
  // for layers and 2 for compression.
  const std::size_t table = 26 + 4 + 8 + 4 + 2;  // start of the row table
  // The high byte of the first row's count becomes 0x7F, claiming roughly 32 KiB of packed data
  // for a 3-byte row.
  bigCount[table] = 0x7F;  // first row claims 32 KiB of data
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"16-bit", EncodePsd(3, 3, 2, false, PsdPlanes(3), 16)},
      {"cmyk", EncodePsd(3, 3, 2, false, PsdPlanes(3), 8, 4)},
      {"grayscale", EncodePsd(3, 3, 2, false, PsdPlanes(3), 8, 1)},
      {"5 channels", EncodePsd(5, 3, 2, false, std::vector<std::uint8_t>(30, 1))},
      {"short raw data", good.substr(0, good.size() - 1)},
      {"short header", good.substr(0, 20)},
      {"signature", "8BPX" + good.substr(4)},
      {"run-length overrun", overrun},
      {"row table past the data", bigCount},
      {"table cut", rle.substr(0, table + 5)},
      {"zero size", EncodePsd(3, 0, 0, false, {})},
      {"huge", EncodePsd(3, 60000, 60000, false, {})},
  };
  for (const Case& c : cases) {
    CMemoryFile file(c.bytes);
    CSurface surface;
    EXPECT_TRUE(CPsdLoader().Load(&surface, file)) << c.name;
  }
}

class Loaders : public ::testing::Test {
 protected:
  // The temporary directory serves as the data folder for the standard loader set for the lifetime
  // of each test.
  Loaders() : folders_(dir_.Path()) {
    loaders_ = CImageLoaders::MakeStandard(std::make_shared<CFileFactory>());
  }
  test::TempDir dir_;
  test::ScopedDataFolders folders_;
  std::unique_ptr<CImageLoaders> loaders_;
};

TEST_F(Loaders, ResolvesNamesByExtensionTrialAndAddedExtensions) {
  std::string png = EncodePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, {1}});
  std::string jpg = EncodeJpeg(1, 1, 1, {200});
  // Both extension spellings must resolve, showing that extension matching ignores case.
  dir_.Write("title.PNG", png);
  dir_.Write("title.Png", png);
  // PNG data under a .jpg name still loads as Gray8, so the loader does not rely on the extension
  // alone.
  dir_.Write("fake.jpg", png);  // PNG data under a JPEG name
  dir_.Write("bg.jpg", jpg);
  dir_.Write("bg.psd", EncodePsd(3, 1, 1, false, {1, 2, 3}));
  dir_.Write("only.psd", EncodePsd(3, 1, 1, false, {1, 2, 3}));
  dir_.Write("broken.png", png.substr(0, 20));
  struct Case {
    const char* name;
    bool fails;
    int format;
  } cases[] = {
      {"title.PNG", false, kFormatGray8}, {"title.Png", false, kFormatGray8},
      {"fake.jpg", false, kFormatGray8},  {"bg", false, kFormatGray8},  // bg.jpg before bg.psd
      {"only", false, kFormatOpaque},     {"missing", true, 0},
      {"broken.png", true, 0},            {"broken", true, 0},
  };
  for (const Case& c : cases) {
    CSurface surface;
    EXPECT_EQ(loaders_->LoadFile(surface, c.name), c.fails) << c.name;
    if (!c.fails) {
      EXPECT_EQ(surface.GetFormat(), c.format) << c.name;
    }
  }
  // Adding a loader the set already holds is refused, and the count stays at the three standard
  // loaders.
  EXPECT_TRUE(loaders_->AddLoader(loaders_->Loaders()[0]));
  EXPECT_EQ(loaders_->Loaders().size(), 3u);
}

}  // namespace
}  // namespace velmora
