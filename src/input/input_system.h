// The engine's input in one place: the key-state table over a device, touch
// gestures, the mouse cursor and the key configuration.
#pragma once

#include "input/cursor.h"
#include "input/input_device.h"
#include "input/key_config.h"
#include "input/multi_touch.h"
#include "input/velmora_input.h"

namespace velmora {

class CInputSystem {
 public:
  // The device and cursor control must outlive this object.
  CInputSystem(IInputDevice& device, ICursorControl& cursorControl)
      : input_(device), touch_(input_), cursor_(cursorControl) {
    input_.AttachTouch(&touch_);
  }

  CVelmoraInput& Input() { return input_; }
  CVelmoraTouch& Touch() { return touch_; }
  CMouseCursor& Cursor() { return cursor_; }
  CVelmoraKeyConfig& KeyConfig() { return keyConfig_; }

  bool RoleTriggered(int role) { return keyConfig_.RoleTriggered(role, input_); }
  bool RoleHeld(int role) { return keyConfig_.RoleHeld(role, input_); }

 private:
  CVelmoraInput input_;
  CVelmoraTouch touch_;
  CMouseCursor cursor_;
  CVelmoraKeyConfig keyConfig_;
};

}  // namespace velmora
