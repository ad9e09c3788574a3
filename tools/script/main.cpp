// velmora-script: prints how a scenario parses, writes its compiled form, and
// checks every script of a game folder (loose and packed) for warnings.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/pack_file.h"
#include "host/config.h"
#include "host/data_paths.h"
#include "host/dynamic_variables.h"
#include "host/ini.h"
#include "platform/charset.h"
#include "platform/filesystem.h"
#include "script/compiled_script.h"
#include "script/lua_host.h"
#include "script/script_dump.h"
#include "script/script_loader.h"

namespace velmora {
namespace {

// Runs one of three script commands over a game folder set up the way the engine boots it. Main
// parses the options that follow the command word; Dump and Compile then settle the folder through
// OpenFileGame and parse the file through BuildFile, while Check opens the given folder and
// gathers every script name from loose files and archives. OpenGame sets state held outside these
// functions, namely the data folder, charset mode, root pack path and pack caches, which the pack
// readers and the script loader read afterwards. It must therefore run before any script or
// tag.ini is opened.
constexpr const char* kUsage =
    "usage: velmora-script COMMAND [-sjis | -utf8] [-game DIR] ARGUMENTS\n"
    "\n"
    "  dump FILE          print the blocks (index, line, tag form) and the labels\n"
    "  compile FILE OUT   write the compiled form of FILE to OUT\n"
    "  check GAME_DIR     parse every script of the game (loose files and the\n"
    "                     \".iet\" entries of its archives) and print each warning\n"
    "                     as name(line): message; exit status 1 on any warning\n"
    "\n"
    "Scripts are bytes in the engine encoding, which the game's system.ini fixes\n"
    "as the engine does: CHARSET=UTF-8 means UTF-8, anything else (or no\n"
    "system.ini) Shift_JIS (CP932). The game folder is GAME_DIR for check; for\n"
    "dump and compile it is -game DIR, else the folder of FILE when it holds a\n"
    "system.ini; without one the encoding is Shift_JIS. -sjis and -utf8 override\n"
    "it. Output is UTF-8 either way.\n"
    "Line tags with arguments need tag.ini; dump and compile look for it in\n"
    "-game DIR, by default the folder of FILE. The control bytes of the dump\n"
    "print escaped: the parser's jumps appear as [\\vgoto \\vindex=\"N\"].\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

struct Options {
  int charsetMode = -1;  // -1: the command's default
  std::string gameDir;
  std::vector<std::string> args;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  // Starts at 2 because argv[1] is the command word, which Main reads itself.
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-sjis") {
      options.charsetMode = kCharsetShiftJis;
    } else if (a == "-utf8") {
      options.charsetMode = kCharsetUtf8;
    } else if (a == "-game" && i + 1 < argc) {
      options.gameDir = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else {
      options.args.push_back(std::move(a));
    }
  }
  return true;
}

void PrintUtf8(std::FILE* out, int charsetMode, const std::string& text) {
  // The text is converted from the mode passed in, so callers must pass the mode the text was read
  // with.
  std::string utf8 = EngineToUtf8(charsetMode, text);
  std::fwrite(utf8.data(), 1, utf8.size(), out);
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  // Only s is lowercased, so suffix must be given in lowercase: "GAME.EXE" matches ".exe", but a
  // suffix of ".EXE" would never match.
  std::size_t n = std::char_traits<char>::length(suffix);
  if (s.size() < n) return false;
  return std::equal(s.end() - static_cast<std::ptrdiff_t>(n), s.end(), suffix,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The root archive as the engine finds it for a game folder: NAME.pfs beside
// the one *.exe (or the executable itself), else root.pfs. OS-relative.
std::string FindRootPack(const std::string& gameDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> exes;
  std::error_code ec;
  for (fs::directory_iterator it(gameDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && EndsWithNoCase(name, ".exe")) exes.push_back(name);
  }
  auto exists = [&gameDir](const std::string& name) {
    return FindExistingPath(JoinOsPath(gameDir, name)).has_value();
  };
  // With no executables or with several, the named archive is never tried and only root.pfs can be
  // found.
  if (exes.size() == 1) {
    // Drops the four characters of ".exe" and appends the pack suffix, so "game.exe" becomes
    // "game" followed by kPackSuffix.
    std::string named = exes[0].substr(0, exes[0].size() - 4) + kPackSuffix;
    if (exists(named)) return named;
  }
  if (exists("root.pfs")) return "root.pfs";
  // The executable itself is the fallback archive; without a unique one the result is empty, and
  // Check then skips the root archive.
  return exes.size() == 1 ? exes[0] : std::string();
}

// Makes `gameDir` the game folder as the engine boots it: its root archive
// and CharsetMode from system.ini (loose, else packed) unless `forcedMode`
// (-sjis, -utf8) is set. Returns the mode.
int OpenGame(const std::string& gameDir, int forcedMode) {
  SetGameDataFolder(gameDir);
  const std::string rootPack = FindRootPack(gameDir);
  int mode = forcedMode;
  // A negative mode means neither -sjis nor -utf8 was given, so system.ini must be read to decide.
  if (mode < 0) {
    // A provisional UTF-8 mode with the root pack already set lets system.ini be found inside the
    // archive as well as on disk.
    SetCharsetMode(kCharsetUtf8);
    SetRootPackPath(rootPack);
    ClearPackCaches();
    CIni ini(kCharsetUtf8);
    CVelmoraPackFile file(kCharsetUtf8);
    if (!file.OpenFile("system.ini")) {
      std::string text;
      ReadRemaining(file, text);
      ini.Parse(text);
    }
    CDynamicVariables& store = CDynamicVariables::Instance();
    // Defaults go in first, so a missing or empty system.ini still leaves CharsetFromConfig with
    // the engine's default values to read.
    StoreIniDefaults(store);
    ApplyIniSection(ini, store);
    mode = CharsetFromConfig(store);
  }
  // The caches are cleared again after the final mode is set, so nothing looked up under the
  // provisional UTF-8 mode is reused.
  SetCharsetMode(mode);
  SetRootPackPath(rootPack);
  ClearPackCaches();
  return mode;
}

// Settles the game folder and encoding for dump and compile: -game DIR, else
// the folder of FILE (a folder without system.ini gives the engine's default,
// Shift_JIS). False after a message.
bool OpenFileGame(Options& options) {
  std::string folder = options.gameDir;
  if (folder.empty()) {
    // A bare file name has an empty parent path, so "." stands in for the current folder.
    folder = std::filesystem::path(options.args[0]).parent_path().string();
    if (folder.empty()) folder = ".";
  } else if (!IsDirectory(folder)) {
    std::fprintf(stderr, "velmora-script: %s: not a folder\n", folder.c_str());
    return false;
  }
  // The resolved mode replaces -1 in options, and BuildFile and the dump read it from there.
  options.charsetMode = OpenGame(folder, options.charsetMode);
  return true;
}

// Reads and parses one file for dump and compile; false after a message.
bool BuildFile(const Options& options, LoadedScript& script) {
  const std::string& path = options.args[0];
  std::string bytes;
  if (!ReadOsFile(path, bytes)) {
    std::fprintf(stderr, "velmora-script: %s: cannot read\n", path.c_str());
    return false;
  }
  // tag.ini as the engine finds it: loose, else in the game's archives.
  CVelmoraPackFileFactory files;
  std::vector<std::string> warnings;
  // Only a damaged compiled script is fatal; parse warnings still print below, and the command
  // goes on.
  if (BuildScript(std::move(bytes), options.charsetMode, files, script, warnings) ==
      ScriptBytesResult::kDamaged) {
    std::fprintf(stderr, "velmora-script: %s: damaged compiled script\n", path.c_str());
    return false;
  }
  for (const std::string& warning : warnings) {
    // The path prints as typed on the command line; only the warning text is converted from the
    // engine encoding.
    std::fputs(path.c_str(), stderr);
    PrintUtf8(stderr, options.charsetMode, warning + "\n");
  }
  return true;
}

// Options come by value so that OpenFileGame can store the resolved mode without touching the
// caller's copy.
int Dump(Options options) {
  if (options.args.size() != 1) return Usage();
  if (!OpenFileGame(options)) return 2;
  LoadedScript script;
  if (!BuildFile(options, script)) return 1;
  PrintUtf8(stdout, options.charsetMode, DumpScript(script.blocks, script.labels, options.charsetMode));
  return 0;
}

int Compile(Options options) {
  if (options.args.size() != 2) return Usage();
  if (!OpenFileGame(options)) return 2;
  LoadedScript script;
  if (!BuildFile(options, script)) return 1;
  std::string error;
  if (!WriteFileAtomic(options.args[1], WriteCompiledScript(script.blocks, script.labels), &error)) {
    std::fprintf(stderr, "velmora-script: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Check(Options options) {
  if (options.args.size() != 1) return Usage();
  namespace fs = std::filesystem;
  const std::string gameDir = options.args[0];
  if (!IsDirectory(gameDir)) {
    std::fprintf(stderr, "velmora-script: %s: not a folder\n", gameDir.c_str());
    return 2;
  }
  // Opening the game first fixes the mode that FromOsName, the pack lister and the loader all use
  // below.
  const int mode = OpenGame(gameDir, options.charsetMode);
  const std::string rootPack = FindRootPack(gameDir);

  // Loose files first, as the engine opens them; then archive entries that
  // no loose file hides.
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::vector<std::string> subArchives;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(gameDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string relative = fs::relative(it->path(), gameDir, ec).generic_string();
    // Names are put into engine form so that loose files and archive entries compare as equal
    // strings in seen.
    std::string name = FromOsName(relative, mode);
    if (EndsWithNoCase(relative, ".iet")) {
      // seen keeps only the first occurrence; loose files are collected before any archive, so a
      // loose file hides a packed one of the same name.
      if (seen.insert(name).second) names.push_back(name);
    } else if (EndsWithNoCase(relative, kPackSuffix) && relative != rootPack) {
      subArchives.push_back(name);
    }
  }
  // Sorting makes the loose names and the sub-archive order the same on every run.
  std::sort(names.begin(), names.end());
  std::sort(subArchives.begin(), subArchives.end());

  bool failed = false;
  // Adds each .iet entry of one archive under prefix, skipping names already seen; an archive that
  // cannot be listed marks the run failed, but the others are still listed.
  auto addEntries = [&](const std::string& archive, const std::string& prefix) {
    std::vector<std::string> entries;
    CPackFile lister(mode);
    if (lister.ListPackEntries(archive, entries)) {
      PrintUtf8(stderr, mode, archive + ": cannot open the archive\n");
      failed = true;
      return;
    }
    for (const std::string& entry : entries) {
      std::string name = prefix + entry;
      if (EndsWithNoCase(name, ".iet") && seen.insert(name).second) names.push_back(name);
    }
  };
  if (!rootPack.empty()) addEntries(rootPack, "");
  for (const std::string& archive : subArchives) {
    // A sub-archive's entries are named under its name minus its last four characters plus a
    // backslash, so archive X with its suffix yields entries X\ENTRY.
    addEntries(archive, archive.substr(0, archive.size() - 4) + "\\");
  }

  CVelmoraPackFileFactory files;
  CNullLuaHost lua;
  std::size_t problems = 0;
  // Every line the loader logs is printed and counted as a problem, which is what turns the exit
  // status to 1.
  ScriptLoadContext context{files, lua,
                            [&](int, const std::string& line) {
                              PrintUtf8(stdout, mode, line + "\n");
                              ++problems;
                            },
                            mode};
  LoadedScriptCache cache;
  // requested keeps the name as listed for the message, since name itself is handed to Load.
  for (std::string name : names) {
    const std::string requested = name;
    const std::size_t before = problems;
    // A damaged compiled file has logged its own line.
    if (cache.Load(name, context) && problems == before) {
      PrintUtf8(stdout, mode, requested + ": cannot be loaded\n");
      ++problems;
    }
  }
  // Both warnings and archives that cannot be listed give status 1.
  return problems || failed ? 1 : 0;
}

int Main(int argc, char** argv) {
  // Options are parsed before the command word is checked, so a bad option gives a usage error
  // even for an unknown command.
  if (argc < 2) return Usage();
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  std::string command = argv[1];
  if (command == "check") return Check(std::move(options));
  if (command == "dump") return Dump(std::move(options));
  if (command == "compile") return Compile(std::move(options));
  return Usage();
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Main(argc, argv); }
