// CMainWindow: the engine in its window. It paces frames with CFps (events,
// wait, engine frame, drawing unless late; no throttling while skipping),
// answers the window's requests through the engine (close, Alt+Enter,
// maximise, minimise, resize, paint) and is the engine's window host.
// SDL does not block the loop while the window is moved or sized, so no
// second frame thread is needed.
#pragma once

#include <memory>
#include <string>

#include "app/fps.h"
#include "app/runner.h"
#include "engine/engine_services.h"
#include "platform/sdl_window.h"

namespace velmora {

class CMouseCursor;

class CMainWindow final : public IFrameSource, public IWindowEvents, public IWindowHost {
 public:
  explicit CMainWindow(std::unique_ptr<CSdlGameWindow> window);

  CSdlGameWindow& Window() { return *window_; }
  // The engine the window's requests go to (set once it exists).
  void SetEngine(IEngine* engine) { engine_ = engine; }
  // The cursor whose auto-hide follows pointer moves (set once the input
  // system exists).
  void SetCursor(CMouseCursor* cursor) { cursor_ = cursor; }

  // IFrameSource
  bool BeginFrame(IEngine& engine, std::int64_t frame) override;
  std::uint32_t FrameTime() const override { return fps_.Now(); }
  bool EndFrame(IEngine& engine) override;

  // IWindowEvents (from BeginFrame's event pump)
  void OnCloseRequest() override;
  void OnFullScreenRequest() override;
  void OnMaximized() override;
  void OnMinimized() override;
  void OnResized() override;
  void OnExposed() override;
  void OnScreenSaverInput() override { closing_ = true; }
  void OnPointerMoved() override;

  // IWindowHost (for the engine's tags)
  void SetCaption(const std::string& utf8) override { window_->SetTitle(utf8); }
  void ToggleFullScreen() override { window_->ToggleFullScreen(); }
  void MinimizeOrRestore() override { window_->MinimizeOrRestore(); }
  void ShowMessage(const std::string& caption, const std::string& utf8Text) override;

 private:
  std::unique_ptr<CSdlGameWindow> window_;
  CFps fps_;
  IEngine* engine_ = nullptr;
  CMouseCursor* cursor_ = nullptr;
  bool closing_ = false;
};

// The texts of a window that cannot be made.
inline constexpr char kWindowFailedCaption[] = "起動エラー";
inline constexpr char kWindowFailed[] =
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。";

}  // namespace velmora
