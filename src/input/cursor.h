// The mouse cursor seen by scripts: moving it to a game point, hiding it,
// and hiding it automatically after a delay without movement.
#pragma once

#include <cstdint>

#include "input/input_types.h"

namespace velmora {

// The platform's cursor.
class ICursorControl {
 public:
  virtual ~ICursorControl() = default;
  virtual void ShowCursor(bool show) = 0;
  // Moves the system cursor to a point in client pixels.
  virtual void WarpCursor(const TClientPoint& client) = 0;
};

class CMouseCursor {
 public:
  // The control must outlive this.
  explicit CMouseCursor(ICursorControl& control) : control_(control) {}

  // Engine reset: no auto-hide and the cursor shown.
  void Reset();

  // Hides (held by a script) or shows the cursor.
  void SetHidden(bool hidden);
  bool IsHidden() const { return hidden_; }
  bool IsAutoHidden() const { return autoHidden_; }

  // A non-zero delay starts counting from `nowMs`; 0 shows the cursor.
  void SetAutoHideDelay(std::int32_t delayMs, std::uint32_t nowMs);
  std::int32_t AutoHideDelay() const { return autoHideDelay_; }
  // 0 when no movement is being timed.
  std::uint32_t LastMoveTime() const { return lastMoveTime_; }

  // The pointer moved over the window: an auto-hidden cursor comes back
  // and the delay starts again.
  void OnPointerMoved(std::uint32_t nowMs);
  // Once per frame: hides the cursor when the delay passed without movement.
  void Tick(std::uint32_t nowMs);

  void WarpTo(const TClientPoint& client) { control_.WarpCursor(client); }

 private:
  ICursorControl& control_;
  std::int32_t autoHideDelay_ = 0;
  std::uint32_t lastMoveTime_ = 0;
  bool hidden_ = false;
  bool autoHidden_ = false;
};

}  // namespace velmora
