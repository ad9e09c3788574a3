// Physical devices into the key-state table: one snapshot per update, the
// key-state machine for every code not driven by injection or touch, the
// controller codes and the pointer refresh.
#include "input/input.h"

#include "input/multi_touch.h"

namespace velmora {

// The button swap is read once here; later changes reported by the device are not picked up.
CInput::CInput(IInputDevice& device) : source_(device), swapButtons_(device.SwapsMouseButtons()) {}

CInput::~CInput() = default;

bool CInput::PhysicalDown(int code) const {
  if (swapButtons_ && (code == kKeyPrimaryButton || code == kKeySecondaryButton)) {
    // With swapped buttons, asking for the primary button reads the device's secondary button, and
    // the reverse.
    code = code == kKeyPrimaryButton ? kKeySecondaryButton : kKeyPrimaryButton;
  }
  return device_.keys[code];
}

void CInput::Update(std::uint32_t timeMs) {
  CInputBase::Update(timeMs);
  // The base update first applies one step of each injection queue; then the poll replaces the
  // device snapshot.
  source_.Poll(device_);
  pointerDriven_ = false;
  for (int code = 0; code < kDeviceKeyCount; ++code) {
    if (code == kKeyWheelUp || code == kKeyWheelDown) continue;
    // A code with queued or held injection keeps the state the base update gave it instead of the
    // physical one. Any such code marks the pointer as driven, so the device cursor does not
    // overwrite it.
    if (IsInjectedHold(code) || HasInjection(code)) {
      pointerDriven_ = true;
      continue;
    }
    // While fingers are down, the primary button state is left to touch and the pointer is not
    // refreshed from the device.
    if (code == kKeyPrimaryButton && touch_ != nullptr && touch_->TouchCount() > 0) {
      pointerDriven_ = true;
      continue;
    }
    StepKey(StateRef(code), PressTimeRef(code), PhysicalDown(code), timeMs);
  }
  // Without a controller its codes simply go (and stay) up.
  for (int code = kKeyControllerFirst; code < kKeyCodeCount; ++code) {
    const bool down = device_.hasController && ControllerCodeDown(device_.controller, code);
    // Controller codes live in separate arrays indexed from kDeviceKeyCount, because the base
    // table holds only device codes.
    StepKey(controllerStates_[code - kDeviceKeyCount], controllerPressTimes_[code - kDeviceKeyCount], down,
            timeMs);
  }
  RefreshPointer();
}

void CInput::ResetKeys() {
  CInputBase::ResetKeys();
  controllerStates_.fill(kKeyUp);
  controllerPressTimes_.fill(0);
}

void CInput::RefreshPointer() {
  if (pointerDriven_) return;
  if (device_.foreground) {
    SetPointerFromClient(device_.cursor);
  } else {
    // A window in the background reports the pointer at -1 in both coordinate spaces.
    SetPointer({-1, -1}, {-1.0f, -1.0f});
  }
}

std::int32_t* CInput::StatePtr(int code) {
  if (IsDeviceKeyCode(code)) return &StateRef(code);
  if (IsKeyCode(code)) return &controllerStates_[code - kDeviceKeyCount];
  return nullptr;
}

bool CInput::Gate(int code) {
  if (!IsKeyCode(code) || !device_.foreground) return false;
  if ((code == kKeyPrimaryButton || code == kKeySecondaryButton) && !IsPointerInClient()) return false;
  return true;
}

void CInput::ConsumeWheel(int code) {
  // Update never steps the wheel codes, so a read here is what clears a notch; each notch is seen
  // by one read only.
  if (code == kKeyWheelUp || code == kKeyWheelDown) StateRef(code) = kKeyUp;
}

bool CInput::IsPush(int code) {
  if (!Gate(code)) return false;
  const std::int32_t s = *StatePtr(code);
  ConsumeWheel(code);
  return s == kKeyPressed || s == kKeyRepeat;
}

bool CInput::IsDown(int code) {
  if (!Gate(code)) return false;
  const std::int32_t s = *StatePtr(code);
  ConsumeWheel(code);
  return s == kKeyPressed || s == kKeyHeld || s == kKeyRepeat;
}

bool CInput::IsDownEdge(int code) {
  if (!Gate(code)) return false;
  const std::int32_t s = *StatePtr(code);
  ConsumeWheel(code);
  return s == kKeyPressed;
}

bool CInput::IsUpEdge(int code) {
  if (!Gate(code)) return false;
  // Unlike the other readers, this one leaves a wheel notch in place.
  return *StatePtr(code) == kKeyReleased;
}

bool CInput::IsDecide(int code) {
  // Injected keys are recognised on release and physical ones on press; the qualified calls keep
  // any subclass override out of the choice.
  return HasInjection(code) ? CInput::IsUpEdge(code) : CInput::IsDownEdge(code);
}

bool CInput::IsPointerInClient() {
  const TClientPoint p = CInputBase::ClientPoint();
  // The edges are inclusive: a point with x equal to the client width still counts as inside.
  return p.x >= 0 && p.y >= 0 && p.x <= device_.clientWidth && p.y <= device_.clientHeight;
}

bool CInput::IsPointInRect(const TGameRect& rect) {
  // Each pointer getter first refreshes from the cursor of the last poll, unless injection or
  // touch drives the pointer.
  RefreshPointer();
  return CInputBase::IsPointInRect(rect);
}

TGamePoint CInput::GamePoint() {
  RefreshPointer();
  return CInputBase::GamePoint();
}

TClientPoint CInput::ClientPoint() {
  RefreshPointer();
  return CInputBase::ClientPoint();
}

}  // namespace velmora
