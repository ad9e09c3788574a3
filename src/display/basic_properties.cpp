// ApplyBasicProperties and the lenient parsers of tag values.
#include "display/basic_properties.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace velmora {

double ParseFloatLenient(std::string_view text) {
  // Only the decimal form atof knows on the engine's first platform: no hex
  // floats, "inf" or "nan".
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // start is taken before the sign, so the copied text keeps it.
  std::size_t start = i;
  auto digits = [&] {
    std::size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Text with no mantissa digit, such as ".", "-" or "px", gives 0.
  if (mantissa == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t mark = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent without digits is rolled back: "1e" and "1e+" both read as 1.
    if (digits() == 0) i = mark;
  }
  // Only the checked prefix reaches strtod, so it cannot read forms this scanner rejects. Example:
  // "  -2.5e+3px" becomes "-2.5e+3", which gives -2500.
  std::string number(text.substr(start, i - start));
  return std::strtod(number.c_str(), nullptr);
}

std::uint32_t ParseHex32(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The 0x prefix is skipped only when a hex digit follows it. "0x" alone reads the 0, stops at
  // the x and gives 0.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    char c = text[i];
    int digit = (c <= '9') ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Saturating keeps value from growing further. Once a value passes 32 bits, the result is
    // 0xFFFFFFFF.
    if (value > 0xFFFFFFFFull) overflow = true, value = 0xFFFFFFFFull;
  }
  // Overflow returns before the sign is applied, so "-1FFFFFFFF" also gives 0xFFFFFFFF.
  if (overflow) return 0xFFFFFFFFu;
  std::uint32_t result = static_cast<std::uint32_t>(value);
  // A minus sign negates modulo 2^32: "-1" gives 0xFFFFFFFF, and "-ff" gives 0xFFFFFF01.
  return negative ? 0u - result : result;
}

int LayerModeFromName(std::string_view name) {
  if (name == "normal") return kLayerModeNormal;
  if (name == "add") return kLayerModeAdd;
  if (name == "screen") return kLayerModeScreen;
  if (name == "multiply") return kLayerModeMultiply;
  // An unknown name gives -1, and ApplyBasicProperties then leaves the layer mode as it was.
  return -1;
}

namespace {

const std::string* Get(const TagParams& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? nullptr : &it->second;
}

float F(const std::string& text) { return static_cast<float>(ParseFloatLenient(text)); }

std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    // With no comma left, comma - start with npos takes the rest of the text. Empty text gives one
    // empty item, and "1,,3" gives an empty middle item.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

// Only keys present in params change the target; each missing key leaves its property as it was.
void ApplyBasicProperties(IDisplayObject& target, const TagParams& params) {
  if (auto* v = Get(params, "left")) target.SetLeft(F(*v));
  if (auto* v = Get(params, "top")) target.SetTop(F(*v));
  // alpha is given from 0 to 255, so 255 becomes 1.0.
  if (auto* v = Get(params, "alpha")) target.SetAlpha(F(*v) / 255.0f);
  if (auto* v = Get(params, "anchorx")) target.SetAnchorX(F(*v));
  if (auto* v = Get(params, "anchory")) target.SetAnchorY(F(*v));
  if (auto* v = Get(params, "rotate")) target.SetRotate(F(*v));
  // Scales are given as percentages: 150 becomes 1.5.
  if (auto* v = Get(params, "xscale")) target.SetXScale(F(*v) / 100.0f);
  if (auto* v = Get(params, "yscale")) target.SetYScale(F(*v) / 100.0f);
  if (auto* v = Get(params, "reversex")) target.SetReverseX(ParseFlag(*v));
  if (auto* v = Get(params, "reversey")) target.SetReverseY(ParseFlag(*v));
  if (auto* v = Get(params, "clip")) {
    std::vector<std::string_view> items = SplitCommas(*v);
    // The four items are x, y, width and height. Any other count leaves the clip unchanged, and an
    // empty item reads as 0.
    if (items.size() == 4) {
      float n[4];
      for (int i = 0; i < 4; ++i) n[i] = static_cast<float>(ParseFloatLenient(items[i]));
      target.SetClip(TRect<float>::FromSize(n[0], n[1], n[2], n[3]));
    }
  }
  if (auto* v = Get(params, "layermode")) {
    if (int mode = LayerModeFromName(*v); mode >= 0) target.SetLayerMode(mode);
  }
  if (auto* v = Get(params, "negative")) target.SetNegative(ParseFlag(*v));
  if (auto* v = Get(params, "grayscale")) target.SetGrayscale(ParseFlag(*v));
  // The value is read as hex with an optional 0x prefix, saturating at 0xFFFFFFFF.
  if (auto* v = Get(params, "colormultiply")) target.SetColorMultiply(ParseHex32(*v));
  if (auto* v = Get(params, "visible")) target.SetVisible(ParseFlag(*v));
}

}  // namespace velmora
