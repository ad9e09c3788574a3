#include "app/boot.h"

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "archive/pack_file.h"
#include "host/config.h"
#include "host/data_paths.h"
#include "host/file.h"
#include "host/file_name.h"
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
// found beside it. Otherwise a name that does not exist stands in, so only
// root.pfs is found.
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

bool PlainFileOpens(const std::string& enginePath) {
  CFile file;
  bool ok = !file.OpenFile(enginePath);
  file.CloseFile();
  return ok;
}

// Creates the save folder by writing and removing a probe file; a failure
// shows later, when a save is written.
void EnsureSaveFolder() {
  std::string probe = SaveOsPath("dummy", CharsetMode());
  if (WriteFileAtomic(probe, "")) RemoveFile(probe);
}

}  // namespace

BootResult RunBootSteps(const std::vector<std::string>& argsIn) {
  BootResult result;
  CDynamicVariables& store = CDynamicVariables::Instance();

  // 1. Command line; a first argument that names a folder is the game.
  std::vector<std::string> args = argsIn;
  std::string gameFolderOs;
  if (!args.empty() && IsDirectory(args[0])) {
    gameFolderOs = AbsoluteOsPath(args[0]);
    args.erase(args.begin());
  }
  result.arguments = ParseCommandLine(JoinArguments(args));
  store.SetMap("ApplicationArguments", result.arguments);
  result.headless = HasOption(result.arguments, "headless") || !HaveDisplay();

  // 2, 3. UTF-8 until system.ini says otherwise; the game data folder.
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
  std::string exe = FromOsName(exeOs, kCharsetUtf8);
  std::string folder = FromOsName(gameFolderOs, kCharsetUtf8);

  // 4. Root pack: NAME.pfs beside the executable, else root.pfs. Without a
  // Windows executable the fallback is root.pfs too, so the boot report
  // names the archive and patches a Linux game folder would hold.
  std::string rootPack = hasExecutable ? exe : folder + "\\root.pfs";
  CFileName exeName(exe, kCharsetUtf8);
  if (PlainFileOpens(exeName.WithoutExtension() + kPackSuffix)) {
    rootPack = exeName.WithoutExtension() + kPackSuffix;
  } else if (PlainFileOpens(exeName.Folder() + "\\root.pfs")) {
    rootPack = exeName.Folder() + "\\root.pfs";
  }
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

  // 7. Every path the engine holds is in the engine encoding.
  if (mode == kCharsetShiftJis) {
    exe = Utf8ToShiftJis(exe);
    folder = Utf8ToShiftJis(folder);
    rootPack = Utf8ToShiftJis(rootPack);
    SetRootPackPath(rootPack);
  }
  store.SetString("ApplicationPath", exe);
  store.SetString("GameDataPath", folder);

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

  // 9. Save folder.
  std::string savePath = store.GetString("ini.SavePath");
  std::string saveDataPath = folder;
  if (!savePath.empty()) {
    int csidl = store.GetInt("ini.SavePathCSIDL");
    std::string base = csidl < 0 ? folder : FromOsName(SpecialFolderPath(csidl, gameFolderOs), mode);
    saveDataPath = base + "\\" + savePath;
  }
  store.SetString("SaveDataPath", saveDataPath);
  SetSaveDataFolder(ToOsName(saveDataPath, mode));
  if (!store.GetBool("ini.NoSave")) EnsureSaveFolder();

  // 10. Window style.
  result.windowStyle = WindowStyleFromConfig(store);
  return result;
}

std::string BootErrorReport() {
  const CDynamicVariables& store = CDynamicVariables::Instance();
  int mode = CharsetMode();
  std::string root = RootPackPath();
  // Paths are shown as the operating system names them.
  std::string report = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + ToOsName(root, mode);
  report += PlainFileOpens(root) ? " <OK>" : " <NG>";
  report += "\nパッチファイル状況: ";
  for (int n = 0; n <= 999; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    if (PlainFileOpens(root + suffix)) report += " " + std::to_string(n);
  }
  report += "\nホームディレクトリ: " + ToOsName(store.GetString("GameDataPath"), mode);
  report += "\nセーブディレクトリ: " + ToOsName(store.GetString("SaveDataPath"), mode);
  report += "\n起動スクリプトパス: " + EngineToUtf8(mode, store.GetString("ini.Boot")) + "\n";
  return report;
}

void ShowBootError(const std::string& text, bool headless) {
  ShowMessageBox("起動エラー", text, MessageBoxIcon::Error, headless);
}

}  // namespace velmora
