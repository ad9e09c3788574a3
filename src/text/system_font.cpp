// CSystemFont: the fontconfig listing of installed fonts, the Windows face
// name table, and glyphs of installed faces with GDI-like metrics (cell
// height sizing, OS/2 and post bars, overstruck bold, sheared italic).
#include "text/system_font.h"

#include <fontconfig/fontconfig.h>

#include <ft2build.h>
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/charset.h"
#include "platform/filesystem.h"

namespace velmora {

namespace {

// Slant of synthesised italics: FreeType's oblique shear, about 12 degrees.
constexpr FT_Fixed kItalicShear = 0x0366A;

// Lists every font known to a fresh fontconfig configuration using an empty pattern, which every
// font matches. Only scalable (outline) fonts that have a file path are kept.
std::vector<InstalledFont> ListInstalledFonts() {
  std::vector<InstalledFont> fonts;
  // A configuration of our own, dropped after the one listing we need.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return fonts;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                          FC_SPACING, FC_OUTLINE, nullptr);
  // If either allocation failed, the listing is skipped and the result is empty.
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcBool outline = FcFalse;
    FcChar8* file = nullptr;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
      continue;
    }
    InstalledFont entry;
    entry.file = reinterpret_cast<const char*>(file);
    FcChar8* family = nullptr;
    // Keeps every family name fontconfig reports for the face, so lookups can match a localized
    // name as well as a Latin one.
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      entry.families.emplace_back(reinterpret_cast<const char*>(family));
    }
    if (entry.families.empty()) continue;
    int value = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &value) == FcResultMatch) entry.index = value;
    // A missing weight counts as regular (80); a missing slant stays 0, which is roman.
    entry.weight = FcPatternGetInteger(font, FC_WEIGHT, 0, &value) == FcResultMatch
                       ? value
                       : FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(font, FC_SLANT, 0, &value) == FcResultMatch) entry.slant = value;
    // FC_MONO and FC_CHARCELL count as monospace; proportional and dual-width fonts do not.
    entry.monospace =
        FcPatternGetInteger(font, FC_SPACING, 0, &value) == FcResultMatch && value >= FC_MONO;
    fonts.push_back(std::move(entry));
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  // Sorting by file, then by face index, gives a fixed listing order, which ResolveInstalledFace
  // uses to break ties.
  std::sort(fonts.begin(), fonts.end(), [](const InstalledFont& a, const InstalledFont& b) {
    return a.file != b.file ? a.file < b.file : a.index < b.index;
  });
  return fonts;
}

bool IsFamilyInstalled(const std::string& family) {
  // An exact, case-sensitive comparison of UTF-8 names across every listed face.
  for (const InstalledFont& font : InstalledFonts()) {
    if (std::find(font.families.begin(), font.families.end(), family) != font.families.end()) {
      return true;
    }
  }
  return false;
}

// Installed faces are read once and shared by every CSystemFont using them.
std::shared_ptr<CFreeTypeFont::COneFont> LoadInstalledFace(const InstalledFont& font) {
  // Holds weak references only: a face is freed when the last CSystemFont drops it and is read
  // from disk again on the next request. Expired entries stay in the map.
  static std::map<std::string, std::weak_ptr<CFreeTypeFont::COneFont>> loaded;
  // One file can hold several faces, so the face index is part of the key.
  std::string key = font.file + "#" + std::to_string(font.index);
  if (auto known = loaded[key].lock()) return known;
  auto data = std::make_shared<std::string>();
  // Failures are not cached, so the next call tries again.
  if (!ReadOsFile(font.file, *data)) return nullptr;
  auto face = CFreeTypeFont::COneFont::Open(std::move(data), font.index);
  if (face) loaded[key] = face;
  return face;
}

// Font units to whole pixels with the face's current vertical scale.
int ScaleY(FT_Face face, long units) {
  // FT_MulFix yields 26.6 fixed-point pixels; adding 32 and shifting by 6 rounds to the nearest
  // pixel, so 600 (9.375 px) becomes 9.
  return static_cast<int>((FT_MulFix(units, face->size->metrics.y_scale) + 32) >> 6);
}

}  // namespace

const std::vector<InstalledFont>& InstalledFonts() {
  // Fonts are listed on the first call only; fonts installed later are not seen for the rest of
  // the process.
  static const std::vector<InstalledFont> fonts = ListInstalledFonts();
  return fonts;
}

std::set<std::string>& InstalledFaceNames() {
  static std::set<std::string> names;
  return names;
}

const std::vector<std::string>& FaceAliases(const std::string& windowsName) {
  // IPA Gothic and Mincho share the widths of the faces they stand in for,
  // so layouts made for those keep their line breaks.
  static const std::vector<std::string> kGothic = {"IPAGothic", "Noto Sans Mono CJK JP",
                                                   "Noto Sans CJK JP", "VL Gothic", "IPAPGothic"};
  static const std::vector<std::string> kPGothic = {"IPAPGothic", "Noto Sans CJK JP", "VL PGothic",
                                                    "IPAGothic", "VL Gothic"};
  static const std::vector<std::string> kMincho = {"IPAMincho", "Noto Serif CJK JP", "IPAPMincho",
                                                   "IPAGothic", "Noto Sans CJK JP",  "VL Gothic"};
  static const std::vector<std::string> kPMincho = {"IPAPMincho",       "Noto Serif CJK JP",
                                                    "IPAMincho",        "IPAPGothic",
                                                    "Noto Sans CJK JP", "VL PGothic"};
  // Keys are UTF-8, covering both the full-width Japanese spellings and the Latin ones; callers
  // must convert engine-encoded names first.
  static const std::map<std::string, const std::vector<std::string>*> kTable = {
      {"ＭＳ ゴシック", &kGothic},    {"MS Gothic", &kGothic},     {"ＭＳゴシック", &kGothic},
      {"ＭＳ Ｐゴシック", &kPGothic}, {"MS PGothic", &kPGothic},   {"MS UI Gothic", &kPGothic},
      {"メイリオ", &kPGothic},        {"Meiryo", &kPGothic},       {"Meiryo UI", &kPGothic},
      {"游ゴシック", &kPGothic},      {"游ゴシック体", &kPGothic}, {"Yu Gothic", &kPGothic},
      {"YuGothic", &kPGothic},        {"Yu Gothic UI", &kPGothic}, {"ＭＳ 明朝", &kMincho},
      {"MS Mincho", &kMincho},        {"ＭＳ明朝", &kMincho},      {"ＭＳ Ｐ明朝", &kPMincho},
      {"MS PMincho", &kPMincho},      {"游明朝", &kPMincho},       {"游明朝体", &kPMincho},
      {"Yu Mincho", &kPMincho},       {"YuMincho", &kPMincho},
  };
  // A static empty vector is needed because the function returns a reference.
  static const std::vector<std::string> kNone;
  auto entry = kTable.find(windowsName);
  return entry == kTable.end() ? kNone : *entry->second;
}

std::optional<InstalledFaceChoice> ResolveInstalledFace(const std::string& face, int charsetMode,
                                                        bool bold, bool italic) {
  std::string family;
  // The set holds engine-encoded names, so face is checked as given and only then converted to
  // UTF-8 to match InstalledFont::families.
  if (InstalledFaceNames().count(face)) {
    family = EngineToUtf8(charsetMode, face);
  } else {
    // Only names that are not installed under their own name go through the alias table; the first
    // alias that is installed wins.
    for (const std::string& alias : FaceAliases(EngineToUtf8(charsetMode, face))) {
      if (IsFamilyInstalled(alias)) {
        family = alias;
        break;
      }
    }
  }
  if (family.empty()) return std::nullopt;

  // The face nearest in slant, then in weight; ties keep the listing order.
  const int wantedWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  const InstalledFont* best = nullptr;
  int bestScore = 0;
  for (const InstalledFont& font : InstalledFonts()) {
    if (std::find(font.families.begin(), font.families.end(), family) == font.families.end()) {
      continue;
    }
    // A slant mismatch costs 1000, which outweighs weight gaps such as 80 against 200. Example
    // asking for bold roman: Regular roman (80) scores 120 and Bold Italic (200) scores 1000, so
    // Regular wins and bold is synthesized.
    int score = ((font.slant != FC_SLANT_ROMAN) != italic ? 1000 : 0) +
                std::abs(font.weight - wantedWeight);
    // Strict less-than keeps the first of equal scores in the sorted listing.
    if (!best || score < bestScore) {
      best = &font;
      bestScore = score;
    }
  }
  if (!best) return std::nullopt;
  InstalledFaceChoice choice;
  choice.family = family;
  choice.font = best;
  // Bold is synthesized only when the chosen face is lighter than demibold. Italic is synthesized
  // only when the face is roman, so an oblique face counts as italic.
  choice.synthesizeBold = bold && best->weight < FC_WEIGHT_DEMIBOLD;
  choice.synthesizeItalic = italic && best->slant == FC_SLANT_ROMAN;
  return choice;
}

void OverstrikeRows(const std::uint8_t* src, int srcPitch, int width, int rows, std::uint8_t* dst,
                    int dstPitch) {
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* in = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    // Runs up to width inclusive, writing width+1 bytes per row, so dst rows need that much room.
    // Example: the row 0,255,0 becomes 0,255,255,0.
    for (int x = 0; x <= width; ++x) {
      std::uint8_t here = x < width ? in[x] : 0;
      std::uint8_t before = x > 0 ? in[x - 1] : 0;
      out[x] = std::max(here, before);
    }
  }
}

CSystemFont::CSystemFont(int charsetMode) : CFont(charsetMode) {
  // The shared set is filled once, encoded with the charset mode of the first CSystemFont made;
  // later objects reuse it whatever their own mode.
  if (InstalledFaceNames().empty()) {
    for (const InstalledFont& font : InstalledFonts()) {
      for (const std::string& family : font.families) {
        InstalledFaceNames().insert(Utf8ToEngine(charsetMode, family));
      }
    }
  }
}

CSystemFont::~CSystemFont() = default;

bool CSystemFont::OpenFont(const std::string& face, int, int size, bool bold, bool italic,
                           bool monochrome) {
  // The size is stored as uint8_t, so only 1 to 255 is accepted.
  if (size <= 0 || size > 255) return true;
  // Asking again for the same face keeps the current face and metrics; the charset argument is not
  // compared.
  if (font_ && face == face_ && size == size_ && bold == bold_ && italic == italic_ &&
      monochrome == monochrome_) {
    return false;
  }
  std::optional<InstalledFaceChoice> choice =
      ResolveInstalledFace(face, charsetMode_, bold, italic);
  if (!choice) return true;
  std::shared_ptr<COneFont> font = LoadInstalledFace(*choice->font);
  // The face object is shared between CSystemFonts through LoadInstalledFace, so its size is
  // requested here and again in every GetGlyph.
  if (!font || font->RequestSize(static_cast<std::uint8_t>(size))) return true;

  FT_Face f = font->Face();
  int ascent = ScaleY(f, f->ascender);
  int underlineSize = std::max(1, ScaleY(f, f->underline_thickness));
  // The bar stays inside the line cell even for faces whose underline lies
  // in their descent below it.
  int underlineTop =
      std::clamp(ascent - ScaleY(f, f->underline_position), 0, std::max(0, size - underlineSize));
  int strikeoutSize = underlineSize;
  // Without OS/2 data, the strikeout sits a third of the ascender above the baseline and is as
  // thick as the underline.
  int strikeoutTop = ascent - ScaleY(f, f->ascender / 3);
  int halfWidth = 0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF) {
    if (os2->yStrikeoutSize > 0) strikeoutSize = std::max(1, ScaleY(f, os2->yStrikeoutSize));
    strikeoutTop = ascent - ScaleY(f, os2->yStrikeoutPosition);
    // xAvgCharWidth is scaled horizontally and rounded the same way as ScaleY to give the
    // half-width space.
    halfWidth =
        static_cast<int>((FT_MulFix(os2->xAvgCharWidth, f->size->metrics.x_scale) + 32) >> 6);
  }
  // Falls back to half the cell, rounded up, so size 15 gives 8.
  if (halfWidth <= 0) halfWidth = (size + 1) / 2;

  // Members change only after every step above has succeeded, so a failed call leaves the previous
  // font fully usable.
  face_ = face;
  family_ = choice->family;
  font_ = std::move(font);
  size_ = static_cast<std::uint8_t>(size);
  bold_ = bold;
  italic_ = italic;
  synthesizeBold_ = choice->synthesizeBold;
  synthesizeItalic_ = choice->synthesizeItalic;
  monochrome_ = monochrome;
  ascent_ = ascent;
  halfWidthSpace_ = halfWidth;
  fullWidthSpace_ = 2 * halfWidth;
  strikeoutSize_ = strikeoutSize;
  strikeoutTop_ = strikeoutTop;
  underlineSize_ = underlineSize;
  underlineTop_ = underlineTop;
  // Pre-sizes the glyph buffer to two bytes per cell pixel; GetGlyph grows it further when a glyph
  // needs more.
  std::size_t least = static_cast<std::size_t>(size) * size * 2;
  if (glyphBuffer_.size() < least) glyphBuffer_.resize(least);
  return false;
}

bool CSystemFont::GetGlyph(unsigned code, GlyphRecord& out) {
  // The size is set again because another CSystemFont sharing this face may have set a different
  // one.
  if (!font_ || font_->RequestSize(size_)) return true;
  unsigned unicode = code;
  // In Shift_JIS mode only codes from 0x80 up are converted; lower codes are used directly as
  // Unicode.
  if (charsetMode_ == kCharsetShiftJis && code >= 0x80) unicode = ShiftJisCodeToUtf16(code);
  FT_Face face = font_->Face();
  // Code 0 and characters the face lacks both give index 0, which skips rendering.
  FT_UInt index = unicode != 0 ? FT_Get_Char_Index(face, unicode) : 0;

  bool rendered = false;
  GlyphRecord glyph;
  // Outlines are loaded unhinted and embedded bitmaps are ignored, so every glyph goes through the
  // outline renderer and can take the shear below.
  if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = face->glyph;
    if (synthesizeItalic_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      // Adds kItalicShear times y to x, so points above the baseline lean right and points below
      // it lean left.
      FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    rendered =
        FT_Render_Glyph(slot, monochrome_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0 &&
        CoverageRows(slot->bitmap, rendered_, glyph) && glyph.bitmap != nullptr;
  }
  if (!rendered) {
    // Nothing to draw: only the two spaces have a width of their own.
    if (code == 0x20) {
      out = BlankGlyph(halfWidthSpace_, size_);
    } else if (code == 0x3000 || (charsetMode_ == kCharsetShiftJis && code == 0x8140)) {
      out = BlankGlyph(fullWidthSpace_, size_);
    } else {
      // Any other code with no drawable glyph is a failure.
      return true;
    }
    return false;
  }

  FT_GlyphSlot slot = face->glyph;
  int extra = synthesizeBold_ ? 1 : 0;
  int width = glyph.width + extra;
  // Rows are padded to a multiple of 4 bytes, so width 9 gives pitch 12.
  int pitch = (width + 3) & ~3;
  std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(glyph.rows);
  // glyphBuffer_ only grows; out.bitmap points into it and stays valid only until a later call
  // resizes it.
  if (glyphBuffer_.size() < bytes) glyphBuffer_.resize(bytes);
  if (synthesizeBold_) {
    OverstrikeRows(glyph.bitmap, glyph.pitch, glyph.width, glyph.rows, glyphBuffer_.data(), pitch);
  } else {
    for (int y = 0; y < glyph.rows; ++y) {
      std::copy_n(glyph.bitmap + static_cast<std::ptrdiff_t>(y) * glyph.pitch, glyph.width,
                  glyphBuffer_.data() + static_cast<std::ptrdiff_t>(y) * pitch);
    }
  }
  out = GlyphRecord{};
  out.bitmap = glyphBuffer_.data();
  // The advance is rounded from 26.6 pixels, and synthesized bold adds its extra pixel column.
  out.advance = static_cast<int>((slot->advance.x + 32) >> 6) + extra;
  out.height = size_;
  out.left = slot->bitmap_left;
  // Converts FreeType's baseline-relative top into a row count below the top of the line cell.
  out.top = ascent_ - slot->bitmap_top;
  out.width = width;
  out.rows = glyph.rows;
  out.bytesPerPixel = 1;
  out.pitch = pitch;
  FinishGlyph(out);
  // True reports failure, which also covers the case where FinishGlyph leaves no advance or
  // height.
  return out.advance <= 0 || out.height <= 0;
}

}  // namespace velmora
