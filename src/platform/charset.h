// Byte-level text handling shared by every scanner: the multi-byte rule of the
// engine encodings and conversions between encodings (glibc iconv).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Engine text encodings (the values of CharsetMode).
enum : int { kCharsetShiftJis = 0, kCharsetUtf8 = 2 };

// Length of the character whose first byte is `lead`: 2 for a Shift_JIS lead
// byte (0x81-0x9F, 0xE0-0xFC), the count of leading 1 bits for a UTF-8 byte
// with the top bit set, else 1.
int CharLength(int charsetMode, unsigned char lead);

// Position after the character starting at `pos`, clamped to the text's end.
inline std::size_t NextChar(int charsetMode, std::string_view text, std::size_t pos) {
  std::size_t next = pos + static_cast<std::size_t>(CharLength(charsetMode, static_cast<unsigned char>(text[pos])));
  return next < text.size() ? next : text.size();
}

// Converts between iconv encoding names. Shift_JIS must be named "CP932":
// glibc's "SHIFT_JIS" maps 0x5C to the yen sign. Returns false when the input
// is not valid in `from` or cannot be written in `to`; `out` is then the
// converted prefix.
bool ConvertEncoding(const char* from, const char* to, std::string_view in, std::string& out);

// Conversions used at the operating-system boundary. Invalid input is passed
// through byte for byte, so a name never becomes empty.
std::string ShiftJisToUtf8(std::string_view in);
std::string Utf8ToShiftJis(std::string_view in);

// Character codes of the font layer, both as 16-bit values. The first UTF-16
// unit of the UTF-8 character at the start of `text` (a high surrogate beyond
// the BMP); 0 when the text is empty or the sequence is malformed.
unsigned FirstUtf16Unit(std::string_view text);
// The UTF-16 unit of one Shift_JIS (CP932) character code: lead x 256 + trail,
// or a single byte below 256; 0 when the code has no character.
unsigned ShiftJisCodeToUtf16(unsigned code);

// Length of the well-formed UTF-8 character at `pos`, 0 when the bytes there
// are not one: a stray continuation byte, 0xC0, 0xC1, 0xF5-0xFF, an overlong
// form, a surrogate, a value above U+10FFFF or a sequence cut short.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);
bool IsValidUtf8(std::string_view text);

// Best-effort conversion of UTF-8 text from the operating system into the
// engine encoding, for scripts to read: malformed bytes and characters the
// encoding cannot hold become "?". Never used for names that are opened.
std::string Utf8ToEngineLossy(int charsetMode, std::string_view in);

// Converts engine-encoded text to UTF-8 (identity in UTF-8 mode).
inline std::string EngineToUtf8(int charsetMode, std::string_view in) {
  return charsetMode == kCharsetShiftJis ? ShiftJisToUtf8(in) : std::string(in);
}
inline std::string Utf8ToEngine(int charsetMode, std::string_view in) {
  return charsetMode == kCharsetShiftJis ? Utf8ToShiftJis(in) : std::string(in);
}

}  // namespace velmora
