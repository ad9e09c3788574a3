// Cursor visibility bookkeeping for the mouse tag and the frame loop.
#include "input/cursor.h"

namespace velmora {

void CMouseCursor::Reset() {
  autoHideDelay_ = 0;
  lastMoveTime_ = 0;
  hidden_ = false;
  autoHidden_ = false;
  control_.ShowCursor(true);
}

void CMouseCursor::SetHidden(bool hidden) {
  hidden_ = hidden;
  // Showing the cursor by script also clears the auto-hidden flag.
  if (!hidden) autoHidden_ = false;
  control_.ShowCursor(!hidden);
}

void CMouseCursor::SetAutoHideDelay(std::int32_t delayMs, std::uint32_t nowMs) {
  autoHideDelay_ = delayMs;
  if (delayMs != 0) {
    lastMoveTime_ = nowMs;
  } else {
    lastMoveTime_ = 0;
    autoHidden_ = false;
    control_.ShowCursor(true);
  }
}

void CMouseCursor::OnPointerMoved(std::uint32_t nowMs) {
  // A script-hidden cursor is never shown again by movement, and its move time is not refreshed.
  if (autoHideDelay_ == 0 || hidden_) return;
  if (autoHidden_) {
    autoHidden_ = false;
    control_.ShowCursor(true);
  }
  lastMoveTime_ = nowMs;
}

void CMouseCursor::Tick(std::uint32_t nowMs) {
  // A lastMoveTime_ of 0 means nothing is being timed; hiding zeroes it, so the cursor is hidden
  // once per idle spell until OnPointerMoved restarts the timing.
  if (autoHideDelay_ == 0 || lastMoveTime_ == 0) return;
  // The unsigned difference survives the clock wrapping: now 5 and last 0xFFFFFFFB give 10.
  const std::int64_t idle = static_cast<std::uint32_t>(nowMs - lastMoveTime_);
  if (idle < static_cast<std::int64_t>(autoHideDelay_)) return;
  autoHidden_ = true;
  lastMoveTime_ = 0;
  control_.ShowCursor(false);
}

}  // namespace velmora
