// The logic of the tags `keyconfig` and `mouse`. The interpreter's tag
// table calls these with the block's parameter map; problems go to its tag
// error report through `log` (level, UTF-8 message).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace velmora {

class CInputBase;
class CKeyConfig;
class CMouseCursor;

using TagParams = std::map<std::string, std::string>;
using TagErrorLog = std::function<void(int level, const std::string& message)>;

// role (required, decimal) loses its keys and wheel flags; then each
// comma-separated decimal of keys is added (136/137 as wheel flags). Codes
// outside 0-319 are refused and reported; the others are still added.
void RunKeyConfigTag(const TagParams& params, CKeyConfig& config, const TagErrorLog& log);

// left+top move the cursor to that game point; hide "0" shows the cursor
// and anything else hides it; autohide sets the auto-hide delay (ms),
// counting from `frameTimeMs`.
void RunMouseTag(const TagParams& params, CInputBase& input, CMouseCursor& cursor, std::uint32_t frameTimeMs);

}  // namespace velmora
