// Defaults of the text property block and the heights its style implies.
#include "text/text_properties.h"

#include "text/font_renderer.h"

namespace velmora {

std::string DefaultTextFace(int charsetMode) {
  // Only the UTF-8 mode gets this name. Every other mode gets the byte string below.
  if (charsetMode == kCharsetUtf8) return "ＭＳ ゴシック";
  return "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
}

CTextProperty::CTextProperty(int charsetMode)
    : face(DefaultTextFace(charsetMode)), rubyFace(DefaultTextFace(charsetMode)) {}

float CTextProperty::StyleExtraHeight() const {
  // Defaults give 0. Shadow adds 2, outline 4, and both together 6.
  return (style & kTextStyleShadow ? 2.0f : 0.0f) + (style & kTextStyleOutline ? 4.0f : 0.0f);
}

// With the defaults (ruby 8, size 24, no spacing, no style) a row is 32. Adding shadow and outline
// makes it 38.
float CTextProperty::RowHeight() const {
  return static_cast<float>(rubySize) + spaceTop + spaceMiddle + static_cast<float>(size) +
         spaceBottom + StyleExtraHeight();
}

float CTextProperty::StyleGlyphOffset() const {
  // Half the style extra: shadow 1, outline 2, both 3. This keeps the glyph centred in its
  // margins.
  return (style & kTextStyleShadow ? 1.0f : 0.0f) + (style & kTextStyleOutline ? 2.0f : 0.0f);
}

std::uint8_t CTextProperty::FontStyleBits() const {
  // The single, shadow and outline bits are left out here; shadow and outline go to
  // FontEffectBits.
  return static_cast<std::uint8_t>((style & kTextStyleBold ? kFontBold : 0) |
                                   (style & kTextStyleItalic ? kFontItalic : 0) |
                                   (style & kTextStyleUnderline ? kFontUnderline : 0) |
                                   (style & kTextStyleStrikeout ? kFontStrikeout : 0));
}

std::uint8_t CTextProperty::FontEffectBits() const {
  return static_cast<std::uint8_t>((style & kTextStyleShadow ? kFontShadow : 0) |
                                   (style & kTextStyleOutline ? kFontOutline : 0));
}

}  // namespace velmora
