// velmora GAME_DIR [options]: boots a game folder and plays it.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/pack_file.h"
#include "app/boot.h"
#include "app/main_window.h"
#include "app/runner.h"
#include "app/sound_output.h"
#include "host/data_paths.h"
#include "host/dynamic_variables.h"
#include "input/headless_input.h"
#include "input/input_system.h"
#include "input/text_input_queue.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "host/config.h"
#include "engine/engine.h"
#include "sound/mixer.h"

using namespace velmora;

namespace {

// Exit statuses besides 0: 1 boot failure or refused second instance, 2 bad
// options, 3 a headless frame that never reached a wait.
constexpr int kExitRanAway = 3;

// The main window, or null with the failure shown.
std::unique_ptr<CMainWindow> OpenWindow(const BootResult& boot) {
  // The window size and flags come from the ini values that the boot steps stored.
  const CDynamicVariables& config = CDynamicVariables::Instance();
  WindowSettings settings;
  settings.width = config.GetInt("ini.Width");
  settings.height = config.GetInt("ini.Height");
  settings.resizable = config.GetBool("ini.Resizable");
  settings.frameless = config.GetBool("ini.Frameless");
  settings.fixedAspectRatio = config.GetBool("ini.FixedAspectRatio");
  // The GPU is tried unless the -fsr option or ini.ForceSoftwareRender asks for software
  // rendering.
  settings.tryGpu = !HasOption(boot.arguments, "fsr") && !config.GetBool("ini.ForceSoftwareRender");
  settings.screenSaver = config.GetBool("ini.ScreenSaver");
  std::string error;
  std::unique_ptr<CSdlGameWindow> window = CSdlGameWindow::Create(settings, error);
  if (!window) {
    // A desktop that is too small is shown as a plain box with that text. Any other failure goes
    // to standard error and then to a generic error box.
    if (error == kDesktopTooSmall) {
      ShowMessageBox("", error, MessageBoxIcon::None, false);
    } else {
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      ShowMessageBox(kWindowFailedCaption, kWindowFailed, MessageBoxIcon::Error, false);
    }
    return nullptr;
  }
  return std::make_unique<CMainWindow>(std::move(window));
}

// Returns the process status: 1 for a failed window, failed boot script, failed shots or failed
// wave file, and kExitRanAway for a frame that ran away.
int Play(const BootResult& boot, RunnerOptions& options) {
  const CDynamicVariables& config = CDynamicVariables::Instance();
  // The virtual clock is in place before anything that keeps the clock.
  CManualClock virtualClock(VirtualFrameTime(0));
  // The only early return below is for a windowed run, where the clock was not replaced, so every
  // headless path reaches the reset to null at the end.
  if (options.headless) SetEngineClock(&virtualClock);

  std::unique_ptr<CMainWindow> window;
  if (!options.headless) {
    window = OpenWindow(boot);
    if (!window) return 1;
  }
  // Always constructed, but used only when there is no window. Its size comes from the ini width
  // and height.
  CHeadlessInputDevice headlessDevice(config.GetInt("ini.Width"), config.GetInt("ini.Height"));
  IInputDevice& device = window ? window->Window().InputDevice() : headlessDevice;
  ICursorControl& cursor = window ? window->Window().CursorControl() : headlessDevice;
  CInputSystem input(device, cursor);
  CTextInputQueue text;
  // The driver feeds scripted events into the same input system and text queue the window would
  // fill.
  CHeadlessInput driver(input.Input(), cursor, text);
  if (window) {
    window->Window().SetInputTargets(&input.Input(), &input.Touch(), &text);
    window->SetCursor(&input.Cursor());
  }
  CVelmoraPackFileFactory files;
  // Headless runs and -wav mix on the frame clock, so sound is repeatable.
  CMixer mixer;
  // The first flag is true only for a windowed run without -wav; the second is true only when -wav
  // names a file.
  CSoundOutput sound(mixer, !options.headless && options.wavFile.empty(), !options.wavFile.empty());
  // The lambda holds a reference to sound, a local of Play, so options.afterFrame must not run
  // after Play returns.
  options.afterFrame = [&sound] { sound.AfterFrame(); };

  EngineServices services;
  services.files = &files;
  services.input = &input;
  services.mixer = &mixer;
  if (window) {
    services.renderer = window->Window().Renderer();
    services.softwareRenderer = window->Window().IsSoftware();
    services.window = window.get();
  }
  std::unique_ptr<IEngine> engine = CreateEngine(services, config.GetBool("ini.NoSave"));
  if (window) window->SetEngine(engine.get());

  int status = 0;
  // A true result from Start is the failure case, answered with the boot error report.
  if (engine->Start()) {
    ShowBootError(BootErrorReport(), boot.headless);
    status = 1;
  } else {
    CVirtualFrames virtualFrames(virtualClock);
    // Without a window, frames advance the manual clock, which keeps headless runs repeatable.
    IFrameSource& frames = window ? static_cast<IFrameSource&>(*window) : virtualFrames;
    RunResult result = RunFrames(*engine, options, frames, &driver, &input.Input());
    if (result.waitedInVain) {
      std::fprintf(stderr, "velmora: stopped after frame %lld: the script waits for input and the input is used up\n",
                   static_cast<long long>(result.frames));
    }
    if (result.ranAway) {
      std::fprintf(stderr,
                   "velmora: stopped in frame %lld: the script ran %lld blocks without reaching a wait "
                   "(an endless loop?)\n",
                   static_cast<long long>(result.frames), static_cast<long long>(kHeadlessBlockBudget));
      status = kExitRanAway;
    }
    // Later checks override earlier ones: a run-away status of 3 becomes 1 when shots failed or
    // the wave file could not be written.
    if (result.shotsFailed != 0) status = 1;
    std::string error;
    if (!options.wavFile.empty() && !sound.WriteWave(options.wavFile, error)) {
      std::fprintf(stderr, "velmora: cannot write %s: %s\n", options.wavFile.c_str(), error.c_str());
      status = 1;
    }
  }
  SetEngineClock(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is left out, as RunBootSteps expects.
  std::vector<std::string> args(argv + 1, argv + argc);
  BootResult boot = RunBootSteps(args);
  // A screen-saver preview or settings request exits with 0; a refused second instance exits with
  // 1.
  if (boot.outcome == BootResult::kQuit) return 0;
  if (boot.outcome == BootResult::kQuitRefused) return 1;

  RunnerOptions options;
  std::string error;
  // Bad options end the process with status 2 before any window opens.
  if (!ParseRunnerOptions(boot.arguments, boot.options, boot.headless, options, error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 2;
  }
  int status = Play(boot, options);
  // Reached only after Play. The earlier returns exit without destroying the store.
  CDynamicVariables::DestroyInstance();
  return status;
}
