#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>

namespace velmora {

int CharLength(int charsetMode, unsigned char lead) {
  if (charsetMode == kCharsetShiftJis) {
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
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    used = out.size() - dstLeft;
  }
  out.resize(used);
  iconv_close(cd);
  return ok;
}

unsigned FirstUtf16Unit(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned lead = byte(0);
  if (lead < 0x80) return lead;
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  char32_t cp = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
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
  iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
  char* src = bytes;
  std::size_t srcLeft = length;
  unsigned char out[8];
  char* dst = reinterpret_cast<char*>(out);
  std::size_t dstLeft = sizeof out;
  if (iconv(converter.cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
      srcLeft != 0 || sizeof out - dstLeft < 2) {
    return 0;
  }
  return out[0] | static_cast<unsigned>(out[1]) << 8;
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
