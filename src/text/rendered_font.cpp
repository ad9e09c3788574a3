// CRenderedFont: opening by name and size, metrics from the rft3 FONT text,
// and glyph pictures decoded by the image decoder registry.
#include "text/rendered_font.h"

#include <cstring>

#include "display/image_loader.h"
#include "host/ini.h"
#include "platform/charset.h"
#include "text/rendered_font_file.h"

namespace velmora {

namespace {

// 0x3000 is the Unicode ideographic space, and 0x8140 is the same character in Shift-JIS.
bool IsFullWidthSpace(int charsetMode, unsigned code) {
  return code == 0x3000 || (charsetMode == kCharsetShiftJis && code == 0x8140);
}

// Brings a decoded picture into the layout the font promises: 8-bit
// coverage, or B, G, R, A for a colour font. A coverage font takes alpha
// from a picture that has it and the mean of the channels from an opaque
// one; a colour font shows a gray picture as opaque gray. True on FAILURE.
bool Normalize(CSurface& decoded, CSurface& glyph, bool color) {
  int width = decoded.GetWidth(), height = decoded.GetHeight();
  int wanted = color ? kFormatAlpha : kFormatGray8;
  if (glyph.GetWidth() != width || glyph.GetHeight() != height || glyph.GetFormat() != wanted) {
    // The target is recreated only when its size or format differs, so glyphs of the same size
    // reuse the buffer.
    if (glyph.Create(width, height, wanted, 0)) return true;
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = decoded.GetRow(y);
    std::uint8_t* dst = glyph.GetRow(y);
    // A missing row on either side counts as failure.
    if (!src || !dst) return true;
    for (int x = 0; x < width; ++x) {
      if (decoded.GetFormat() == kFormatGray8) {
        std::uint8_t v = src[x];
        if (color) {
          dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = v;
          dst[4 * x + 3] = 255;
        } else {
          dst[x] = v;
        }
      } else if (color) {
        std::memcpy(dst + 4 * x, src + 4 * x, 4);
      } else if (decoded.GetFormat() == kFormatAlpha) {
        dst[x] = src[4 * x + 3];
      } else {
        // For example, channels 30, 60 and 90 give 60. The sum, at most 765, fits in int.
        dst[x] = static_cast<std::uint8_t>((src[4 * x] + src[4 * x + 1] + src[4 * x + 2]) / 3);
      }
    }
  }
  return false;
}

}  // namespace

// Release before failing means no picture from an earlier glyph is left behind.
bool CRenderedFont::CGlyphSurface::Create(int width, int height, int format, unsigned flags) {
  if (width > kMaxSide || height > kMaxSide) {
    Release();
    return true;
  }
  return CSurface::Create(width, height, format, flags);
}

CRenderedFont::CRenderedFont(std::shared_ptr<CImageLoaders> imageLoaders,
                             std::shared_ptr<CRenderedFontFile> prototype, int charsetMode)
    : CFont(charsetMode),
      imageLoaders_(std::move(imageLoaders)),
      prototype_(std::move(prototype)) {}

std::shared_ptr<CRenderedFontFile> CRenderedFont::NewFile() const {
  // Each call clones the prototype, so every open has its own file state.
  return std::static_pointer_cast<CRenderedFontFile>(prototype_->CloneFile(false));
}

bool CRenderedFont::OpenFont(const std::string& face, int, int size, bool, bool, bool) {
  // Sizes run from 1 to 255 because size_ is a byte. Asking again for the file already open
  // succeeds without reopening it.
  if (size <= 0 || size > 255 || !prototype_) return true;
  std::string fileName = face + "_" + std::to_string(size) + ".rft";
  if (fileName == fileName_) return false;

  std::shared_ptr<CRenderedFontFile> file = NewFile();
  std::int32_t metrics[4] = {0, 0, 0, 0};
  bool color;
  // Entry 0 holds the rft3 FONT text. Failing that, the entry for 'A' is opened only to learn the
  // colour flag, and the metrics stay 0.
  if (!file->OpenGlyphEntry(fileName, 0)) {
    std::string text;
    bool complete = ReadRemaining(*file, text);
    file->CloseFile();
    if (!complete) return true;
    CIni ini(charsetMode_);
    ini.Parse(text);
    metrics[0] = ini.GetInt("FONT", "STRIKEOUT_SIZE", 0);
    metrics[1] = ini.GetInt("FONT", "STRIKEOUT_POSITION", 0);
    metrics[2] = ini.GetInt("FONT", "UNDERSCORE_SIZE", 0);
    metrics[3] = ini.GetInt("FONT", "UNDERSCORE_POSITION", 0);
    color = ini.GetInt("FONT", "COLOR_32", 0) != 0;
  } else if (!file->OpenGlyphEntry(fileName, 'A')) {
    color = file->IsColor();
    file->CloseFile();
  } else {
    return true;
  }
  // Members change only after a successful open, so a failed one keeps the previous font.
  strikeoutSize_ = metrics[0];
  strikeoutTop_ = metrics[1];
  underlineSize_ = metrics[2];
  underlineTop_ = metrics[3];
  color_ = color;
  fileName_ = std::move(fileName);
  size_ = static_cast<std::uint8_t>(size);
  return false;
}

bool CRenderedFont::GetGlyph(unsigned code, GlyphRecord& out) {
  if (fileName_.empty()) return true;
  std::shared_ptr<CRenderedFontFile> file = NewFile();
  if (file->OpenGlyphEntry(fileName_, code)) {
    // A missing space is blank: size 25 gives a 13 x 25 cell for an ASCII space and a 25 x 25 cell
    // for a full-width space.
    if (code == 0x20) {
      out = BlankGlyph((size_ + 1) / 2, size_);
    } else if (IsFullWidthSpace(charsetMode_, code)) {
      out = BlankGlyph(size_, size_);
    } else {
      return true;
    }
    return false;
  }
  // The file is closed whether or not decoding succeeds.
  bool failed = imageLoaders_->LoadFrom(decoded_, *file);
  file->CloseFile();
  if (failed) return true;
  CSurface* picture = &decoded_;
  // Conversion happens only when the decoder's layout differs. The bitmap points into decoded_ or
  // glyph_, so it is overwritten by the next GetGlyph call.
  if (decoded_.GetFormat() != (color_ ? kFormatAlpha : kFormatGray8)) {
    if (Normalize(decoded_, glyph_, color_)) return true;
    picture = &glyph_;
  }
  out = GlyphRecord{};
  out.bitmap = picture->GetRow(0);
  // The advance equals the picture width, because the picture is the whole cell.
  out.advance = out.width = picture->GetWidth();
  out.height = out.rows = picture->GetHeight();
  out.bytesPerPixel = picture->GetBytesPerPixel();
  out.pitch = picture->GetPitch();
  FinishGlyph(out);
  return false;
}

}  // namespace velmora
