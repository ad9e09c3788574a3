// CSdlGameWindow: the main window on SDL. It places the window on the
// desktop, presents software frames through the window surface, toggles
// desktop full screen, keeps a fixed aspect ratio while sizing, and turns
// SDL's window events into the engine's window requests. Its SDL input
// device feeds the engine's input. No SDL type appears here.
#pragma once

#include <memory>
#include <string>

#include "display/gdi_renderer.h"

namespace velmora {

class CInputBase;
class CMultiTouch;
class CTextInputQueue;
class ICursorControl;
class IInputDevice;
class IGraphicsRenderer;

struct WindowSettings {
  std::string title;  // UTF-8
  int width = 800;    // client size asked for; 0 takes the desktop
  int height = 600;
  bool resizable = false;
  bool frameless = false;
  bool fixedAspectRatio = false;
  bool tryGpu = true;  // an OpenGL 3.3 context is tried when set
  bool screenSaver = false;  // input closes the window
};

// What the window reports to the program, one call per event.
class IWindowEvents {
 public:
  virtual ~IWindowEvents() = default;
  // The close button or Alt+F4.
  virtual void OnCloseRequest() = 0;
  // Alt+Enter.
  virtual void OnFullScreenRequest() = 0;
  // The window system maximised or minimised the window (answered after the
  // fact: the program may restore it).
  virtual void OnMaximized() = 0;
  virtual void OnMinimized() = 0;
  // The client size changed (the renderer's back buffer follows it first).
  virtual void OnResized() = 0;
  // Parts of the window must be drawn again.
  virtual void OnExposed() = 0;
  // Screen-saver mode: input arrived, the window should close.
  virtual void OnScreenSaverInput() = 0;
  // The pointer moved over the window (the cursor's auto-hide).
  virtual void OnPointerMoved() = 0;
};

class CSdlGameWindow {
 public:
  // Makes the window, shown and placed; null with `error` when no window
  // can be made. A window that had to shrink to fit the desktop is refused
  // when only the software renderer can draw (`shrunk` set, Japanese text
  // in `error`).
  static std::unique_ptr<CSdlGameWindow> Create(const WindowSettings& settings, std::string& error);
  ~CSdlGameWindow();
  CSdlGameWindow(const CSdlGameWindow&) = delete;
  CSdlGameWindow& operator=(const CSdlGameWindow&) = delete;

  // The renderer of this window: OpenGL when it was asked for and works,
  // else software. `software` tells which.
  std::shared_ptr<IGraphicsRenderer> Renderer() const;
  bool IsSoftware() const;

  // The engine's input devices (valid while the window lives).
  IInputDevice& InputDevice();
  ICursorControl& CursorControl();
  void SetInputTargets(CInputBase* input, CMultiTouch* touch, CTextInputQueue* text);

  // Handles every waiting event; input goes to the input device.
  void PumpEvents(IWindowEvents& events);

  int ClientWidth() const;
  int ClientHeight() const;
  void SetTitle(const std::string& utf8);
  void ToggleFullScreen();
  bool IsFullScreen() const;
  void Restore();
  void MinimizeOrRestore();
  bool IsMaximized() const;
  // The renderer's back buffer follows the current client size.
  void ResizeRenderer();

 private:
  struct Impl;
  explicit CSdlGameWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The text shown when the desktop is too small for a software window.
inline constexpr char kDesktopTooSmall[] = "デスクトップ解像度が不足しているため起動できません。";

}  // namespace velmora
