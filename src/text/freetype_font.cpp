// CFreeTypeFont: faces read once from the game data and shared, cell-height
// sizing, and 8-bit anti-aliased glyph bitmaps.
#include "text/freetype_font.h"

#include <cstring>

#include "host/file.h"
#include "platform/charset.h"

namespace velmora {

namespace {

// Outlines are loaded unhinted and rendered by the same load call, so slot->bitmap is ready for
// CoverageRows.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_RENDER;  // 6

}  // namespace

// Created on first use and shared by every CFreeTypeFont in the process.
CFreeTypeFont::FaceMap& FaceRegistry() {
  static CFreeTypeFont::FaceMap faces;
  return faces;
}

std::shared_ptr<CFreeTypeFont::COneFont> CFreeTypeFont::COneFont::Open(
    std::shared_ptr<const std::string> data, long faceIndex) {
  // Each COneFont has its own FT_Library. data_ keeps the bytes alive because a FreeType memory
  // face reads the caller's buffer for its whole life. On failure the handles are nulled, so the
  // destructor frees only what was made.
  if (!data) return nullptr;
  std::shared_ptr<COneFont> font(new COneFont);
  font->data_ = std::move(data);
  if (FT_Init_FreeType(&font->library_) != 0) {
    font->library_ = nullptr;
    return nullptr;
  }
  if (FT_New_Memory_Face(font->library_, reinterpret_cast<const FT_Byte*>(font->data_->data()),
                         static_cast<FT_Long>(font->data_->size()), faceIndex, &font->face_) != 0) {
    font->face_ = nullptr;
    return nullptr;
  }
  return font;
}

CFreeTypeFont::COneFont::~COneFont() {
  // The face is freed before the library that owns it.
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool CFreeTypeFont::COneFont::RequestSize(std::uint8_t size) {
  // Repeating the last size succeeds without a FreeType call.
  if (size == requestedSize_) return false;
  // The height is in 26.6 fixed point (24 pixels is 1536). A width of 0 follows the height, and a
  // resolution of 0 makes the value pixels.
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, static_cast<FT_Long>(size) * 64, 0, 0};
  if (size == 0 || FT_Request_Size(face_, &request) != 0) return true;
  requestedSize_ = size;
  return false;
}

bool CoverageRows(const FT_Bitmap& bitmap, std::vector<std::uint8_t>& buffer, GlyphRecord& glyph) {
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  if (glyph.width == 0 || glyph.rows == 0) {
    glyph.bitmap = nullptr;
    glyph.width = glyph.rows = glyph.pitch = glyph.bytesPerPixel = 0;
    return true;
  }
  glyph.bytesPerPixel = 1;
  // 256-level gray with downward rows is used in place. It points into the glyph slot and stays
  // valid only until the next load.
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch > 0 && bitmap.num_grays == 256) {
    glyph.bitmap = bitmap.buffer;
    glyph.pitch = bitmap.pitch;
    return true;
  }
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
    return false;
  }
  std::size_t width = bitmap.width;
  buffer.assign(width * bitmap.rows, 0);
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    // A negative pitch means the rows are stored bottom-up.
    const unsigned char* row = bitmap.pitch >= 0
                                   ? bitmap.buffer + static_cast<std::size_t>(y) * bitmap.pitch
                                   : bitmap.buffer + static_cast<std::size_t>(bitmap.rows - 1 - y) *
                                                         static_cast<std::size_t>(-bitmap.pitch);
    std::uint8_t* out = buffer.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Mono rows hold 8 pixels per byte, high bit first: x = 9 reads byte 1 with mask 0x40.
        out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 1;
        // Other gray depths are stretched to 0..255: with 4 levels, 2 becomes 2 * 255 / 3 = 170.
        out[x] = static_cast<std::uint8_t>(row[x] * 255u / levels);
      }
    }
  }
  glyph.bitmap = buffer.data();
  glyph.pitch = static_cast<int>(width);
  return true;
}

CFreeTypeFont::CFreeTypeFont(std::shared_ptr<CFileFactory> fileFactory, int charsetMode)
    : CFont(charsetMode),
      file_((fileFactory ? fileFactory : std::make_shared<CFileFactory>())->CreateFile()) {
  file_->SetCharsetMode(charsetMode);
}

CFreeTypeFont::~CFreeTypeFont() {
  Release();
}

void CFreeTypeFont::Release() {
  if (!face_) return;
  auto entry = FaceRegistry().find(fileName_);
  // The registry entry is erased only if it still refers to this COneFont.
  if (--face_->users <= 0 && entry != FaceRegistry().end() && entry->second == face_) {
    FaceRegistry().erase(entry);
  }
  face_.reset();
}

bool CFreeTypeFont::OpenFont(const std::string& face, int, int size, bool, bool, bool) {
  if (size <= 0 || size > 255 || face.empty()) return true;
  if (face_ && face == fileName_ && size == size_) return false;

  std::shared_ptr<COneFont> font;
  // The same file at a new size reuses its face, and a known name takes the registry's face;
  // otherwise the whole file is read. Every failure returns before this object's members change.
  if (face_ && face == fileName_) {
    font = face_;
  } else {
    auto known = FaceRegistry().find(face);
    if (known != FaceRegistry().end()) {
      font = known->second;
    } else {
      if (file_->OpenFile(face)) return true;
      auto data = std::make_shared<std::string>();
      bool complete = ReadRemaining(*file_, *data);
      file_->CloseFile();
      if (!complete) return true;
      font = COneFont::Open(std::move(data), 0);
      if (!font) return true;
    }
  }
  auto size8 = static_cast<std::uint8_t>(size);
  if (font->RequestSize(size8)) {
    // A new face nobody else took is simply dropped.
    return true;
  }
  // Release looks up the old fileName_, so it must run before the name is replaced. emplace leaves
  // an existing entry under this name as it is.
  if (font != face_) {
    FaceRegistry().emplace(face, font);
    ++font->users;
    Release();
    face_ = std::move(font);
    fileName_ = face;
  }
  size_ = size8;
  FT_Face f = face_->Face();
  // Example: ascender 880 at 24 pixels per em with 1000 units per em gives a baseline of 21.
  baseline_ = f->units_per_EM != 0
                  ? static_cast<int>(f->ascender * f->size->metrics.y_ppem / f->units_per_EM)
                  : static_cast<int>(f->size->metrics.ascender >> 6);
  return false;
}

bool CFreeTypeFont::GetGlyph(unsigned code, GlyphRecord& out) {
  // The size is requested again because another CFreeTypeFont sharing this face may have changed
  // it.
  if (!face_ || face_->RequestSize(size_)) return true;
  unsigned unicode = code;
  // Shift_JIS codes from 0x80 up are mapped to Unicode, and a code with no mapping fails.
  if (charsetMode_ == kCharsetShiftJis && code >= 0x80) {
    unicode = ShiftJisCodeToUtf16(code);
    if (unicode == 0) return true;
  }
  FT_Face face = face_->Face();
  FT_UInt index = face->charmap ? FT_Get_Char_Index(face, unicode) : unicode;
  if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return true;
  FT_GlyphSlot slot = face->glyph;
  out = GlyphRecord{};
  if (!CoverageRows(slot->bitmap, converted_, out)) return true;
  out.advance = static_cast<int>(slot->advance.x >> 6);
  // The cell height is the font size, not the bitmap rows, so all cells of one size share a
  // height.
  out.height = size_;
  out.left = slot->bitmap_left;
  // top is measured from the top of the line: a baseline of 21 with bitmap_top 17 gives 4.
  out.top = baseline_ - slot->bitmap_top;
  FinishGlyph(out);
  return false;
}

}  // namespace velmora
