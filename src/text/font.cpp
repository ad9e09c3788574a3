// The glyph-record rules shared by every font kind.
#include "text/font.h"

#include <algorithm>

namespace velmora {

void FinishGlyph(GlyphRecord& glyph) {
  glyph.left = std::max(glyph.left, 0);
  glyph.top = std::max(glyph.top, 0);
  glyph.advance = std::max(glyph.advance, glyph.left + glyph.width);
  glyph.height = std::max(glyph.height, glyph.top + glyph.rows);
}

GlyphRecord BlankGlyph(int advance, int height) {
  GlyphRecord glyph;
  glyph.advance = advance;
  glyph.height = height;
  return glyph;
}

}  // namespace velmora
