/*
 * Turns the command line into a name-to-value map and fills the configuration store with the ini.*
 * settings. A single table, kSettings, drives both the defaults and the reading of section
 * WINDOWS, so each setting's key, store name, kind and default sit in one row. Values stored by
 * StoreIniDefaults stay wherever ApplyIniSection finds no key, or finds an empty number. The last
 * two functions derive the charset mode and the window style bits from the stored values.
 */
#include "host/config.h"

#include "platform/charset.h"

namespace velmora {

namespace {

enum class Kind { Int, Bool, String };

// intDefault serves both Int and Bool (nonzero is true) and stringDefault only String; with
// storeDefault false the name stays unset until the ini sets it, as FONT_CACHE_SIZE does.
struct Setting {
  const char* iniKey;
  const char* storeName;
  Kind kind;
  int intDefault;
  const char* stringDefault;
  bool storeDefault;
};

// SIDECUT is read as text and converted like a bool, so it behaves as one.
constexpr Setting kSettings[] = {
    {"WIDTH", "ini.Width", Kind::Int, 800, nullptr, true},
    {"HEIGHT", "ini.Height", Kind::Int, 600, nullptr, true},
    {"SIDECUT", "ini.SideCut", Kind::Bool, 0, nullptr, true},
    {"SIDE_PICTURE", "ini.SidePicture", Kind::String, 0, "", true},
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", Kind::Int, 0, nullptr, true},
    {"FONT_CACHE_SIZE", "ini.FontCacheSize", Kind::Int, 0, nullptr, false},
    {"POWER_SAVING", "ini.PowerSaving", Kind::Int, 0, nullptr, true},
    {"BOOT", "ini.Boot", Kind::String, 0, "main.iet", true},
    {"CHARSET", "ini.Charset", Kind::String, 0, "SHIFT_JIS", true},
    {"NO_SAVE", "ini.NoSave", Kind::Bool, 0, nullptr, true},
    {"DEBUG_MODE", "ini.DebugMode", Kind::Int, 0, nullptr, true},
    {"DEBUG_LEVEL", "ini.DebugLevel", Kind::Int, 0, nullptr, true},
    {"SCREEN_SAVER", "ini.ScreenSaver", Kind::Bool, 0, nullptr, true},
    {"SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", Kind::String, 0, "", true},
    {"SAVEPATH", "ini.SavePath", Kind::String, 0, "", true},
    {"SAVEPATH_CSIDL", "ini.SavePathCSIDL", Kind::Int, -1, nullptr, true},
    {"FRAMELESS", "ini.Frameless", Kind::Bool, 0, nullptr, true},
    {"RESIZABLE", "ini.Resizable", Kind::Bool, 0, nullptr, true},
    {"FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", Kind::Bool, 0, nullptr, true},
    {"FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", Kind::Bool, 0, nullptr, true},
    {"PREVENT_MULTIPLE_PROCESS", "ini.PreventMultipleProcess", Kind::String, 0, "", true},
};

}  // namespace

StringMap ParseCommandLine(const std::vector<std::string>& args) {
  StringMap parsed;
  int positional = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '-') {
      // The next element is the value when it is empty or lacks a leading "-";
      // {"-frames","60","game"} gives frames=60 and 0=game, while {"-a","-b"} gives a="" and b="".
      bool hasValue = i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-');
      // A repeated option keeps its last value, and a bare "-" is stored under the empty name.
      parsed[arg.substr(1)] = hasValue ? args[++i] : std::string();
    } else {
      // Only non-option elements advance the positional count.
      parsed[std::to_string(positional++)] = arg;
    }
  }
  return parsed;
}

void StoreIniDefaults(CDynamicVariables& store) {
  for (const Setting& s : kSettings) {
    if (!s.storeDefault) continue;
    switch (s.kind) {
      case Kind::Int: store.SetInt(s.storeName, s.intDefault); break;
      case Kind::Bool: store.SetBool(s.storeName, s.intDefault != 0); break;
      case Kind::String: store.SetString(s.storeName, s.stringDefault); break;
    }
  }
}

void ApplyIniSection(const CIni& ini, CDynamicVariables& store) {
  const CIni::Section* section = ini.FindSection("WINDOWS");
  if (!section) return;
  for (const Setting& s : kSettings) {
    auto it = section->find(s.iniKey);
    if (it == section->end()) continue;
    const std::string& text = it->second;
    switch (s.kind) {
      case Kind::Int:
        // An empty value keeps the default for Int and Bool, while a String key overrides it even
        // when empty.
        if (!text.empty()) store.SetInt(s.storeName, Atoi32(text));
        break;
      case Kind::Bool:
        // The text is read as an integer, and any nonzero value is true.
        if (!text.empty()) store.SetBool(s.storeName, Atoi32(text) != 0);
        break;
      case Kind::String:
        store.SetString(s.storeName, text);
        break;
    }
  }
}

int CharsetFromConfig(const CDynamicVariables& store) {
  // The comparison is exact and case-sensitive, so "utf-8" selects Shift_JIS.
  return store.GetString("ini.Charset") == "UTF-8" ? kCharsetUtf8 : kCharsetShiftJis;
}

unsigned WindowStyleFromConfig(const CDynamicVariables& store) {
  // Frameless takes precedence over Resizable.
  if (store.GetBool("ini.Frameless")) return kStylePopup;
  return store.GetBool("ini.Resizable") ? kStyleOverlappedWindow : kStyleFixedCaption;
}

}  // namespace velmora
