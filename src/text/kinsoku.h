// Line-breaking character sets (the default characters that may not begin
// or end a line) and the cutting of text into layout blocks: words of
// letters, single characters, or runs of word-part characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

// Characters in the engine encoding, one string each.
using TextCharSet = std::unordered_set<std::string>;
// Opening character -> closing character.
using IndentPairMap = std::unordered_map<std::string, std::string>;

// The longest block the cutter makes, in bytes.
inline constexpr std::size_t kMaxBlockBytes = 1023;

TextCharSet DefaultLineStartForbidden(int charsetMode);
TextCharSet DefaultLineEndForbidden(int charsetMode);

// The characters of `text` by the multi-byte rule of the encoding.
std::vector<std::string> SplitCharacters(int charsetMode, std::string_view text);

// Byte length of the block that starts at `pos` (pos < text.size()). With
// word parts, a run of word-part characters is one block and any other
// character a block by itself; without, a run of ASCII letters is one block
// and any other character (a whole multi-byte sequence) a block by itself.
std::size_t NextBlockLength(int charsetMode, std::string_view text, std::size_t pos,
                            const TextCharSet& wordParts);

}  // namespace velmora
