// The mouse tag, cursor auto-hide and the headless input driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/cursor.h"
#include "input/headless_input.h"
#include "input/input_tags.h"
#include "input/velmora_input.h"

namespace velmora {
namespace {

// Records each cursor call as text so tests can compare the exact sequence of shows, hides and
// warps.
class RecordingCursor : public ICursorControl {
 public:
  void ShowCursor(bool show) override { calls.push_back(show ? "show" : "hide"); }
  void WarpCursor(const TClientPoint& p) override {
    calls.push_back("warp " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class MouseTagTest : public ::testing::Test {
 protected:
  // Fields are built in declaration order, and the input holds the device while the cursor drives
  // the recording control, so this order matters.
  CHeadlessInputDevice device{640, 480};
  CVelmoraInput input{device};
  RecordingCursor control;
  CMouseCursor cursor{control};
};

TEST_F(MouseTagTest, MovesTheCursorToAGamePoint) {
  input.SetScale(0.5f);
  input.SetOrigin(100.0f, 50.0f);
  // A game point maps to the client as value divided by scale plus origin, then floored; left
  // gives 200 / 0.5 + 100 = 500.
  RunMouseTag({{"left", "200"}, {"top", "30.75"}}, input, cursor, 1000);
  EXPECT_EQ(control.calls, (Calls{"warp 500,111"}));  // floor(30.75 / 0.5 + 50)
  RunMouseTag({{"left", "200"}}, input, cursor, 1000);  // needs both
  EXPECT_EQ(control.calls.size(), 1u);
  // The non-numeric top counts as 0, giving 50, and left -0.6 gives 98.8, which floors to 98.
  RunMouseTag({{"left", "-0.6"}, {"top", "x"}}, input, cursor, 1000);
  EXPECT_EQ(control.calls.back(), "warp 98,50");
}

TEST_F(MouseTagTest, DegenerateScaleStaysDefined) {
  input.SetScale(0.0f);
  RunMouseTag({{"left", "10"}, {"top", "-10"}}, input, cursor, 1000);
  // Scale 0 makes the division overflow, so the results clamp to the int range; the 0/0 case below
  // maps to 0.
  EXPECT_EQ(control.calls, (Calls{"warp 2147483647,-2147483648"}));
  control.calls.clear();
  RunMouseTag({{"left", "0"}, {"top", "0"}}, input, cursor, 1000);  // 0/0
  EXPECT_EQ(control.calls, (Calls{"warp 0,0"}));
}

TEST_F(MouseTagTest, HideAndShow) {
  RunMouseTag({{"hide", "1"}}, input, cursor, 1000);
  EXPECT_TRUE(cursor.IsHidden());
  RunMouseTag({{"hide", "0"}}, input, cursor, 1000);
  EXPECT_FALSE(cursor.IsHidden());
  RunMouseTag({{"hide", ""}}, input, cursor, 1000);  // anything but "0" hides
  EXPECT_TRUE(cursor.IsHidden());
  EXPECT_EQ(control.calls, (Calls{"hide", "show", "hide"}));
}

TEST_F(MouseTagTest, AutoHideAfterTheDelayWithoutMovement) {
  RunMouseTag({{"autohide", "3000"}}, input, cursor, 1000);
  EXPECT_EQ(cursor.AutoHideDelay(), 3000);
  EXPECT_EQ(cursor.LastMoveTime(), 1000u);
  // Hiding fires once the time since the last move reaches the delay: with 3000 set at time 1000,
  // tick 3999 is one short, and after the move at 3500 the boundary is 6500.
  cursor.Tick(3999);
  EXPECT_TRUE(control.calls.empty());
  cursor.OnPointerMoved(3500);  // movement restarts the count
  cursor.Tick(6499);
  EXPECT_TRUE(control.calls.empty());
  cursor.Tick(6500);
  EXPECT_EQ(control.calls, (Calls{"hide"}));
  EXPECT_TRUE(cursor.IsAutoHidden());
  cursor.Tick(20000);  // the time is forgotten: hidden once
  EXPECT_EQ(control.calls.size(), 1u);
  cursor.OnPointerMoved(20010);
  EXPECT_EQ(control.calls, (Calls{"hide", "show"}));
  EXPECT_EQ(cursor.LastMoveTime(), 20010u);

  // A delay of 0 turns auto-hide off and shows the cursor again, so no later tick hides it.
  RunMouseTag({{"autohide", "0"}}, input, cursor, 21000);
  EXPECT_EQ(cursor.AutoHideDelay(), 0);
  EXPECT_EQ(control.calls.back(), "show");
  cursor.Tick(90000);
  EXPECT_EQ(control.calls.back(), "show");
}

TEST_F(MouseTagTest, CursorHeldHiddenIsNotShownByMovement) {
  cursor.SetAutoHideDelay(100, 1000);
  cursor.SetHidden(true);
  // An explicit hide overrides auto-hide, so movement does not show the cursor; Reset clears both
  // the delay and the hidden state.
  cursor.OnPointerMoved(1050);
  EXPECT_EQ(control.calls, (Calls{"hide"}));
  cursor.Reset();
  EXPECT_EQ(cursor.AutoHideDelay(), 0);
  EXPECT_FALSE(cursor.IsHidden());
  EXPECT_EQ(control.calls.back(), "show");
}

class HeadlessTest : public ::testing::Test {
 protected:
  // Pumps the queued driver actions into the device, then updates input with the clock moved
  // forward by 16.
  void Frame() {
    driver.Pump();
    input.Update(time += 16);
  }

  std::uint32_t time = 1000;
  CHeadlessInputDevice device{640, 480};
  CVelmoraInput input{device};
  CTextInputQueue text;
  CHeadlessInput driver{input, device, text};
};

TEST_F(HeadlessTest, ClickAtAStagePoint) {
  input.SetScale(2.0f);  // stage twice the window
  // The stage point is divided by the scale and floored, so 101 / 2 becomes client 50, and the
  // game point read back is 100.
  driver.Click(300.0f, 101.0f);
  Frame();
  EXPECT_TRUE(input.IsDown(1));
  EXPECT_FALSE(input.IsDecide(1));
  EXPECT_EQ(input.GamePoint(), (TGamePoint{300.0f, 100.0f}));
  EXPECT_EQ(device.Cursor(), (TClientPoint{150, 50}));
  Frame();
  // Down shows on the first frame, decide on the second, and release on the third.
  EXPECT_TRUE(input.IsDecide(1));
  Frame();
  EXPECT_FALSE(input.IsDown(1));
  EXPECT_EQ(input.GamePoint(), (TGamePoint{300.0f, 100.0f}));  // the pointer stays put
}

TEST_F(HeadlessTest, RightClickMoveAndKeys) {
  driver.RightClick(10.0f, 20.0f);
  Frame();
  EXPECT_TRUE(input.IsDownEdge(2));
  driver.Move(30.0f, 40.0f);
  Frame();
  EXPECT_EQ(input.GamePoint(), (TGamePoint{30.0f, 40.0f}));
  // Moving after the right click does not cancel it; the decide still arrives on the next frame.
  EXPECT_TRUE(input.IsDecide(2));

  ASSERT_TRUE(driver.Key(13));
  Frame();
  EXPECT_TRUE(input.IsDown(13));
  Frame();
  EXPECT_TRUE(input.IsUpEdge(13));

  ASSERT_TRUE(driver.KeyDown(17));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(input.IsDown(17));
  ASSERT_TRUE(driver.KeyUp(17));
  Frame();
  EXPECT_TRUE(input.IsUpEdge(17));

  // Key codes 256 and -1 are refused, while 13 and 17 are accepted.
  EXPECT_FALSE(driver.Key(256));
  EXPECT_FALSE(driver.KeyDown(-1));
}

TEST_F(HeadlessTest, WheelNotchesArriveOnePerFrame) {
  driver.Wheel(2);
  driver.Wheel(-1);
  // PendingNotches reports the net of 2 and -1, yet each notch is delivered on its own frame, in
  // order: two on 136, then one on 137.
  EXPECT_EQ(driver.PendingNotches(), 1);
  const int expected[] = {136, 136, 137};
  for (int code : expected) {
    Frame();
    EXPECT_TRUE(input.IsPush(code)) << code;
    EXPECT_FALSE(input.IsPush(code == 136 ? 137 : 136)) << code;
  }
  Frame();
  EXPECT_FALSE(input.IsPush(136));
  EXPECT_FALSE(input.IsPush(137));
}

TEST_F(HeadlessTest, TextGoesToTheTextQueue) {
  driver.Text("日本語");
  // An empty string adds nothing to the text queue.
  driver.Text("");
  std::string got;
  ASSERT_TRUE(text.Pop(got));
  EXPECT_EQ(got, "日本語");
  EXPECT_FALSE(text.Pop(got));
}

}  // namespace
}  // namespace velmora
