// keyconfig and mouse: parameter parsing on top of CKeyConfig and
// CMouseCursor.
#include "input/input_tags.h"

#include <cstdlib>
#include <string_view>

#include "host/ini.h"
#include "input/cursor.h"
#include "input/input_base.h"
#include "input/key_config.h"

namespace velmora {

void RunKeyConfigTag(const TagParams& params, CKeyConfig& config, const TagErrorLog& log) {
  const auto role = params.find("role");
  if (role == params.end()) {
    log(1, "roleパラメータが必要です。");
    return;
  }
  // The role is emptied before keys is read, so a tag without keys leaves the role configured but
  // empty.
  const std::int32_t roleNumber = Atoi32(role->second);
  config.ClearRole(roleNumber);
  const auto keys = params.find("keys");
  if (keys == params.end()) return;
  bool refused = false;
  std::string_view rest = keys->second;
  // Splits on commas, and the last piece is whatever follows the final comma. For "1,13,999", 1
  // and 13 are added, 999 is refused, and one report follows the loop.
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    if (!config.AddKey(roleNumber, Atoi32(part))) refused = true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (refused) log(1, "パラメータが不正です。");
}

void RunMouseTag(const TagParams& params, CInputBase& input, CMouseCursor& cursor, std::uint32_t frameTimeMs) {
  const auto left = params.find("left");
  const auto top = params.find("top");
  // Both left and top are needed; either one alone moves nothing. The game point goes back to
  // client pixels by the inverse of the pointer transform: left 100 with scale 0.5 and origin x 10
  // gives 210.
  if (left != params.end() && top != params.end()) {
    const double x = std::atof(left->second.c_str());
    const double y = std::atof(top->second.c_str());
    const double scale = input.GetScale();
    cursor.WarpTo({FloorToInt32(x / scale + input.GetOriginX()), FloorToInt32(y / scale + input.GetOriginY())});
  }
  const auto hide = params.find("hide");
  // Any value other than "0", an empty one included, hides the cursor.
  if (hide != params.end()) cursor.SetHidden(hide->second != "0");
  const auto autohide = params.find("autohide");
  if (autohide != params.end()) cursor.SetAutoHideDelay(Atoi32(autohide->second), frameTimeMs);
}

}  // namespace velmora
