// Command line and system.ini: ApplicationArguments and the ini.* settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/dynamic_variables.h"
#include "host/ini.h"

namespace velmora {

// Reads the arguments as the system gave them (after the game folder): an
// element "-name" is an option whose value is the next element unless that
// one begins with "-" too (then the value is ""); every other element is a
// positional argument, numbered "0", "1", ... An element is never split or
// unquoted, and "/" does not mark options: it begins absolute paths.
StringMap ParseCommandLine(const std::vector<std::string>& args);

// True when the parsed command line holds the option (written -name).
inline bool HasOption(const StringMap& args, const std::string& name) { return args.count(name) != 0; }

// Stores the default of every ini.* setting.
void StoreIniDefaults(CDynamicVariables& store);

// Overrides the defaults with the keys of section WINDOWS.
void ApplyIniSection(const CIni& ini, CDynamicVariables& store);

// CharsetMode chosen by ini.Charset: 2 only for exactly "UTF-8", else 0.
int CharsetFromConfig(const CDynamicVariables& store);

// Window style bits from ini.Frameless and ini.Resizable.
unsigned WindowStyleFromConfig(const CDynamicVariables& store);
constexpr unsigned kStylePopup = 0x80000000u;
constexpr unsigned kStyleOverlappedWindow = 0x00CF0000u;
constexpr unsigned kStyleFixedCaption = 0x00CA0000u;

}  // namespace velmora
