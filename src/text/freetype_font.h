// CFreeTypeFont: a TrueType/OpenType file from the game data rasterised with
// FreeType, and COneFont, one loaded font file shared by every CFreeTypeFont
// that uses it (the process-wide FaceRegistry, keyed by file name).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/font.h"

namespace velmora {

class CFile;
class CFileFactory;

class CFreeTypeFont : public CFont {
 public:
  // One font file in memory with a FreeType library and face of its own.
  class COneFont {
   public:
    // Null when FreeType cannot open the bytes as a face.
    static std::shared_ptr<COneFont> Open(std::shared_ptr<const std::string> data, long faceIndex);
    ~COneFont();
    COneFont(const COneFont&) = delete;
    COneFont& operator=(const COneFont&) = delete;

    FT_Face Face() const { return face_; }
    // Requests a cell height of `size` pixels (FreeType's cell request)
    // unless it is the size requested last. True on FAILURE.
    bool RequestSize(std::uint8_t size);
    std::uint8_t RequestedSize() const { return requestedSize_; }
    int users = 0;

   private:
    COneFont() = default;

    std::shared_ptr<const std::string> data_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::uint8_t requestedSize_ = 0;
  };
  using FaceMap = std::map<std::string, std::shared_ptr<COneFont>>;

  CFreeTypeFont(std::shared_ptr<CFileFactory> fileFactory, int charsetMode);
  ~CFreeTypeFont() override;

  // `face` is a font file name in the game data; charset, bold, italic and
  // monochrome are not used. True on FAILURE.
  bool OpenFont(const std::string& face, int charset, int size, bool bold, bool italic,
                bool monochrome) override;
  bool GetGlyph(unsigned code, GlyphRecord& out) override;

  const std::string& GetFileName() const { return fileName_; }
  int GetBaseline() const { return baseline_; }

 private:
  void Release();

  std::shared_ptr<CFile> file_;
  std::string fileName_;
  std::shared_ptr<COneFont> face_;
  int baseline_ = 0;
  std::vector<std::uint8_t> converted_;  // bitmaps FreeType gives in other layouts
};

// Every font file now loaded, by name.
CFreeTypeFont::FaceMap& FaceRegistry();

// Copies a rendered FreeType bitmap as 8-bit coverage rows when it is not
// already in that layout (1-bit, upward pitch). True when `glyph` points at
// usable rows afterwards.
bool CoverageRows(const FT_Bitmap& bitmap, std::vector<std::uint8_t>& buffer, GlyphRecord& glyph);

}  // namespace velmora
