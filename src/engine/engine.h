// What the program sees of the engine: its services, its start, the frame
// operation, the run state and the window's requests. The engine object and
// its state stay inside the engine layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_services.h"
#include "engine/status.h"
#include "host/file.h"
#include "input/input_system.h"
#include "script/lua_host.h"

namespace velmora {

class CMixer;
class IGraphicsRenderer;

// The subsystems the engine works through. Unset ones get do-nothing
// stand-ins (a missing save manager writes nothing).
struct EngineServices {
  CFileFactory* files = nullptr;  // pack-aware factory for scripts
  ILuaHost* lua = nullptr;
  IScriptHooks* hooks = nullptr;
  ISaveManager* save = nullptr;
  ILogOutput* logOutput = nullptr;
  IDebugLink* debugLink = nullptr;
  CInputSystem* input = nullptr;
  IMessageLayerHost* messages = nullptr;
  IStageHost* stage = nullptr;
  // What the stage draws with; null: a software renderer of the stage size
  // that shows nothing (headless runs and tests).
  std::shared_ptr<IGraphicsRenderer> renderer;
  bool softwareRenderer = true;
  ISoundHost* sound = nullptr;
  CMixer* mixer = nullptr;  // plays the sound tags' players
  IVideoHost* video = nullptr;
  IBacklogHost* backlog = nullptr;
  IHttpHost* http = nullptr;
  IDialogHost* dialog = nullptr;
  IWindowHost* window = nullptr;
  ISaveServerTransfer* saveServer = nullptr;
  IDebugControl* debugControl = nullptr;
};

class IEngine {
 public:
  virtual ~IEngine() = default;
  // Resets, reads the global and system saves on the first start, and loads
  // the boot script. True on FAILURE.
  virtual bool Start() = 0;
  // The frame operation, once per displayed frame with the time in ms.
  virtual void Frame(std::uint32_t now) = 0;
  virtual std::int32_t GetStatus() const = 0;
  // True when only input can move the script on.
  virtual bool WaitsForInputOnly() const = 0;
  // A limit for headless runs: a frame whose run loop takes this many steps
  // (each runs at most one block) without reaching a wait is cut short there
  // and BlockBudgetExceeded answers true from then on. 0 (the default) sets
  // no limit, as a windowed game has none.
  virtual void SetBlockBudget(std::int64_t steps) = 0;
  virtual bool BlockBudgetExceeded() const = 0;
  // A window button was pressed (0 close, 1 maximise or Alt+Enter, 2
  // minimise); true when the engine handled it.
  virtual bool OnWindowButton(int n) = 0;
  // The window was maximised (true) or Alt+Enter asked for full screen
  // (false): maximising turns into full screen unless the game allows
  // maximised windows (s.enablemaximizedwindow).
  virtual void OnWindowMaximized(bool maximized) = 0;
  // The client size changed (the renderer already follows it).
  virtual void OnWindowResized() = 0;
  // The window system wants the window drawn again.
  virtual void RequestRedraw() = 0;
  // Skipping allowed and command or control skip on, or a debug skip: the
  // frame loop does not throttle then.
  virtual bool IsSkipping() const = 0;
  // The save made when the window goes away before the script halted.
  virtual void ExitSave() = 0;
  // Draws the stage (once per frame after Frame, unless the frame is late).
  virtual void Render() = 0;
  // Writes the picture last drawn, at the stage's own size, as a PNG file
  // (an operating-system path). True on success; `error` says why not.
  virtual bool WriteStagePicture(const std::string& osPath, std::string& error) = 0;
};

// The engine of a game, with the save files of the save folder as its save
// manager (reading them, writing nothing when `noSave` is set).
std::unique_ptr<IEngine> CreateEngine(const EngineServices& services, bool noSave);

}  // namespace velmora
