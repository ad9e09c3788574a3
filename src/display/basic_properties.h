// The basic layer properties a tag can set (left, top, alpha, ..., visible),
// read from the tag's parameter map, and the lenient number readers they use.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "display/display_object.h"

namespace velmora {

using TagParams = std::map<std::string, std::string>;

// C atof: leading number or 0.
double ParseFloatLenient(std::string_view text);
// C strtoul(text, 16) as 32-bit Windows gives it: optional "0x", saturating.
std::uint32_t ParseHex32(std::string_view text);
// A flag parameter: set unless the text is exactly "0".
inline bool ParseFlag(std::string_view text) { return text != "0"; }
// "normal" 0, "add" 1, "multiply" 2, "screen" 4; -1 for any other word.
int LayerModeFromName(std::string_view name);

// Applies each present basic property, in the fixed order, to `target`.
void ApplyBasicProperties(IDisplayObject& target, const TagParams& params);

}  // namespace velmora
