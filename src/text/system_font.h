// CSystemFont: an installed face found through fontconfig and rasterised with
// FreeType, with bold and italic synthesised when the family lacks them. The
// usual Windows Japanese face names stand for installed CJK families.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "text/font.h"
#include "text/freetype_font.h"

namespace velmora {

// One installed scalable font file as fontconfig lists it.
struct InstalledFont {
  std::vector<std::string> families;  // every name of the family, UTF-8
  std::string file;                   // OS path
  int index = 0;                      // face inside the file
  int weight = 0;                     // fontconfig weight (80 regular, 200 bold)
  int slant = 0;                      // 0 roman, else italic or oblique
  bool monospace = false;
};

// Every installed scalable font, listed once per process (sorted by file).
const std::vector<InstalledFont>& InstalledFonts();

// Family names of the installed fonts in the engine encoding; filled by the
// first CSystemFont made while it is empty.
std::set<std::string>& InstalledFaceNames();

// Installed families that stand in for a Windows face name (UTF-8), in order
// of preference; empty for a name the table does not know.
const std::vector<std::string>& FaceAliases(const std::string& windowsName);

// The file a face name opens: the installed family of that name, else the
// first installed family of its alias entry; the face closest to the wanted
// weight and slant. `face` is in the engine encoding; nullopt when neither is
// installed.
struct InstalledFaceChoice {
  std::string family;  // UTF-8
  const InstalledFont* font = nullptr;
  bool synthesizeBold = false;
  bool synthesizeItalic = false;
};
std::optional<InstalledFaceChoice> ResolveInstalledFace(const std::string& face, int charsetMode,
                                                        bool bold, bool italic);

// Bold by overstrike: each output row is the row and the row moved one pixel
// right, maximum of the two, so the bitmap is one pixel wider than `width`.
void OverstrikeRows(const std::uint8_t* src, int srcPitch, int width, int rows, std::uint8_t* dst,
                    int dstPitch);

class CSystemFont : public CFont {
 public:
  explicit CSystemFont(int charsetMode);
  ~CSystemFont() override;

  // `face` names an installed family (or a Windows name of the alias table);
  // the size is the line cell height. True on FAILURE, leaving the font
  // that was open before in use.
  bool OpenFont(const std::string& face, int charset, int size, bool bold, bool italic,
                bool monochrome) override;
  bool GetGlyph(unsigned code, GlyphRecord& out) override;

  int GetAscent() const { return ascent_; }
  int GetHalfWidthSpace() const { return halfWidthSpace_; }
  int GetFullWidthSpace() const { return fullWidthSpace_; }
  // UTF-8 family now in use, "" before the first OpenFont.
  const std::string& GetFamily() const { return family_; }

 private:
  using COneFont = CFreeTypeFont::COneFont;

  std::string face_;  // as asked for, engine encoding
  std::string family_;
  std::shared_ptr<COneFont> font_;
  bool bold_ = false, italic_ = false;  // as asked for
  bool synthesizeBold_ = false, synthesizeItalic_ = false;
  bool monochrome_ = false;
  int ascent_ = 0;
  int halfWidthSpace_ = 0;
  int fullWidthSpace_ = 0;
  std::vector<std::uint8_t> rendered_;     // FreeType bitmaps in other layouts
  std::vector<std::uint8_t> glyphBuffer_;  // reused for every glyph
};

}  // namespace velmora
