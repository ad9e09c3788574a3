/*
 * Adapts an SDL window to the frame loop. Each BeginFrame records the engine, pumps window events
 * into the On* handlers and then waits for the frame's time. EndFrame decides whether the frame is
 * drawn. Window requests go to the engine first, and a true answer from OnWindowButton stops the
 * request from taking effect.
 */
#include "app/main_window.h"

#include "engine/engine.h"
#include "input/cursor.h"
#include "platform/system.h"

namespace velmora {

CMainWindow::CMainWindow(std::unique_ptr<CSdlGameWindow> window) : window_(std::move(window)) {}

bool CMainWindow::BeginFrame(IEngine& engine, std::int64_t) {
  // Set before the pump so that the handlers it calls reach this frame's engine.
  engine_ = &engine;
  window_->PumpEvents(*this);
  if (closing_) return false;
  fps_.Wait();
  return true;
}

bool CMainWindow::EndFrame(IEngine& engine) {
  // Skipping runs frames as fast as they come, each one drawn.
  fps_.SetNoWait(engine.IsSkipping());
  // A late frame still runs but is not drawn.
  return !fps_.IsLate();
}

void CMainWindow::OnCloseRequest() {
  if (engine_ && engine_->OnWindowButton(0)) return;
  closing_ = true;
}

void CMainWindow::OnFullScreenRequest() {
  if (!engine_ || engine_->OnWindowButton(1)) return;
  engine_->OnWindowMaximized(false);
}

void CMainWindow::OnMaximized() {
  if (!engine_) return;
  // Refused after the fact: the window goes back.
  if (engine_->OnWindowButton(1)) {
    window_->Restore();
    return;
  }
  engine_->OnWindowMaximized(true);
}

void CMainWindow::OnMinimized() {
  if (engine_ && engine_->OnWindowButton(2)) window_->Restore();
}

void CMainWindow::OnResized() {
  if (engine_) engine_->OnWindowResized();
}

void CMainWindow::OnExposed() {
  if (engine_) engine_->RequestRedraw();
}

void CMainWindow::OnPointerMoved() {
  if (cursor_) cursor_->OnPointerMoved(fps_.Now());
}

void CMainWindow::ShowMessage(const std::string& caption, const std::string& utf8Text) {
  ShowMessageBox(caption, utf8Text, MessageBoxIcon::Information, false);
}

}  // namespace velmora
