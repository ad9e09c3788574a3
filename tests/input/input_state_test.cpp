// Key-state machine, wheel notches, pointer, controller codes, injection
// and the per-frame override table.
#include <gtest/gtest.h>

#include <vector>

#include "input/fake_device.h"
#include "input/velmora_input.h"
#include "platform/clock.h"

namespace velmora {
namespace {

using test::FakeInputDevice;

// Each test gets a fresh clock, fake device and input; the fake reports a foreground 640x480
// client with the cursor at (10,10) until a test changes its state.
class InputTest : public ::testing::Test {
 protected:
  // One frame: the clock moves on and the input updates with its time.
  void Frame(std::uint32_t advanceMs = 16) {
    // Advancing before updating means the first Frame of a test runs at 1016, never at the
    // starting time itself.
    clock.Advance(advanceMs);
    input.Update(clock.NowMs());
  }

  // Starting at 1000 keeps every press time in the step tables a plain sum of the advances.
  CManualClock clock{1000};
  FakeInputDevice device;
  // Members are built in declaration order, so device exists before input binds to it; moving this
  // line above device would hand input an unconstructed object.
  CVelmoraInput input{device};
};

TEST_F(InputTest, HeldKeyGoesPressedHeldRepeatReleasedUp) {
  struct Step {
    std::uint32_t advance;
    bool down;
    std::int32_t state;
  };
  // Pressed at t=1016; repeat only once more than 500 ms have passed.
  const std::vector<Step> steps = {
      {16, true, kKeyPressed}, {16, true, kKeyHeld},   {468, true, kKeyHeld},    // t=1500: 484 ms
      {16, true, kKeyHeld},    {1, true, kKeyRepeat},  {16, true, kKeyRepeat},   // 500 held, 501 repeats
      {16, false, kKeyReleased}, {16, false, kKeyUp},  {16, true, kKeyPressed},
  };
  int frame = 0;
  // device.state is set before each frame, so each row's expected state is what that frame's
  // update derives from the row's key. Two rows in a row expect Repeat, so Repeat is not a
  // one-frame pulse but lasts every frame once the delay has passed.
  for (const Step& step : steps) {
    device.state.keys[65] = step.down;
    Frame(step.advance);
    EXPECT_EQ(input.KeyStateOf(65), step.state) << "frame " << frame;
    ++frame;
  }
}

TEST_F(InputTest, QueriesFollowTheState) {
  device.state.keys[65] = true;
  Frame();
  EXPECT_TRUE(input.IsPush(65));
  EXPECT_TRUE(input.IsDown(65));
  EXPECT_TRUE(input.IsDownEdge(65));
  EXPECT_TRUE(input.IsDecide(65));  // a physical key decides on its press frame
  EXPECT_FALSE(input.IsUpEdge(65));
  Frame();
  EXPECT_FALSE(input.IsPush(65));
  EXPECT_TRUE(input.IsDown(65));
  EXPECT_FALSE(input.IsDownEdge(65));
  EXPECT_FALSE(input.IsDecide(65));
  // 600 ms after the press is past the default delay, so the key is in Repeat and IsPush answers
  // true again.
  Frame(600);
  EXPECT_TRUE(input.IsPush(65));  // auto-repeat
  device.state.keys[65] = false;
  Frame();
  EXPECT_TRUE(input.IsUpEdge(65));
  EXPECT_FALSE(input.IsDown(65));
}

TEST_F(InputTest, RepeatDelayIsConfigurableAndSurvivesClockWrap) {
  input.SetRepeatDelay(100);
  // With a 100 ms delay, the press lands at 0xFFFFFFF0 and 50 ms later the clock reads 34;
  // unsigned subtraction still gives 50 elapsed, so the key is Held, and 51 ms on, 101 ms have
  // passed, more than the delay, so it repeats.
  clock.Set(0xFFFFFFF0u);
  device.state.keys[40] = true;
  // This first update is the press frame, taken before the wrap.
  input.Update(clock.NowMs());
  Frame(50);  // the clock wraps past zero
  EXPECT_EQ(input.KeyStateOf(40), kKeyHeld);
  Frame(51);
  EXPECT_EQ(input.KeyStateOf(40), kKeyRepeat);
}

TEST_F(InputTest, WheelNotchIsConsumedByTheFirstRead) {
  // A delta of +120 queues code 136 and -120 queues 137.
  input.OnWheel(120);
  Frame();  // a notch is not a physical key: the update leaves it alone
  EXPECT_FALSE(input.IsUpEdge(136));
  EXPECT_TRUE(input.IsPush(136));
  // The first IsPush consumed the notch, so a second read finds nothing.
  EXPECT_FALSE(input.IsPush(136));
  EXPECT_FALSE(input.IsDown(136));

  input.OnWheel(-120);
  EXPECT_TRUE(input.IsDownEdge(137));
  EXPECT_FALSE(input.IsDownEdge(137));

  // None of these deltas is exactly one notch of 120, so neither wheel code reads down for any of
  // them.
  for (int delta : {240, 119, -121, 0}) {
    input.OnWheel(delta);
    EXPECT_FALSE(input.IsDown(136)) << delta;
    EXPECT_FALSE(input.IsDown(137)) << delta;
  }
}

TEST_F(InputTest, BackgroundWindowAnswersNothing) {
  device.state.keys[13] = true;
  device.state.cursor = {50, 60};
  Frame();
  ASSERT_TRUE(input.IsDown(13));
  // In the background every query answers false and both points read (-1,-1), yet a notch queued
  // meanwhile is kept for the next foreground frame.
  device.state.foreground = false;
  Frame();
  EXPECT_FALSE(input.IsDown(13));
  EXPECT_FALSE(input.IsPush(13));
  EXPECT_EQ(input.GamePoint(), (TGamePoint{-1.0f, -1.0f}));
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{-1, -1}));
  input.OnWheel(120);
  EXPECT_FALSE(input.IsPush(136));
  device.state.foreground = true;
  Frame();
  EXPECT_TRUE(input.IsPush(136));  // the unread notch was kept
}

TEST_F(InputTest, PointerTransformAndRect) {
  // Game coordinates are (client - origin) * scale: (30-10)*2 = 40 and (40-20)*2 = 40;
  // ClientFromGame inverts it, 40/2+10 = 30 and 40/2+20 = 40.
  input.SetScale(2.0f);
  input.SetOrigin(10.0f, 20.0f);
  device.state.cursor = {30, 40};
  Frame();
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{30, 40}));
  EXPECT_EQ(input.GamePoint(), (TGamePoint{40.0f, 40.0f}));
  EXPECT_TRUE(input.IsPointInRect({40.0f, 40.0f, 50.0f, 50.0f}));  // borders belong to it
  EXPECT_TRUE(input.IsPointInRect({0.0f, 0.0f, 40.0f, 40.0f}));
  // Moving the left edge half a unit past the point excludes it.
  EXPECT_FALSE(input.IsPointInRect({40.5f, 0.0f, 50.0f, 50.0f}));
  EXPECT_EQ(input.ClientFromGame({40.0f, 40.0f}), (TClientPoint{30, 40}));
}

TEST_F(InputTest, MouseButtonsNeedThePointerInTheClientArea) {
  device.state.keys[1] = true;
  device.state.keys[13] = true;
  device.state.cursor = {640, 480};  // the far border still counts
  Frame();
  EXPECT_TRUE(input.IsDown(1));
  // One pixel past the right border leaves the client area; the mouse button key then reads up
  // while keyboard key 13 is unaffected.
  device.state.cursor = {641, 100};
  Frame();
  EXPECT_FALSE(input.IsPointerInClient());
  EXPECT_FALSE(input.IsDown(1));
  EXPECT_TRUE(input.IsDown(13));
}

TEST(InputSwap, SwappedButtonsReadTheOtherButton) {
  FakeInputDevice device;
  device.swap = true;
  CVelmoraInput input(device);
  device.state.keys[2] = true;  // the physical right button
  input.Update(100);
  // With swapping on, the physical right button answers as code 1 and code 2 reads up.
  EXPECT_TRUE(input.IsDown(1));
  EXPECT_FALSE(input.IsDown(2));
}

TEST(ControllerCodes, ButtonsAxesAndHats) {
  // Button n is code 256+n, so buttons 0 and 31 give 256 and 287 while 257 stays up; codes 255 and
  // 320 lie outside the controller range and read up.
  TControllerState pad;
  pad.buttons[0] = true;
  pad.buttons[31] = true;
  pad.axes[kAxisX] = -500;
  pad.axes[kAxisY] = 499;
  pad.axes[kAxisRz] = 1000;
  pad.axes[kAxisSlider1] = -1000;
  pad.hats[1] = 22500;  // hat 1 left
  struct Case {
    int code;
    bool down;
  };
  const Case cases[] = {
      {256, true},  {257, false}, {287, true},  {288, true},  {290, false}, {291, false},
      {289, false}, {298, false}, {299, true},  {302, true},  {303, false}, {304, false},
      {305, false}, {308, true},  {309, false}, {255, false}, {320, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ControllerCodeDown(pad, c.code), c.down) << c.code;

  struct HatCase {
    std::uint32_t angle;
    int direction;  // 0 left, 1 up, 2 right, 3 down, -1 none
  };
  // Hat angles are hundredths of a degree; each direction owns a 9000-wide range: right
  // 4500..13499, down 13500..22499, left 22500..31499, and up wraps from 31500 through 35999 to
  // 4499. 0xFFFF and 0xFFFFFFFF read as centred.
  const HatCase hats[] = {{0, 1},     {4499, 1},  {4500, 2},  {13499, 2}, {13500, 3}, {22499, 3},
                          {22500, 0}, {31499, 0}, {31500, 1}, {35999, 1}, {0xFFFF, -1}, {0xFFFFFFFF, -1}};
  for (const HatCase& h : hats) {
    TControllerState state;
    // Hat n owns codes 304+4n to 307+4n in the order left, up, right, down: hat 3 is 316 to 319,
    // and hat 1 held left above is 308.
    state.hats[3] = h.angle;
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(ControllerCodeDown(state, 316 + d), d == h.direction) << h.angle << " dir " << d;
    }
  }
}

TEST_F(InputTest, ControllerCodesGoThroughTheStateMachine) {
  device.state.hasController = true;
  // Button 3 is code 259; a controller button decides on its press frame like a physical key.
  device.state.controller.buttons[3] = true;
  Frame();
  EXPECT_TRUE(input.IsDecide(259));
  Frame();
  EXPECT_TRUE(input.IsDown(259));
  EXPECT_FALSE(input.IsDecide(259));
  device.state.hasController = false;  // unplugged: its keys go up
  Frame();
  EXPECT_TRUE(input.IsUpEdge(259));
  // ResetKeys drops the pending up edge, so the released frame is never seen.
  input.ResetKeys();
  EXPECT_FALSE(input.IsUpEdge(259));
}

TEST_F(InputTest, InjectedClickDecidesOnItsReleaseFrame) {
  // The click plays as a press frame then a release frame; while it plays, the device's own key 13
  // is ignored and the pointer counts as driven.
  ASSERT_TRUE(input.InjectClick(13));
  const std::int32_t expected[] = {kKeyPressed, kKeyReleased, kKeyUp};
  const bool decides[] = {false, true, false};
  const bool driven[] = {true, true, false};
  for (int i = 0; i < 3; ++i) {
    device.state.keys[13] = i < 2;  // the physical key is not read while injected
    Frame();
    EXPECT_EQ(input.KeyStateOf(13), expected[i]) << i;
    EXPECT_EQ(input.IsDecide(13), decides[i]) << i;
    EXPECT_EQ(input.PointerDriven(), driven[i]) << i;
  }
  // Once the release has played out, the injection entry is gone.
  EXPECT_FALSE(input.HasInjection(13));
}

TEST_F(InputTest, InjectedHoldKeepsTheKeyDownUntilLetGo) {
  // The first call queues the press; the second sees the key already heading down and returns true
  // without queuing another.
  ASSERT_TRUE(input.InjectHold(16, true));
  EXPECT_TRUE(input.InjectHold(16, true));  // already heading down: nothing more queued
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    // Four 400 ms frames add up to 1600 ms, more than three times the default delay.
    Frame(400);
    seen.push_back(input.KeyStateOf(16));
  }
  // Injected keys never repeat, and the physical key is not read meanwhile.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{kKeyPressed, kKeyHeld, kKeyHeld, kKeyHeld}));
  EXPECT_TRUE(input.IsInjectedHold(16));
  input.InjectHold(16, true);  // asserting the hold again changes nothing
  Frame();
  EXPECT_EQ(input.KeyStateOf(16), kKeyHeld);
  // Letting go twice still yields a single Released frame followed by Up.
  input.InjectHold(16, false);
  input.InjectHold(16, false);
  Frame();
  EXPECT_EQ(input.KeyStateOf(16), kKeyReleased);
  Frame();
  EXPECT_EQ(input.KeyStateOf(16), kKeyUp);
  EXPECT_FALSE(input.IsInjectedHold(16));
}

TEST_F(InputTest, HoldRepeatedOnThePressFrameSettlesHeld) {
  input.InjectHold(65, true);
  Frame();
  // Asserting again while the held entry is still queued must not restart the press, so the key
  // never returns to Pressed and never decides.
  input.InjectHold(65, true);  // the queue still holds the "held" entry
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 3; ++i) {
    Frame();
    seen.push_back(input.KeyStateOf(65));
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{kKeyHeld, kKeyHeld, kKeyHeld}));
  EXPECT_FALSE(input.IsDecide(65));
}

TEST_F(InputTest, HoldAndReleaseWithinOneFrameStillClicks) {
  // Both calls land before any update, yet the key still passes through a full press and release.
  input.InjectHold(1, true);
  input.InjectHold(1, false);
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 3; ++i) {
    Frame();
    seen.push_back(input.KeyStateOf(1));
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{kKeyPressed, kKeyReleased, kKeyUp}));
}

TEST_F(InputTest, ClearInjectionDropsTheKeyWithoutAReleaseEdge) {
  input.InjectHold(139, true);
  Frame();
  Frame();
  // Clearing mid-hold removes the key outright: it reads Up with no Released frame in between.
  input.ClearInjection(139);
  Frame();
  EXPECT_EQ(input.KeyStateOf(139), kKeyUp);
  EXPECT_FALSE(input.IsUpEdge(139));
  EXPECT_FALSE(input.IsInjectedHold(139));
}

TEST_F(InputTest, CodesOutsideTheTableAreRefused) {
  // Injection accepts only codes 0 to 255, so controller codes 256 to 319 are refused as well as
  // anything outside the table.
  for (int code : {-1, 256, 319, 320, 100000}) {
    EXPECT_FALSE(input.InjectClick(code)) << code;
    EXPECT_FALSE(input.InjectHold(code, true)) << code;
    EXPECT_FALSE(input.ClearInjection(code)) << code;
  }
  // Queries and overrides cover the whole table of 0 to 319; codes outside it answer false or
  // zero.
  for (int code : {-1, 320, -100000, 1 << 30}) {
    EXPECT_FALSE(input.IsPush(code)) << code;
    EXPECT_FALSE(input.IsDown(code)) << code;
    EXPECT_FALSE(input.IsDownEdge(code)) << code;
    EXPECT_FALSE(input.IsUpEdge(code)) << code;
    EXPECT_FALSE(input.IsDecide(code)) << code;
    EXPECT_FALSE(input.OverrideKey(code, 3)) << code;
    EXPECT_EQ(input.OverrideOf(code), 0u) << code;
  }
}

TEST_F(InputTest, ResetKeysStartsEveryKeyAfresh) {
  device.state.keys[65] = true;
  input.InjectHold(66, true);
  Frame();
  Frame();
  // ResetKeys sets every key to Up and drops injections; a key still physically held is then seen
  // as a new press on the next frame.
  input.ResetKeys();
  EXPECT_EQ(input.KeyStateOf(65), kKeyUp);
  EXPECT_FALSE(input.IsInjectedHold(66));
  Frame();
  EXPECT_EQ(input.KeyStateOf(65), kKeyPressed);  // still held: pressed again
}

TEST_F(InputTest, OverrideAnswersForOneFrame) {
  device.state.keys[13] = true;
  Frame();
  ASSERT_TRUE(input.OverrideKey(13, 2));  // push only
  // The stored entry carries bit 0 on top of the given status: 2 becomes 3, 0x20 becomes 0x21.
  // Status 2 answers IsPush, 4 IsDown and 0x20 IsDecide.
  EXPECT_EQ(input.OverrideOf(13), 3u);
  EXPECT_TRUE(input.IsPush(13));
  EXPECT_FALSE(input.IsDown(13));
  EXPECT_FALSE(input.IsDownEdge(13));
  EXPECT_FALSE(input.IsUpEdge(13));
  EXPECT_FALSE(input.IsDecide(13));
  // The next update clears every override.
  Frame();
  EXPECT_EQ(input.OverrideOf(13), 0u);
  EXPECT_TRUE(input.IsDown(13));  // the device answers again

  // Status 0 still overrides: every answer false.
  input.OverrideKey(13, 0);
  EXPECT_FALSE(input.IsDown(13));
  // -1 removes the override instead of setting bits, even though its low bits are all ones.
  input.OverrideKey(13, -1);
  EXPECT_TRUE(input.IsDown(13));

  // Only the low six bits count; codes 256-319 can be overridden too.
  input.OverrideKey(300, 0x7FFFFFC0 | 0x20);
  EXPECT_EQ(input.OverrideOf(300), 0x21u);
  EXPECT_TRUE(input.IsDecide(300));
  EXPECT_FALSE(input.IsPush(300));

  // OverrideAllKeys reaches every code from 0 to 319 at once; 5 is the down value plus bit 0, so
  // each reads down but not pushed.
  input.OverrideAllKeys(5);
  for (int code : {0, 136, 255, 319}) {
    EXPECT_TRUE(input.IsDown(code)) << code;
    EXPECT_FALSE(input.IsPush(code)) << code;
  }
  input.OverrideAllKeys(-1);
  EXPECT_EQ(input.OverrideOf(0), 0u);
}

}  // namespace
}  // namespace velmora
