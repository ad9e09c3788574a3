/*
 * Byte-level text helpers: lead-byte lengths for the two engine encodings, a strict UTF-8 checker
 * that the other UTF-8 routines build on, and iconv-backed conversions. ConvertEncoding opens a
 * descriptor per call, while ShiftJisCodeToUtf16 keeps one per thread. The wrappers differ only in
 * what they make of input iconv rejects.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace velmora {

int CharLength(int charsetMode, unsigned char lead) {
  if (charsetMode == kCharsetShiftJis) {
    // Xor with 0x20 moves 0xE0-0xFC onto 0xC0-0xDC, right after 0x81-0x9F's image 0xA1-0xBF, and
    // the unsigned subtraction wraps anything below 0xA1 high: 0x81 gives 0, 0xFC gives 0xDC -
    // 0xA1 = 59, 0xA0 wraps and gives 1.
    return static_cast<unsigned>((lead ^ 0x20) - 0xA1) < 60u ? 2 : 1;
  }
  if (charsetMode == kCharsetUtf8 && (lead & 0x80)) {
    int n = 0;
    while (n < 8 && (lead & (0x80 >> n))) ++n;
    return n;
  }
  return 1;
}

bool ConvertEncoding(const char* from, const char* to, std::string_view in, std::string& out) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // E2BIG below doubles the buffer and resumes where iconv stopped, since src and srcLeft have
  // already advanced.
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t used = 0;
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;
    break;
  }
  if (ok) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    // A null input writes any pending shift state into the output before the final size is taken.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    used = out.size() - dstLeft;
  }
  out.resize(used);
  iconv_close(cd);
  return ok;
}

unsigned FirstUtf16Unit(std::string_view text) {
  const std::size_t length = Utf8SequenceLength(text, 0);
  if (length == 0) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  char32_t cp = length == 1 ? byte(0) : byte(0) & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) cp = cp << 6 | (byte(i) & 0x3F);
  // Example: U+1F600 gives 0x1F600 - 0x10000 = 0xF600, shifted right 10 is 0x3D, so 0xD83D is
  // returned.
  return cp < 0x10000 ? static_cast<unsigned>(cp) : 0xD800 + ((cp - 0x10000) >> 10);
}

unsigned ShiftJisCodeToUtf16(unsigned code) {
  if (code > 0xFFFF) return 0;
  char bytes[2];
  std::size_t length = 0;
  if (code >= 0x100) bytes[length++] = static_cast<char>(code >> 8);
  bytes[length++] = static_cast<char>(code & 0xFF);
  // One descriptor per thread: glyphs are converted one at a time, and
  // opening a converter costs more than the conversion.
  struct Converter {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    ~Converter() {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  thread_local Converter converter;
  if (converter.cd == reinterpret_cast<iconv_t>(-1)) return 0;
  // Resets the descriptor's state, so an earlier call on this thread, even a failed one, cannot
  // affect this one.
  iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
  char* src = bytes;
  std::size_t srcLeft = length;
  unsigned char out[8];
  char* dst = reinterpret_cast<char*>(out);
  std::size_t dstLeft = sizeof out;
  // Also fails when a byte is left unconverted or less than one UTF-16 unit came out.
  if (iconv(converter.cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
      srcLeft != 0 || sizeof out - dstLeft < 2) {
    return 0;
  }
  return out[0] | static_cast<unsigned>(out[1]) << 8;
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;  // a continuation byte, 0xC0, 0xC1 or 0xF5-0xFF
  }
  // A sequence running past the end is rejected; pos < size already holds, so the subtraction
  // cannot wrap.
  if (text.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(pos + i) & 0x3F);
  }
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The smallest value per length rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so
  // the result is 0.
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8ToEngineLossy(int charsetMode, std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    std::size_t n = Utf8SequenceLength(in, i);
    // A broken sequence yields one '?' per byte, as scanning resumes at the very next byte.
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    std::string_view character = in.substr(i, n);
    i += n;
    if (n == 1 || charsetMode != kCharsetShiftJis) {
      out += character;
      continue;
    }
    // Each character is converted alone, so one that CP932 cannot hold turns only itself into '?'.
    std::string converted;
    out += ConvertEncoding("UTF-8", "CP932", character, converted) ? converted : std::string("?");
  }
  return out;
}

std::string ShiftJisToUtf8(std::string_view in) {
  std::string out;
  return ConvertEncoding("CP932", "UTF-8", in, out) ? out : std::string(in);
}

std::string Utf8ToShiftJis(std::string_view in) {
  std::string out;
  return ConvertEncoding("UTF-8", "CP932", in, out) ? out : std::string(in);
}

}  // namespace velmora
