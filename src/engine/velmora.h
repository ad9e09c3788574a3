// CVelmora, the engine object: tag table, script position and call stack,
// run states, block execution (parameter indirection, filters, macros),
// engine events, the debug log and the per-frame operation.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/file.h"
#include "input/input_system.h"
#include "engine/caret.h"
#include "engine/read_marks.h"
#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/tags.h"
#include "script/lua_host.h"
#include "script/script_loader.h"
#include "script/velmora_variables.h"

namespace velmora {

class CVelmora;
class CDisplayBridge;
class CMessageBridge;
class CSoundBridge;
class CNativeModules;

// Values every start sets.
inline constexpr int kEngineVersion = 2552;
inline constexpr int kMinimumSupportVersion = 1103;
inline constexpr int kSaveDataVersion = 1002;

// Calls deeper than this are refused (a macro that calls itself forever
// would otherwise eat memory without bound within one frame).
inline constexpr std::size_t kMaxCallDepth = 10000;
// Blocks run from inside other blocks (the tag tag, Lua) nest no deeper
// than this, so a tag that runs itself cannot overflow the stack.
inline constexpr int kMaxBlockNesting = 200;

// The notice after a debug reload (F5 or debugreload).
inline constexpr char kReloadCaption[] = "デバッグ";
inline constexpr char kReloadMessage[] =
    "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\nスクリプトを編集した場合は、\n"
    "実行位置がずれることによって、\n異常な動作になることがあります。";

// The engine events that the seton.../delon... tags bind.
struct EventRecords {
  CScriptBlock autoModeIn, autoModeOut;
  CScriptBlock commandSkipIn, commandSkipOut;
  CScriptBlock controlSkipIn, controlSkipOut;
  CScriptBlock hideIn, hideOut;
  CScriptBlock backlogIn, backlogOut;
  CScriptBlock dirChange;
  CScriptBlock anyWindowButton;
  std::map<std::int32_t, CScriptBlock> windowButtons;
  std::map<std::int32_t, CScriptBlock> pushKeys;        // without key repeat
  std::map<std::int32_t, CScriptBlock> pushKeysRepeat;  // with key repeat
};

// Mode switches of auto mode, skipping, avoid, hide and backlog.
struct EngineModes {
  bool autoModeAllowed = false;
  bool autoModeOn = false;
  // Message layer name -> the layer whose visibility follows auto mode.
  std::map<std::string, std::string> autoModeTies;
  bool skipAllowed = true;
  bool commandSkip = false;
  bool controlSkip = false;
  bool skipUnread = false;  // command skip goes on over unread text
  bool avoidOn = false;
  std::string avoidPicture;
  std::int32_t avoidWindowButton = 0;
  bool stopByClick = true;
  bool stopByStop = true;
  std::vector<std::string> autoModeChannels;
  bool hideAllowed = false;
  std::set<std::string> hideLayers;
  bool backlogAllowed = false;
  std::int32_t autoSaveMode = 0;
  std::int32_t debugSkipTarget = 0;  // block index; 0 = none
};

struct RightClickState {
  std::string script = "rclick.iet";
  bool allowed = false;
  bool mode = false;
  std::int32_t depth = 0;
  // One-shot requests raised by the exec tag in place of a key.
  bool requestRightClick = false;
  bool requestHide = false;
  bool requestBacklog = false;
};

struct LuaHookNames {
  std::string onEnterFrame, onClickWaitIn, onClickWaitOut, onSave, onLoad, onDebugSkipOut;
};

class CVelmora final : public IEngine {
 public:
  using Services = EngineServices;

  // Unset services get do-nothing stand-ins. `extraTags` join the engine's
  // own (tests add probes this way); the table is fixed from then on.
  explicit CVelmora(Services services, const TagTable& extraTags = {});
  ~CVelmora() override;
  CVelmora(const CVelmora&) = delete;
  CVelmora& operator=(const CVelmora&) = delete;

  // Makes the save files of the save folder the save manager (writing
  // nothing when `noSave` is set).
  void UseSaveFiles(bool noSave);

  // Resets, and on the first start reads the global and system saves and sets
  // the system variables; then loads the boot script. True on FAILURE.
  bool Start() override;
  // The engine state reset of every start and of the reset tag.
  void Reset();

  // The frame operation, once per displayed frame with the time in ms.
  void Frame(std::uint32_t now) override;

  // ---- Script execution ----
  void ExecuteBlock(CScriptBlock block, bool quiet);
  // Each returns true on FAILURE (file cannot be loaded, label unknown;
  // for Call also a full call stack).
  bool Jump(const std::string& file, const std::string& label);
  bool Call(const std::string& file, const std::string& label);
  // The call stack holds kMaxCallDepth positions: a further call is refused.
  bool CallStackFull() const { return callStack_.size() >= kMaxCallDepth; }
  // False when the call stack is empty.
  bool Return();
  // Loads a script through the cache; `name` may gain ".iet". True on FAILURE.
  bool LoadScript(std::string& name);
  const LoadedScript* FindScript(const std::string& name) const { return scripts_.Find(name); }
  void ClearScriptCache();

  // ---- Run states ----
  std::int32_t GetStatus() const override { return caret_.status; }
  void SetStatus(std::int32_t status);
  void ResumeStatus();
  // Skipping allowed and (command or control skip), or a debug skip.
  bool IsSkipping() const override;
  // True when only input can move the script on: a click wait or stop that
  // nothing but input can end (see WaitEndsWithoutInput), or the hidden
  // message window or the backlog.
  bool WaitsForInputOnly() const override;
  void SetBlockBudget(std::int64_t steps) override { blockBudget_ = steps; }
  bool BlockBudgetExceeded() const override { return blockBudgetExceeded_; }
  // A sync tween's wait: entered with the token of the tween (or tween
  // set), ended only by the completion carrying that same token.
  void BeginTweenWait(std::uint32_t token);
  void EndTweenWait(std::uint32_t token);

  // ---- Mode switches ----
  // Setting the current value does nothing. Without `fromUser`, switching on
  // is refused while the mode is not allowed.
  void SetAutoMode(bool on, bool fromUser);
  void SetCommandSkip(bool on, bool fromUser);
  void SetControlSkip(bool on);
  // Shows or removes the avoid cover (only while a picture is set).
  void SetAvoid(bool on);
  // The debug reload: empties the script cache and reloads the scripts on
  // the call stack and the current one; positions stay.
  void ReloadScripts();
  // The shared objects loaded by callnative (kept until the engine goes).
  CNativeModules& NativeModules();

  // ---- Events ----
  // True when nothing was performed.
  bool FireEvent(const CScriptBlock& record);
  void RaiseEvent(int kind, bool always, const CScriptBlock& record);
  // A bound layer handler fired (type 0-5 as the layer event types). Like
  // RaiseEvent, but also deferred while a transition runs (status 2); only
  // click and rollover without pass-through are limited to one per frame.
  void OnLayerEvent(int type, bool passThrough, const CScriptBlock& record);
  // True when the engine handled the window button.
  bool OnWindowButton(int n) override;
  void OnWindowMaximized(bool maximized) override;
  void OnWindowResized() override;
  void RequestRedraw() override;
  // The save made when the window goes away before the script halted.
  void ExitSave() override;
  void Render() override;
  bool WriteStagePicture(const std::string& osPath, std::string& error) override;
  // Runs `action` at the start of the next frame (from outside tag execution).
  void Post(std::function<void()> action) { posted_.push_back(std::move(action)); }

  // ---- Logging ----
  bool LogEnabled(int level) const { return debugMode_ != 0 && level <= debugLevel_; }
  // printf-style; the format is UTF-8 text, the arguments engine-encoded.
  void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void LogTagError(int level, const CScriptBlock& block, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  // Writes a finished line (indent added here) through the filter.
  void WriteLogLine(int level, std::string message);
  // Log text collected for the debugger link (debug mode 2).
  std::string TakeDebuggerText();
  std::int32_t DebugMode() const { return debugMode_; }
  std::int32_t DebugLevel() const { return debugLevel_; }
  void SetDebugMode(std::int32_t mode, std::int32_t level) {
    debugMode_ = mode;
    debugLevel_ = level;
  }

  // ---- State the tags work on ----
  int CharsetMode() const { return charsetMode_; }
  CVelmoraVariables& Variables() { return variables_; }
  CCaret& Caret() { return caret_; }
  const CCaret& Caret() const { return caret_; }
  std::vector<CCaret>& CallStack() { return callStack_; }
  EngineModes& Modes() { return modes_; }
  EventRecords& Events() { return events_; }
  RightClickState& RightClick() { return rightClick_; }
  LuaHookNames& Hooks() { return hookNames_; }
  CReadMarks& ReadMarks() { return readMarks_; }
  bool& ReadTracking() { return readTracking_; }
  std::vector<std::string>& MacroFiles() { return macroFiles_; }
  const TagTable& Tags() const { return tags_; }
  Services& GetServices() { return services_; }
  // The layer tree and tweens as the interpreter sees them.
  CDisplayBridge& Display() { return *display_; }
  // The message layers and the state of the message tags.
  CMessageBridge& Messages() { return *messages_; }
  // The music and effect managers and the sound tags' state.
  CSoundBridge& Sound() { return *sound_; }
  std::uint32_t Now() const { return now_; }
  // Touch long-press recognition is on while a click wait may be held.
  bool TouchHold() const { return touchHold_; }

  // Calls a Lua hook by name; on an error logs `errorFormat` (hook, error)
  // and clears the name so the hook runs no more.
  void CallHook(std::string& hookName, const char* errorFormat,
                const std::map<std::string, std::string>* table = nullptr);

 private:

  // The position moves to the place; true on FAILURE.
  bool MoveTo(const std::string& file, const std::string& label);
  void VLog(int level, const CScriptBlock* block, const char* format, va_list args);
  // The format in the engine encoding; stays valid for the engine's life.
  const char* EngineFormat(const char* utf8Format);
  void Trace(const CScriptBlock& block, const std::vector<std::pair<std::string, std::string>>& substituted);
  void SetSystemVariables();
  void EnterStatus(std::int32_t status, std::int32_t left);
  void UpdateTouchHold();
  void SetTouchHold(bool on);
  void SaveIfNotSkipping();
  void DeliverEvent(int kind, bool always, const CScriptBlock& record, bool deferInTransition);

  // The frame's mode steps; true ends the frame.
  bool FrameModes();
  // The frame's run loop and status handlers. Each returns true to yield.
  void RunLoop();
  bool StepRunning();
  bool StepWaiting();
  bool StepTransition();
  bool StepHidden();
  bool StepBacklog();
  bool StepVideo();
  bool StepHttp();
  void Halt();
  // Whether the click wait, stop or conditional wait can end without input.
  bool WaitEndsWithoutInput() const;
  void EndDebugSkip();
  // Each returns true on FAILURE (logged; the press is consumed).
  bool EnterRightClick();
  bool LeaveRightClick();
  // The script and block index of file:label (empty file: the current one),
  // loading the file. True on FAILURE.
  bool ResolvePlace(const std::string& file, const std::string& label, std::string& name,
                    std::int32_t& index);
  void HideMessageWindow();
  void ShowMessageWindow();
  bool OpenBacklog();
  void CloseBacklog();
  const LoadedScript* CurrentScript();

  Services services_;
  std::unique_ptr<IScriptHooks> nullHooks_;
  std::unique_ptr<ISaveManager> ownSave_;
  std::unique_ptr<ILogOutput> stdoutLog_;
  std::unique_ptr<IDebugLink> nullDebugLink_;
  std::unique_ptr<CFileFactory> plainFiles_;
  std::unique_ptr<ILuaHost> nullLua_;
  struct NullHosts;
  std::unique_ptr<NullHosts> nullHosts_;
  std::unique_ptr<CDisplayBridge> display_;
  // After display_: its text layers live on the stage and in its tweens.
  std::unique_ptr<CMessageBridge> messages_;
  // After display_: its fades live in the display's tween registry.
  std::unique_ptr<CSoundBridge> sound_;

  int charsetMode_;
  const TagTable tags_;
  LoadedScriptCache scripts_;
  CCaret caret_;
  std::vector<CCaret> callStack_;
  std::vector<CScriptBlock> deferredEvents_;
  bool clickRaisedThisFrame_ = false;
  bool rolloverRaisedThisFrame_ = false;
  std::vector<std::string> macroFiles_;
  RightClickState rightClick_;
  CReadMarks readMarks_;
  bool readTracking_ = true;
  std::int32_t lastAlreadyRead_ = 0;
  EngineModes modes_;
  EventRecords events_;
  LuaHookNames hookNames_;
  std::int32_t debugMode_ = 0;
  std::int32_t debugLevel_ = 0;
  std::string debuggerText_;
  bool inLogFilter_ = false;
  // Shift_JIS forms of log formats, keyed by their text: a format built at
  // run time may reuse the address of an earlier, different one.
  std::map<std::string, std::string, std::less<>> formatCache_;
  CVelmoraVariables variables_;
  std::vector<std::function<void()>> posted_;
  std::uint32_t now_ = 0;
  bool started_ = false;
  bool touchHold_ = false;
  std::int32_t screenDirection_ = 0;
  std::int32_t reportedScreenDirection_ = 0;
  std::uint32_t debugSkipStarted_ = 0;
  int blockNesting_ = 0;
  std::int64_t blockBudget_ = 0;  // run-loop steps without a wait; 0 = no limit
  bool blockBudgetExceeded_ = false;
  std::shared_ptr<CNativeModules> nativeModules_;

  // Cached lookup of the current file's blocks.
  std::string currentScriptName_;
  const LoadedScript* currentScript_ = nullptr;
};

}  // namespace velmora
