#include <gtest/gtest.h>

#include <vector>

#include "app/fps.h"
#include "platform/clock.h"

namespace velmora {
namespace {

// A manual clock whose sleeps advance it, with the sleeps recorded.
struct FpsClock {
  CManualClock clock{1000};
  std::vector<std::uint32_t> sleeps;
  FpsClock() { SetEngineClock(&clock); }
  ~FpsClock() { SetEngineClock(nullptr); }
  CFps Make() {
    return CFps(60, [this](std::uint32_t ms) {
      sleeps.push_back(ms);
      clock.Advance(ms);
    });
  }
};

TEST(Fps, SleepsTheRestOfTheFrameAndCarriesTheFraction) {
  FpsClock t;
  CFps fps = t.Make();
  fps.Wait();  // no schedule yet: the base is set
  EXPECT_EQ(fps.BaseTime(), 1000u);
  t.clock.Advance(5);
  fps.Wait();
  ASSERT_EQ(t.sleeps, std::vector<std::uint32_t>{11});
  EXPECT_FALSE(fps.IsLate());
  EXPECT_NEAR(fps.Slack(), 16.666666f - 5 - 11, 1e-4);
  EXPECT_EQ(fps.BaseTime(), 1016u);
  EXPECT_EQ(fps.Now(), 1016u);
  // The carried 0.67 ms makes the next sleep 16 + 0.67 - 0 -> 17 when no time passed.
  fps.Wait();
  EXPECT_EQ(t.sleeps.back(), 17u);
}

TEST(Fps, LateFramesAreNotDrawnUntilTheScheduleCatchesUp) {
  FpsClock t;
  CFps fps = t.Make();
  fps.Wait();
  t.clock.Advance(40);
  fps.Wait();
  EXPECT_TRUE(fps.IsLate());
  EXPECT_EQ(fps.BaseTime(), 1000u) << "the base stays while late";
  EXPECT_NEAR(fps.Slack(), 16.666666f, 1e-4);
  fps.Wait();  // 40 ms against two intervals (33.3): still late
  EXPECT_TRUE(fps.IsLate());
  fps.Wait();  // three intervals (50): on schedule, sleeps 10
  EXPECT_FALSE(fps.IsLate());
  EXPECT_EQ(t.sleeps, std::vector<std::uint32_t>{10});
}

TEST(Fps, StallsRestartAndNoWaitNeverThrottles) {
  FpsClock t;
  CFps fps = t.Make();
  fps.Wait();
  t.clock.Advance(1500);
  fps.Wait();
  EXPECT_FALSE(fps.IsLate());
  EXPECT_EQ(fps.BaseTime(), 2500u);
  EXPECT_EQ(fps.Slack(), 0.0f);
  EXPECT_TRUE(t.sleeps.empty());

  fps.SetNoWait(true);
  for (int i = 0; i < 3; ++i) fps.Wait();
  EXPECT_TRUE(t.sleeps.empty());
  EXPECT_EQ(fps.BaseTime(), 0u);
  fps.SetNoWait(false);
  fps.Wait();  // a fresh schedule
  EXPECT_EQ(fps.BaseTime(), 2500u);
  EXPECT_TRUE(t.sleeps.empty());
}

}  // namespace
}  // namespace velmora
