// Shared by the text tests: a game folder with small pre-rendered fonts and a
// renderer over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/image_loader.h"
#include "host/file.h"
#include "rft_builder.h"
#include "support/test_support.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text/rendered_font.h"
#include "text/rendered_font_file.h"

namespace velmora::test {

// The letter A of the test fonts, 3 x 4 coverage:
//   .  #  .
//   #  +  #      # = 255, + = 128
//   #  +  #
//   #  .  #
inline const std::vector<std::uint8_t> kGlyphA = {0,   255, 0,   255, 128, 255,
                                                  255, 128, 255, 255, 0,   255};

// Pixel (x, y) of a cell as 0xAARRGGBB.
inline std::uint32_t Px(const CFontRenderer::CClippedSurface& cell, int x, int y) {
  return cell.surface->GetPixel(
      {static_cast<int>(cell.rect.left) + x, static_cast<int>(cell.rect.top) + y});
}

// Pre-rendered fonts in a temporary game folder (rft3, Unicode table):
//   "t" size 4: the letter A; underline top 3 size 1, strikeout top 1 size 1.
//   "c" size 4: the letter A; bars that reach outside the cell.
class TextFixture : public ::testing::Test {
 protected:
  TextFixture() : folders_(dir_.Path()) {
    files_ = std::make_shared<CFileFactory>();
    loaders_ = std::shared_ptr<CImageLoaders>(CImageLoaders::MakeStandard(files_));
    ClearGlyphCache();
    SetGlyphCacheBudget(0);
    ForgetRft3Tables();
    WriteFont("t_4.rft", "UNDERSCORE_SIZE=1\nUNDERSCORE_POSITION=3\nSTRIKEOUT_SIZE=1\n"
                         "STRIKEOUT_POSITION=1\n",
              GrayPng(3, 4, kGlyphA));
    WriteFont("c_4.rft", "UNDERSCORE_SIZE=5\nUNDERSCORE_POSITION=3\nSTRIKEOUT_SIZE=3\n"
                         "STRIKEOUT_POSITION=-2\n",
              GrayPng(3, 4, kGlyphA));
  }

  // An rft3 Unicode font whose only glyph is the letter A.
  void WriteFont(const std::string& name, const std::string& fontKeys, const std::string& picture) {
    RftContents contents{"rft3", 3, {{0, "[FONT]\nCHARSET=UTF-8\n" + fontKeys}}};
    contents.entries[RftEntryIndex(3, 'A')] = picture;
    dir_.Write(name, BuildRft(contents));
  }

  std::shared_ptr<CRenderedFont> NewRenderedFont(int mode = 2) {
    return std::make_shared<CRenderedFont>(
        loaders_, std::make_shared<CRenderedFontFile>(files_, mode), mode);
  }
  static CFontRenderer::SurfaceMaker SoftwareSurfaces() {
    return [] { return std::make_shared<CSurface>(); };
  }
  std::unique_ptr<CFontRenderer> NewRenderer(int mode = 2) {
    return std::make_unique<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{NewRenderedFont(mode)},
                                           SoftwareSurfaces(), mode);
  }

  TempDir dir_;
  ScopedDataFolders folders_;
  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<CImageLoaders> loaders_;
};

}  // namespace velmora::test
