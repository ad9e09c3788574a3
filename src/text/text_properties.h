// The property block of a text layer: the text area, the transforms of the
// whole text and of each character, faces and sizes, spacing, colours,
// alignment, style bits, vertical writing and hanging punctuation.
#pragma once

#include <cstdint>
#include <string>

#include "platform/charset.h"

namespace velmora {

// TextStyleFlags: the bits of the style field.
enum : std::uint32_t {
  kTextStyleSingle = 0x01,  // plain; changes nothing in drawing
  kTextStyleShadow = 0x02,
  kTextStyleOutline = 0x04,
  kTextStyleBold = 0x08,
  kTextStyleItalic = 0x10,
  kTextStyleUnderline = 0x20,
  kTextStyleStrikeout = 0x40,
};

enum TextAlign : std::int32_t {
  kAlignLeft = 0,
  kAlignCenter = 1,
  kAlignRight = 2,
  kAlignEqualize = 3,
};

// "ＭＳ ゴシック" in the engine encoding: Shift_JIS unless the mode is UTF-8.
std::string DefaultTextFace(int charsetMode);

struct CTextProperty {
  explicit CTextProperty(int charsetMode = kCharsetUtf8);

  float left = 0;
  float top = 0;
  float width = 640;
  float height = 480;
  float entireAnchorX = 0;
  float entireAnchorY = 0;
  bool anchorCenter = true;
  float entireAlpha = 1.0f;
  float entireXScale = 1.0f;
  float entireYScale = 1.0f;
  float entireRotate = 0;
  std::int32_t layerMode = 0;
  bool visible = true;
  float alpha = 1.0f;
  float xScale = 1.0f;
  float yScale = 1.0f;
  float rotate = 0;
  std::string face;
  std::string rubyFace;
  std::uint8_t size = 24;
  std::uint8_t rubySize = 8;
  float spaceTop = 0;
  float spaceMiddle = 0;
  float spaceBottom = 0;
  float kerning = 0;
  float rubyKerning = 0;
  std::uint32_t color = 0xFFFFFF;  // 0x00RRGGBB
  std::uint32_t shadowColor = 0;
  std::uint32_t outlineColor = 0;
  std::int32_t align = kAlignLeft;
  std::uint32_t style = 0;
  bool vertical = false;
  bool hung = true;

  bool operator==(const CTextProperty&) const = default;

  // What the shadow (2) and outline (4) styles add to the height of a row.
  float StyleExtraHeight() const;
  // Height of a row of text: ruby, spacing, the base size and the style extra.
  float RowHeight() const;
  // Offset of the base glyphs inside the shadow and outline margins.
  float StyleGlyphOffset() const;
  // The bold, italic, underline and strikeout bits as the font renderer
  // numbers them (shadow and outline are set apart).
  std::uint8_t FontStyleBits() const;
  std::uint8_t FontEffectBits() const;
};

}  // namespace velmora
