// The SDL device: scancode table, controller value conversions and the
// event tracking that feeds the key-state snapshot.
#include <gtest/gtest.h>

#include <string>

#include "input/input_base.h"
#include "input/text_input_queue.h"
#include "input/velmora_input.h"
#include "platform/sdl_input.h"

namespace velmora {
namespace {

// Each scancode yields one virtual key, or two for the sided modifiers: the generic code plus the
// side-specific one, e.g. left Shift gives 16 and 0xA0.
TEST(ScancodeTable, MapsToVirtualKeys) {
  struct Case {
    SDL_Scancode scancode;
    int first;
    int second;  // 0: a single key
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, 0x41, 0},        {SDL_SCANCODE_Z, 0x5A, 0},         {SDL_SCANCODE_1, 0x31, 0},
      {SDL_SCANCODE_9, 0x39, 0},        {SDL_SCANCODE_0, 0x30, 0},         {SDL_SCANCODE_RETURN, 13, 0},
      {SDL_SCANCODE_KP_ENTER, 13, 0},   {SDL_SCANCODE_ESCAPE, 27, 0},      {SDL_SCANCODE_SPACE, 32, 0},
      {SDL_SCANCODE_UP, 38, 0},         {SDL_SCANCODE_DOWN, 40, 0},        {SDL_SCANCODE_LEFT, 37, 0},
      {SDL_SCANCODE_RIGHT, 39, 0},      {SDL_SCANCODE_F1, 0x70, 0},        {SDL_SCANCODE_F5, 116, 0},
      {SDL_SCANCODE_F12, 0x7B, 0},      {SDL_SCANCODE_F24, 0x87, 0},       {SDL_SCANCODE_KP_0, 0x60, 0},
      {SDL_SCANCODE_KP_9, 0x69, 0},     {SDL_SCANCODE_BACKSPACE, 8, 0},    {SDL_SCANCODE_TAB, 9, 0},
      {SDL_SCANCODE_SEMICOLON, 0xBA, 0}, {SDL_SCANCODE_SLASH, 0xBF, 0},    {SDL_SCANCODE_INTERNATIONAL3, 0xDC, 0},
      {SDL_SCANCODE_LSHIFT, 16, 0xA0},  {SDL_SCANCODE_RSHIFT, 16, 0xA1},   {SDL_SCANCODE_LCTRL, 17, 0xA2},
      {SDL_SCANCODE_RCTRL, 17, 0xA3},   {SDL_SCANCODE_LALT, 18, 0xA4},     {SDL_SCANCODE_RALT, 18, 0xA5},
  };
  for (const Case& c : cases) {
    int out[2] = {0, 0};
    // n is how many entries of out were written.
    const int n = VirtualKeysForScancode(c.scancode, out);
    EXPECT_EQ(n, c.second == 0 ? 1 : 2) << c.scancode;
    EXPECT_EQ(out[0], c.first) << c.scancode;
    if (c.second != 0) {
      EXPECT_EQ(out[1], c.second) << c.scancode;
    }
  }
  int out[2];
  // An unknown scancode writes nothing and returns 0.
  EXPECT_EQ(VirtualKeysForScancode(SDL_SCANCODE_UNKNOWN, out), 0);
  // Every key lands inside the device table.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const int n = VirtualKeysForScancode(static_cast<SDL_Scancode>(sc), out);
    for (int i = 0; i < n; ++i) {
      EXPECT_GT(out[i], 2) << sc;  // never a mouse button
      EXPECT_LT(out[i], 256) << sc;
    }
  }
}

TEST(ControllerConversion, ButtonsHatsAndAxes) {
  // Mouse buttons map to codes 1, 2, 4 and 6; a button number with no mapping gives 0.
  EXPECT_EQ(VirtualKeyForMouseButton(SDL_BUTTON_LEFT), 1);
  EXPECT_EQ(VirtualKeyForMouseButton(SDL_BUTTON_RIGHT), 2);
  EXPECT_EQ(VirtualKeyForMouseButton(SDL_BUTTON_MIDDLE), 4);
  EXPECT_EQ(VirtualKeyForMouseButton(SDL_BUTTON_X2), 6);
  EXPECT_EQ(VirtualKeyForMouseButton(9), 0);

  // HatAngle gives hundredths of a degree clockwise from up; the centred hat becomes 0xFFFFFFFF,
  // which the controller codes treat as no direction.
  EXPECT_EQ(HatAngle(SDL_HAT_CENTERED), 0xFFFFFFFFu);
  EXPECT_EQ(HatAngle(SDL_HAT_UP), 0u);
  EXPECT_EQ(HatAngle(SDL_HAT_RIGHTUP), 4500u);
  EXPECT_EQ(HatAngle(SDL_HAT_LEFT), 27000u);
  EXPECT_EQ(HatAngle(SDL_HAT_LEFTUP), 31500u);

  // Axes are scaled to -1000..1000, with both ends of the 16-bit range landing exactly on the
  // limits.
  EXPECT_EQ(ScaleAxis(-32768), -1000);
  EXPECT_EQ(ScaleAxis(32767), 1000);
  EXPECT_EQ(ScaleAxis(0), 0);
  EXPECT_EQ(ScaleAxis(16384), 500);  // just past the 499 threshold
}

class SdlDeviceTest : public ::testing::Test {
 protected:
  static SDL_Event Key(Uint32 type, SDL_Scancode sc) {
    // Zeroing the whole event first means fields a test does not set, such as which, read 0.
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    return e;
  }
  static SDL_Event Button(Uint32 type, Uint8 button, Sint32 x, Sint32 y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
  }
  static SDL_Event Window(Uint8 event, Sint32 a = 0, Sint32 b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
  }
  TDeviceState Poll() {
    TDeviceState s;
    device.Poll(s);
    return s;
  }

  // Built with no window; tests feed events through HandleEvent and read snapshots with Poll.
  CSdlInputDevice device{nullptr};
};

TEST_F(SdlDeviceTest, KeysAreTrackedAndShortTapsLatched) {
  device.HandleEvent(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
  // Left Shift sets both the generic 16 and the sided 0xA0.
  device.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT));
  TDeviceState s = Poll();
  EXPECT_TRUE(s.foreground);
  EXPECT_TRUE(s.keys[16]);
  EXPECT_TRUE(s.keys[0xA0]);
  device.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT));
  device.HandleEvent(Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT));
  s = Poll();
  EXPECT_TRUE(s.keys[16]);  // the other Shift still holds the generic key
  EXPECT_FALSE(s.keys[0xA0]);
  // Pressed and released between two polls: down once, then up.
  device.HandleEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
  device.HandleEvent(Key(SDL_KEYUP, SDL_SCANCODE_RETURN));
  // The tap is latched: the first poll reports it down, the second reports the release.
  EXPECT_TRUE(Poll().keys[13]);
  EXPECT_FALSE(Poll().keys[13]);
  // Losing focus clears the key state as well as the foreground flag.
  device.HandleEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST));
  s = Poll();
  EXPECT_FALSE(s.foreground);
  EXPECT_FALSE(s.keys[16]);  // nothing stays stuck after losing focus
}

TEST_F(SdlDeviceTest, MouseButtonsPositionAndLeaving) {
  // The client size set here is reported in every snapshot until a size event replaces it.
  device.SetClientSize(800, 600);
  device.HandleEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40));
  TDeviceState s = Poll();
  EXPECT_TRUE(s.keys[1]);
  EXPECT_EQ(s.cursor, (TClientPoint{30, 40}));
  EXPECT_EQ(s.clientWidth, 800);
  device.HandleEvent(Window(SDL_WINDOWEVENT_LEAVE));  // a button is held: keep tracking
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  // While a button is held, motion outside the client area is still tracked, with coordinates
  // passed through unclamped.
  motion.motion.x = -20;
  motion.motion.y = 700;
  device.HandleEvent(motion);
  EXPECT_EQ(Poll().cursor, (TClientPoint{-20, 700}));
  device.HandleEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, -20, 700));
  // With no button held, leaving the window resets the cursor to (-1,-1).
  device.HandleEvent(Window(SDL_WINDOWEVENT_LEAVE));
  s = Poll();
  EXPECT_FALSE(s.keys[1]);
  EXPECT_EQ(s.cursor, (TClientPoint{-1, -1}));
  // Buttons synthesised from touch are left to the gesture recogniser.
  device.HandleEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5, SDL_TOUCH_MOUSEID));
  EXPECT_FALSE(Poll().keys[1]);
  // data1 and data2 of a size event become the new client width and height.
  device.HandleEvent(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768));
  EXPECT_EQ(Poll().clientHeight, 768);
}

class NullDevice : public IInputDevice {
 public:
  void Poll(TDeviceState& s) override { s.foreground = true; }
};

TEST_F(SdlDeviceTest, WheelAndTextReachTheirTargets) {
  NullDevice null;
  CVelmoraInput input(null);
  CTextInputQueue text;
  device.SetTargets(&input, nullptr, &text);
  // This update takes in the null device's foreground snapshot, since wheel reads answer false in
  // the background.
  input.Update(16);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  device.HandleEvent(wheel);
  EXPECT_TRUE(input.IsPush(136));
  // A flipped direction inverts the sign, so the same y of 1 becomes a downward notch, 137.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  device.HandleEvent(wheel);
  EXPECT_TRUE(input.IsPush(137));
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  wheel.wheel.y = 3;  // not one notch: ignored like any other delta
  device.HandleEvent(wheel);
  EXPECT_FALSE(input.IsPush(136));

  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  // Typed text is queued whole as UTF-8 and popped as one string.
  std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "かな");
  device.HandleEvent(typed);
  std::string got;
  ASSERT_TRUE(text.Pop(got));
  EXPECT_EQ(got, "かな");
}

}  // namespace
}  // namespace velmora
