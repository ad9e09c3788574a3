// CFontRenderer: font switching, character codes, the atlas shelf packer and
// the composition of a glyph cell (shadow, outline, body, bars) with the
// engine's integer blend.
#include "text/font_renderer.h"

#include <algorithm>

#include "display/image_loader.h"
#include "host/file.h"
#include "platform/charset.h"
#include "text/freetype_font.h"
#include "text/glyph_cache.h"
#include "text/rendered_font.h"
#include "text/rendered_font_file.h"
#include "text/system_font.h"

namespace velmora {

namespace {

// While the glyph cache has a budget, atlas cells are used only if at least this much of it is
// left. One new 512 x 512 page at 4 bytes per pixel costs exactly this amount.
constexpr std::int32_t kLooseCellReserve = 0x100000;  // 1 MiB
// The largest glyph picture plus shadow and outline.
constexpr int kMaxCellSide = 1024 + 3;

// Null when there is no maker, or when Create or Lock returns non-zero, which the code takes as
// failure. Otherwise the surface is cleared once under a lock, so cells that are never drawn stay
// empty.
std::shared_ptr<ISurface> MakeClearedSurface(const CFontRenderer::SurfaceMaker& maker, int width,
                                             int height) {
  std::shared_ptr<ISurface> surface = maker ? maker() : nullptr;
  if (!surface || surface->Create(width, height, kFormatAlpha, 0)) return nullptr;
  if (surface->Lock()) return nullptr;
  surface->Clear();
  surface->Unlock();
  return surface;
}

// A cell being composed: 0xAARRGGBB per pixel, writes outside are dropped.
class CCellPixels {
 public:
  CCellPixels(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, 0) {}

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::uint32_t& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  void Put(int x, int y, std::uint32_t argb) {
    if (Inside(x, y)) At(x, y) = argb;
  }
  void Blend(int x, int y, std::uint32_t color, int alpha) {
    if (Inside(x, y)) At(x, y) = BlendGlyphPixel(color, alpha, At(x, y));
  }
  // Opaque rows [top, top + size) across the whole width, clipped.
  void FillRows(int top, int size, std::uint32_t color) {
    // Rows are clipped to [0, height). Alpha is forced to 0xFF whatever the colour's top byte
    // holds.
    int from = std::max(top, 0), to = std::min(top + size, height_);
    for (int y = from; y < to; ++y) std::fill_n(&At(0, y), width_, color | 0xFF000000u);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::uint32_t* Row(int y) const { return &pixels_[static_cast<std::size_t>(y) * width_]; }

 private:
  int width_, height_;
  std::vector<std::uint32_t> pixels_;
};

struct Bar {
  int top;
  int size;
};

// Colour (0x00RRGGBB) and alpha of glyph pixel (i, j).
struct GlyphPixel {
  std::uint32_t color;
  int alpha;
};
// With one byte per pixel, that byte is coverage: the result is the given colour with that byte as
// alpha. Otherwise four bytes are read as B, G, R, A, and the first byte becomes the low byte of
// the colour.
GlyphPixel ReadGlyphPixel(const GlyphRecord& g, int i, int j, std::uint32_t coverageColor) {
  const std::uint8_t* p = g.bitmap + static_cast<std::ptrdiff_t>(j) * g.pitch + i * g.bytesPerPixel;
  if (g.bytesPerPixel == 1) return {coverageColor, p[0]};
  return {static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
              static_cast<std::uint32_t>(p[2]) << 16,
          p[3]};
}

// Layers are drawn back to front: shadow, outline, body, bars. The offsets match the extra cell
// size RenderChar adds (1 for a shadow, 2 for an outline). With both, each glyph pixel's outline
// covers +0..+2, the body sits at +1 and the shadow at +3.
void Compose(CCellPixels& cell, const GlyphRecord& g, std::uint8_t style, const Bar* bars,
             int barCount, std::uint32_t text, std::uint32_t shadow, std::uint32_t outline) {
  const bool hasShadow = style & kFontShadow, hasOutline = style & kFontOutline;
  const bool hasBitmap = g.bitmap && g.bytesPerPixel != 0;
  if (hasShadow) {
    // Example with an outline: a glyph pixel at (2, 5) casts its shadow at (5, 8), just past the
    // outline's reach at (4, 7).
    int d = hasOutline ? 3 : 1;
    for (int j = 0; hasBitmap && j < g.rows; ++j) {
      for (int i = 0; i < g.width; ++i) {
        int alpha = ReadGlyphPixel(g, i, j, 0).alpha;
        // The shadow is the first layer, so Put simply replaces the cleared pixels instead of
        // blending.
        cell.Put(g.left + d + i, g.top + d + j, shadow | static_cast<std::uint32_t>(alpha) << 24);
      }
    }
    // Bar shadows span the whole cell width, shifted down by the same offset.
    for (int b = 0; b < barCount; ++b) cell.FillRows(bars[b].top + d, bars[b].size, shadow);
  }
  if (hasOutline) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(cell.Width()) * cell.Height(), 0);
    auto maskAt = [&](int x, int y) -> std::uint8_t& {
      return mask[static_cast<std::size_t>(y) * cell.Width() + x];
    };
    for (int j = 0; hasBitmap && j < g.rows; ++j) {
      for (int i = 0; i < g.width; ++i) {
        int c = ReadGlyphPixel(g, i, j, 0).alpha;
        if (c == 0) continue;
        // Each covered pixel spreads to the 3 x 3 block from itself to +2, +2. Overlapping blocks
        // keep the maximum, so coverage 100 beside 200 leaves 200 where the blocks meet.
        for (int y = g.top + j; y < g.top + j + 3; ++y) {
          for (int x = g.left + i; x < g.left + i + 3; ++x) {
            if (cell.Inside(x, y)) maskAt(x, y) = std::max<std::uint8_t>(maskAt(x, y), c);
          }
        }
      }
    }
    for (int b = 0; b < barCount; ++b) {
      int from = std::max(bars[b].top, 0);
      // Bar outlines are opaque and two rows taller than the bar, so they reach one row above and
      // below the body bar drawn at +1.
      int to = std::min(bars[b].top + bars[b].size + 2, cell.Height());
      for (int y = from; y < to; ++y) std::fill_n(&maskAt(0, y), cell.Width(), 255);
    }
    for (int y = 0; y < cell.Height(); ++y) {
      for (int x = 0; x < cell.Width(); ++x) {
        int m = maskAt(x, y);
        // Over a shadow the outline is blended. Without a shadow it is the first layer, and Put
        // writes every pixel, including those with mask 0.
        if (hasShadow) {
          cell.Blend(x, y, outline, m);
        } else {
          cell.Put(x, y, outline | static_cast<std::uint32_t>(m) << 24);
        }
      }
    }
  }
  const int o = hasOutline ? 1 : 0;
  for (int j = 0; hasBitmap && j < g.rows; ++j) {
    for (int i = 0; i < g.width; ++i) {
      // Coverage bitmaps take the text colour; 32-bit bitmaps keep their own colour.
      GlyphPixel p = ReadGlyphPixel(g, i, j, text);
      if (hasShadow || hasOutline) {
        cell.Blend(g.left + o + i, g.top + o + j, p.color, p.alpha);
      } else {
        cell.Put(g.left + o + i, g.top + o + j,
                 p.color | static_cast<std::uint32_t>(p.alpha) << 24);
      }
    }
  }
  for (int b = 0; b < barCount; ++b) cell.FillRows(bars[b].top + o, bars[b].size, text);
}

// Copies the composed pixels into the cell's place as B, G, R, A bytes.
bool StoreCell(const CCellPixels& cell, const CFontRenderer::CClippedSurface& target) {
  ISurface& surface = *target.surface;
  // A non-zero Lock result is taken as failure, and nothing is written.
  if (surface.Lock()) return false;
  int left = static_cast<int>(target.rect.left), top = static_cast<int>(target.rect.top);
  bool complete = true;
  for (int y = 0; y < cell.Height(); ++y) {
    std::uint8_t* row = surface.GetRow(top + y);
    // Stops at the first row that is missing, not 4 bytes per pixel, or too narrow for the cell.
    // Rows written before that stay written, and the result is false.
    if (!row || surface.GetBytesPerPixel() != 4 || left + cell.Width() > surface.GetAllocWidth()) {
      complete = false;
      break;
    }
    std::uint8_t* out = row + static_cast<std::size_t>(left) * 4;
    const std::uint32_t* in = cell.Row(y);
    for (int x = 0; x < cell.Width(); ++x) {
      out[4 * x] = static_cast<std::uint8_t>(in[x]);
      out[4 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(in[x] >> 16);
      out[4 * x + 3] = static_cast<std::uint8_t>(in[x] >> 24);
    }
  }
  surface.Unlock();
  return complete;
}

}  // namespace

// Example: a = 128 over an opaque pixel (b = 255) gives alpha = 128 + (255 * 127 >> 8) = 254. A
// channel with under 200 and colour 100 gives ((200 * 255 >> 8) * 127 >> 8) + 100 * 128 / 256 = 98
// + 50 = 148, and 148 divided by 254 / 255 is 148.
std::uint32_t BlendGlyphPixel(std::uint32_t color, int a, std::uint32_t under) {
  // A transparent source leaves the pixel as it is.
  if (a <= 0) return under;
  int b = static_cast<int>(under >> 24);
  // The shifts divide by 256. Since a > 0 here, alpha and scale are positive, so the division
  // below is defined.
  int alpha = a + ((b * (255 - a)) >> 8);
  double scale = alpha / 255.0;
  std::uint32_t result = static_cast<std::uint32_t>(alpha) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((under >> shift) & 0xFF);
    int c = static_cast<int>((color >> shift) & 0xFF);
    int sum = ((((d * b) >> 8) * (255 - a)) >> 8) + c * a / 256;
    // Dividing by the result's alpha turns the premultiplied sum back into a straight colour. The
    // min keeps it within a byte.
    int v = static_cast<int>(sum / scale);
    result |= static_cast<std::uint32_t>(std::min(v, 255)) << shift;
  }
  return result;
}

// If the first page cannot be made, page_ stays null and the next AllocateCell tries again.
CFontRenderer::CAtlas::CAtlas(SurfaceMaker surfaceMaker) : surfaceMaker_(std::move(surfaceMaker)) {
  NewPage();
}

// The cursor is reset even on failure. The old page is only dropped here, because cells already
// handed out hold it. Each page counts 512 * 512 * 4 bytes against the glyph cache.
bool CFontRenderer::CAtlas::NewPage() {
  page_ = MakeClearedSurface(surfaceMaker_, pageWidth_, pageHeight_);
  x_ = y_ = shelfHeight_ = 0;
  if (!page_) return false;
  AddGlyphCacheBytes(pageWidth_ * pageHeight_ * 4);
  return true;
}

// Example: with x_ = 500, a cell 20 wide does not fit, so a new shelf starts at y_ + shelfHeight_
// + 1 with x_ = 0. If the page has no room for its height there, a new page is begun.
CFontRenderer::CClippedSurface CFontRenderer::CAtlas::AllocateCell(int width, int height) {
  if (width <= 0 || height <= 0 || width > pageWidth_ || height > pageHeight_) return {};
  if (x_ + width > pageWidth_) {
    y_ += shelfHeight_ + 1;
    x_ = 0;
    shelfHeight_ = 0;
  }
  if (!page_ || y_ + height > pageHeight_) {
    if (!NewPage()) return {};
  }
  shelfHeight_ = std::max(shelfHeight_, height);
  CClippedSurface cell(
      page_, TRect<float>::FromSize(static_cast<float>(x_), static_cast<float>(y_),
                                    static_cast<float>(width), static_cast<float>(height)));
  x_ += width + 1;
  return cell;
}

CFontRenderer::CFontRenderer(std::vector<std::shared_ptr<CFont>> fonts, SurfaceMaker surfaceMaker,
                             int charsetMode)
    : fonts_(std::move(fonts)), surfaceMaker_(std::move(surfaceMaker)), charsetMode_(charsetMode) {}

std::vector<std::shared_ptr<CFont>> CFontRenderer::MakeStandardChain(
    std::shared_ptr<CFileFactory> fileFactory, std::shared_ptr<CImageLoaders> imageLoaders,
    int charsetMode) {
  auto prototype = std::make_shared<CRenderedFontFile>(fileFactory, charsetMode);
  return {
      std::make_shared<CFreeTypeFont>(fileFactory, charsetMode),
      std::make_shared<CRenderedFont>(std::move(imageLoaders), std::move(prototype), charsetMode),
      std::make_shared<CSystemFont>(charsetMode)};
}

// The size must fit the uint8 size_. Example of the style merge: style_ 0x35 (bold, underline,
// shadow, outline) with only italic asked gives 0x30 | 0x02 = 0x32.
bool CFontRenderer::SetFont(const std::string& face, int size, bool bold, bool italic,
                            bool underline, bool strikeout) {
  if (size <= 0 || size > 255) return true;
  for (const std::shared_ptr<CFont>& font : fonts_) {
    // Null entries and fonts whose OpenFont returns non-zero are skipped. Each font is asked with
    // charset 128 and without monochrome.
    if (!font || font->OpenFont(face, 128, size, bold, italic, false)) continue;
    current_ = font;
    faceName_ = face;
    size_ = static_cast<std::uint8_t>(size);
    std::uint8_t flags = (bold ? kFontBold : 0) | (italic ? kFontItalic : 0) |
                         (underline ? kFontUnderline : 0) | (strikeout ? kFontStrikeout : 0);
    style_ = static_cast<std::uint8_t>(
        (style_ & ~(kFontBold | kFontItalic | kFontUnderline | kFontStrikeout | kFontUnusedFlag)) |
        flags);
    return false;
  }
  return true;
}

void CFontRenderer::SetCharsetMode(int mode) {
  charsetMode_ = mode;
  for (const std::shared_ptr<CFont>& font : fonts_) {
    if (font) font->SetCharsetMode(mode);
  }
}

// Example: in Shift_JIS mode, the bytes 0x82 0xA0 give 0x82A0, and a lone lead byte at the end
// gives lead << 8. Every mode other than Shift_JIS goes through FirstUtf16Unit.
unsigned CFontRenderer::DecodeCharCode(std::string_view text) const {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  if (charsetMode_ == kCharsetShiftJis) {
    if (CharLength(kCharsetShiftJis, lead) == 2) {
      unsigned trail = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
      return lead << 8 | trail;
    }
    return lead;
  }
  return FirstUtf16Unit(text);
}

CFontRenderer::CClippedSurface CFontRenderer::RenderChar(unsigned code, std::uint32_t textColor,
                                                         std::uint32_t shadowColor,
                                                         std::uint32_t outlineColor) {
  code &= 0xFFFF;
  if (!current_ || code == 0) return {};
  // The key holds the face, all three colours, and the style, size and code together. The same
  // character in other colours or another style is therefore composed again.
  GlyphCacheKey key{faceName_, textColor, shadowColor, outlineColor,
                    PackGlyphCode(style_, size_, code)};
  auto cached = GlyphCache().find(key);
  if (cached != GlyphCache().end()) return cached->second;

  GlyphRecord glyph;
  if (current_->GetGlyph(code, glyph)) return {};
  // Example: advance 12 at size 24 with shadow and outline gives a 15 x 27 cell.
  const int extra = (style_ & kFontShadow ? 1 : 0) + (style_ & kFontOutline ? 2 : 0);
  const int width = glyph.advance + extra, height = glyph.height + extra;
  if (width <= 0 || height <= 0 || width > kMaxCellSide || height > kMaxCellSide) return {};

  CClippedSurface cell;
  bool inAtlas = false;
  const std::int64_t budget = GlyphCacheBudget();
  // A budget of 0 means no limit.
  if (budget == 0 || budget - GlyphCacheBytesUsed() >= kLooseCellReserve) {
    // There is one atlas per band of eight sizes; sizes 24 to 31 share slot 3.
    std::shared_ptr<CAtlas>& atlas = AtlasPool()[size_ / 8];
    if (!atlas) atlas = std::make_shared<CAtlas>(surfaceMaker_);
    cell = atlas->AllocateCell(width, height);
    inAtlas = !cell.IsEmpty();
  }
  if (!inAtlas) {
    // Over budget, or a cell larger than a page: a surface of its own.
    std::shared_ptr<ISurface> surface = MakeClearedSurface(surfaceMaker_, width, height);
    if (!surface) return {};
    cell = CClippedSurface(surface, TRect<float>::FromSize(0, 0, static_cast<float>(width),
                                                           static_cast<float>(height)));
  }

  const std::uint8_t bars = style_ & (kFontUnderline | kFontStrikeout);
  // 0x20, U+3000 and Shift_JIS 0x8140 count as spaces. Without bars nothing is composed for them,
  // and their cell stays as cleared.
  const bool space =
      code == 0x20 || code == 0x3000 || (charsetMode_ == kCharsetShiftJis && code == 0x8140);
  if (!space || bars) {
    Bar list[2];
    int count = 0;
    // A bar is drawn only when the font reports a positive thickness, and the underline comes
    // first.
    if ((style_ & kFontUnderline) && current_->GetUnderlineSize() > 0) {
      list[count++] = {current_->GetUnderlinePosition(), current_->GetUnderlineSize()};
    }
    if ((style_ & kFontStrikeout) && current_->GetStrikeoutSize() > 0) {
      list[count++] = {current_->GetStrikeoutPosition(), current_->GetStrikeoutSize()};
    }
    CCellPixels pixels(width, height);
    // Only the RGB bytes of the colours are used; alpha comes from coverage and the mask.
    Compose(pixels, glyph, style_, list, count, textColor & 0xFFFFFF, shadowColor & 0xFFFFFF,
            outlineColor & 0xFFFFFF);
    // A failed copy gives no glyph and no cache entry.
    if (!StoreCell(pixels, cell)) return {};
  }
  // Blank spaces are cached too: their cells would otherwise be taken anew
  // from the atlas for every space drawn.
  if (inAtlas) GlyphCache().emplace(std::move(key), cell);
  // A surface of its own is returned without being cached, so such a character is composed again
  // on every call.
  return cell;
}

}  // namespace velmora
