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

std::string ShiftJisToUtf8(std::string_view in) {
  std::string out;
  return ConvertEncoding("CP932", "UTF-8", in, out) ? out : std::string(in);
}

std::string Utf8ToShiftJis(std::string_view in) {
  std::string out;
  return ConvertEncoding("UTF-8", "CP932", in, out) ? out : std::string(in);
}

}  // namespace velmora
