/*
 * Unit tests for the tween core: easing names and curves, single TTween runs, CTweenQueue ordering
 * and CTweenRegistry stepping. Each tween is driven by Step(now) with absolute millisecond times.
 * The first step starts it and holds it at from, later steps apply eased values, and Step returns
 * true once it has ended. A Probe keeps every applied value and counts completion calls, so tests
 * check both the motion and whether completion ran. The registry tests cover completion actions
 * that add, finish, stop or drop tweens while the registry is stepping.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "display/tween.h"
#include "platform/clock.h"

namespace velmora {
namespace {

// Only exact lower-case names map to curve numbers. Empty, differently cased or unlisted names
// such as linear give 0.
TEST(Easing, NamesMapToNumbers) {
  EXPECT_EQ(EaseFromName("easein_quad"), 1);
  EXPECT_EQ(EaseFromName("easeinout_sine"), 21);
  EXPECT_EQ(EaseFromName("easeinout_bounce"), 30);
  EXPECT_EQ(EaseFromName(""), 0);
  EXPECT_EQ(EaseFromName("EaseIn_Quad"), 0);
  EXPECT_EQ(EaseFromName("linear"), 0);
}

// Ease takes the curve, t, b, c and d, then two more parameters passed as 0 here. With d = 1000,
// curve 0 at 250 gives 0.25, curve 1 at 500 gives 0.5² = 0.25, and curve 2 gives 1 - 0.25 = 0.75.
TEST(Easing, CurvesAtChosenPoints) {
  // b = 0, c = 1, d = 1000; t in milliseconds.
  struct Case {
    int ease;
    double t, value;
  } cases[] = {
      {0, 250, 0.25},          {1, 500, 0.25},          {2, 500, 0.75},
      {3, 250, 0.125},         {3, 750, 0.875},         {4, 500, 0.125},
      {5, 500, 0.875},         {6, 250, 0.0625},        {7, 500, 0.0625},
      {8, 500, 0.9375},        {9, 750, 0.96875},       {10, 500, 0.03125},
      {11, 500, 0.96875},      {12, 250, 0.015625},     {13, 0, 0},
      {13, 500, 0.03125},      {14, 500, 0.96875},      {14, 1000, 1},
      {15, 500, 0.5},          {15, 0, 0},              {16, 500, 0.1339746},
      {17, 500, 0.8660254},    {18, 250, 0.0669873},    {19, 500, 0.2928932},
      {20, 500, 0.7071068},    {21, 500, 0.5},          {22, 500, -0.0876975},
      {23, 500, 1.0876975},    {24, 500, 0.5},          {25, 500, -0.015625},
      {25, 1000, 1},           {26, 500, 1.015625},     {26, 0, 0},
      {27, 250, 0.0119694},    {27, 1000, 1},           {28, 500, 0.234375},
      {29, 500, 0.765625},     {29, 1000, 1},           {30, 250, 0.1171875},
      {30, 750, 0.8828125},
  };
  for (const Case& c : cases) {
    // The curve number and time label a failure, and 1e-5 allows for floating-point rounding.
    EXPECT_NEAR(Ease(c.ease, c.t, 0, 1, 1000, 0, 0), c.value, 1e-5) << c.ease << "@" << c.t;
  }
  // Exact ends where the curve promises them.
  EXPECT_EQ(Ease(14, 1000, 3, 7, 1000, 0, 0), 10.0);
  EXPECT_EQ(Ease(13, 0, 3, 7, 1000, 0, 0), 3.0);
  // Back in dips about 0.1 c below the start near u = 0.42.
  double low = 1;
  // Samples curve 22 every 10 ms to find its lowest value.
  for (int t = 0; t <= 1000; t += 10) low = std::min(low, Ease(22, t, 0, 1, 1000, 0, 0));
  EXPECT_NEAR(low, -0.1, 0.005);
  // A larger overshoot dips deeper; an amplitude above |c| changes the wave.
  EXPECT_LT(Ease(22, 420, 0, 1, 1000, 3, 0), Ease(22, 420, 0, 1, 1000, 0, 0));
  EXPECT_NE(Ease(26, 500, 0, 1, 1000, 2, 0), Ease(26, 500, 0, 1, 1000, 0, 0));
}

// Records every value a tween applies.
struct Probe {
  std::vector<float> values;
  int completions = 0;
  // -999 marks that nothing was applied, which no tween in these tests produces.
  float Last() const { return values.empty() ? -999 : values.back(); }
};

// The setter and completion capture the probe by reference, so the probe must outlive the tween.
std::unique_ptr<TTween<float>> MakeTween(Probe& p, float from, float to, std::uint32_t duration,
                                         std::uint32_t delay = 0) {
  auto t = std::make_unique<TTween<float>>([&p](float v) { p.values.push_back(v); }, from, to,
                                           duration, delay);
  t->SetCompletion([&p] { ++p.completions; });
  return t;
}

// Curve 1 over 1000 ms gives 0.25 at 1500, half the run. A step past the end at 2100 lands on 1
// and completes once. After that, Step keeps returning true and Finish applies and completes
// nothing more.
TEST(Tween, LinearRunAndCompletion) {
  Probe p;
  auto t = MakeTween(p, 0, 1, 1000);
  t->SetEase(1);
  EXPECT_FALSE(t->Step(1000));  // starts: held at from
  EXPECT_EQ(p.Last(), 0);
  EXPECT_FALSE(t->Step(1500));
  EXPECT_FLOAT_EQ(p.Last(), 0.25f);
  EXPECT_TRUE(t->Step(2100));
  EXPECT_EQ(p.Last(), 1);
  EXPECT_EQ(p.completions, 1);
  std::size_t n = p.values.size();
  EXPECT_TRUE(t->Step(3000));  // finished: nothing more
  t->Finish();
  EXPECT_EQ(p.values.size(), n);
  EXPECT_EQ(p.completions, 1);
}

// The 500 ms delay counts from the start step, so the value stays 10 through 1500. The 1000 ms run
// from 1500 is then halfway at 2000, giving 15.
TEST(Tween, DelayHoldsTheStartValue) {
  Probe p;
  auto t = MakeTween(p, 10, 20, 1000, 500);
  t->Step(1000);
  t->Step(1400);
  t->Step(1500);
  EXPECT_EQ(p.values, (std::vector<float>{10, 10, 10}));
  t->Step(2000);
  EXPECT_FLOAT_EQ(p.Last(), 15);
}

// SetLoop(2) gives three runs with 100 ms gaps. Run 1 spans 1000–2000, and the step 10 ms late
// still lets run 2 begin at 2100 and end at 3100. Run 3 begins at 3200 and ends at 4200. GetLoop
// counts down the runs left, and completion waits for the last.
TEST(Tween, LoopWithLoopDelayRunsThreeTimes) {
  Probe p;
  auto t = MakeTween(p, 0, 100, 1000);
  t->SetLoop(2);
  t->SetLoopDelay(100);
  t->Step(1000);
  EXPECT_FALSE(t->Step(2010));  // end of run 1, 10 ms late: next run starts at 2100
  EXPECT_EQ(p.Last(), 0);
  EXPECT_EQ(t->GetLoop(), 1);
  EXPECT_FALSE(t->Step(2100));
  EXPECT_EQ(p.Last(), 0);
  EXPECT_FALSE(t->Step(2600));
  EXPECT_FLOAT_EQ(p.Last(), 50);
  EXPECT_FALSE(t->Step(3100));  // end of run 2: run 3 starts at 3200
  EXPECT_EQ(t->GetLoop(), 0);
  EXPECT_FALSE(t->Step(3700));
  // Run 3 started at 3200, so 3700 is its midpoint.
  EXPECT_FLOAT_EQ(p.Last(), 50);
  EXPECT_EQ(p.completions, 0);
  EXPECT_TRUE(t->Step(4200));
  EXPECT_EQ(p.Last(), 100);
  EXPECT_EQ(p.completions, 1);
}

// Lateness shorter than the duration is absorbed: at 1130 run 2 counts from 1100, so 1150 is
// halfway, 50. At 1300 the tween is 200 ms late, so run 2 starts then and 1350 is halfway.
TEST(Tween, LatenessAbsorbedOnlyBelowTheDuration) {
  Probe p;
  auto t = MakeTween(p, 0, 100, 100);
  t->SetLoop(1);
  t->Step(1000);
  t->Step(1130);  // 30 ms late: the next run is counted from 1100
  t->Step(1150);
  EXPECT_FLOAT_EQ(p.Last(), 50);

  Probe q;
  auto u = MakeTween(q, 0, 100, 100);
  u->SetLoop(1);
  u->Step(1000);
  u->Step(1300);  // 200 ms late, not below the duration: starts now
  EXPECT_EQ(q.Last(), 0);
  u->Step(1350);
  EXPECT_FLOAT_EQ(q.Last(), 50);
}

// yoyo=1 reverses once at 2000 and then runs from 100 back to 10, with 55 at 2500. The table calls
// Finish in each phase: the tween lands on the value its pending reversals lead to, completes once
// and reports ended after.
TEST(Tween, YoyoPlaysBackAndFinishValues) {
  Probe p;
  auto t = MakeTween(p, 10, 100, 1000);
  t->SetYoyo(1);
  t->Step(1000);
  t->Step(2000);  // reverses
  EXPECT_TRUE(t->IsReversed());
  EXPECT_EQ(p.Last(), 100);
  t->Step(2500);
  EXPECT_FLOAT_EQ(p.Last(), 55);
  EXPECT_TRUE(t->Step(3000));
  EXPECT_EQ(p.Last(), 10);

  struct Case {
    int yoyo;
    std::uint32_t finishAt;
    float expected;
  } cases[] = {
      {1, 1500, 10},   // forward run, one reversal pending: ends on from
      {1, 2500, 10},   // backward run: from and to already swapped
      {2, 1500, 100},  // two reversals pending: ends on to
      {0, 1500, 100},
  };
  for (const Case& c : cases) {
    Probe q;
    auto u = MakeTween(q, 10, 100, 1000);
    u->SetYoyo(c.yoyo);
    u->Step(1000);
    // Cases after 2000 first step through the reversal.
    if (c.finishAt > 2000) u->Step(2000);
    u->Step(c.finishAt);
    u->Finish();
    EXPECT_EQ(q.Last(), c.expected) << c.yoyo << "@" << c.finishAt;
    EXPECT_EQ(q.completions, 1);
    EXPECT_TRUE(u->Step(c.finishAt + 1));
  }
}

// Stop ends the tween with no value and no completion, and a later Finish does nothing. A
// zero-length tween starts on its first step, then on the next jumps to 5 and completes.
TEST(Tween, StopAppliesNothingAndZeroDurationJumps) {
  Probe p;
  auto t = MakeTween(p, 0, 1, 1000);
  t->Step(1000);
  std::size_t n = p.values.size();
  t->Stop();
  EXPECT_TRUE(t->Step(1500));
  t->Finish();
  EXPECT_EQ(p.values.size(), n);
  EXPECT_EQ(p.completions, 0);

  Probe z;
  auto u = MakeTween(z, 0, 5, 0);
  EXPECT_FALSE(u->Step(1000));
  EXPECT_TRUE(u->Step(1001));
  EXPECT_EQ(z.Last(), 5);
  EXPECT_EQ(z.completions, 1);
}

// The eased value is truncated toward zero: -5.5 becomes -5 and 5.5 becomes 5.
TEST(Tween, IntegerTweenTruncatesTowardZero) {
  std::vector<int> values;
  TTween<int> t([&](int v) { values.push_back(v); }, 0, -11, 1000, 0);
  t.Step(1000);
  t.Step(1500);
  EXPECT_EQ(values.back(), -5);  // -5.5
  TTween<int> up([&](int v) { values.push_back(v); }, 0, 11, 1000, 0);
  up.Step(1000);
  up.Step(1500);
  EXPECT_EQ(values.back(), 5);
}

// Only the head tween is stepped, so b's from is not applied until a ends. At 1100, b is started
// in that same call and its 20 ms delay counts from 1100. Its 100 ms run spans 1120–1220 and is
// halfway at 1170. An empty queue reports done.
TEST(TweenQueue, RunsInOrderAndStartsTheNextInTheSameFrame) {
  Probe a, b;
  CTweenQueue queue;
  queue.Add(MakeTween(a, 0, 10, 100));
  queue.Add(MakeTween(b, 50, 60, 100, 20));
  EXPECT_FALSE(queue.Step(1000));
  EXPECT_TRUE(b.values.empty());  // not its turn: from is not set yet
  EXPECT_FALSE(queue.Step(1100));  // a ends; b starts now, its delay from 1100
  EXPECT_EQ(a.Last(), 10);
  EXPECT_EQ(b.Last(), 50);
  EXPECT_EQ(queue.Size(), 1u);
  queue.Step(1170);
  EXPECT_FLOAT_EQ(b.Last(), 55);
  EXPECT_TRUE(queue.Step(1220));
  EXPECT_EQ(b.Last(), 60);
  EXPECT_TRUE(CTweenQueue().Step(1));  // empty: done
}

// Finish completes every queued tween on its to value, including one never started. Stop on an
// unstarted queue applies nothing, and a later Finish gives no completion.
TEST(TweenQueue, FinishAndStopReachEveryTween) {
  Probe a, b;
  CTweenQueue queue;
  queue.Add(MakeTween(a, 0, 10, 100));
  queue.Add(MakeTween(b, 50, 60, 100));
  queue.Step(1000);
  queue.Finish();
  EXPECT_EQ(a.Last(), 10);
  EXPECT_EQ(b.Last(), 60);
  EXPECT_EQ(a.completions + b.completions, 2);
  EXPECT_TRUE(queue.Step(1001));

  Probe c;
  CTweenQueue stopped;
  stopped.Add(MakeTween(c, 0, 10, 100));
  stopped.Stop();
  EXPECT_TRUE(c.values.empty());
  stopped.Finish();  // already ended
  EXPECT_EQ(c.completions, 0);
}

// The head's completion calls Finish and Stop on its own queue while the queue is stepping it.
// Finish still brings b to 60 with one completion, and the queue ends empty.
TEST(TweenQueue, ActionThatEndsItsOwnQueueDoesNotDestroyTheRunningTween) {
  Probe a, b;
  CTweenQueue queue;
  auto first = MakeTween(a, 0, 10, 100);
  first->SetCompletion([&] {
    ++a.completions;
    queue.Finish();  // from inside the queue's own step
    queue.Stop();
  });
  queue.Add(std::move(first));
  queue.Add(MakeTween(b, 50, 60, 100));
  queue.Step(1000);
  EXPECT_TRUE(queue.Step(1100));
  EXPECT_EQ(a.completions, 1);
  EXPECT_EQ(b.Last(), 60);
  EXPECT_EQ(b.completions, 1);
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(TweenQueue, CompletionRunsOnceWhenTheWholeQueueEnds) {
  // By running out, by Finish (after the tweens' own), never after Stop.
  struct Case {
    const char* how;
    int completions;
  };
  for (const Case& c : {Case{"run out", 1}, Case{"finish", 1}, Case{"stop", 0}}) {
    Probe a, b;
    std::vector<std::string> order;
    CTweenQueue queue;
    auto first = MakeTween(a, 0, 10, 100);
    first->SetCompletion([&] { order.push_back("a"); });
    queue.Add(std::move(first));
    queue.Add(MakeTween(b, 50, 60, 100));
    queue.SetCompletion([&] { order.push_back("queue"); });
    EXPECT_FALSE(queue.Step(1000));
    EXPECT_FALSE(queue.Step(1100));  // a is done, b runs: not yet
    EXPECT_EQ(order, std::vector<std::string>{"a"}) << c.how;
    if (std::string(c.how) == "finish") queue.Finish();
    if (std::string(c.how) == "stop") queue.Stop();
    EXPECT_TRUE(queue.Step(1200));
    EXPECT_TRUE(queue.Step(1300));
    // An extra Finish after the queue has ended must not run its completion again.
    queue.Finish();
    int completions = static_cast<int>(std::count(order.begin(), order.end(), "queue"));
    EXPECT_EQ(completions, c.completions) << c.how;
    if (c.completions) {
      EXPECT_EQ(order.back(), "queue") << c.how;
    }
  }
}

// DropAll clears the count and ends both tweens without completing them, so a stays at its start
// value 0.
TEST(TweenRegistry, DropAllEndsEveryTweenWithoutItsCompletion) {
  CTweenRegistry registry;
  Probe a, b, p;
  registry.AddTween(MakeTween(a, 0, 10, 100));
  registry.AddTween(MakeTween(b, 0, 10, 100));
  registry.StepTweens(1000);
  registry.DropAll();
  EXPECT_EQ(registry.Count(), 0u);
  registry.StepTweens(1200);
  EXPECT_EQ(a.Last(), 0);
  EXPECT_EQ(a.completions + b.completions, 0);

  // From a completion action while the registry steps: the tweens still
  // stepping and the ones just made are dropped too, none of them completes.
  Probe c, d;
  // kc runs 1000 ms, so it is still moving when first completes at 2100.
  TweenKey kc = registry.AddTween(MakeTween(c, 0, 10, 1000));
  auto first = MakeTween(p, 0, 1, 100);
  first->SetCompletion([&] {
    registry.AddTween(MakeTween(d, 0, 10, 100));
    registry.DropAll();
  });
  registry.AddTween(std::move(first));
  registry.StepTweens(2000);
  registry.StepTweens(2100);
  // Stopped at once; removed by this step or, when stepped before the
  // action ran, by the next one.
  if (ITween* tween = registry.FindTween(kc)) {
    EXPECT_TRUE(tween->Step(2150));
  }
  registry.StepTweens(2200);
  EXPECT_EQ(registry.Count(), 0u);
  EXPECT_TRUE(d.values.empty());
  EXPECT_EQ(c.completions + d.completions, 0);
  // c never reached its to value 10, so it was stopped rather than finished.
  EXPECT_LT(c.Last(), 10);
}

// A tween added from a completion gets the next key and waits in a pending map. FindTween and
// Count see it, but it is first stepped, and so first set to 5, only in the following StepTweens.
TEST(TweenRegistry, PendingTweensStartNextFrame) {
  CTweenRegistry registry;
  Probe a, b;
  TweenKey late = 0;
  auto first = MakeTween(a, 0, 1, 100);
  first->SetCompletion([&] {
    late = registry.AddTween(MakeTween(b, 5, 6, 100));
    EXPECT_NE(registry.FindTween(late), nullptr);  // found in the pending map
  });
  TweenKey k1 = registry.AddTween(std::move(first));
  registry.StepTweens(1000);
  registry.StepTweens(1100);
  EXPECT_EQ(late, k1 + 1);
  EXPECT_TRUE(b.values.empty());  // not stepped in the frame that made it
  EXPECT_EQ(registry.FindTween(k1), nullptr);
  EXPECT_EQ(registry.Count(), 1u);
  registry.StepTweens(1200);
  EXPECT_EQ(b.Last(), 5);
}

// Inside a completion, Finish on another tween completes it at once on 1, and Stop ends another
// without completion. Finish on the running tween itself does nothing, and the nested StepTweens
// is ignored. The registry removes all of them by the next step.
TEST(TweenRegistry, ActionsStoppingOtherTweensLeaveThemToTheRegistry) {
  CTweenRegistry registry;
  Probe a, b, c;
  TweenKey kb = registry.AddTween(MakeTween(b, 0, 1, 1000));
  TweenKey kc = registry.AddTween(MakeTween(c, 0, 1, 1000));
  auto first = MakeTween(a, 0, 1, 100);
  TweenKey ka = 0;
  first->SetCompletion([&] {
    registry.FindTween(kb)->Finish();
    registry.FindTween(kc)->Stop();
    registry.FindTween(ka)->Finish();  // itself: already finished
    registry.StepTweens(5000);         // ignored while stepping
  });
  ka = registry.AddTween(std::move(first));
  registry.StepTweens(1000);
  registry.StepTweens(1100);
  EXPECT_EQ(b.Last(), 1);
  EXPECT_EQ(b.completions, 1);
  EXPECT_EQ(c.completions, 0);
  registry.StepTweens(1200);
  EXPECT_EQ(registry.Count(), 0u);
}

// StepTweens without a time reads the engine clock. The tween starts at 1000, and 250 ms of its
// 1000 ms run gives 25. The clock is set back to null at the end.
TEST(TweenRegistry, StepsOnTheEngineClock) {
  CManualClock clock(1000);
  SetEngineClock(&clock);
  CTweenRegistry registry;
  Probe p;
  registry.AddTween(MakeTween(p, 0, 100, 1000));
  registry.StepTweens();
  clock.Advance(250);
  registry.StepTweens();
  EXPECT_FLOAT_EQ(p.Last(), 25);
  SetEngineClock(nullptr);
}

}  // namespace
}  // namespace velmora
