// Gesture recognition over touch points and the gestures' pseudo keys.
#include "input/multi_touch.h"

#include <algorithm>
#include <cstdlib>

#include "input/input_base.h"

namespace velmora {
namespace {

// A new finger joins the gesture only if it goes down within this time after the previous down.
constexpr std::uint32_t kMultiTouchWindowMs = 499;  // later fingers join the gesture
constexpr std::uint32_t kLongPressMs = 1000;
constexpr std::int32_t kLongPressSlop = 10;
constexpr std::uint32_t kFlickMaxMs = 500;

// Subtracting in 64 bits keeps extreme coordinates from overflowing.
std::int64_t Distance(std::int32_t a, std::int32_t b) {
  return std::llabs(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

}  // namespace

CMultiTouchBase::CMultiTouchBase(IClock& clock) : clock_(clock) {}
CMultiTouchBase::~CMultiTouchBase() = default;

void CMultiTouchBase::TouchDown(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t timeMs) {
  // The limit is compared with the gesture's finger count, not with the number of touches.
  if (maxTouches_ >= 0 && fingers_ >= maxTouches_) return;
  const TClientPoint point{x, y};
  // The touch is recorded even while consumed, so its later lift is still found.
  touches_[id] = TTouch{point, timeMs, point, {}};
  if (consumed_) return;
  // The first finger starts a one-finger gesture. A later finger joins only within 499 ms of the
  // previous down; the unsigned subtraction survives clock wrap. Downs at 1000 and 1400 give two
  // fingers, while downs at 1000 and 1600 keep one finger and fire no callback. A joined gesture
  // has no primary point.
  if (touches_.size() == 1) {
    fingers_ = 1;
    primary_ = point;
  } else if (static_cast<std::uint32_t>(timeMs - lastDownTime_) <= kMultiTouchWindowMs) {
    fingers_ = static_cast<int>(touches_.size());
    primary_ = {-1, -1};
  } else {
    // A rejected finger still restarts the join window, so the next finger is timed from it.
    lastDownTime_ = timeMs;
    return;
  }
  OnGestureDown(fingers_);
  lastDownTime_ = timeMs;
}

void CMultiTouchBase::TouchMove(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t /*timeMs*/) {
  const auto it = touches_.find(id);
  if (it == touches_.end()) return;
  const TClientPoint point{x, y};
  it->second.point = point;
  // Every move is kept for the long-press stillness test.
  it->second.trail.push_back(point);
  if (!consumed_ && fingers_ == 1) {
    primary_ = point;
    OnPrimaryMove();
  }
}

void CMultiTouchBase::Tick() {
  // A long press needs touch hold on, a one-finger gesture and a single touch, so an unjoined
  // second touch blocks it.
  if (consumed_ || !touchHold_ || fingers_ != 1 || touches_.size() != 1) return;
  const TTouch& touch = touches_.begin()->second;
  const std::uint32_t now = clock_.NowMs();
  if (static_cast<std::uint32_t>(now - touch.startTime) <= kLongPressMs) return;
  // Every trail point must stay within 10 px of the start on each axis. From (100,100), a move to
  // (108,95) stays still, but (111,100) does not.
  const bool still = std::all_of(touch.trail.begin(), touch.trail.end(), [&](const TClientPoint& p) {
    return Distance(p.x, touch.start.x) <= kLongPressSlop && Distance(p.y, touch.start.y) <= kLongPressSlop;
  });
  if (!still) return;
  OnLongPress();
  // Consumed suppresses the flick and the gesture-up until every touch is lifted. Setting fingers_
  // to 0 keeps Tick from firing again.
  consumed_ = true;
  fingers_ = 0;
}

void CMultiTouchBase::TouchUp(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t timeMs) {
  Lift(id, x, y, timeMs, true);
}

void CMultiTouchBase::Lift(std::int64_t id, std::int32_t x, std::int32_t y, std::uint32_t timeMs,
                           bool mayFlick) {
  const auto it = touches_.find(id);
  if (it == touches_.end()) return;
  bool flicked = false;
  const TTouch& touch = it->second;
  // A flick needs a one-finger gesture lifted within 500 ms. With sensitivity 40, dx 50 and dy -20
  // give right (1), and dx 30 and dy -45 give up (0). With dx = dy = 50 the horizontal test fails,
  // and the vertical test gives down (2).
  if (mayFlick && !consumed_ && flickSensitivity_ >= 0 && fingers_ == 1 &&
      static_cast<std::uint32_t>(timeMs - touch.startTime) <= kFlickMaxMs) {
    const std::int64_t dx = static_cast<std::int64_t>(x) - touch.start.x;
    const std::int64_t dy = static_cast<std::int64_t>(y) - touch.start.y;
    const std::int64_t adx = std::llabs(dx);
    const std::int64_t ady = std::llabs(dy);
    if (ady < adx && adx > flickSensitivity_) {
      OnFlick(dx >= 1 ? 1 : 3);
      flicked = true;
    } else if (ady > flickSensitivity_) {
      OnFlick(dy >= 1 ? 2 : 0);
      flicked = true;
    }
  }
  touches_.erase(it);
  // The gesture ends only when the last touch lifts. A flick replaces the gesture-up, and a
  // consumed gesture just resets.
  if (!touches_.empty()) return;
  if (consumed_) {
    consumed_ = false;
  } else if (!flicked) {
    OnGestureUp(fingers_);
  }
  fingers_ = 0;
}

void CMultiTouchBase::CancelAll() {
  // Lift erases each touch, so the loop ends, and every touch is lifted with the same time.
  const std::uint32_t now = clock_.NowMs();
  while (!touches_.empty()) Lift(touches_.begin()->first, -1, -1, now, false);
}

std::map<std::int64_t, TClientPoint> CMultiTouchBase::TouchPoints() const {
  std::map<std::int64_t, TClientPoint> points;
  for (const auto& [id, touch] : touches_) points[id] = touch.point;
  return points;
}

// The timestamp comes from the clock, not from the platform.
void CMultiTouch::OnTouch(Phase phase, std::int64_t id, std::int32_t x, std::int32_t y) {
  const std::uint32_t now = clock_.NowMs();
  switch (phase) {
    case kDown: TouchDown(id, x, y, now); break;
    case kMove: TouchMove(id, x, y, now); break;
    case kUp: TouchUp(id, x, y, now); break;
  }
}

CVelmoraTouch::CVelmoraTouch(CInputBase& input, IClock& clock) : CMultiTouch(clock), input_(input) {}

void CVelmoraTouch::OnGestureDown(int fingers) {
  // Disabling only mutes the keys, and gesture recognition keeps running.
  if (disabled_) return;
  // Each finger count holds its own key and clears the others without a release edge, so going
  // from one finger to two never clicks the primary button.
  switch (fingers) {
    case 1:
      input_.InjectHold(kKeyPrimaryButton, true);
      input_.ClearInjection(kKeyTouchTwo);
      input_.ClearInjection(kKeyTouchThree);
      input_.SetPointerFromClient(PrimaryPoint());
      break;
    case 2:
      input_.ClearInjection(kKeyPrimaryButton);
      input_.InjectHold(kKeyTouchTwo, true);
      input_.ClearInjection(kKeyTouchThree);
      input_.SetPointerFromClient({1, 2});
      break;
    case 3:
      input_.ClearInjection(kKeyPrimaryButton);
      input_.ClearInjection(kKeyTouchTwo);
      input_.InjectHold(kKeyTouchThree, true);
      input_.SetPointerFromClient({4, 5});
      break;
    default:
      input_.ClearInjection(kKeyPrimaryButton);
      input_.ClearInjection(kKeyTouchTwo);
      input_.ClearInjection(kKeyTouchThree);
      input_.SetPointerFromClient({7, 8});
      break;
  }
}

void CVelmoraTouch::OnLongPress() {
  if (disabled_) return;
  // The primary button is cleared rather than released, so the long press does not also click it.
  input_.ClearInjection(kKeyPrimaryButton);
  input_.InjectClick(kKeyLongPress);
}

void CVelmoraTouch::OnPrimaryMove() {
  if (disabled_) return;
  input_.SetPointerFromClient(PrimaryPoint());
}

void CVelmoraTouch::OnGestureUp(int fingers) {
  if (disabled_) return;
  // Index 0 is never used, and four or more fingers held no key, so nothing is released for them.
  static constexpr int kHeldKey[4] = {0, kKeyPrimaryButton, kKeyTouchTwo, kKeyTouchThree};
  // The release edge from InjectHold lets a one-finger tap decide on lift.
  if (fingers >= 1 && fingers <= 3) input_.InjectHold(kHeldKey[fingers], false);
}

void CVelmoraTouch::OnFlick(int direction) {
  if (disabled_) return;
  // The flick keys run 151 up, 152 right, 153 down and 154 left. The holds are cleared without a
  // release edge and Lift skips the gesture-up, so a flick never clicks.
  input_.InjectClick(kKeyFlickUp + direction);
  input_.ClearInjection(kKeyPrimaryButton);
  input_.ClearInjection(kKeyTouchTwo);
}

}  // namespace velmora
