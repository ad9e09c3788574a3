// The seam between the key-state table and the physical devices: a device
// fills a device-neutral snapshot once per update. The SDL source lives in
// platform/sdl_input.h; tests and headless runs use their own devices.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "input/input_types.h"

namespace velmora {

// One game controller, in the layout the controller key codes describe.
struct TControllerState {
  std::array<bool, 32> buttons{};
  // X, Y, Z, X rotation, Y rotation, Z rotation, slider 0, slider 1, each
  // in -1000..1000.
  std::array<std::int32_t, 8> axes{};
  // Point-of-view hats: hundredths of degrees clockwise from up; a low word
  // of 0xFFFF means centred.
  std::array<std::uint32_t, 4> hats{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

enum ControllerAxis { kAxisX, kAxisY, kAxisZ, kAxisRx, kAxisRy, kAxisRz, kAxisSlider0, kAxisSlider1 };

// What the devices report for one update.
struct TDeviceState {
  // The game window has the input focus.
  bool foreground = false;
  // Physical state of virtual keys 0-255; 1 is the left button and 2 the
  // right one as the hardware reports them (before any button swap).
  std::bitset<kDeviceKeyCount> keys;
  // Cursor position in client pixels (may lie outside the client area).
  TClientPoint cursor{-1, -1};
  std::int32_t clientWidth = 0;
  std::int32_t clientHeight = 0;
  bool hasController = false;
  TControllerState controller;
};

class IInputDevice {
 public:
  virtual ~IInputDevice() = default;
  // Fills the snapshot for this update. A key pressed and released since the
  // previous poll is reported down once, so short taps are not lost.
  virtual void Poll(TDeviceState& state) = 0;
  // The system swaps the primary and secondary mouse buttons.
  virtual bool SwapsMouseButtons() const { return false; }
};

// Whether controller code 256-319 is down in `state`: buttons, axis
// directions beyond +-499, hats by their direction's sector.
bool ControllerCodeDown(const TControllerState& state, int code);

}  // namespace velmora
