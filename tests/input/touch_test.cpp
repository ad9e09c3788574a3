// Gesture recognition and the keys the engine's touch injects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/fake_device.h"
#include "input/multi_touch.h"
#include "input/velmora_input.h"

namespace velmora {
namespace {

using test::FakeInputDevice;

// Records each gesture callback as a short string such as down2 or flick3, so tests compare the
// event order.
class RecordingTouch : public CMultiTouchBase {
 public:
  explicit RecordingTouch(IClock& clock) : CMultiTouchBase(clock) {}
  std::vector<std::string> events;

 protected:
  void OnGestureDown(int fingers) override { events.push_back("down" + std::to_string(fingers)); }
  void OnLongPress() override { events.push_back("long"); }
  void OnPrimaryMove() override { events.push_back("move"); }
  void OnGestureUp(int fingers) override { events.push_back("up" + std::to_string(fingers)); }
  void OnFlick(int direction) override { events.push_back("flick" + std::to_string(direction)); }
};

using Events = std::vector<std::string>;

class GestureTest : public ::testing::Test {
 protected:
  // TouchDown, TouchMove and TouchUp are given explicit times; Tick reads this clock.
  CManualClock clock{10000};
  RecordingTouch touch{clock};
};

TEST_F(GestureTest, TapIsDownThenUp) {
  touch.TouchDown(7, 100, 200, 10000);
  EXPECT_EQ(touch.FingerCount(), 1);
  EXPECT_EQ(touch.PrimaryPoint(), (TClientPoint{100, 200}));
  EXPECT_EQ(touch.TouchCount(), 1);
  // Lifting the last finger ends the gesture with up1; a two-pixel drift is no flick.
  touch.TouchUp(7, 102, 201, 10100);
  EXPECT_EQ(touch.events, (Events{"down1", "up1"}));
  EXPECT_EQ(touch.TouchCount(), 0);
  EXPECT_EQ(touch.FingerCount(), 0);
}

TEST_F(GestureTest, FingersJoinWithinTheWindow) {
  struct Case {
    std::uint32_t gap;
    Events events;
  };
  const Case cases[] = {
      {499, {"down1", "down2", "up2"}},
      {500, {"down1", "up1"}},  // too late: the gesture stays one-finger
  };
  // A second finger joins only if it lands less than 500 ms after the first; at 500 it is tracked
  // as a touch but the gesture stays one-finger and its lift adds nothing.
  for (const Case& c : cases) {
    RecordingTouch t(clock);
    t.TouchDown(1, 10, 10, 1000);
    t.TouchDown(2, 50, 50, 1000 + c.gap);
    EXPECT_EQ(t.TouchCount(), 2);
    t.TouchUp(1, 10, 10, 1700);
    t.TouchUp(2, 50, 50, 1700);
    EXPECT_EQ(t.events, c.events) << c.gap;
  }
}

TEST_F(GestureTest, ThreeFingersCountAndPrimaryIsCleared) {
  touch.TouchDown(1, 10, 10, 1000);
  touch.TouchDown(2, 20, 20, 1100);
  touch.TouchDown(3, 30, 30, 1500);  // 400 ms after the second one
  EXPECT_EQ(touch.events, (Events{"down1", "down2", "down3"}));
  // Once the gesture has several fingers the primary point is cleared.
  EXPECT_EQ(touch.PrimaryPoint(), (TClientPoint{-1, -1}));
  touch.TouchMove(2, 25, 25, 1600);  // not a one-finger gesture: no move event
  // The touch's own position is still updated.
  EXPECT_EQ(touch.TouchPoints().at(2), (TClientPoint{25, 25}));
  EXPECT_EQ(touch.events.size(), 3u);
}

TEST_F(GestureTest, PrimaryMoveFollowsOneFinger) {
  touch.TouchDown(1, 10, 10, 1000);
  touch.TouchMove(1, 15, 12, 1010);
  // Moves of a touch id never seen raise no event and leave the primary point alone.
  touch.TouchMove(99, 0, 0, 1010);  // unknown touch: ignored
  EXPECT_EQ(touch.PrimaryPoint(), (TClientPoint{15, 12}));
  EXPECT_EQ(touch.events, (Events{"down1", "move"}));
}

TEST_F(GestureTest, LongPressNeedsHoldStillnessAndTime) {
  struct Case {
    bool hold;
    std::int32_t drift;
    std::uint32_t after;
    bool fires;
  };
  // Drift 10 moves the finger to (90,105) and back; 11 moves it to (89,105). Returning to the
  // start does not help: going past the limit at any time during the hold stops the long press.
  const Case cases[] = {
      {true, 10, 1001, true},
      {true, 10, 1000, false},  // exactly one second is not yet more
      {true, 11, 1500, false},  // moved too far
      {false, 0, 5000, false},  // long press recognition off
  };
  for (const Case& c : cases) {
    CManualClock now(10000);
    RecordingTouch t(now);
    t.SetTouchHold(c.hold);
    t.TouchDown(1, 100, 100, 10000);
    t.TouchMove(1, 100 - c.drift, 100 + c.drift / 2, 10100);
    t.TouchMove(1, 100, 100, 10200);
    // The clock started at the touch-down time, so Tick sees exactly c.after ms of hold.
    now.Advance(c.after);
    t.Tick();
    const bool fired = !t.events.empty() && t.events.back() == "long";
    EXPECT_EQ(fired, c.fires) << c.drift << " " << c.after;
    t.TouchUp(1, 100, 100, now.NowMs());
    // After a long press the lift raises nothing and the next gesture is fresh.
    EXPECT_EQ(t.events.back(), c.fires ? "long" : "up1");
    // Consumed reads false once the finger is lifted, whether or not a long press fired.
    EXPECT_FALSE(t.Consumed());
  }
}

TEST_F(GestureTest, FlickDirectionsAndLimits) {
  struct Case {
    std::int32_t dx, dy;
    std::uint32_t duration;
    int sensitivity;
    std::string last;
  };
  // Directions run 0 up, 1 right, 2 down, 3 left. With sensitivity 40, a move of 40 on each axis
  // is no flick but 41 on each is, resolving to down; 500 ms is still fast enough, 501 is not; -1
  // turns flicks off and 0 lets a 3 px move count.
  const Case cases[] = {
      {-50, 0, 300, 40, "flick3"}, {50, 10, 300, 40, "flick1"}, {0, 41, 300, 40, "flick2"},
      {5, -60, 500, 40, "flick0"}, {-30, 0, 300, 40, "up1"},    {-50, 0, 501, 40, "up1"},
      {40, 40, 300, 40, "up1"},    {41, 41, 300, 40, "flick2"}, {-50, 0, 300, -1, "up1"},
      {3, 0, 300, 0, "flick1"},
  };
  for (const Case& c : cases) {
    RecordingTouch t(clock);
    t.SetFlickSensitivity(c.sensitivity);
    t.TouchDown(1, 200, 200, 1000);
    t.TouchUp(1, 200 + c.dx, 200 + c.dy, 1000 + c.duration);
    EXPECT_EQ(t.events, (Events{"down1", c.last})) << c.dx << "," << c.dy << " in " << c.duration;
  }
}

TEST_F(GestureTest, MaximumTouchesIgnoresExtraFingers) {
  // Touches beyond the maximum are ignored entirely, so their lift is a no-op.
  touch.SetMaxTouches(1);
  touch.TouchDown(1, 10, 10, 1000);
  touch.TouchDown(2, 20, 20, 1100);
  EXPECT_EQ(touch.TouchCount(), 1);
  touch.TouchUp(2, 20, 20, 1200);  // never recorded: nothing happens
  touch.TouchUp(1, 10, 10, 1200);
  EXPECT_EQ(touch.events, (Events{"down1", "up1"}));
}

TEST_F(GestureTest, CancelAllLiftsEveryTouchWithoutFlicking) {
  touch.TouchDown(1, 500, 300, clock.NowMs());
  clock.Advance(100);
  touch.CancelAll();  // (-1, -1) is far from the start, yet no flick
  EXPECT_EQ(touch.events, (Events{"down1", "up1"}));
  EXPECT_EQ(touch.TouchCount(), 0);
}

class EngineTouchTest : public ::testing::Test {
 protected:
  // Attaching the touch lets its injections and finger count reach the input's update.
  EngineTouchTest() { input.AttachTouch(&touch); }

  void Frame() {
    // Tick runs before Update so a long press recognised this frame injects its key into the same
    // update; the clock moves afterwards, so the first frame runs at 5000.
    touch.Tick();
    input.Update(clock.NowMs());
    clock.Advance(16);
  }
  std::vector<std::int32_t> StatesOf(int code, int frames) {
    std::vector<std::int32_t> states;
    for (int i = 0; i < frames; ++i) {
      Frame();
      states.push_back(input.KeyStateOf(code));
    }
    return states;
  }

  CManualClock clock{5000};
  FakeInputDevice device;
  CVelmoraInput input{device};
  // Declared after input and clock, which it refers to; member order matters here.
  CVelmoraTouch touch{input, clock};
};

TEST_F(EngineTouchTest, TapHoldsThePrimaryButtonAndDecidesOnRelease) {
  device.state.cursor = {300, 300};
  // A one-finger touch injects a hold on key 1 and moves the pointer to the touch point.
  touch.OnTouch(CMultiTouch::kDown, 1, 40, 50);
  Frame();
  EXPECT_EQ(input.KeyStateOf(1), kKeyPressed);
  EXPECT_FALSE(input.IsDecide(1));
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{40, 50}));  // the touch drives the pointer
  Frame();
  EXPECT_EQ(input.KeyStateOf(1), kKeyHeld);
  touch.OnTouch(CMultiTouch::kMove, 1, 44, 52);
  Frame();
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{44, 52}));
  touch.OnTouch(CMultiTouch::kUp, 1, 44, 52);
  Frame();
  // The lift ends the hold, and like any injected tap it decides on the Released frame.
  EXPECT_EQ(input.KeyStateOf(1), kKeyReleased);
  EXPECT_TRUE(input.IsDecide(1));
  Frame();
  EXPECT_EQ(input.KeyStateOf(1), kKeyUp);
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{300, 300}));  // the mouse has it back
}

TEST_F(EngineTouchTest, FingerCountsHoldTheirPseudoKeys) {
  touch.OnTouch(CMultiTouch::kDown, 1, 40, 50);
  touch.OnTouch(CMultiTouch::kDown, 2, 80, 90);
  // A second finger replaces the key 1 hold with pseudo key 139, held while two fingers are down.
  EXPECT_EQ(StatesOf(139, 2), (std::vector<std::int32_t>{kKeyPressed, kKeyHeld}));
  EXPECT_EQ(input.KeyStateOf(1), kKeyUp);  // cleared without a release edge
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{1, 2}));
  // A third finger moves the hold to 140; a fourth leaves neither pseudo key down.
  touch.OnTouch(CMultiTouch::kDown, 3, 10, 10);
  EXPECT_EQ(StatesOf(140, 2), (std::vector<std::int32_t>{kKeyPressed, kKeyHeld}));
  EXPECT_EQ(input.KeyStateOf(139), kKeyUp);
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{4, 5}));
  touch.OnTouch(CMultiTouch::kDown, 4, 10, 10);
  Frame();
  EXPECT_EQ(input.KeyStateOf(140), kKeyUp);
  EXPECT_EQ(input.ClientPoint(), (TClientPoint{7, 8}));
  // After the four-finger state no key is held, so lifting every finger leaves all three Up.
  for (int id = 1; id <= 4; ++id) touch.OnTouch(CMultiTouch::kUp, id, 0, 0);
  Frame();
  EXPECT_EQ(input.KeyStateOf(1), kKeyUp);
  EXPECT_EQ(input.KeyStateOf(139), kKeyUp);
  EXPECT_EQ(input.KeyStateOf(140), kKeyUp);
}

TEST_F(EngineTouchTest, TwoFingerTapReleasesWithAnEdge) {
  touch.OnTouch(CMultiTouch::kDown, 1, 40, 50);
  touch.OnTouch(CMultiTouch::kDown, 2, 80, 90);
  Frame();
  touch.OnTouch(CMultiTouch::kUp, 1, 40, 50);
  touch.OnTouch(CMultiTouch::kUp, 2, 80, 90);
  Frame();
  // Lifting both fingers together releases 139 with an up edge and a decide, unlike the key 1 hold
  // that the second finger cleared.
  EXPECT_TRUE(input.IsUpEdge(139));
  EXPECT_TRUE(input.IsDecide(139));
}

TEST_F(EngineTouchTest, SwipeLeftClicksTheFlickKey) {
  touch.OnTouch(CMultiTouch::kDown, 1, 200, 100);
  Frame();
  // The extra 250 ms plus one 16 ms frame keeps the swipe within the flick time.
  clock.Advance(250);
  touch.OnTouch(CMultiTouch::kUp, 1, 150, 100);  // 50 px left within 300 ms
  // The flick plays as an injected click of 154, and key 1 from the touch-down ends Up.
  EXPECT_EQ(StatesOf(154, 3), (std::vector<std::int32_t>{kKeyPressed, kKeyReleased, kKeyUp}));
  EXPECT_EQ(input.KeyStateOf(1), kKeyUp);
  // A 30 px swipe is a tap.
  touch.OnTouch(CMultiTouch::kDown, 1, 200, 100);
  Frame();
  touch.OnTouch(CMultiTouch::kUp, 1, 170, 100);
  // Too short for a flick, the lift ends the key 1 hold normally: Released then Up, and 154 is
  // left alone.
  EXPECT_EQ(StatesOf(1, 2), (std::vector<std::int32_t>{kKeyReleased, kKeyUp}));
  EXPECT_EQ(input.KeyStateOf(154), kKeyUp);
}

TEST_F(EngineTouchTest, LongPressClicks143InsteadOfThePrimaryButton) {
  touch.SetTouchHold(true);
  touch.OnTouch(CMultiTouch::kDown, 1, 200, 100);
  Frame();
  // Frames of 16 ms, at most 70 of them (1120 ms), until the hold passes one second and clicks
  // 143.
  for (int i = 0; i < 70 && input.KeyStateOf(143) == kKeyUp; ++i) Frame();
  EXPECT_EQ(input.KeyStateOf(143), kKeyPressed);
  // The long press takes the key 1 hold away, so the lift decides 143 and leaves key 1 without an
  // up edge.
  EXPECT_EQ(input.KeyStateOf(1), kKeyUp);
  touch.OnTouch(CMultiTouch::kUp, 1, 200, 100);
  Frame();
  EXPECT_TRUE(input.IsDecide(143));
  EXPECT_FALSE(input.IsUpEdge(1));
}

TEST_F(EngineTouchTest, PhysicalPrimaryButtonIsIgnoredWhileFingersAreDown) {
  touch.SetDisabled(true);  // no injection: only the finger count matters
  device.state.keys[1] = true;
  touch.OnTouch(CMultiTouch::kDown, 1, 200, 100);
  Frame();
  // While a finger is down the physical key 1 is ignored and the pointer counts as driven; after
  // the lift it is read again and shows as a fresh press.
  EXPECT_EQ(input.KeyStateOf(1), kKeyUp);
  EXPECT_TRUE(input.PointerDriven());
  touch.OnTouch(CMultiTouch::kUp, 1, 200, 100);
  Frame();
  EXPECT_EQ(input.KeyStateOf(1), kKeyPressed);
}

TEST_F(EngineTouchTest, DisabledTouchInjectsNothing) {
  touch.SetDisabled(true);
  touch.OnTouch(CMultiTouch::kDown, 1, 200, 100);
  Frame();
  touch.OnTouch(CMultiTouch::kUp, 1, 100, 100);
  // With touch disabled, neither the touch nor its lift queues any injection.
  for (int code : {1, 139, 140, 154}) EXPECT_FALSE(input.HasInjection(code)) << code;
  EXPECT_EQ(input.KeyStateOf(1), kKeyUp);
}

}  // namespace
}  // namespace velmora
