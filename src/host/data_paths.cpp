/*
 * Holds the process-wide charset mode and the game and save folders in globals, and turns engine
 * names into OS paths inside those folders. The plain resolvers pass absolute names through
 * unchanged. The confined ones always join the folder and return nullopt when ToConfinedOsName
 * refuses the name.
 */
#include "host/data_paths.h"

#include "platform/charset.h"
#include "platform/filesystem.h"

namespace velmora {

namespace {

// Until SetCharsetMode runs, names are converted as UTF-8.
int g_charsetMode = kCharsetUtf8;
std::string g_gameFolder;
std::string g_saveFolder;

std::string Resolve(const std::string& folder, std::string_view engineName, int charsetMode) {
  std::string os = ToOsName(engineName, charsetMode);
  // Only relative names are joined to the folder; an absolute one is used as converted.
  return IsAbsoluteName(engineName) ? os : JoinOsPath(folder, os);
}

std::optional<std::string> Confined(const std::string& folder, std::string_view engineName, int charsetMode) {
  std::optional<std::string> os = ToConfinedOsName(engineName, charsetMode);
  if (!os) return std::nullopt;
  // No absolute-name check is made here: the converted name is always placed under the folder.
  return JoinOsPath(folder, *os);
}

}  // namespace

int CharsetMode() { return g_charsetMode; }
void SetCharsetMode(int mode) { g_charsetMode = mode; }

const std::string& GameDataFolder() { return g_gameFolder; }
void SetGameDataFolder(std::string osFolder) { g_gameFolder = std::move(osFolder); }
const std::string& SaveDataFolder() { return g_saveFolder; }
void SetSaveDataFolder(std::string osFolder) { g_saveFolder = std::move(osFolder); }

std::string GameOsPath(std::string_view engineName, int charsetMode) {
  return Resolve(g_gameFolder, engineName, charsetMode);
}

std::string SaveOsPath(std::string_view engineName, int charsetMode) {
  return Resolve(g_saveFolder, engineName, charsetMode);
}

std::optional<std::string> ConfinedSaveOsPath(std::string_view engineName, int charsetMode) {
  return Confined(g_saveFolder, engineName, charsetMode);
}

std::optional<std::string> ConfinedGameOsPath(std::string_view engineName, int charsetMode) {
  return Confined(g_gameFolder, engineName, charsetMode);
}

}  // namespace velmora
