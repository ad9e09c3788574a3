// CRenderedFont: a font whose glyphs are pictures in a pre-rendered .rft file
// named face + "_" + size + ".rft".
#pragma once

#include <memory>
#include <string>

#include "display/surface.h"
#include "text/font.h"

namespace velmora {

class CImageLoaders;
class CRenderedFontFile;

class CRenderedFont : public CFont {
 public:
  CRenderedFont(std::shared_ptr<CImageLoaders> imageLoaders,
                std::shared_ptr<CRenderedFontFile> prototype, int charsetMode);

  // Only face and size matter. True on FAILURE (no such file, or neither
  // the FONT text of rft3 nor the letter A opens).
  bool OpenFont(const std::string& face, int charset, int size, bool bold, bool italic,
                bool monochrome) override;
  // The entry's picture is the whole cell. A space without an entry is blank.
  bool GetGlyph(unsigned code, GlyphRecord& out) override;

  const std::string& GetFileName() const { return fileName_; }
  bool IsColor() const { return color_; }

 private:
  // Refuses pictures larger than any glyph before they are allocated, so a
  // damaged file cannot claim gigabytes.
  class CGlyphSurface : public CSurface {
   public:
    static constexpr int kMaxSide = 1024;
    bool Create(int width, int height, int format, unsigned flags) override;
  };

  std::shared_ptr<CRenderedFontFile> NewFile() const;

  std::shared_ptr<CImageLoaders> imageLoaders_;
  std::shared_ptr<CRenderedFontFile> prototype_;
  std::string fileName_;
  bool color_ = false;
  CGlyphSurface decoded_;  // reused for every glyph
  CSurface glyph_;         // the decoded picture in the layout the colour flag asks for
};

}  // namespace velmora
