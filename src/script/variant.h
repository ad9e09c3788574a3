// CVariant, a script value that is an integer or a text, with the other form
// computed on demand and cached; and the C number readers it uses, with the
// results a 32-bit long gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// C strtoul / strtol as on a platform whose long has 32 bits: optional
// leading white space and sign, an optional "0x" in base 16, digits up to the
// first unusable character, 0 when there are none. strtoul negates a value
// that fits and gives 0xFFFFFFFF on overflow; strtol saturates at the long
// range. `end` (when given) receives the count of bytes used.
std::uint32_t StrToULong32(std::string_view text, int base, std::size_t* end = nullptr);
std::int32_t StrToLong32(std::string_view text, int base, std::size_t* end = nullptr);

class CVariant {
 public:
  CVariant() = default;
  explicit CVariant(std::int32_t number) : number_(number) {}
  explicit CVariant(std::string text) : isText_(true), text_(std::move(text)) {}
  virtual ~CVariant() = default;

  CVariant(const CVariant&) = default;
  CVariant& operator=(const CVariant&) = default;
  CVariant(CVariant&&) = default;
  CVariant& operator=(CVariant&&) = default;

  // Signed decimal for an integer.
  virtual const std::string& ToText() const;
  // strtoul in base 16 after a leading "0x"/"0X", else in base 10, kept as a
  // 32-bit int (so "-5" reads -5).
  virtual std::int32_t ToInt() const;
  virtual void SetText(std::string text);
  virtual void SetInt(std::int32_t number);
  virtual bool IsText() const { return isText_; }
  // An integer, or a text that is "0x"/"0X" and hex digits only, or an
  // optional "-" and decimal digits only. Never the empty text.
  virtual bool IsNumeric() const;
  virtual bool EqualsInt(std::int32_t number) const { return IsNumeric() && ToInt() == number; }

  // Hands the text form over without copying it; the value is then the
  // integer 0. For an owner that is done with the value.
  std::string TakeText();

 private:
  bool isText_ = false;
  mutable bool cacheValid_ = false;  // the form that is not primary is computed
  mutable std::string text_;
  mutable std::int32_t number_ = 0;
};

}  // namespace velmora
