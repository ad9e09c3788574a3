// What the interpreter needs from the subsystems around it, as narrow
// interfaces. Each has a do-nothing implementation so the interpreter runs
// (and is tested) before the subsystem behind it exists.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script/script_block.h"

namespace velmora {

// The Lua host's hooks and filters.
class IScriptHooks {
 public:
  struct Result {
    bool failed = false;  // a Lua error; `error` holds its message
    int value = 0;
    std::string error;
  };
  virtual ~IScriptHooks() = default;
  // A number other than 0 suppresses the tag; the filter may change it.
  virtual Result CallTagFilter(CScriptBlock& block) = 0;
  // 0 performs the event, 1 stops it, 2 stops it and reports it unperformed.
  virtual Result CallEventFilter(const CScriptBlock& record) = 0;
  // A number other than 0 drops the line.
  virtual Result CallLogFilter(const std::string& line) = 0;
  // Calls a global Lua function by name, with an optional table argument.
  virtual Result CallFunction(const std::string& name, const std::map<std::string, std::string>* table) = 0;
};

class CNullScriptHooks final : public IScriptHooks {
 public:
  Result CallTagFilter(CScriptBlock&) override { return {}; }
  Result CallEventFilter(const CScriptBlock&) override { return {}; }
  Result CallLogFilter(const std::string&) override { return {}; }
  Result CallFunction(const std::string&, const std::map<std::string, std::string>*) override { return {}; }
};

// The save manager (save files of the game state, global and system data).
class ISaveManager {
 public:
  virtual ~ISaveManager() = default;
  // Writes the game state under `fileName` when it is not empty, then the
  // global and system files when `saveGlobals` is set or a global changed.
  virtual void Save(bool withBacklog, bool saveGlobals, const std::string& fileName) = 0;
  // Reads a save file. True on FAILURE.
  virtual bool Load(bool saveGlobalsFirst, const std::string& fileName) = 0;
  // Reads the global and system files at the first start.
  virtual void LoadGlobalAndSystem() = 0;
  // Saves the game state to memory and restores it from there at once (the
  // end of a debug skip).
  virtual void RoundTripInMemory() = 0;
  // While set, a restored screen stays on the back page for a transition
  // to show; otherwise a load shows it at once.
  virtual void KeepRestoredOnBackPage(bool) {}
};

class CNullSaveManager final : public ISaveManager {
 public:
  void Save(bool, bool, const std::string&) override {}
  bool Load(bool, const std::string&) override { return true; }
  void LoadGlobalAndSystem() override {}
  void RoundTripInMemory() override {}
};

// Where log lines go in debug mode 1 (the console) and 2 (the debugger link).
class ILogOutput {
 public:
  virtual ~ILogOutput() = default;
  // One line in the engine encoding, without the newline.
  virtual void WriteConsole(const std::string& line) = 0;
};

// Standard output, converted to UTF-8.
class CStdoutLogOutput final : public ILogOutput {
 public:
  explicit CStdoutLogOutput(int charsetMode) : charsetMode_(charsetMode) {}
  void WriteConsole(const std::string& line) override;

 private:
  int charsetMode_;
};

// The debugger link (debug mode 2 sends the collected log text to it).
class IDebugLink {
 public:
  virtual ~IDebugLink() = default;
  virtual void SendLog(const std::string& text) = 0;
  // Serves the link and the debug server once per frame.
  virtual void Poll() = 0;
};

class CNullDebugLink final : public IDebugLink {
 public:
  void SendLog(const std::string&) override {}
  void Poll() override {}
};

// The message layers (text subsystem): the current message layer's text
// animation and click-wait indication.
class IMessageLayerHost {
 public:
  virtual ~IMessageLayerHost() = default;
  virtual void RemoveClickWaitIndication() = 0;
  virtual void ShowClickWaitIndication() = 0;
  // Starts the appearance animation of the text added since the last one;
  // `complete` uses no animation, so the text stands complete at once.
  virtual void AnimateNewText(bool complete) = 0;
  virtual bool InTweensDone() = 0;
  virtual bool OutTweensDone() = 0;
  virtual void StopInTweens() = 0;
  // The message window hides (links off, animations stopped, laid out
  // again, "hide" animation) or shows again ("show" animation, links on).
  virtual void HideWindow() = 0;
  virtual void ShowWindow() = 0;
  // Name of the current message layer ("" when none).
  virtual std::string CurrentLayerName() = 0;
};

class CNullMessageLayerHost final : public IMessageLayerHost {
 public:
  void RemoveClickWaitIndication() override {}
  void ShowClickWaitIndication() override {}
  void AnimateNewText(bool) override {}
  bool InTweensDone() override { return true; }
  bool OutTweensDone() override { return true; }
  void StopInTweens() override {}
  void HideWindow() override {}
  void ShowWindow() override {}
  std::string CurrentLayerName() override { return {}; }
};

// The stage (display subsystem): tweens, layers by dotted path, the cover
// picture and transitions.
class IStageHost {
 public:
  virtual ~IStageHost() = default;
  virtual void StepTweens(std::uint32_t now) = 0;
  virtual void Update() = 0;
  virtual void SetPaused(bool paused) = 0;
  // False when no layer has that dotted path.
  virtual bool SetLayerVisible(const std::string& path, bool visible) = 0;
  // A one-second linear alpha fade of a listed layer (nothing when absent).
  virtual void FadeLayer(const std::string& path, bool in) = 0;
  // The avoid cover over the whole window; false when the picture fails.
  virtual bool ShowCover(const std::string& picture) = 0;
  virtual void RemoveCover() = 0;
  virtual bool TransitionRunning() = 0;
  // Completes a running transition now: the pages flip and the interrupted
  // status resumes.
  virtual void FinishTransition() = 0;
  // Drops a running transition without flipping or resuming (a jump away,
  // a reset or a load); its completion never comes.
  virtual void AbortTransition() = 0;
  // Draws the frame.
  virtual void Render() = 0;
};

class CNullStageHost final : public IStageHost {
 public:
  void StepTweens(std::uint32_t) override {}
  void Update() override {}
  void SetPaused(bool) override {}
  bool SetLayerVisible(const std::string&, bool) override { return false; }
  void FadeLayer(const std::string&, bool) override {}
  bool ShowCover(const std::string&) override { return true; }
  void RemoveCover() override {}
  bool TransitionRunning() override { return false; }
  void FinishTransition() override {}
  void AbortTransition() override {}
  void Render() override {}
};

// Sound channels (sound subsystem).
class ISoundHost {
 public:
  virtual ~ISoundHost() = default;
  // Refills the streams of every channel and detects their ends.
  virtual void UpdateStreams() = 0;
  virtual void ApplyVolumes(std::int32_t bgm, std::int32_t se, std::int32_t video) = 0;
  // Sound-effect channels by name: -1 when absent, 0 stopped, 1 playing
  // once, 2 looping.
  virtual int EffectState(const std::string& channel) = 0;
  // Start time (ms) of the effect channel's sound, 0 when not playing.
  virtual std::uint32_t EffectStartTime(const std::string& channel) = 0;
  virtual void SetMuted(bool muted) = 0;
};

class CNullSoundHost final : public ISoundHost {
 public:
  void UpdateStreams() override {}
  void ApplyVolumes(std::int32_t, std::int32_t, std::int32_t) override {}
  int EffectState(const std::string&) override { return -1; }
  std::uint32_t EffectStartTime(const std::string&) override { return 0; }
  void SetMuted(bool) override {}
};

// Videos (full-window and in layers).
class IVideoHost {
 public:
  virtual ~IVideoHost() = default;
  virtual bool FullWindowFinished() = 0;
  // 1: role 0 or skipping stops it; 2: role 1 stops it; other: no skip.
  virtual int FullWindowSkipMode() = 0;
  virtual void StopFullWindow() = 0;
  // False when the layer does not exist or has stopped.
  virtual bool LayerPlaying(const std::string& layer) = 0;
};

class CNullVideoHost final : public IVideoHost {
 public:
  bool FullWindowFinished() override { return true; }
  int FullWindowSkipMode() override { return 0; }
  void StopFullWindow() override {}
  bool LayerPlaying(const std::string&) override { return false; }
};

// The backlog view.
class IBacklogHost {
 public:
  virtual ~IBacklogHost() = default;
  // Opens the view; false when there is nothing to show.
  virtual bool Open() = 0;
  // Scrolls by the roles 7 and 8; true while the view stays open.
  virtual bool Scroll(bool up, bool down) = 0;
  virtual void CloseView() = 0;
  // Layers faded out while the backlog is shown, and the companion layer of
  // the current message layer ("" when none).
  virtual std::vector<std::string> HideLayers() = 0;
  virtual std::string CompanionLayer() = 0;
};

class CNullBacklogHost final : public IBacklogHost {
 public:
  bool Open() override { return false; }
  bool Scroll(bool, bool) override { return false; }
  void CloseView() override {}
  std::vector<std::string> HideLayers() override { return {}; }
  std::string CompanionLayer() override { return {}; }
};

// The HTTP request a status-8 wait waits for.
class IHttpHost {
 public:
  virtual ~IHttpHost() = default;
  // True once the running request has completed (its results stored).
  virtual bool Poll() = 0;
  virtual void Cancel() = 0;
};

class CNullHttpHost final : public IHttpHost {
 public:
  bool Poll() override { return true; }
  void Cancel() override {}
};

// The modal dialog of the dialog tag.
class IDialogHost {
 public:
  virtual ~IDialogHost() = default;
  // Shows the dialog; `done` runs (posted to the next frame) with the button
  // and the entered text (UTF-8) when it closes. True on FAILURE (not shown).
  virtual bool Open(const std::string& message, const std::string& title, bool textField,
                    std::function<void(int button, const std::string& text)> done) = 0;
  // Closes an open dialog as if button 0 was pressed with no text.
  virtual void CompleteAsCancel() = 0;
};

class CNullDialogHost final : public IDialogHost {
 public:
  bool Open(const std::string&, const std::string&, bool,
            std::function<void(int, const std::string&)> done) override {
    if (done) done(0, std::string());
    return true;
  }
  void CompleteAsCancel() override {}
};

// The window the engine runs in.
class IWindowHost {
 public:
  virtual ~IWindowHost() = default;
  virtual void SetCaption(const std::string& utf8) = 0;
  virtual void ToggleFullScreen() = 0;
  virtual void MinimizeOrRestore() = 0;
  // A modal message box; standard error when headless.
  virtual void ShowMessage(const std::string& caption, const std::string& utf8Text) = 0;
};

class CNullWindowHost final : public IWindowHost {
 public:
  void SetCaption(const std::string&) override {}
  void ToggleFullScreen() override {}
  void MinimizeOrRestore() override {}
  void ShowMessage(const std::string& caption, const std::string& text) override;
};

// The transfer of one save file to and from a save-data server (the unison
// tag). Blocks until the transfer has ended.
class ISaveServerTransfer {
 public:
  virtual ~ISaveServerTransfer() = default;
  // `file` is relative to the save folder. Returns "" on success, else the
  // message to show (UTF-8).
  virtual std::string SyncSaveFile(const std::string& file, const std::string& server,
                                   const std::string& appName, const std::string& id,
                                   const std::string& pass) = 0;
};

// Without a transfer nothing can reach the server.
class CNullSaveServerTransfer final : public ISaveServerTransfer {
 public:
  std::string SyncSaveFile(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&) override {
    return "サーバへの接続に失敗しました";
  }
};

// The debugger link and the debug HTTP server, as the debug tag starts them.
class IDebugControl {
 public:
  virtual ~IDebugControl() = default;
  virtual bool LinkOpen() = 0;
  // Creates the shared-memory link to a debugger.
  virtual void OpenLink() = 0;
  // Starts the debug server on `port`, serving files from `root`. True on
  // FAILURE.
  virtual bool StartServer(std::int32_t port, const std::string& root) = 0;
};

class CNullDebugControl final : public IDebugControl {
 public:
  bool LinkOpen() override { return false; }
  void OpenLink() override {}
  bool StartServer(std::int32_t, const std::string&) override { return true; }
};

}  // namespace velmora
