/*
 * Drives CMainWindow on SDL's dummy video driver with a started engine behind it, so window
 * requests go through the engine as in a real session. A full-screen request is first offered to
 * the engine's handler for window button 1 and a close request to the one for button 0. When a
 * handler is registered it takes the request: full screen stays unchanged, or the window survives
 * the next BeginFrame. Without a handler, full screen toggles on each request, and a close makes
 * the next BeginFrame return false.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/main_window.h"
#include "engine/velmora.h"
#include "input/headless_input.h"
#include "host/config.h"
#include "host/dynamic_variables.h"
#include "support/test_support.h"

namespace velmora {
namespace {

// A window on SDL's dummy video driver with an engine behind it, so the
// window's requests run through the engine as in a real session.
struct WindowedEngine {
  test::TempDir dir;
  test::ScopedDataFolders folders{dir.Path()};
  std::unique_ptr<CMainWindow> window;
  std::unique_ptr<CHeadlessInputDevice> device;
  std::unique_ptr<CInputSystem> input;
  std::unique_ptr<CVelmora> engine;

  // The video driver is chosen before the SDL window is created. The dynamic-variable singleton is
  // reset and filled with ini defaults before the engine is built. main.iet is written into the
  // data folder before Start runs.
  WindowedEngine() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    CDynamicVariables::DestroyInstance();
    StoreIniDefaults(CDynamicVariables::Instance());
    dir.Write("main.iet", "*x\n");
    WindowSettings settings;
    std::string error;
    std::unique_ptr<CSdlGameWindow> sdl = CSdlGameWindow::Create(settings, error);
    // If the dummy driver gives no window, every member stays null, and each test stops at its
    // ASSERT_NE on window.
    if (!sdl) return;
    window = std::make_unique<CMainWindow>(std::move(sdl));
    device = std::make_unique<CHeadlessInputDevice>(800, 600);
    input = std::make_unique<CInputSystem>(*device, *device);
    CVelmora::Services services;
    services.input = input.get();
    services.renderer = window->Window().Renderer();
    services.softwareRenderer = window->Window().IsSoftware();
    services.window = window.get();
    engine = std::make_unique<CVelmora>(services);
    engine->Start();
    window->SetEngine(engine.get());
  }
  // The engine is destroyed before the window it was given. The singleton is reset last so the
  // next test begins from fresh defaults.
  ~WindowedEngine() {
    engine.reset();
    window.reset();
    CDynamicVariables::DestroyInstance();
  }
};

TEST(MainWindow, AltEnterGoesToTheWindowButtonHandlerFirst) {
  WindowedEngine w;
  ASSERT_NE(w.window, nullptr) << "no window on the dummy video driver";
  // A handler for button 1 takes the press: full screen does not change.
  w.engine->Events().windowButtons[1] = CScriptBlock("setonwindowbutton", {{"label", "x"}}, 1);
  w.window->OnFullScreenRequest();
  EXPECT_FALSE(w.window->Window().IsFullScreen());
  EXPECT_EQ(w.engine->Variables().GetInt("s.status.windowbutton"), 1);
  // Without a handler Alt+Enter toggles full screen.
  w.engine->Events().windowButtons.clear();
  w.window->OnFullScreenRequest();
  EXPECT_TRUE(w.window->Window().IsFullScreen());
  w.window->OnFullScreenRequest();
  EXPECT_FALSE(w.window->Window().IsFullScreen());
}

TEST(MainWindow, CloseCanBeRefusedByAHandler) {
  WindowedEngine w;
  ASSERT_NE(w.window, nullptr);
  w.engine->Events().windowButtons[0] = CScriptBlock("setonwindowbutton", {{"label", "x"}}, 1);
  w.window->OnCloseRequest();
  EXPECT_TRUE(w.window->BeginFrame(*w.engine, 1)) << "a handled close keeps the window";
  w.engine->Events().windowButtons.clear();
  w.window->OnCloseRequest();
  EXPECT_FALSE(w.window->BeginFrame(*w.engine, 2)) << "an unhandled close ends the loop";
}

}  // namespace
}  // namespace velmora
