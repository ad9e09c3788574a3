// Conversions of CVariant and the 32-bit C number readers.
#include "script/variant.h"

#include <charconv>

namespace velmora {

namespace {

// Matches the C-locale isspace set: space and the range tab through carriage return.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Letters count 10 to 35 in either case. 99 exceeds any base, so every non-alphanumeric byte ends
// the digit run.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Shared front of strtoul and strtol: sign and magnitude, with the magnitude
// saturated just above 32 bits so overflow stays visible.
struct CNumber {
  bool negative = false;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  std::size_t end = 0;
};

CNumber ScanNumber(std::string_view s, int base) {
  CNumber r;
  std::size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) r.negative = s[i++] == '-';
  // "0x" belongs to the number only when a hex digit follows it.
  if (base == 16 && s.size() - i >= 3 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      DigitValue(s[i + 2]) < 16) {
    i += 2;
  }
  std::size_t first = i;
  for (; i < s.size() && DigitValue(s[i]) < base; ++i) {
    r.magnitude = r.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(s[i]));
    // Once past 0xFFFFFFFF, the magnitude is pinned at 2^32, so more digits cannot wrap the 64-bit
    // value. For example, "99999999999" stays flagged as overflowing.
    if (r.magnitude > 0xFFFFFFFFull) {
      r.overflow = true;
      r.magnitude = 0x100000000ull;
    }
  }
  // Leading space or a sign with no digit after it resets everything, so end is 0 and the value is
  // 0, as when C converts nothing.
  if (i == first) return CNumber{};  // no digits: nothing is used
  r.end = i;
  return r;
}

}  // namespace

std::uint32_t StrToULong32(std::string_view text, int base, std::size_t* end) {
  CNumber n = ScanNumber(text, base);
  if (end) *end = n.end;
  if (n.overflow) return 0xFFFFFFFFu;
  auto value = static_cast<std::uint32_t>(n.magnitude);
  // Negating in unsigned arithmetic gives strtoul's wrap: "-1" returns 0xFFFFFFFF.
  return n.negative ? 0u - value : value;
}

std::int32_t StrToLong32(std::string_view text, int base, std::size_t* end) {
  CNumber n = ScanNumber(text, base);
  if (end) *end = n.end;
  if (n.negative) {
    // The negative limit is one wider than the positive, so magnitude 0x80000000 gives INT32_MIN
    // exactly. Negating as unsigned avoids signed overflow for that value.
    if (n.overflow || n.magnitude > 0x80000000ull) return INT32_MIN;
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(n.magnitude));
  }
  if (n.overflow || n.magnitude > 0x7FFFFFFFull) return INT32_MAX;
  return static_cast<std::int32_t>(n.magnitude);
}

const std::string& CVariant::ToText() const {
  if (!isText_ && !cacheValid_) {
    char buffer[16];
    // 16 bytes hold the longest int32, "-2147483648" (11 characters). text_ doubles as the cache
    // of the decimal form.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number_);
    text_.assign(buffer, result.ptr);
    cacheValid_ = true;
  }
  return text_;
}

std::int32_t CVariant::ToInt() const {
  if (isText_ && !cacheValid_) {
    // Hex is chosen only when "0x" is the very first two bytes. With a leading space, " 0x10" is
    // read in base 10, where "x" stops the scan, giving 0.
    const bool hex = text_.size() >= 2 && text_[0] == '0' && (text_[1] == 'x' || text_[1] == 'X');
    // Read through the unsigned reader, so "-5" gives 0xFFFFFFFB, which reads back as -5, and an
    // overflowing text gives -1.
    number_ = static_cast<std::int32_t>(StrToULong32(text_, hex ? 16 : 10));
    cacheValid_ = true;
  }
  return number_;
}

void CVariant::SetText(std::string text) {
  isText_ = true;
  cacheValid_ = false;
  text_ = std::move(text);
}

void CVariant::SetInt(std::int32_t number) {
  isText_ = false;
  cacheValid_ = false;
  number_ = number;
}

std::string CVariant::TakeText() {
  // For an integer value, ToText fills text_ first, so the move hands over the text form in either
  // case. Clearing afterwards leaves the moved-from string empty.
  ToText();
  std::string text = std::move(text_);
  text_.clear();
  isText_ = false;
  cacheValid_ = false;
  number_ = 0;
  return text;
}

bool CVariant::IsNumeric() const {
  if (!isText_) return true;
  const std::string& t = text_;
  if (t.empty()) return false;
  std::size_t i = 0;
  bool hex = false;
  // A text of just "0x" or "-" passes, because the digit loop then runs zero times.
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    hex = true;
    i = 2;
  } else if (t[0] == '-') {
    i = 1;
  }
  for (; i < t.size(); ++i) {
    int d = DigitValue(t[i]);
    if (d >= (hex ? 16 : 10)) return false;
  }
  return true;
}

}  // namespace velmora
