// The device-independent half of the input: key-state table, injection
// queues and pointer transform.
#include "input/input_base.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora {

// NaN reads 0 and values beyond the int32 range saturate, so the cast never overflows: -0.5 floors
// to -1, and 3e9 gives INT32_MAX.
std::int32_t FloorToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double f = std::floor(value);
  if (f <= -2147483648.0) return INT32_MIN;
  if (f >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(f);
}

CInputBase::CInputBase() = default;
CInputBase::~CInputBase() = default;

void CInputBase::Update(std::uint32_t /*timeMs*/) {
  // Each update applies at most one queued state per code, which spreads a click over frames:
  // Pressed, then Released, then Up.
  for (int code = 0; code < kDeviceKeyCount; ++code) {
    auto& queue = queues_[code];
    if (!queue.empty()) {
      states_[code] = queue.front();
      queue.pop_front();
    }
  }
}

void CInputBase::ResetKeys() {
  // The injection queues are not cleared, so queued events still play after a reset.
  states_.fill(kKeyUp);
  pressTimes_.fill(0);
  injectedHold_.fill(false);
}

bool CInputBase::IsPush(int code) {
  if (!IsDeviceKeyCode(code)) return false;
  const std::int32_t s = states_[code];
  return s == kKeyPressed || s == kKeyRepeat;
}

bool CInputBase::IsDown(int code) {
  if (!IsDeviceKeyCode(code)) return false;
  const std::int32_t s = states_[code];
  return s == kKeyPressed || s == kKeyHeld || s == kKeyRepeat;
}

bool CInputBase::IsDownEdge(int code) {
  return IsDeviceKeyCode(code) && states_[code] == kKeyPressed;
}

bool CInputBase::IsUpEdge(int code) {
  return IsDeviceKeyCode(code) && states_[code] == kKeyReleased;
}

bool CInputBase::IsPointInRect(const TGameRect& rect) {
  // All four edges are inclusive.
  return gamePoint_.x >= rect.left && gamePoint_.x <= rect.right && gamePoint_.y >= rect.top &&
         gamePoint_.y <= rect.bottom;
}

bool CInputBase::IsPointerInClient() { return true; }
TGamePoint CInputBase::GamePoint() { return gamePoint_; }
TClientPoint CInputBase::ClientPoint() { return clientPoint_; }

std::int32_t CInputBase::GetRepeatDelay() const { return repeatDelay_; }
float CInputBase::GetScale() const { return scale_; }
float CInputBase::GetOriginX() const { return originX_; }
float CInputBase::GetOriginY() const { return originY_; }
void CInputBase::SetRepeatDelay(std::int32_t ms) { repeatDelay_ = ms; }
void CInputBase::SetScale(float scale) { scale_ = scale; }

void CInputBase::SetOrigin(float x, float y) {
  originX_ = x;
  originY_ = y;
}

// The key's heading (the last queued state, or the current one when the queue is empty) is read
// before Up and Held entries are removed. Only Pressed, Released and Repeat entries survive, so a
// new event follows directly after the pending edges.
std::int32_t CInputBase::DropIdleEntries(int code) {
  auto& queue = queues_[code];
  const std::int32_t heading = queue.empty() ? states_[code] : queue.back();
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [](std::int32_t v) { return v == kKeyUp || v == kKeyHeld; }),
              queue.end());
  return heading;
}

bool CInputBase::InjectHold(int code, bool down) {
  if (!IsDeviceKeyCode(code)) return false;
  const std::int32_t heading = DropIdleEntries(code);
  auto& queue = queues_[code];
  // The removal may take away the entry the key was to settle on; without
  // it a repeated hold would leave the key "pressed" on every frame.
  const std::int32_t settles = queue.empty() ? states_[code] : queue.back();
  // Example: a key at Up with an empty queue gets a KeyDown, so Pressed and Held are queued and
  // the next two updates show them. A second KeyDown before any update sees the heading Held, and
  // the queue after the drop is [Pressed]. The settling state is therefore Pressed, and Held is
  // appended again.
  if (down) {
    if (heading != kKeyPressed && heading != kKeyHeld) {
      queue.push_back(kKeyPressed);
      queue.push_back(kKeyHeld);
      injectedHold_[code] = true;
    } else if (settles == kKeyPressed) {
      queue.push_back(kKeyHeld);
    }
  } else if (heading != kKeyReleased && heading != kKeyUp) {
    // A key that is pressed or held gets Released and then Up, and is no longer marked as held by
    // injection.
    queue.push_back(kKeyReleased);
    queue.push_back(kKeyUp);
    injectedHold_[code] = false;
  } else if (settles == kKeyReleased) {
    // A repeated key-up whose Up entry was dropped gets it back, so the key does not stay Released
    // on every frame.
    queue.push_back(kKeyUp);
  }
  return true;
}

bool CInputBase::InjectClick(int code) {
  if (!IsDeviceKeyCode(code)) return false;
  DropIdleEntries(code);
  auto& queue = queues_[code];
  // A click always queues the full cycle, whatever the key is heading to, and it leaves
  // injectedHold_ as it was.
  queue.push_back(kKeyPressed);
  queue.push_back(kKeyReleased);
  queue.push_back(kKeyUp);
  return true;
}

bool CInputBase::ClearInjection(int code) {
  if (!IsDeviceKeyCode(code)) return false;
  queues_[code].clear();
  // A single Up entry makes the next update force the key up, whatever state the injection had
  // reached.
  queues_[code].push_back(kKeyUp);
  injectedHold_[code] = false;
  return true;
}

void CInputBase::SetPointerFromClient(const TClientPoint& point) {
  clientPoint_ = point;
  // Client to game means subtracting the origin and then scaling. ClientFromGame inverts this:
  // with origin 10 and scale 2, client 15 gives game 10, and game 10 gives 10 / 2 + 10 = 15.
  gamePoint_.x = (static_cast<float>(point.x) - originX_) * scale_;
  gamePoint_.y = (static_cast<float>(point.y) - originY_) * scale_;
}

void CInputBase::SetPointer(const TClientPoint& client, const TGamePoint& game) {
  clientPoint_ = client;
  gamePoint_ = game;
}

void CInputBase::OnWheel(std::int32_t delta) {
  // Only exact single-notch deltas register; 240 or any other value is ignored.
  if (delta == 120) {
    states_[kKeyWheelUp] = kKeyPressed;
  } else if (delta == -120) {
    states_[kKeyWheelDown] = kKeyPressed;
  }
}

std::int32_t CInputBase::KeyStateOf(int code) const {
  return IsDeviceKeyCode(code) ? states_[code] : kKeyUp;
}

// A non-empty queue counts even when only a trailing Up is left, so IsDecide treats the key as
// injected until that last entry is applied.
bool CInputBase::HasInjection(int code) const {
  return IsDeviceKeyCode(code) && !queues_[code].empty();
}

bool CInputBase::HasAnyInjection() const {
  for (const auto& queue : queues_) {
    if (!queue.empty()) return true;
  }
  return false;
}

bool CInputBase::IsInjectedHold(int code) const {
  return IsDeviceKeyCode(code) && injectedHold_[code];
}

TClientPoint CInputBase::ClientFromGame(const TGamePoint& point) const {
  // Flooring rather than truncating keeps points left of or above the origin apart from the origin
  // itself: -0.5 maps to -1, not 0.
  return {FloorToInt32(static_cast<double>(point.x) / scale_ + originX_),
          FloorToInt32(static_cast<double>(point.y) / scale_ + originY_)};
}

void CInputBase::StepKey(std::int32_t& state, std::uint32_t& pressTime, bool down,
                         std::uint32_t timeMs) const {
  if (down) {
    if (state == kKeyPressed || state == kKeyHeld || state == kKeyRepeat) {
      // Elapsed time as an unsigned difference survives the clock wrapping.
      const std::int64_t elapsed = static_cast<std::uint32_t>(timeMs - pressTime);
      // Repeat starts once the key has been down strictly longer than repeatDelay_: with a delay
      // of 500, a press at 1000 reads Held at 1500 and Repeat at 1501, then stays Repeat on every
      // later frame.
      state = elapsed > static_cast<std::int64_t>(repeatDelay_) ? kKeyRepeat : kKeyHeld;
    } else {
      state = kKeyPressed;
      pressTime = timeMs;
    }
  } else {
    // Releasing a down key gives one Released frame, then Up; a Released key that is still up
    // becomes Up.
    state = (state == kKeyPressed || state == kKeyHeld || state == kKeyRepeat) ? kKeyReleased : kKeyUp;
  }
}

}  // namespace velmora
