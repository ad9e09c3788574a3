// SDL events and device state into the engine's input: the scancode table,
// key and button tracking with a press latch, the wheel, fingers, text and
// one game controller laid out like the classic joystick state.
#include "platform/sdl_input.h"

#include <algorithm>
#include <cmath>

#include "input/input_base.h"
#include "input/multi_touch.h"
#include "input/text_input_queue.h"

namespace velmora {
namespace {

// Maps one scancode to a single virtual-key number, or 0 when it has none. The sided modifiers
// never reach this, because VirtualKeysForScancode handles them first. The range checks rely on
// SDL numbering the letters, digits 1 to 9, F-keys and keypad 1 to 9 contiguously.
int SingleVirtualKey(SDL_Scancode sc) {
  // Example: SDL_SCANCODE_C is two past SDL_SCANCODE_A, so it yields 0x41 + 2 = 0x43.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 0x41 + (sc - SDL_SCANCODE_A);
  // SDL places 0 after 9, but its number comes before 1's, so digit 0 is a separate case below.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 0x31 + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  // F13 to F24 form a separate SDL range from F1 to F12, hence the second offset: F12 gives 0x70 +
  // 11 = 0x7B, and F13 continues at 0x7C.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 0x7C + (sc - SDL_SCANCODE_F13);
  // Keypad 0 is outside this range as well and is mapped as its own case.
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return 0x30;
    // Several scancodes share a number (the three Enter keys here, and more below), so a virtual
    // key cannot be traced back to a single scancode.
    case SDL_SCANCODE_RETURN: return 0x0D;
    case SDL_SCANCODE_RETURN2: return 0x0D;
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_NONUSHASH: return 0xDC;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_COMMA: return 0x6C;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_MENU: return 0x5D;
    case SDL_SCANCODE_EXECUTE: return 0x2B;
    case SDL_SCANCODE_HELP: return 0x2F;
    case SDL_SCANCODE_SELECT: return 0x29;
    case SDL_SCANCODE_CLEAR: return 0x0C;
    case SDL_SCANCODE_SLEEP: return 0x5F;
    case SDL_SCANCODE_MUTE: return 0xAD;
    case SDL_SCANCODE_VOLUMEDOWN: return 0xAE;
    case SDL_SCANCODE_VOLUMEUP: return 0xAF;
    case SDL_SCANCODE_AUDIONEXT: return 0xB0;
    case SDL_SCANCODE_AUDIOPREV: return 0xB1;
    case SDL_SCANCODE_AUDIOSTOP: return 0xB2;
    case SDL_SCANCODE_AUDIOPLAY: return 0xB3;
    // Japanese keyboards: ro, kana, yen, henkan, muhenkan.
    case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;
    case SDL_SCANCODE_INTERNATIONAL2: return 0x15;
    case SDL_SCANCODE_INTERNATIONAL3: return 0xDC;
    case SDL_SCANCODE_INTERNATIONAL4: return 0x1C;
    case SDL_SCANCODE_INTERNATIONAL5: return 0x1D;
    case SDL_SCANCODE_LANG1: return 0x15;
    case SDL_SCANCODE_LANG2: return 0x19;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    // A 0 result makes VirtualKeysForScancode write nothing and return 0.
    default: return 0;
  }
}

// Controller buttons in the order a pad of the usual layout reports them
// as a classic joystick: A, B, X, Y, shoulders, back, start, stick clicks.
constexpr SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,       SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,      SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,   SDL_CONTROLLER_BUTTON_PADDLE2,     SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,   SDL_CONTROLLER_BUTTON_TOUCHPAD,
};

// Floors a float into int32. NaN becomes 0, and values outside int32 saturate, because casting an
// out-of-range float is undefined behaviour. 2147483647.0f rounds to 2^31 as a float, so the >=
// test catches exactly the values too large to cast. Flooring maps -0.5 to -1, where truncation
// would give 0.
std::int32_t ClampToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0f) return INT32_MIN;
  if (value >= 2147483647.0f) return INT32_MAX;
  return static_cast<std::int32_t>(std::floor(value));
}

}  // namespace

// The lambda fills both slots and returns 2, so each modifier case stays one line. Left Shift
// writes 0x10 then 0xA0; right Shift writes 0x10 then 0xA1.
int VirtualKeysForScancode(SDL_Scancode scancode, int out[2]) {
  auto pair = [&](int generic, int sided) {
    out[0] = generic;
    out[1] = sided;
    return 2;
  };
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return pair(0x10, 0xA0);
    case SDL_SCANCODE_RSHIFT: return pair(0x10, 0xA1);
    case SDL_SCANCODE_LCTRL: return pair(0x11, 0xA2);
    case SDL_SCANCODE_RCTRL: return pair(0x11, 0xA3);
    case SDL_SCANCODE_LALT: return pair(0x12, 0xA4);
    case SDL_SCANCODE_RALT: return pair(0x12, 0xA5);
    default: break;
  }
  // Every other key gets at most one number, left in out[0].
  const int vk = SingleVirtualKey(scancode);
  if (vk == 0) return 0;
  out[0] = vk;
  return 1;
}

// Buttons SDL reports beyond X2 return 0, and HandleEvent then skips them.
int VirtualKeyForMouseButton(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 5;
    case SDL_BUTTON_X2: return 6;
    default: return 0;
  }
}

// Only the eight single or combined direction patterns have angles. Centred, and any other mix
// such as up plus down, falls to the default.
std::uint32_t HatAngle(std::uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

// Multiplying first keeps precision and fits in int32, since 32768 × 1000 = 32,768,000. -32768
// gives -32768000 / 32767 = -1000.03, which truncates to -1000. The clamp bounds any input outside
// SDL's range.
std::int32_t ScaleAxis(std::int32_t value) {
  return std::clamp(value * 1000 / 32767, -1000, 1000);
}

// The initial client size is taken in drawable pixels and the focus from the window flags. The
// loop tries device indices until one opens, so at most one controller is held.
CSdlInputDevice::CSdlInputDevice(SDL_Window* window) : window_(window) {
  if (window_ != nullptr) {
    SDL_GetWindowSizeInPixels(window_, &width_, &height_);
    foreground_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }
  // If the controller subsystem fails to start, no controller is opened here or on later hot-plug
  // events, since HandleEvent checks this flag.
  controllerSubsystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (controllerSubsystem_) {
    for (int i = 0; i < SDL_NumJoysticks() && joystick_ == nullptr; ++i) OpenController(i);
  }
}

CSdlInputDevice::~CSdlInputDevice() {
  CloseController();
  // QuitSubSystem runs only when this object's own Init succeeded, keeping SDL's subsystem count
  // balanced.
  if (controllerSubsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void CSdlInputDevice::SetTargets(CInputBase* input, CMultiTouch* touch, CTextInputQueue* text) {
  input_ = input;
  touch_ = touch;
  text_ = text;
}

void CSdlInputDevice::SetClientSize(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
}

// A device SDL recognises as a game controller is opened through the controller API, so
// ReadController gets the mapped layout; its joystick is kept for the instance id. Others open as
// plain joysticks. On failure joystick_ stays null and the id -1, so a later added event can try
// again.
void CSdlInputDevice::OpenController(int deviceIndex) {
  if (SDL_IsGameController(deviceIndex)) {
    gameController_ = SDL_GameControllerOpen(deviceIndex);
    joystick_ = gameController_ != nullptr ? SDL_GameControllerGetJoystick(gameController_) : nullptr;
  } else {
    joystick_ = SDL_JoystickOpen(deviceIndex);
  }
  joystickId_ = joystick_ != nullptr ? SDL_JoystickInstanceID(joystick_) : -1;
}

// Closing a game controller also releases its joystick, so only one close is made. The reset
// fields make Poll and removal events see no device.
void CSdlInputDevice::CloseController() {
  if (gameController_ != nullptr) {
    SDL_GameControllerClose(gameController_);
  } else if (joystick_ != nullptr) {
    SDL_JoystickClose(joystick_);
  }
  gameController_ = nullptr;
  joystick_ = nullptr;
  joystickId_ = -1;
}

// Called on focus loss: key-up events for keys released elsewhere will not arrive, so held state
// is dropped. The latch is kept, so a press made before focus went is still reported once.
void CSdlInputDevice::ReleaseAll() {
  scancodes_.reset();
  buttons_.reset();
}

// Only direct devices count as screens. HandleEvent ignores finger events from indirect devices
// such as touch pads.
bool CSdlInputDevice::FromTouchScreen(SDL_TouchID touch) const {
  return SDL_GetTouchDeviceType(touch) == SDL_TOUCH_DEVICE_DIRECT;
}

bool CSdlInputDevice::TouchScreenAvailable() {
  for (int i = 0; i < SDL_GetNumTouchDevices(); ++i) {
    if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT) return true;
  }
  return false;
}

// Returns false only for event types and window events not handled below, so the caller can
// process those itself.
bool CSdlInputDevice::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Scancode sc = event.key.keysym.scancode;
      // The guard keeps the bitset index in range.
      if (sc < 0 || sc >= SDL_NUM_SCANCODES) return true;
      const bool down = event.type == SDL_KEYDOWN;
      // Keys are stored by scancode and mapped only in Poll. Two scancodes sharing a virtual key
      // (both Shifts give 0x10) therefore keep it down until both are released.
      scancodes_[sc] = down;
      if (down) {
        int vks[2];
        const int n = VirtualKeysForScancode(sc, vks);
        // The latch lets a key pressed and released between two polls still show as down in the
        // next Poll.
        for (int i = 0; i < n; ++i) latched_[vks[i]] = true;
      }
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touch reaches the keys through the gesture recogniser instead.
      if (event.button.which == SDL_TOUCH_MOUSEID) return true;
      const int vk = VirtualKeyForMouseButton(event.button.button);
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (vk != 0) {
        buttons_[vk] = down;
        if (down) latched_[vk] = true;
      }
      // Button events carry a position too, so the cursor follows them even without a motion
      // event.
      cursor_ = Scaled(event.button.x, event.button.y);
      return true;
    }
    case SDL_MOUSEMOTION:
      cursor_ = Scaled(event.motion.x, event.motion.y);
      return true;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
      std::int32_t notches = event.wheel.y;
      // Flipped wheels are negated, so a positive count always means the same physical direction.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // One notch is a delta of 120; larger jumps are ignored downstream.
      if (input_ != nullptr && notches != 0) {
        // Clamping before the multiply bounds the delta to ±120,000.
        input_->OnWheel(std::clamp(notches, -1000, 1000) * 120);
      }
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (touch_ == nullptr || !FromTouchScreen(event.tfinger.touchId)) return true;
      // Finger coordinates arrive normalised to 0..1 and are scaled by the client size: 0.5 on an
      // 800-pixel width gives 400.
      const std::int32_t x = ClampToInt32(event.tfinger.x * static_cast<float>(width_));
      const std::int32_t y = ClampToInt32(event.tfinger.y * static_cast<float>(height_));
      const CMultiTouch::Phase phase = event.type == SDL_FINGERDOWN   ? CMultiTouch::kDown
                                       : event.type == SDL_FINGERUP ? CMultiTouch::kUp
                                                                     : CMultiTouch::kMove;
      touch_->OnTouch(phase, static_cast<std::int64_t>(event.tfinger.fingerId), x, y);
      return true;
    }
    case SDL_TEXTINPUT:
      if (text_ != nullptr) text_->Push(event.text.text);
      return true;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: foreground_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          foreground_ = false;
          ReleaseAll();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Sizes arrive in window units and are stored as pixels: 640 at a ratio of 2 becomes
          // 1280.
          width_ = ClampToInt32(static_cast<float>(event.window.data1) * pixelRatio_);
          height_ = ClampToInt32(static_cast<float>(event.window.data2) * pixelRatio_);
          break;
        case SDL_WINDOWEVENT_LEAVE:
          // Outside the window with no button held: the pointer is nowhere
          // over the client area (while a button is held SDL keeps
          // reporting positions outside it).
          if (buttons_.none()) cursor_ = {-1, -1};
          break;
        default: return false;
      }
      return true;
    case SDL_CONTROLLERDEVICEADDED:
      // Only one controller is used at a time; devices added while one is open are ignored.
      if (joystick_ == nullptr && controllerSubsystem_) OpenController(event.cdevice.which);
      return true;
    case SDL_JOYDEVICEADDED:
      // Devices SDL recognises as game controllers are left to the SDL_CONTROLLERDEVICEADDED case,
      // so each is opened through the controller API.
      if (joystick_ == nullptr && controllerSubsystem_ && !SDL_IsGameController(event.jdevice.which)) {
        OpenController(event.jdevice.which);
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      // Removal events carry an instance id, not the device index used on opening, hence the
      // comparison with joystickId_.
      if (event.cdevice.which == joystickId_) CloseController();
      return true;
    case SDL_JOYDEVICEREMOVED:
      if (event.jdevice.which == joystickId_) CloseController();
      return true;
    default: return false;
  }
}

// Starts from an empty state, then fills it from the mapped controller or the raw joystick.
// kPadButtons entry i goes to state.buttons[i].
void CSdlInputDevice::ReadController(TControllerState& state) const {
  state = TControllerState{};
  if (gameController_ != nullptr) {
    for (std::size_t i = 0; i < std::size(kPadButtons); ++i) {
      state.buttons[i] = SDL_GameControllerGetButton(gameController_, kPadButtons[i]) != 0;
    }
    auto axis = [&](SDL_GameControllerAxis a) { return ScaleAxis(SDL_GameControllerGetAxis(gameController_, a)); };
    state.axes[kAxisX] = axis(SDL_CONTROLLER_AXIS_LEFTX);
    state.axes[kAxisY] = axis(SDL_CONTROLLER_AXIS_LEFTY);
    // Both triggers share Z: left pushes it up, right down.
    state.axes[kAxisZ] =
        std::clamp(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), -1000, 1000);
    state.axes[kAxisRx] = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    state.axes[kAxisRy] = axis(SDL_CONTROLLER_AXIS_RIGHTY);
    std::uint8_t hat = SDL_HAT_CENTERED;
    if (SDL_GameControllerGetButton(gameController_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(gameController_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    if (SDL_GameControllerGetButton(gameController_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(gameController_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    // The D-pad buttons are combined into hat bits first: up with right gives SDL_HAT_RIGHTUP,
    // which is 4500.
    state.hats[0] = HatAngle(hat);
    return;
  }
  // The raw joystick path is capped at 32 buttons, 8 axes and 4 hats; inputs beyond these are not
  // read. A negative count from SDL leaves the loops empty.
  const int buttons = std::min(SDL_JoystickNumButtons(joystick_), 32);
  for (int i = 0; i < buttons; ++i) state.buttons[i] = SDL_JoystickGetButton(joystick_, i) != 0;
  const int axes = std::min(SDL_JoystickNumAxes(joystick_), 8);
  for (int i = 0; i < axes; ++i) state.axes[i] = ScaleAxis(SDL_JoystickGetAxis(joystick_, i));
  const int hats = std::min(SDL_JoystickNumHats(joystick_), 4);
  for (int i = 0; i < hats; ++i) state.hats[i] = HatAngle(SDL_JoystickGetHat(joystick_, i));
}

void CSdlInputDevice::Poll(TDeviceState& state) {
  state.foreground = foreground_;
  // Keys are the held mouse buttons, the latched presses and, below, the virtual keys of every
  // held scancode.
  state.keys = buttons_ | latched_;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (!scancodes_[sc]) continue;
    int vks[2];
    const int n = VirtualKeysForScancode(static_cast<SDL_Scancode>(sc), vks);
    for (int i = 0; i < n; ++i) state.keys[vks[i]] = true;
  }
  // The latch is cleared only after it has been merged, so each press appears in exactly one Poll
  // as a latched key.
  latched_.reset();
  state.cursor = cursor_;
  state.clientWidth = width_;
  state.clientHeight = height_;
  state.hasController = joystick_ != nullptr;
  if (state.hasController) {
    ReadController(state.controller);
  } else {
    state.controller = TControllerState{};
  }
}

void CSdlInputDevice::ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void CSdlInputDevice::WarpCursor(const TClientPoint& client) {
  if (window_ != nullptr) {
    // Client pixels are divided back to window units for SDL: 300 at a ratio of 2 warps to 150.
    SDL_WarpMouseInWindow(window_, ClampToInt32(static_cast<float>(client.x) / pixelRatio_),
                          ClampToInt32(static_cast<float>(client.y) / pixelRatio_));
  }
  // The cursor is set at once, so the next Poll reports the target before SDL's motion event
  // arrives.
  cursor_ = client;
}

TClientPoint CSdlInputDevice::Scaled(std::int32_t x, std::int32_t y) const {
  // At a ratio of 1, positions pass through without the float round trip.
  if (pixelRatio_ == 1.0f) return {x, y};
  return {ClampToInt32(static_cast<float>(x) * pixelRatio_), ClampToInt32(static_cast<float>(y) * pixelRatio_)};
}

}  // namespace velmora
