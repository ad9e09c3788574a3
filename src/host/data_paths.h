// Process-wide encoding and folders: CharsetMode, the game data folder that
// game files resolve against and the save folder that user files go to.
// The process never changes its current directory; relative names are
// resolved here instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The engine's text encoding: kCharsetShiftJis (0) or kCharsetUtf8 (2).
int CharsetMode();
void SetCharsetMode(int mode);

// OS forms (as the system gave them, "/") of the game data and save folders.
// They are never converted into the engine encoding and back. Empty means
// the current directory; tests point them at temporary folders.
const std::string& GameDataFolder();
void SetGameDataFolder(std::string osFolder);
const std::string& SaveDataFolder();
void SetSaveDataFolder(std::string osFolder);

// OS path of an engine name: absolute names stand alone, relative ones are
// taken inside the game data (or save) folder.
std::string GameOsPath(std::string_view engineName, int charsetMode);
std::string SaveOsPath(std::string_view engineName, int charsetMode);

// OS path of a name from a script, a save or the network, kept inside the
// save (or game data) folder; nullopt when ToConfinedOsName refuses it.
std::optional<std::string> ConfinedSaveOsPath(std::string_view engineName, int charsetMode);
std::optional<std::string> ConfinedGameOsPath(std::string_view engineName, int charsetMode);

}  // namespace velmora
