#include "app/boot.h"

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "archive/pack_file.h"
#include "host/config.h"
#include "host/data_paths.h"
#include "host/file.h"
#include "host/ini.h"
#include "platform/charset.h"
#include "platform/filesystem.h"
#include "platform/system.h"

namespace velmora {

namespace {

std::string AbsoluteOsPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string OsFolderOf(const std::string& osPath) {
  std::size_t slash = osPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : osPath.substr(0, slash);
}

// A Windows game folder copied as it is has one executable; its archives are
// found beside it. Otherwise a name that does not exist stands in as the
// program's path.
std::string ExecutableInGameFolder(const std::string& folder) {
  std::vector<std::string> exes;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".exe") exes.push_back(name);
      }
    }
    ::closedir(dir);
  }
  if (exes.size() == 1) return JoinOsPath(folder, exes[0]);
  for (int n = 0;; ++n) {
    std::string candidate = JoinOsPath(folder, n == 0 ? "velmora.exe" : "velmora-" + std::to_string(n) + ".exe");
    if (!FindExistingPath(candidate)) return candidate;
  }
}

// The path of an existing regular file (found in any case, as Windows games
// name files), or nullopt.
std::optional<std::string> ExistingFile(const std::string& osPath) {
  std::optional<std::string> found = FindExistingPath(osPath);
  if (!found || !IsRegularFile(*found)) return std::nullopt;
  return found;
}

// "NAME.pfs" beside "NAME.exe": the extension starts at the first "." of the
// last component.
std::string PackBesideExecutable(const std::string& exeOs) {
  std::size_t slash = exeOs.rfind('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = exeOs.find('.', base);
  return exeOs.substr(0, dot) + kPackSuffix;
}

// Creates the save folder by writing and removing a probe file; a failure
// shows later, when a save is written.
void EnsureSaveFolder() {
  std::string probe = JoinOsPath(SaveDataFolder(), "dummy");
  if (WriteFileAtomic(probe, "")) RemoveFile(probe);
}

}  // namespace

BootResult RunBootSteps(const std::vector<std::string>& argsIn) {
  BootResult result;
  CDynamicVariables& store = CDynamicVariables::Instance();

  // 1. Command line, element by element as the system gave it; a first
  // argument that names a folder is the game.
  std::vector<std::string> args = argsIn;
  std::string gameFolderOs;
  if (!args.empty() && IsDirectory(args[0])) {
    gameFolderOs = AbsoluteOsPath(args[0]);
    args.erase(args.begin());
  }
  result.arguments = ParseCommandLine(args);
  result.options = args;
  store.SetMap("ApplicationArguments", result.arguments);
  result.headless = HasOption(result.arguments, "headless") || !HaveDisplay();

  // 2, 3. UTF-8 until system.ini says otherwise; the game data folder. OS
  // paths stay as the system gave them from here on.
  SetCharsetMode(kCharsetUtf8);
  std::string exeOs;
  bool hasExecutable = true;
  if (gameFolderOs.empty()) {
    exeOs = ExecutablePath();
    gameFolderOs = OsFolderOf(exeOs);
  } else {
    exeOs = ExecutableInGameFolder(gameFolderOs);
    hasExecutable = FindExistingPath(exeOs).has_value();
  }
  SetGameDataFolder(gameFolderOs);

  // 4. Root pack: NAME.pfs beside the executable, else root.pfs. A folder
  // without an executable has only root.pfs, and the boot report names it.
  std::string rootPack = hasExecutable ? exeOs : JoinOsPath(gameFolderOs, "root.pfs");
  std::optional<std::string> found;
  if (hasExecutable) found = ExistingFile(PackBesideExecutable(exeOs));
  if (!found) found = ExistingFile(JoinOsPath(gameFolderOs, "root.pfs"));
  if (found) rootPack = *found;
  SetRootPackPath(rootPack);

  // 5. Configuration.
  CIni ini(kCharsetUtf8);
  CVelmoraPackFile iniFile(kCharsetUtf8);
  if (!iniFile.OpenFile("system.ini")) {
    std::string text;
    ReadRemaining(iniFile, text);
    ini.Parse(text);
  }
  iniFile.CloseFile();
  StoreIniDefaults(store);
  ApplyIniSection(ini, store);
  SetCharsetMode(CharsetFromConfig(store));
  int mode = CharsetMode();

  // 6. Single instance.
  std::string lockName = store.GetString("ini.PreventMultipleProcess");
  if (!lockName.empty() && !AcquireInstanceLock(lockName)) {
    result.outcome = BootResult::kQuitRefused;
    return result;
  }

  // 7. What scripts see of the paths: the best form the engine encoding
  // allows. Nothing is opened through these copies.
  store.SetString("ApplicationPath", OsPathForScripts(exeOs, mode));
  store.SetString("GameDataPath", OsPathForScripts(gameFolderOs, mode));

  // 8. Screen saver: -p previews (nothing to show), -s runs, anything else
  // is the settings request.
  if (store.GetBool("ini.ScreenSaver")) {
    const StringMap& a = result.arguments;
    if (HasOption(a, "p") || HasOption(a, "P")) {
      result.outcome = BootResult::kQuit;
      return result;
    }
    if (!HasOption(a, "s") && !HasOption(a, "S")) {
      ShowMessageBox("", EngineToUtf8(mode, store.GetString("ini.ScreenSaverTitle")), MessageBoxIcon::None,
                     result.headless);
      result.outcome = BootResult::kQuit;
      return result;
    }
  }

  // 9. Save folder: an OS base folder joined with SAVEPATH, which is a name
  // from game data and so the one part converted.
  std::string savePath = store.GetString("ini.SavePath");
  std::string saveOs = gameFolderOs;
  std::string saveForScripts = OsPathForScripts(gameFolderOs, mode);
  if (!savePath.empty()) {
    int csidl = store.GetInt("ini.SavePathCSIDL");
    std::string baseOs = csidl < 0 ? gameFolderOs : SpecialFolderPath(csidl, gameFolderOs);
    saveOs = JoinOsPath(baseOs, ToOsName(savePath, mode));
    saveForScripts = OsPathForScripts(baseOs, mode) + "\\" + savePath;
  }
  store.SetString("SaveDataPath", saveForScripts);
  SetSaveDataFolder(saveOs);
  if (!store.GetBool("ini.NoSave")) EnsureSaveFolder();

  // 10. Window style.
  result.windowStyle = WindowStyleFromConfig(store);
  return result;
}

std::string BootErrorReport() {
  const CDynamicVariables& store = CDynamicVariables::Instance();
  // Paths are shown as the operating system names them.
  std::string root = RootPackPath();
  std::string rootOs = root.empty() || root[0] == '/' ? root : JoinOsPath(GameDataFolder(), root);
  std::string report = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + root;
  report += ExistingFile(rootOs) ? " <OK>" : " <NG>";
  report += "\nパッチファイル状況: ";
  for (int n = 0; n <= 999; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    if (ExistingFile(rootOs + suffix)) {
      report += ' ';
      report += std::to_string(n);
    }
  }
  report += "\nホームディレクトリ: " + GameDataFolder();
  report += "\nセーブディレクトリ: " + SaveDataFolder();
  report += "\n起動スクリプトパス: " + EngineToUtf8(CharsetMode(), store.GetString("ini.Boot")) + "\n";
  return report;
}

void ShowBootError(const std::string& text, bool headless) {
  ShowMessageBox("起動エラー", text, MessageBoxIcon::Error, headless);
}

}  // namespace velmora
