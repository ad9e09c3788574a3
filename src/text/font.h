// CFont, the abstract font every kind (font file, pre-rendered file, installed
// face) implements, and the glyph record it fills for one character code.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// One glyph as a font gives it. The bitmap belongs to the font and stays
// valid until its next GetGlyph or OpenFont.
struct GlyphRecord {
  const std::uint8_t* bitmap = nullptr;  // null for a blank glyph
  int advance = 0;                       // step to the next character
  int height = 0;                        // height of the line cell
  int left = 0;                          // bitmap position inside the cell
  int top = 0;
  int width = 0;  // bitmap size in pixels
  int rows = 0;
  int bytesPerPixel = 0;  // 1: coverage, 4: B, G, R, A; 0: blank
  int pitch = 0;          // bytes from one bitmap row to the next
};

// Every kind ends GetGlyph with this: no negative placement, and a cell
// that holds the whole bitmap.
void FinishGlyph(GlyphRecord& glyph);

// A record for a glyph with nothing to draw.
GlyphRecord BlankGlyph(int advance, int height);

class CFont {
 public:
  explicit CFont(int charsetMode) : charsetMode_(charsetMode) {}
  virtual ~CFont() = default;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Selects face and size. True on FAILURE; a failure leaves the font as it
  // was, so a renderer can keep drawing with it.
  virtual bool OpenFont(const std::string& face, int charset, int size, bool bold, bool italic,
                        bool monochrome) = 0;
  virtual int GetCharsetMode() const { return charsetMode_; }
  virtual void SetCharsetMode(int mode) { charsetMode_ = mode; }
  // Fills `out` for one character code. True on FAILURE.
  virtual bool GetGlyph(unsigned code, GlyphRecord& out) = 0;
  virtual int GetFontSize() const { return size_; }
  virtual int GetStrikeoutSize() const { return strikeoutSize_; }
  virtual int GetStrikeoutPosition() const { return strikeoutTop_; }
  virtual int GetUnderlineSize() const { return underlineSize_; }
  virtual int GetUnderlinePosition() const { return underlineTop_; }

 protected:
  int charsetMode_;
  std::uint8_t size_ = 0;  // 0 until a font is opened
  // Bars, in pixels; the tops count down from the top of the line cell.
  std::int32_t strikeoutSize_ = 0;
  std::int32_t strikeoutTop_ = 0;
  std::int32_t underlineSize_ = 0;
  std::int32_t underlineTop_ = 0;
};

}  // namespace velmora
