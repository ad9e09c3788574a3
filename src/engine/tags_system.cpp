// Window and system tags: the window title, the browser, the modal dialog,
// calls into native modules, file copies and deletions, the save-server
// transfer, and the tags of other platforms that are accepted and ignored.
#include <memory>

#include "archive/pack_file.h"
#include "host/data_paths.h"
#include "host/ini.h"
#include "platform/charset.h"
#include "platform/filesystem.h"
#include "platform/system.h"
#include "engine/native_modules.h"
#include "engine/tags.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

constexpr std::size_t kCopyBlock = 1048576;

void TagCaption(CVelmora& engine, CScriptBlock& block, bool) {
  engine.GetServices().window->SetCaption(EngineToUtf8(engine.CharsetMode(), block.Param("data")));
}

void TagOpenBrowser(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& url = block.Param("url");
  if (url.empty()) {
    engine.LogTagError(1, block, kMissingParameter);
    return;
  }
  // xdg-open would take a leading "-" as an option.
  if (url[0] == '-') {
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  // One argument, no shell: the URL cannot become a command.
  SpawnDetached("xdg-open", {EngineToUtf8(engine.CharsetMode(), url)});
}

// The first `count` characters of engine-encoded text.
std::string FirstChars(const std::string& text, int charsetMode, std::int32_t count) {
  std::size_t end = 0;
  for (std::int32_t i = 0; i < count && end < text.size(); ++i) end = NextChar(charsetMode, text, end);
  return text.substr(0, end);
}

void TagDialog(CVelmora& engine, CScriptBlock& block, bool) {
  if (engine.Modes().debugSkipTarget != 0) return;
  const int mode = engine.CharsetMode();
  CCaret& caret = engine.Caret();
  const bool entered = caret.status != kStatusLocked;
  if (entered) {
    // The dialog state has no entry actions: no save, no hooks.
    caret.previousStatus = caret.status;
    caret.status = kStatusDialog;
  }
  struct Pending {
    bool done = false;
    bool entered;
    bool hasVarName, hasTextField;
    std::string varName, textField;
    std::int32_t textFieldSize;
  };
  auto pending = std::make_shared<Pending>();
  pending->entered = entered;
  pending->hasVarName = block.HasParam("varname");
  pending->varName = block.Param("varname");
  pending->hasTextField = block.HasParam("textfield");
  pending->textField = block.Param("textfield");
  pending->textFieldSize = Atoi32(block.Param("textfieldsize"));
  // The result always reaches the script from the frame operation, once,
  // however the dialog host reports it.
  auto finish = [&engine, pending, mode](int button, const std::string& utf8Text) {
    std::string text = utf8Text;
    engine.Post([&engine, pending, mode, button, text] {
      if (pending->done) return;
      pending->done = true;
      CVelmoraVariables& variables = engine.Variables();
      if (pending->hasVarName) variables.SetInt(pending->varName, button);
      if (pending->hasTextField) {
        std::string entered = Utf8ToEngine(mode, text);
        if (pending->textFieldSize != 0) entered = FirstChars(entered, mode, pending->textFieldSize);
        variables.SetText(pending->textField, std::move(entered));
      }
      if (pending->entered && engine.GetStatus() == kStatusDialog) engine.ResumeStatus();
    });
  };
  IDialogHost& dialog = *engine.GetServices().dialog;
  if (dialog.Open(EngineToUtf8(mode, block.Param("message")), EngineToUtf8(mode, block.Param("title")),
                  pending->hasTextField, finish)) {
    // Not shown: it ends as if closed at once.
    finish(0, std::string());
  }
}

void TagCallNative(CVelmora& engine, CScriptBlock& block, bool) {
  std::string result =
      engine.NativeModules().Call(block.Param("module"), block.Param("method"), block.Param("param"));
  if (!block.Param("result").empty()) engine.Variables().SetText(block.Param("result"), std::move(result));
}

// Copies a game file (loose or packed) to a new file in the save folder.
void FileCopy(CVelmora& engine, CScriptBlock& block) {
  const int mode = engine.CharsetMode();
  std::optional<std::string> destination = ConfinedSaveOsPath(block.Param("dst"), mode);
  if (!destination) {
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  std::shared_ptr<CFile> source = engine.GetServices().files->CreateFile();
  if (!source || source->OpenFile(block.Param("src"))) {
    engine.LogTagError(1, block, "ファイルが見つかりません。");
    return;
  }
  CAtomicFile out;
  bool written = out.Open(*destination);
  std::string buffer(kCopyBlock, '\0');
  while (written) {
    std::size_t n = source->ReadBytes(buffer.data(), buffer.size());
    if (n == 0) break;
    written = out.Write(buffer.data(), n);
  }
  if (!written || !out.Commit()) engine.LogTagError(1, block, "書き込み先ファイルが作成できません。");
}

void FileDelete(CVelmora& engine, CScriptBlock& block) {
  const int mode = engine.CharsetMode();
  std::optional<std::string> target = ConfinedSaveOsPath(block.Param("target"), mode);
  if (!target) {
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  std::optional<std::string> path = FindExistingPath(*target);
  if (path && IsRegularFile(*path)) RemoveFile(*path);
}

void TagFile(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& command = block.Param("command");
  if (command == "copy") {
    FileCopy(engine, block);
  } else if (command == "delete") {
    FileDelete(engine, block);
  } else if (command == "clear_cache") {
    ClearPackCaches();
  } else {
    engine.LogTagError(1, block, kBadParameter);
  }
}

void TagUnison(CVelmora& engine, CScriptBlock& block, bool) {
  // A download writes the file: it must stay in the save folder.
  if (!ToConfinedOsName(block.Param("file"), engine.CharsetMode())) {
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  std::string result = engine.GetServices().saveServer->SyncSaveFile(
      block.Param("file"), block.Param("server"), block.Param("appname"), block.Param("id"), block.Param("pass"));
  if (result.empty()) return;
  result = Utf8ToEngine(engine.CharsetMode(), result);
  engine.LogTagError(1, block, "%s", result.c_str());
  engine.Variables().SetText("s.result", std::move(result));
}

void TagIgnored(CVelmora&, CScriptBlock&, bool) {}

}  // namespace

void RegisterSystemTags(TagTable& tags) {
  tags["caption"] = TagCaption;
  tags["openbrowser"] = TagOpenBrowser;
  tags["dialog"] = TagDialog;
  tags["callnative"] = TagCallNative;
  tags["file"] = TagFile;
  tags["unison"] = TagUnison;
  tags["statusbar"] = TagIgnored;
  tags["vibrate"] = TagIgnored;
  tags["trophy"] = TagIgnored;
}

}  // namespace velmora
