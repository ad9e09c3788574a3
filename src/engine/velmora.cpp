#include "engine/velmora.h"

#include <cstdio>
#include <ctime>

#include "host/data_paths.h"
#include "host/dynamic_variables.h"
#include "host/ini.h"
#include "platform/charset.h"
#include "input/headless_input.h"
#include "display/png.h"
#include "engine/display_bridge.h"
#include "engine/message_bridge.h"
#include "engine/sound_bridge.h"
#include "engine/save_data.h"
#include "platform/filesystem.h"
#include "platform/system.h"

namespace velmora {

namespace {

// Tries a 512-byte stack buffer first and allocates only when vsnprintf reports a longer result; a
// 600-character result gives n=600, a 601-byte string for the terminator, then a resize back to
// 600. The first pass works on a va_copy so that args is still unread for the second pass.
std::string VFormat(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// __DATE__ and __TIME__ of this file, in the C library's asctime form.
std::string BuildDate() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* date = __DATE__;  // "Mmm dd yyyy"
  std::tm tm{};
  for (int m = 0; m < 12; ++m) {
    if (std::string_view(date, 3) == kMonths[m]) tm.tm_mon = m;
  }
  std::sscanf(date + 4, "%d %d", &tm.tm_mday, &tm.tm_year);
  // tm_year counts from 1900, so the four-digit year read from __DATE__ is shifted down.
  tm.tm_year -= 1900;
  std::sscanf(__TIME__, "%d:%d:%d", &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
  std::mktime(&tm);  // fills the weekday
  char buf[64];
  // The trailing newline belongs to the asctime form, so s.builddate ends with it.
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &tm);
  return buf;
}

constexpr char kCopyright[] =
    "Velmora visual-novel engine. Uses zlib, libpng, libjpeg-turbo, libogg, libvorbis, libtheora, "
    "FreeType, Lua 5.1, LuaSocket, SDL2 and Boost.";

// A password parameter never reaches the log.
constexpr char kPassKey[] = "pass";
constexpr char kMaskedPass[] = "****";

// The block is copied only when it carries a password, so the caller's block keeps its real value.
std::string LoggedTagForm(const CScriptBlock& block) {
  if (!block.HasParam(kPassKey)) return block.TagForm();
  CScriptBlock masked = block;
  masked.SetParam(kPassKey, kMaskedPass);
  return masked.TagForm();
}

// Entries in extra replace built-in handlers of the same name, so a caller can override a standard
// tag.
TagTable WithExtraTags(TagTable tags, const TagTable& extra) {
  for (const auto& [name, handler] : extra) tags[name] = handler;
  return tags;
}

}  // namespace

void CNullWindowHost::ShowMessage(const std::string& caption, const std::string& text) {
  ShowMessageBox(caption, text, MessageBoxIcon::Information, true);
}

// Each line is flushed at once, so console output keeps pace with the engine.
void CStdoutLogOutput::WriteConsole(const std::string& line) {
  std::string text = EngineToUtf8(charsetMode_, line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// ---- Construction and start ----

// Stand-ins for the subsystems a test or tool leaves out.
struct CVelmora::NullHosts {
  CNullMessageLayerHost messages;
  CNullStageHost stage;
  CNullVideoHost video;
  CNullBacklogHost backlog;
  CNullHttpHost http;
  CNullDialogHost dialog;
  CNullWindowHost window;
  CNullSaveServerTransfer saveServer;
  CNullDebugControl debugControl;
  // The one headless device serves as both input sources of the fallback input system built below.
  CHeadlessInputDevice device{800, 600};
  // Created only when the caller supplies no input service.
  std::unique_ptr<CInputSystem> input;
};

CVelmora::CVelmora(Services services, const TagTable& extraTags)
    : services_(services),
      nullHosts_(std::make_unique<NullHosts>()),
      charsetMode_(velmora::CharsetMode()),
      tags_(WithExtraTags(BuildTagTable(), extraTags)),
      variables_(charsetMode_) {
  NullHosts& n = *nullHosts_;
  if (!services_.video) services_.video = &n.video;
  if (!services_.backlog) services_.backlog = &n.backlog;
  if (!services_.http) services_.http = &n.http;
  if (!services_.dialog) services_.dialog = &n.dialog;
  if (!services_.window) services_.window = &n.window;
  if (!services_.saveServer) services_.saveServer = &n.saveServer;
  if (!services_.debugControl) services_.debugControl = &n.debugControl;
  if (!services_.input) {
    n.input = std::make_unique<CInputSystem>(n.device, n.device);
    services_.input = n.input.get();
  }
  if (!services_.files) {
    plainFiles_ = std::make_unique<CFileFactory>();
    services_.files = plainFiles_.get();
  }
  // The display and message bridges are always created because Reset, OnWindowResized and
  // RequestRedraw use them directly, even when the caller supplies its own stage or message host.
  display_ = std::make_unique<CDisplayBridge>(*this);
  if (!services_.stage) services_.stage = display_.get();
  messages_ = std::make_unique<CMessageBridge>(*this);
  if (!services_.messages) services_.messages = messages_.get();
  // Built after the files default is filled in, so the sound bridge always gets a file factory;
  // the mixer is passed on as the caller gave it.
  sound_ = std::make_unique<CSoundBridge>(*this, *services_.files, services_.mixer);
  if (!services_.sound) services_.sound = sound_.get();
  if (!services_.lua) {
    nullLua_ = std::make_unique<CNullLuaHost>();
    services_.lua = nullLua_.get();
  }
  if (!services_.hooks) {
    nullHooks_ = std::make_unique<CNullScriptHooks>();
    services_.hooks = nullHooks_.get();
  }
  if (!services_.save) {
    ownSave_ = std::make_unique<CNullSaveManager>();
    services_.save = ownSave_.get();
  }
  if (!services_.logOutput) {
    stdoutLog_ = std::make_unique<CStdoutLogOutput>(charsetMode_);
    services_.logOutput = stdoutLog_.get();
  }
  if (!services_.debugLink) {
    nullDebugLink_ = std::make_unique<CNullDebugLink>();
    services_.debugLink = nullDebugLink_.get();
  }
}

CVelmora::~CVelmora() = default;

// Replaces any save service, including one the caller passed in, with real save files; resetting
// ownSave_ destroys the engine's previous save manager.
void CVelmora::UseSaveFiles(bool noSave) {
  ownSave_ = std::make_unique<CSaveData>(*this, noSave);
  services_.save = ownSave_.get();
}

std::unique_ptr<IEngine> CreateEngine(const EngineServices& services, bool noSave) {
  auto engine = std::make_unique<CVelmora>(services);
  engine->UseSaveFiles(noSave);
  return engine;
}

void CVelmora::Reset() {
  const CDynamicVariables& config = CDynamicVariables::Instance();
  services_.messages->RemoveClickWaitIndication();
  modes_.autoModeOn = false;
  modes_.autoModeAllowed = false;
  // Leaving the variable at its old value would show auto mode as on after it has been switched
  // off.
  variables_.SetInt("s.status.automode", 0);  // the status mirrors the switch
  SetTouchHold(false);
  modes_.skipAllowed = true;
  modes_.autoModeTies.clear();
  services_.input->KeyConfig().SetDefaults();
  // Macro files added by scripts are dropped; only the default macro file stays.
  macroFiles_ = {"macro.iet"};
  readTracking_ = true;
  // The caret restarts at the first block of the configured boot file.
  caret_ = CCaret(config.GetString("ini.Boot"), 0);
  callStack_.clear();
  deferredEvents_.clear();
  rightClick_ = RightClickState();
  modes_.autoSaveMode = 0;
  modes_.debugSkipTarget = 0;
  debugMode_ = config.GetInt("ini.DebugMode");
  debugLevel_ = config.GetInt("ini.DebugLevel");
  modes_.stopByClick = true;
  modes_.stopByStop = true;
  modes_.autoModeChannels.clear();
  modes_.avoidPicture.clear();
  modes_.hideAllowed = false;
  modes_.hideLayers.clear();
  modes_.backlogAllowed = false;
  services_.input->Cursor().Reset();
  events_.pushKeys.clear();
  events_.pushKeysRepeat.clear();
  // Emptied records have no name, and FireEvent does nothing for a nameless record, so these
  // events stay silent until a script defines them again.
  CScriptBlock* modeRecords[] = {&events_.autoModeIn,    &events_.autoModeOut,    &events_.commandSkipIn,
                                 &events_.commandSkipOut, &events_.controlSkipIn, &events_.controlSkipOut,
                                 &events_.hideIn,        &events_.hideOut,        &events_.backlogIn,
                                 &events_.backlogOut,    &events_.dirChange};
  for (CScriptBlock* record : modeRecords) *record = CScriptBlock();
  // CallHook clears a hook name after a failure; restoring the names here lets failed hooks run
  // again after a reset.
  hookNames_ = LuaHookNames();
  display_->Rebuild();
  messages_->Reset();
}

// Returns true when the boot script cannot be loaded and false on success; Reset runs on every
// start, the one-time setup only on the first.
bool CVelmora::Start() {
  Reset();
  if (!started_) {
    started_ = true;
    // These volume and wait defaults are written before the saved global and system data is
    // loaded.
    for (const char* name : {"s.bgmvol", "s.sevol", "s.videovol", "s.automodewait"}) variables_.SetInt(name, 1000);
    services_.save->LoadGlobalAndSystem();
    SetSystemVariables();
  }
  // LoadScript may rewrite the name it is given; on success the caret takes the rewritten name so
  // that CurrentScript finds the loaded script by caret_.file.
  std::string boot = caret_.file;
  if (LoadScript(boot)) return true;
  caret_.file = boot;
  return false;
}

void CVelmora::SetSystemVariables() {
  const CDynamicVariables& config = CDynamicVariables::Instance();
  variables_.SetInt("s.engineversion", kEngineVersion);
  variables_.SetInt("s.minimumsupportversion", kMinimumSupportVersion);
  variables_.SetInt("s.savedataversion", kSaveDataVersion);
  variables_.SetText("s.datapath", config.GetString("GameDataPath"));
  variables_.SetText("s.savepath", config.GetString("SaveDataPath"));
  variables_.SetText("s.copyright", kCopyright);
  for (const char* name : {"s.status.automode", "s.status.commandskip", "s.status.controlskip",
                           "s.status.alreadyread", "s.status.avoid", "s.status.windowbutton"}) {
    variables_.SetInt(name, 0);
  }
  // Resets the value held for the already-read status together with the status variables zeroed
  // above.
  lastAlreadyRead_ = 0;
  variables_.SetText("s.builddate", BuildDate());
  variables_.SetText("s.windowsversion", KernelVersion());
  variables_.SetInt("s.windowstouch", 0);
}

// ---- Scripts ----

bool CVelmora::LoadScript(std::string& name) {
  // Script loading logs through a callback that checks the level first and writes the line without
  // the tag-and-position prefix that VLog adds.
  ScriptLoadContext context{*services_.files, *services_.lua,
                            [this](int level, const std::string& line) {
                              if (LogEnabled(level)) WriteLogLine(level, line);
                            },
                            charsetMode_};
  return scripts_.Load(name, context);
}

void CVelmora::ClearScriptCache() {
  // The cached pointer is dropped with the scripts so that CurrentScript looks the script up
  // again.
  scripts_.Clear();
  currentScript_ = nullptr;
  currentScriptName_.clear();
}

// Repeats the lookup only when the caret has moved to another file; returns null when that file
// has no loaded script.
const LoadedScript* CVelmora::CurrentScript() {
  if (!currentScript_ || caret_.file != currentScriptName_) {
    currentScriptName_ = caret_.file;
    currentScript_ = scripts_.Find(caret_.file);
  }
  return currentScript_;
}

// Returns true on failure: no file name, a load failure, no script under the resolved name, or a
// label the script lacks. An empty file means the caret's file and an empty label means index 0,
// so ("", "start") resolves to that label in the current file.
bool CVelmora::ResolvePlace(const std::string& file, const std::string& label, std::string& name,
                            std::int32_t& index) {
  name = file.empty() ? caret_.file : file;
  if (name.empty() || LoadScript(name)) return true;
  const LoadedScript* script = scripts_.Find(name);
  if (!script) return true;
  index = 0;
  if (!label.empty()) {
    auto it = script->labels.find(label);
    if (it == script->labels.end()) return true;
    index = it->second;
  }
  return false;
}

// Returns true on failure, in which case the caret and any running transition are left untouched.
bool CVelmora::Jump(const std::string& file, const std::string& label) {
  if (MoveTo(file, label)) return true;
  // The wait of a running transition is abandoned with the old position, so
  // its late completion must not flip newer edits or resume a foreign wait.
  services_.stage->AbortTransition();
  return false;
}

bool CVelmora::MoveTo(const std::string& file, const std::string& label) {
  std::string name;
  std::int32_t index = 0;
  if (ResolvePlace(file, label, name, index)) return true;
  // The whole caret is replaced rather than only its file and index.
  caret_ = CCaret(std::move(name), index);
  services_.messages->RemoveClickWaitIndication();
  return false;
}

// Returns true on failure. The caller's caret is pushed before the move so Return can restore it,
// and popped again when the move fails, leaving the stack as it was.
bool CVelmora::Call(const std::string& file, const std::string& label) {
  if (CallStackFull()) return true;
  callStack_.push_back(caret_);
  if (MoveTo(file, label)) {
    callStack_.pop_back();
    return true;
  }
  // Counts calls made inside right-click mode so that Return can tell its own returns from the one
  // that leaves the mode.
  if (rightClick_.mode) ++rightClick_.depth;
  // Matched by the PopScope in Return.
  variables_.PushScope();
  return false;
}

// Returns false when the call stack is empty.
bool CVelmora::Return() {
  if (callStack_.empty()) return false;
  caret_ = std::move(callStack_.back());
  callStack_.pop_back();
  // The restored caret has its own status, so the touch hold is recomputed for it.
  UpdateTouchHold();
  if (rightClick_.mode) {
    if (rightClick_.depth > 0) {
      --rightClick_.depth;
    } else {
      // A return at depth 0 leaves the right-click routine itself, ending the mode and saving.
      rightClick_.mode = false;
      services_.save->Save(false, false, "");
    }
  }
  variables_.PopScope();
  return true;
}

// ---- Block execution ----

void CVelmora::ExecuteBlock(CScriptBlock block, bool quiet) {
  if (block.Name().empty()) return;
  if (blockNesting_ >= kMaxBlockNesting) {
    LogTagError(1, block, kBlockNestingTooDeep);
    return;
  }
  // The guard decrements the nesting depth on every return path below, including returns from
  // inside tag handlers.
  struct NestingGuard {
    int& depth;
    explicit NestingGuard(int& d) : depth(d) { ++depth; }
    ~NestingGuard() { --depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
  } nesting(blockNesting_);

  // "$expr" is replaced by its value; "$$expr" evaluates the result again.
  std::vector<std::pair<std::string, std::string>> asWritten;
  for (auto& [key, value] : block.Params()) {
    if (value.empty() || value[0] != '$') continue;
    // For "$$a", n is 2: "a" is evaluated once and its value is evaluated again; the text as
    // written is kept for Trace.
    std::size_t n = value.find_first_not_of('$');
    if (n == std::string::npos) n = value.size();
    std::string original = value;
    std::string result = value.substr(n);
    for (std::size_t i = 0; i < n; ++i) result = variables_.Evaluate(result);
    asWritten.emplace_back(key, std::move(original));
    value = std::move(result);
  }

  if (!quiet && !block.IsInternal() && LogEnabled(3)) Trace(block, asWritten);

  // Blocks with a negative line skip the Lua tag filter; a failed filter is logged and the block
  // still runs, while a nonzero result swallows it.
  if (block.Line() >= 0) {
    IScriptHooks::Result filtered = services_.hooks->CallTagFilter(block);
    if (filtered.failed) {
      Log(1, "[Lua] TagFilter %s: %s", block.Name().c_str(), filtered.error.c_str());
    } else if (filtered.value != 0) {
      return;
    }
  }

  // Built-in tags are searched first, so a macro with a tag's name is never called.
  auto handler = tags_.find(block.Name());
  if (handler != tags_.end()) {
    handler->second(*this, block, quiet);
    return;
  }

  // A macro: the most recently added macro file that has the label wins.
  // With the call stack full the call is refused; a name that is no macro
  // is still reported as unknown.
  for (auto file = macroFiles_.rbegin(); file != macroFiles_.rend(); ++file) {
    if (CallStackFull()) {
      std::string name;
      std::int32_t index = 0;
      // With the stack full, the label is only looked up; a file without it is skipped so the
      // search goes on to older files.
      if (ResolvePlace(*file, block.Name(), name, index)) continue;
      LogTagError(1, block, kCallTooDeep);
      return;
    }
    if (!Call(*file, block.Name())) {
      // Call has already pushed the macro's scope, so the tag's parameters become scope variables
      // visible only inside the macro body.
      for (const auto& [key, value] : block.Params()) variables_.SetScopeText(key, value);
      return;
    }
  }
  LogTagError(1, block, "未知のタグ、または未定義のマクロです。");
}

// Each substituted parameter is shown as written with its value in parentheses, as time="$t"(500);
// the password value is always masked.
void CVelmora::Trace(const CScriptBlock& block,
                     const std::vector<std::pair<std::string, std::string>>& asWritten) {
  std::string params;
  for (const auto& [key, value] : block.Params()) {
    const std::string* original = nullptr;
    // A linear search; if a key appears twice, its last entry wins.
    for (const auto& entry : asWritten) {
      if (entry.first == key) original = &entry.second;
    }
    params += ' ';
    params += key;
    params += "=\"";
    if (key == kPassKey) {
      params += kMaskedPass;
      params += '"';
      continue;
    }
    params += original ? *original : value;
    params += '"';
    if (original) {
      params += '(';
      params += value;
      params += ')';
    }
  }
  if (block.Line() == 0) {
    Log(3, "[%s%s]", block.Name().c_str(), params.c_str());
  } else {
    int line = block.Line() < 0 ? -block.Line() : block.Line();
    Log(3, "%s(%d): [%s%s]", caret_.file.c_str(), line, block.Name().c_str(), params.c_str());
  }
}

// ---- Logging ----

const char* CVelmora::EngineFormat(const char* utf8Format) {
  // In Shift_JIS mode each distinct format is converted once and the cached copy is returned; in
  // other modes the format is returned as given.
  if (charsetMode_ != kCharsetShiftJis) return utf8Format;
  const std::string_view text(utf8Format);
  auto it = formatCache_.find(text);
  if (it == formatCache_.end()) it = formatCache_.emplace(text, Utf8ToShiftJis(text)).first;
  return it->second.c_str();
}

void CVelmora::VLog(int level, const CScriptBlock* block, const char* format, va_list args) {
  std::string message;
  if (block) {
    // The position prefix uses the caret's current file together with the block's line.
    if (block->Line() != 0) {
      int line = block->Line() < 0 ? -block->Line() : block->Line();
      message = caret_.file + "(" + std::to_string(line) + "): ";
    }
    message += LoggedTagForm(*block);
    message += ' ';
  }
  // The format is converted to the engine charset before the arguments are inserted, so arguments
  // already in that charset are not converted again.
  message += VFormat(EngineFormat(format), args);
  WriteLogLine(level, std::move(message));
}

void CVelmora::Log(int level, const char* format, ...) {
  // The level is checked before any formatting, so disabled levels cost no work.
  if (!LogEnabled(level)) return;
  va_list args;
  va_start(args, format);
  VLog(level, nullptr, format, args);
  va_end(args);
}

void CVelmora::LogTagError(int level, const CScriptBlock& block, const char* format, ...) {
  if (!LogEnabled(level)) return;
  va_list args;
  va_start(args, format);
  VLog(level, &block, format, args);
  va_end(args);
}

void CVelmora::WriteLogLine(int level, std::string message) {
  (void)level;
  // Indents two spaces for each call-stack frame, so nested calls show as nesting in the log.
  std::string line(callStack_.size() * 2, ' ');
  line += message;
  if (!inLogFilter_) {
    // A filter that logs itself is not filtered again.
    inLogFilter_ = true;
    IScriptHooks::Result filtered = services_.hooks->CallLogFilter(line);
    inLogFilter_ = false;
    if (filtered.failed) {
      Log(1, "[Lua] LogFilter: %s", filtered.error.c_str());
    } else if (filtered.value != 0) {
      return;
    }
  }
  // Mode 1 writes to the console, mode 2 collects text for TakeDebuggerText, and any other mode
  // discards the line.
  if (debugMode_ == 1) {
    services_.logOutput->WriteConsole(line);
  } else if (debugMode_ == 2) {
    debuggerText_ += line;
    debuggerText_ += '\n';
  }
}

std::string CVelmora::TakeDebuggerText() {
  std::string text;
  // Swapping hands over the collected text and leaves the buffer empty.
  text.swap(debuggerText_);
  return text;
}

void CVelmora::CallHook(std::string& hookName, const char* errorFormat,
                        const std::map<std::string, std::string>* table) {
  if (hookName.empty()) return;
  IScriptHooks::Result result = services_.hooks->CallFunction(hookName, table);
  if (result.failed) {
    Log(1, errorFormat, hookName.c_str(), result.error.c_str());
    // Clearing the name stops a failing hook from being called again until Reset restores the
    // names.
    hookName.clear();
  }
}

// ---- Run states ----

bool CVelmora::IsSkipping() const {
  // skipAllowed gates only command and control skip; a debug skip target skips regardless.
  return (modes_.skipAllowed && (modes_.commandSkip || modes_.controlSkip)) || modes_.debugSkipTarget != 0;
}

bool CVelmora::WaitsForInputOnly() const {
  // Click waits, stops and timed waits count as input-only unless their wait can end on its own;
  // hidden windows and the backlog always wait for input.
  switch (caret_.status) {
    case kStatusClickWait:
    case kStatusStopped:
    case kStatusWaiting:
      return !WaitEndsWithoutInput();
    case kStatusHidden:
    case kStatusBacklog:
      return true;
    default:
      return false;
  }
}

void CVelmora::SetTouchHold(bool on) {
  touchHold_ = on;
  services_.input->Touch().SetTouchHold(on);
}

void CVelmora::UpdateTouchHold() {
  // Long-press recognition follows click waits while auto mode is allowed.
  SetTouchHold(caret_.status == kStatusClickWait && modes_.autoModeAllowed);
}

void CVelmora::SaveIfNotSkipping() {
  if (IsSkipping()) return;
  // Only auto-save mode 2 names autosave.dat here.
  services_.save->Save(false, false, modes_.autoSaveMode == 2 ? "autosave.dat" : "");
}

void CVelmora::SetStatus(std::int32_t status) {
  // While locked, every status change is ignored.
  if (caret_.status == kStatusLocked) return;
  std::int32_t left = caret_.status;
  // previousStatus is what ResumeStatus returns to.
  caret_.previousStatus = left;
  caret_.status = status;
  // The touch hold is updated before entry actions run, so hooks and saves already see the new
  // hold.
  UpdateTouchHold();
  EnterStatus(status, left);
}

void CVelmora::EnterStatus(std::int32_t status, std::int32_t left) {
  switch (status) {
    case kStatusRunning:
      if (left == kStatusClickWait) CallHook(hookNames_.onClickWaitOut, "[Lua] onClickWaitOut %s: %s");
      // Entering running ends whatever wait the caret held.
      caret_.ClearWait();
      services_.messages->RemoveClickWaitIndication();
      break;
    case kStatusClickWait:
      CallHook(hookNames_.onClickWaitIn, "[Lua] onClickWaitIn %s: %s");
      SaveIfNotSkipping();
      break;
    case kStatusStopped:
      SaveIfNotSkipping();
      break;
    case kStatusHidden:
      FireEvent(events_.hideIn);
      break;
    case kStatusBacklog:
      FireEvent(events_.backlogIn);
      break;
    case kStatusHalted:
      services_.save->Save(false, true, "");
      break;
    default:
      break;
  }
}

// Restores the status directly rather than through SetStatus, so no entry actions run and the lock
// check is skipped.
void CVelmora::ResumeStatus() {
  std::int32_t left = caret_.status;
  caret_.status = caret_.previousStatus;
  UpdateTouchHold();
  std::vector<CScriptBlock> deferred;
  // Swapping first sends events deferred while these fire into a fresh list; the saved ones fire
  // newest first.
  deferred.swap(deferredEvents_);
  for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) FireEvent(*it);
  if (left == kStatusHidden) FireEvent(events_.hideOut);
  if (left == kStatusBacklog) FireEvent(events_.backlogOut);
}

// ---- Events ----

bool CVelmora::FireEvent(const CScriptBlock& record) {
  if (record.Name().empty()) return true;
  IScriptHooks::Result filtered = services_.hooks->CallEventFilter(record);
  if (filtered.failed) {
    Log(1, "[Lua] EventFilter %s: %s", record.Name().c_str(), filtered.error.c_str());
  } else if (filtered.value == 1) {
    return false;
  } else if (filtered.value == 2) {
    return true;
  }

  bool hasPlace = record.HasParam("file") || record.HasParam("label");
  bool call = hasPlace && record.HasParam("call") && record.Param("call") != "0";
  // A call, or a handler with no place to go, pushes a frame, so only those are checked against
  // the stack limit.
  bool pushes = call || (!hasPlace && record.HasParam("handler"));
  if (pushes && CallStackFull()) {
    LogTagError(1, record, kCallTooDeep);
    return true;
  }
  if (hasPlace) {
    const std::string& file = record.Param("file");
    const std::string& label = record.Param("label");
    if (call ? Call(file, label) : Jump(file, label)) {
      // Otherwise a button bound to a mistyped label would do nothing
      // without a word.
      LogTagError(1, record, kPlaceNotFound);
      return true;
    }
  }
  if (record.HasParam("handler")) {
    if (!hasPlace) {
      // The handler runs from an empty position; returning from it resumes
      // the interrupted one. It gets a scope of its own so that the return
      // does not take away the scope of a macro it interrupted.
      callStack_.push_back(caret_);
      if (rightClick_.mode) ++rightClick_.depth;
      // The empty caret is the position the handler runs from, so its queued block runs before
      // anything else.
      caret_ = CCaret();
      variables_.PushScope();
    }
    // With a place, the handler is queued on the caret that Jump or Call has just set up.
    caret_.insertQueue.emplace_back(record.Param("handler"), record.Params(), record.Line());
  }
  return false;
}

// Script-raised events fire even during a transition when the status allows it; only layer events
// are deferred there.
void CVelmora::RaiseEvent(int kind, bool always, const CScriptBlock& record) {
  DeliverEvent(kind, always, record, false);
}

void CVelmora::OnLayerEvent(int type, bool passThrough, const CScriptBlock& record) {
  DeliverEvent(type, passThrough, record, true);
}

void CVelmora::DeliverEvent(int kind, bool always, const CScriptBlock& record,
                            bool deferInTransition) {
  if (modes_.avoidOn) return;
  if (!always) {
    // Without always, at most one click (kind 0) and one rollover (kind 1) are raised per frame;
    // other kinds are not limited.
    bool& raised = kind == 0 ? clickRaisedThisFrame_ : rolloverRaisedThisFrame_;
    if (kind == 0 || kind == 1) {
      if (raised) return;
      raised = true;
    }
  }
  // Statuses up to kStatusWaiting fire at once; any later status defers the event until
  // ResumeStatus.
  if (caret_.status <= kStatusWaiting &&
      !(deferInTransition && caret_.status == kStatusTransition)) {
    FireEvent(record);
  } else {
    deferredEvents_.push_back(record);
  }
}

// Returns true when the button was handled; the record for button n wins over the catch-all
// record.
bool CVelmora::OnWindowButton(int n) {
  auto it = events_.windowButtons.find(n);
  const CScriptBlock* record = it != events_.windowButtons.end() ? &it->second : &events_.anyWindowButton;
  if (record->Name().empty()) return false;
  if (modes_.avoidOn) {
    // In avoid mode, 0 swallows the button, 1 leaves it unhandled, and 2 ends avoid mode and
    // handles it as usual.
    switch (modes_.avoidWindowButton) {
      case 0: return true;
      case 1: return false;
      case 2: SetAvoid(false); break;
      default: break;
    }
  }
  // Copied before the current status is left, because leaving it can fire other events that
  // redefine the buttons.
  CScriptBlock copy = *record;
  switch (caret_.status) {
    case kStatusHidden:
      ShowMessageWindow();
      break;
    case kStatusBacklog:
      CloseBacklog();
      break;
    case kStatusVideo:
      services_.video->StopFullWindow();
      ResumeStatus();
      break;
    case kStatusHttp:
      ResumeStatus();
      break;
    case kStatusDialog:
      services_.dialog->CompleteAsCancel();
      break;
    default:
      if (services_.stage->TransitionRunning()) services_.stage->FinishTransition();
      break;
  }
  variables_.SetInt("s.status.windowbutton", n);
  return !FireEvent(copy);
}

void CVelmora::BeginTweenWait(std::uint32_t token) {
  SetStatus(kStatusWaiting);
  // SetStatus ignores the change while locked, so the token is stored only when the wait actually
  // began.
  if (caret_.status == kStatusWaiting) caret_.tweenWait = token;
}

void CVelmora::EndTweenWait(std::uint32_t token) {
  // Token 0 marks no tween wait and never matches.
  if (token == 0) return;
  // The wait may be the current one, one under a hidden window or the
  // backlog, or one an event handler's call has put on the call stack.
  auto end = [](CCaret& caret) {
    caret.tweenWait = 0;
    if (caret.status == kStatusWaiting) {
      caret.previousStatus = caret.status;
      caret.status = kStatusRunning;
      caret.ClearWait();
    } else if (caret.previousStatus == kStatusWaiting) {
      // A wait under a hidden window or the backlog is turned into running, so ResumeStatus goes
      // on instead of waiting again.
      caret.previousStatus = kStatusRunning;
    }
  };
  if (caret_.tweenWait == token) {
    if (caret_.status == kStatusWaiting) {
      // The current wait goes through SetStatus so that the running entry actions clear the wait;
      // frames on the stack are edited directly.
      SetStatus(kStatusRunning);
    } else {
      end(caret_);
    }
    return;
  }
  for (CCaret& frame : callStack_) {
    if (frame.tweenWait == token) {
      end(frame);
      return;
    }
  }
}

void CVelmora::Render() { services_.stage->Render(); }

void CVelmora::OnWindowMaximized(bool maximized) {
  // Leaving maximize always toggles full screen; maximizing toggles it too unless
  // s.enablemaximizedwindow is nonzero.
  if (!maximized || variables_.GetInt("s.enablemaximizedwindow") == 0) services_.window->ToggleFullScreen();
  OnWindowResized();
}

void CVelmora::OnWindowResized() { display_->Stage().Resize(); }

void CVelmora::RequestRedraw() { display_->Stage().RequestRedraw(); }

bool CVelmora::WriteStagePicture(const std::string& osPath, std::string& error) {
  std::unique_ptr<CSurface> picture = display_->StagePicture();
  std::string png;
  // A true result from CPng::Save is handled as a failure here, like a missing picture.
  if (!picture || CPng().Save(*picture, png)) {
    error = "the stage picture could not be made";
    return false;
  }
  return WriteFileAtomic(osPath, png, &error);
}

void CVelmora::ExitSave() {
  // Any nonzero auto-save mode names autosave.dat here, while SaveIfNotSkipping does so only for
  // mode 2.
  services_.save->Save(true, true, modes_.autoSaveMode != 0 ? "autosave.dat" : "");
}

}  // namespace velmora
