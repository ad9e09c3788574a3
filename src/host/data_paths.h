// Process-wide encoding and folders: CharsetMode, the game data folder that
// game files resolve against and the save folder that user files go to.
// The process never changes its current directory; relative names are
// resolved here instead.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The engine's text encoding: kCharsetShiftJis (0) or kCharsetUtf8 (2).
int CharsetMode();
void SetCharsetMode(int mode);

// OS forms (UTF-8, "/") of the game data and save folders. Empty means the
// current directory; tests point them at temporary folders.
const std::string& GameDataFolder();
void SetGameDataFolder(std::string osFolder);
const std::string& SaveDataFolder();
void SetSaveDataFolder(std::string osFolder);

// OS path of an engine name: absolute names stand alone, relative ones are
// taken inside the game data (or save) folder.
std::string GameOsPath(std::string_view engineName, int charsetMode);
std::string SaveOsPath(std::string_view engineName, int charsetMode);

}  // namespace velmora
