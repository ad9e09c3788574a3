// CFontRenderer: the font chain of one text layer with its face, size and
// style; character codes from script text; and RenderChar, which composes a
// glyph with shadow, outline and bars into a 32-bit cell of a shared atlas.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/geometry.h"
#include "display/surface.h"
#include "text/font.h"

namespace velmora {

class CFileFactory;
class CImageLoaders;

// FontStyleFlags bits.
enum : std::uint8_t {
  kFontBold = 0x01,
  kFontItalic = 0x02,
  kFontUnderline = 0x04,
  kFontStrikeout = 0x08,
  kFontShadow = 0x10,
  kFontOutline = 0x20,
  kFontUnusedFlag = 0x40,  // cleared by SetFont, set by nothing
};

class CFontRenderer {
 public:
  // Makes an empty surface of the renderer's kind (IGraphicsRenderer::CreateSurface).
  using SurfaceMaker = std::function<std::shared_ptr<ISurface>()>;

  // A glyph cell: a rectangle inside a surface. No surface means no glyph.
  class CClippedSurface {
   public:
    CClippedSurface() = default;
    CClippedSurface(std::shared_ptr<ISurface> s, TRect<float> r) : surface(std::move(s)), rect(r) {}
    bool IsEmpty() const { return !surface; }

    std::shared_ptr<ISurface> surface;
    TRect<float> rect;  // all zero when empty
  };

  // Shelf packing of cells into 512 x 512 pages with one pixel between
  // cells. Full pages live on through the cells that point into them.
  class CAtlas {
   public:
    static constexpr int kPageSize = 512;

    // Makes the first page at once (see GetPage for failure).
    explicit CAtlas(SurfaceMaker surfaceMaker);
    // A cell of w x h on the current page, or on a new page when the rest of
    // this one is too small. Empty when the cell is larger than a page or a
    // page cannot be made.
    CClippedSurface AllocateCell(int width, int height);

    const std::shared_ptr<ISurface>& GetPage() const { return page_; }  // null: no page
    int GetCursorX() const { return x_; }
    int GetShelfTop() const { return y_; }
    int GetShelfHeight() const { return shelfHeight_; }

   private:
    bool NewPage();

    SurfaceMaker surfaceMaker_;
    int pageWidth_ = kPageSize;
    int pageHeight_ = kPageSize;
    std::shared_ptr<ISurface> page_;
    int x_ = 0;
    int y_ = 0;
    int shelfHeight_ = 0;
  };

  CFontRenderer(std::vector<std::shared_ptr<CFont>> fonts, SurfaceMaker surfaceMaker,
                int charsetMode);

  // The chain of every message layer, in trial order: a font file of the
  // game data, a pre-rendered .rft file, an installed face.
  static std::vector<std::shared_ptr<CFont>> MakeStandardChain(
      std::shared_ptr<CFileFactory> fileFactory, std::shared_ptr<CImageLoaders> imageLoaders,
      int charsetMode);

  // Opens the face with the first font of the chain that can. True on
  // FAILURE; face, size, style and the current font then stay as they were.
  // Keeps the shadow and outline bits, which the caller sets afterwards.
  bool SetFont(const std::string& face, int size, bool bold, bool italic, bool underline,
               bool strikeout);
  // The code of the character that starts `text`: Shift_JIS lead x 256 +
  // trail (or the byte) in mode 0, the first UTF-16 unit in mode 2.
  unsigned DecodeCharCode(std::string_view text) const;
  // The cell of one character in the current face, size and style; served
  // from the glyph cache when composed before. Empty when there is no
  // current font, for code 0, or when the font has no such glyph.
  CClippedSurface RenderChar(unsigned code, std::uint32_t textColor, std::uint32_t shadowColor,
                             std::uint32_t outlineColor);

  const std::shared_ptr<CFont>& GetFont() const { return current_; }
  const std::vector<std::shared_ptr<CFont>>& GetFonts() const { return fonts_; }
  int GetCharsetMode() const { return charsetMode_; }
  // Also every font of the chain.
  void SetCharsetMode(int mode);
  const std::string& GetFaceName() const { return faceName_; }
  int GetSize() const { return size_; }
  std::uint8_t GetStyle() const { return style_; }
  void SetStyle(std::uint8_t style) { style_ = style; }
  // Size in the low byte, style in the high byte.
  std::uint16_t GetSizeAndStyle() const { return static_cast<std::uint16_t>(size_ | style_ << 8); }

 private:
  std::vector<std::shared_ptr<CFont>> fonts_;
  SurfaceMaker surfaceMaker_;
  std::shared_ptr<CFont> current_;
  int charsetMode_;
  std::string faceName_;
  std::uint8_t size_ = 0;
  std::uint8_t style_ = 0;
};

// The integer blend of a glyph over what a cell holds: colour 0x00RRGGBB
// with alpha `a` over a B, G, R, A pixel read as 0xAARRGGBB.
std::uint32_t BlendGlyphPixel(std::uint32_t color, int a, std::uint32_t under);

}  // namespace velmora
