// The SDL input devices: keyboard and mouse (scancodes mapped to the
// Windows virtual-key numbers the scripts use), one game controller, the
// wheel, finger events and text input, turned into device-neutral input.
#pragma once

#include <SDL.h>

#include <bitset>
#include <cstdint>

#include "input/cursor.h"
#include "input/input_device.h"

namespace velmora {

class CInputBase;
class CMultiTouch;
class CTextInputQueue;

// The virtual keys a scancode stands for: up to two (a modifier is both
// its generic key and its sided one, as Shift is 16 and 160). Returns how
// many were written to `out`; 0 for keys without a virtual key.
int VirtualKeysForScancode(SDL_Scancode scancode, int out[2]);
// 1, 2, 4, 5, 6 for the left, right, middle and two extra buttons; else 0.
int VirtualKeyForMouseButton(std::uint8_t button);
// SDL hat bits as hundredths of degrees clockwise from up; 0xFFFFFFFF when
// centred.
std::uint32_t HatAngle(std::uint8_t hat);
// SDL axis (-32768..32767) to -1000..1000.
std::int32_t ScaleAxis(std::int32_t value);

class CSdlInputDevice : public IInputDevice, public ICursorControl {
 public:
  // `window` may be null (no cursor warping, client size from
  // SetClientSize). Opens the first controller when the subsystem starts.
  explicit CSdlInputDevice(SDL_Window* window);
  ~CSdlInputDevice() override;
  CSdlInputDevice(const CSdlInputDevice&) = delete;
  CSdlInputDevice& operator=(const CSdlInputDevice&) = delete;

  // Where wheel notches, finger points and committed text go; any may be
  // null. They must outlive the device or be reset first.
  void SetTargets(CInputBase* input, CMultiTouch* touch, CTextInputQueue* text);

  // One event from the window's loop. Returns true when it was input.
  bool HandleEvent(const SDL_Event& event);

  void Poll(TDeviceState& state) override;
  void ShowCursor(bool show) override;
  void WarpCursor(const TClientPoint& client) override;

  void SetClientSize(std::int32_t width, std::int32_t height);
  // Drawable pixels per window unit (HiDPI): pointer positions arrive in
  // window units and are scaled to pixels.
  void SetPixelRatio(float ratio) { pixelRatio_ = ratio > 0 ? ratio : 1.0f; }
  // A touch screen (not a touch pad) is attached.
  static bool TouchScreenAvailable();

 private:
  void OpenController(int deviceIndex);
  void CloseController();
  void ReadController(TControllerState& state) const;
  void ReleaseAll();
  bool FromTouchScreen(SDL_TouchID touch) const;
  // A pointer position in window units as client pixels.
  TClientPoint Scaled(std::int32_t x, std::int32_t y) const;

  SDL_Window* window_;
  bool controllerSubsystem_ = false;
  SDL_GameController* gameController_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;  // the open device's joystick either way
  SDL_JoystickID joystickId_ = -1;
  CInputBase* input_ = nullptr;
  CMultiTouch* touch_ = nullptr;
  CTextInputQueue* text_ = nullptr;

  std::bitset<SDL_NUM_SCANCODES> scancodes_;
  std::bitset<kDeviceKeyCount> buttons_;
  std::bitset<kDeviceKeyCount> latched_;  // pressed since the last poll
  bool foreground_ = false;
  TClientPoint cursor_{-1, -1};
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  float pixelRatio_ = 1.0f;
};

}  // namespace velmora
