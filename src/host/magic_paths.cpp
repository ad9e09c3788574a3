/*
 * Keeps a process-wide table of aliases to folders, guarded by one mutex, and expands names
 * beginning with ":" by replacing the alias with its folder. Each setter and lookup locks only for
 * its own map access. ExpandMagicPath goes through FindMagicPath, so it holds the lock only during
 * the lookup and not while it builds the result.
 */
#include "host/magic_paths.h"

#include <map>
#include <mutex>

namespace velmora {

namespace {
std::mutex g_mutex;  // also read by the image preload thread
std::map<std::string, std::string> g_table;
}  // namespace

void SetMagicPath(const std::string& alias, const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (folder.empty()) {
    g_table.erase(alias);
  } else {
    // Setting an alias that already exists overwrites its folder.
    g_table[alias] = folder;
  }
}

std::optional<std::string> FindMagicPath(const std::string& alias) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_table.find(alias);
  if (it == g_table.end()) return std::nullopt;
  return it->second;
}

void ClearMagicPaths() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_table.clear();
}

std::optional<std::string> ExpandMagicPath(const std::string& name) {
  if (name.empty() || name[0] != ':') return name;
  // The alias ends at the first slash or backslash; ":dlc" with no separator expands to the folder
  // alone.
  std::size_t sep = name.find_first_of("/\\", 1);
  std::string alias = name.substr(1, sep == std::string::npos ? std::string::npos : sep - 1);
  if (alias.empty()) return std::nullopt;
  std::optional<std::string> folder = FindMagicPath(alias);
  if (!folder) return std::nullopt;
  // The separator is kept: ":dlc\a.png" with "dlc" set to "data" gives "data\a.png".
  return *folder + (sep == std::string::npos ? std::string() : name.substr(sep));
}

}  // namespace velmora
