// Default kinsoku sets in either engine encoding, and the block cutter.
#include "text/kinsoku.h"

#include "platform/charset.h"

namespace velmora {

namespace {

// The tables are kept in UTF-8 and converted on each call by MakeSet, so one table serves both
// engine encodings.
constexpr const char* kLineStartUtf8[] = {"!",  "?",  "%",  ")",  "]",  "}",  ",",  ".",  ":",
                                          ";",  "、", "。", "，", "．", "・", "：", "；", "！",
                                          "？", "」", "』", "）", "｝", "〕", "］", "】"};
constexpr const char* kLineEndUtf8[] = {"(", "[", "{", "「", "『", "（", "｛", "〔", "［", "【"};

template <std::size_t N>
TextCharSet MakeSet(const char* const (&chars)[N], int charsetMode) {
  TextCharSet set;
  // Each entry becomes one engine-encoded string. Entries that convert to the same string collapse
  // into one.
  for (const char* c : chars) set.insert(Utf8ToEngine(charsetMode, c));
  return set;
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

TextCharSet DefaultLineStartForbidden(int charsetMode) {
  return MakeSet(kLineStartUtf8, charsetMode);
}
TextCharSet DefaultLineEndForbidden(int charsetMode) {
  return MakeSet(kLineEndUtf8, charsetMode);
}

// Each step takes the bytes from pos up to NextChar's result as one character. Empty text gives an
// empty vector.
std::vector<std::string> SplitCharacters(int charsetMode, std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = NextChar(charsetMode, text, pos);
    out.emplace_back(text.substr(pos, next - pos));
    pos = next;
  }
  return out;
}

std::size_t NextBlockLength(int charsetMode, std::string_view text, std::size_t pos,
                            const TextCharSet& wordParts) {
  std::size_t end = NextChar(charsetMode, text, pos);
  if (!wordParts.empty()) {
    // A first character that is not a word part forms a block by itself.
    if (!wordParts.count(std::string(text.substr(pos, end - pos)))) return end - pos;
    while (end < text.size()) {
      std::size_t next = NextChar(charsetMode, text, end);
      // The loop stops before any character that would push the block past kMaxBlockBytes, so a
      // long run is cut into several blocks.
      if (next - pos > kMaxBlockBytes) break;
      if (!wordParts.count(std::string(text.substr(end, next - end)))) break;
      end = next;
    }
    return end - pos;
  }
  // Without word parts only single-byte ASCII letters join. For example, 2000 letters in a row
  // give blocks of 1023 and 977 bytes.
  if (!IsAsciiLetter(text[pos])) return end - pos;
  while (end < text.size() && end - pos < kMaxBlockBytes && IsAsciiLetter(text[end])) ++end;
  return end - pos;
}

}  // namespace velmora
