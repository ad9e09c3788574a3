// Key codes, key states and the small point types of the input subsystem.
// Codes 0-255 are Windows virtual-key numbers (the scripts' numbering); the
// pseudo keys and controller codes sit in the same table up to 319.
#pragma once

#include <cstdint>

namespace velmora {

// One KeyState value per code and frame.
enum KeyState : std::int32_t {
  kKeyUp = 0,
  kKeyPressed = 1,    // went down this frame
  kKeyHeld = 2,
  kKeyRepeat = 3,     // held, and the repeat delay has passed
  kKeyReleased = 4,   // went up this frame
};

constexpr int kKeyCodeCount = 320;      // 0-319, the whole table
constexpr int kDeviceKeyCount = 256;    // 0-255, keyboard, mouse, pseudo keys

constexpr int kKeyPrimaryButton = 1;
constexpr int kKeySecondaryButton = 2;
constexpr int kKeyMiddleButton = 4;
constexpr int kKeyEnter = 13;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyWheelUp = 136;
constexpr int kKeyWheelDown = 137;
constexpr int kKeyTouchTwo = 139;
constexpr int kKeyTouchThree = 140;
constexpr int kKeyLongPress = 143;
constexpr int kKeyFlickUp = 151;  // +1 right, +2 down, +3 left
constexpr int kKeyControllerFirst = 256;  // buttons 0-31
constexpr int kKeyControllerAxisFirst = 288;
constexpr int kKeyControllerHatFirst = 304;

inline bool IsKeyCode(int code) { return code >= 0 && code < kKeyCodeCount; }
inline bool IsDeviceKeyCode(int code) { return code >= 0 && code < kDeviceKeyCount; }

// floor(value) as a 32-bit integer, saturating; NaN gives 0. A zero scale
// or a huge parameter must never turn into an undefined conversion.
std::int32_t FloorToInt32(double value);

// Window pixels.
struct TClientPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const TClientPoint&) const = default;
};

// Game (stage) coordinates.
struct TGamePoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const TGamePoint&) const = default;
};

// Pixel-inclusive rectangle in game coordinates: right and bottom belong to it.
struct TGameRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

}  // namespace velmora
