// MagicPathTable: aliases that names beginning with ":" resolve through
// (":dlc/a.png" -> folder of alias "dlc" + "/a.png"). Set from Lua.
#pragma once

#include <optional>
#include <string>

namespace velmora {

// A non-empty folder sets the alias, an empty one removes it.
void SetMagicPath(const std::string& alias, const std::string& folder);
std::optional<std::string> FindMagicPath(const std::string& alias);
void ClearMagicPaths();

// Expands a name that begins with ":". nullopt when the alias is empty or
// unknown. Names without ":" are returned unchanged.
std::optional<std::string> ExpandMagicPath(const std::string& name);

}  // namespace velmora
