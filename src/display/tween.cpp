// Easing curves, TTween stepping, the tween queue and the registry.
#include "display/tween.h"

#include <cmath>
#include <limits>

#include "platform/clock.h"

namespace velmora {

namespace {

// Single-precision constants used in double arithmetic.
constexpr double kHalfPi = 1.5707963705062866;
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kBackDefault = 1.7015800476074219;

// The index is the easing number: 0 is linear and 1 to 30 are the named curves. EaseFromName
// searches only 1 to 30, so index 0 is reached through its fallback.
constexpr std::string_view kEaseNames[] = {
    "",                 "easein_quad",     "easeout_quad",     "easeinout_quad",
    "easein_cubic",     "easeout_cubic",   "easeinout_cubic",  "easein_quart",
    "easeout_quart",    "easeinout_quart", "easein_quint",     "easeout_quint",
    "easeinout_quint",  "easein_expo",     "easeout_expo",     "easeinout_expo",
    "easein_circ",      "easeout_circ",    "easeinout_circ",   "easein_sine",
    "easeout_sine",     "easeinout_sine",  "easein_back",      "easeout_back",
    "easeinout_back",   "easein_elastic",  "easeout_elastic",  "easeinout_elastic",
    "easein_bounce",    "easeout_bounce",  "easeinout_bounce",
};

// Four scaled parabolas over x in 0..1, the last ending on 1. At x = 1: x - 0.9545... =
// 0.04545..., squared times 7.5625 gives 0.015625, and adding 0.984375 gives exactly c.
double BounceOut(double x, double c) {
  if (x < 0.3636363744735718) return c * (7.5625 * x * x);
  if (x < 0.7272727489471436) {
    x -= 0.5454545617103577;
    return c * (7.5625 * x * x + 0.75);
  }
  if (x < 0.9090909361839294) {
    x -= 0.8181818127632141;
    return c * (7.5625 * x * x + 0.9375);
  }
  x -= 0.9545454382896423;
  return c * (7.5625 * x * x + 0.984375);
}

// Amplitude and phase of the elastic curves.
void ElasticShape(double c, double amplitude, double p, double& A, double& s) {
  // With c = 10 and amplitude 0, or amplitude 5 (trunc 10 > 5), A = 10 and s = p/4. With amplitude
  // 20, A = 20 and s = asin(0.5)·p/2π = p/12.
  if (amplitude == 0 || std::trunc(std::fabs(c)) > amplitude) {
    A = c;
    s = p / 4;
  } else {
    A = amplitude;
    s = std::asin(c / amplitude) * p / kTwoPi;
  }
}

}  // namespace

int EaseFromName(std::string_view name) {
  for (int i = 1; i <= 30; ++i) {
    if (kEaseNames[i] == name) return i;
  }
  return 0;
}

// u is the elapsed fraction. h runs 0..2 for the in-out curves, which switch halves at h = 1.
// Example: ease 1, t = 5, d = 10, b = 0, c = 100 gives 25; ease 3 at t = 5 has h = 1 and takes the
// second branch, giving 50.
double Ease(int ease, double t, double b, double c, double d, double overshoot, double period) {
  double u = t / d;
  double h = t / (d / 2);  // the "half" curves
  double v;
  switch (ease) {
    case 1: return c * u * u + b;
    case 2: return -c * u * (u - 2) + b;
    case 3:
      if (h < 1) return c / 2 * h * h + b;
      v = h - 1;
      return -c / 2 * (v * (v - 2) - 1) + b;
    case 4: return c * u * u * u + b;
    case 5: v = u - 1; return c * (v * v * v + 1) + b;
    case 6:
      if (h < 1) return c / 2 * h * h * h + b;
      v = h - 2;
      return c / 2 * (v * v * v + 2) + b;
    case 7: return c * u * u * u * u + b;
    case 8: v = u - 1; return -c * (v * v * v * v - 1) + b;
    case 9:
      if (h < 1) return c / 2 * h * h * h * h + b;
      v = h - 2;
      return -c / 2 * (v * v * v * v - 2) + b;
    case 10: return c * u * u * u * u * u + b;
    case 11: v = u - 1; return c * (v * v * v * v * v + 1) + b;
    case 12:
      if (h < 1) return c / 2 * h * h * h * h * h + b;
      v = h - 2;
      return c / 2 * (v * v * v * v * v + 2) + b;
    // The exact endpoint tests exist because the formulas miss them: at t = 0, ease 13 would give
    // b + c·2^-10 rather than b.
    case 13: return t == 0 ? b : c * std::pow(2.0, 10 * (u - 1)) + b;
    case 14: return t == d ? b + c : c * (1 - std::pow(2.0, -10 * t / d)) + b;
    case 15:
      if (t == 0) return b;
      if (t == d) return b + c;
      if (h < 1) return c / 2 * std::pow(2.0, 10 * (h - 1)) + b;
      return c / 2 * (2 - std::pow(2.0, -10 * (h - 1))) + b;
    case 16: return -c * (std::sqrt(1 - u * u) - 1) + b;
    case 17: v = u - 1; return c * std::sqrt(1 - v * v) + b;
    case 18:
      if (h < 1) return -c / 2 * (std::sqrt(1 - h * h) - 1) + b;
      v = h - 2;
      return c / 2 * (std::sqrt(1 - v * v) + 1) + b;
    case 19: return -c * std::cos(u * kHalfPi) + c + b;
    case 20: return c * std::sin(u * kHalfPi) + b;
    case 21: return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
    case 22: {
      // An overshoot of 0 selects the default constant, so an exact zero overshoot cannot be
      // requested.
      double s = overshoot == 0 ? kBackDefault : overshoot;
      return c * u * u * ((s + 1) * u - s) + b;
    }
    case 23: {
      double s = overshoot == 0 ? kBackDefault : overshoot;
      v = u - 1;
      return c * (v * v * ((s + 1) * v + s) + 1) + b;
    }
    case 24: {
      double s = (overshoot == 0 ? kBackDefault : overshoot) * 1.524999976158142;
      if (h < 1) return c / 2 * (h * h * ((s + 1) * h - s)) + b;
      v = h - 2;
      return c / 2 * (v * v * ((s + 1) * v + s) + 2) + b;
    }
    case 25:
    case 26: {
      if (t == 0) return b;
      if (u == 1) return b + c;
      // Without a period, one is derived from the duration, so the number of oscillations does not
      // change with d.
      double p = period == 0 ? d * 0.30000001192092896 : period;
      double A, s;
      ElasticShape(c, overshoot, p, A, s);
      if (ease == 25) {
        v = u - 1;
        return -(A * std::pow(2.0, 10 * v) * std::sin((v * d - s) * kTwoPi / p)) + b;
      }
      return A * std::pow(2.0, -10 * u) * std::sin((u * d - s) * kTwoPi / p) + c + b;
    }
    case 27: {
      if (t == 0) return b;
      if (h == 2) return b + c;
      double p = period == 0 ? d * 0.45000001788139343 : period;
      double A, s;
      ElasticShape(c, overshoot, p, A, s);
      v = h - 1;
      if (h < 1) return -0.5 * A * std::pow(2.0, 10 * v) * std::sin((v * d - s) * kTwoPi / p) + b;
      return 0.5 * A * std::pow(2.0, -10 * v) * std::sin((v * d - s) * kTwoPi / p) + c + b;
    }
    // Bounce-in mirrors bounce-out: at t = 0 it gives c - BounceOut(1, c) + b = b, and at t = d it
    // gives c - 0 + b.
    case 28: return c - BounceOut((d - t) / d, c) + b;
    case 29: return BounceOut(t / d, c) + b;
    case 30:
      // Each half plays a full bounce on doubled time at half the change; the second half is
      // lifted by c/2 so the two halves meet.
      if (t < d / 2) return (c - BounceOut((d - 2 * t) / d, c)) * 0.5 + b;
      return BounceOut((2 * t - d) / d, c) * 0.5 + c * 0.5 + b;
    // Linear, for ease 0 and any number outside 1..30.
    default: return c * t / d + b;
  }
}

// ---------------------------------------------------------------- TTween

namespace {

// float: single precision; int: truncated toward zero (saturating, NaN as 0).
void Convert(double value, float& out) { out = static_cast<float>(value); }
// 2.9 gives 2, -2.9 gives -2, 1e20 gives INT_MAX, and NaN gives 0.
void Convert(double value, int& out) {
  double t = std::trunc(value);
  if (std::isnan(t)) t = 0;
  if (t < std::numeric_limits<int>::min()) t = std::numeric_limits<int>::min();
  if (t > std::numeric_limits<int>::max()) t = std::numeric_limits<int>::max();
  out = static_cast<int>(t);
}

}  // namespace

template <typename T>
void TTween<T>::Apply(double value) {
  // Without a setter the tween still advances and finishes; only the value is not delivered.
  if (!setter_) return;
  T converted;
  Convert(value, converted);
  setter_(converted);
}

template <typename T>
void TTween<T>::RunCompletion() {
  // Taken out first: it runs once even if it reaches this tween again.
  std::function<void()> action = std::move(completion_);
  // Explicitly cleared because a moved-from std::function is left in a valid but unspecified
  // state.
  completion_ = nullptr;
  if (action) action();
}

// The first Step fixes the timeline: now 1000, delay 200, duration 500 gives start 1200 and end
// 1700; at now 1450, t = 250 of d = 500.
template <typename T>
bool TTween<T>::Step(std::uint32_t now) {
  if (finished_) return true;
  if (!started_) {
    started_ = true;
    startTime_ = now + delay_;
    endTime_ = startTime_ + duration_;
  }
  // During the delay, including now equal to the start, the start value is applied.
  if (now <= startTime_) {
    Apply(from_);
    return false;
  }
  if (now >= endTime_) {
    // With no loops or reversals left, the final value is applied and true is returned so the
    // owner destroys the tween.
    if (loop_ == 0 && yoyo_ == 0) {
      Apply(to_);
      finished_ = true;
      RunCompletion();
      return true;
    }
    // The time past the end carries into the next cycle: end 1700, now 1720, loop delay 0 gives
    // start 1680 and end 2180, so t = 40. An overshoot of a full duration or more is dropped.
    std::uint32_t overshoot = now - endTime_;
    if (overshoot >= duration_) overshoot = 0;
    startTime_ = now + static_cast<std::uint32_t>(loopDelay_) - overshoot;
    endTime_ = startTime_ + duration_;
    // Loops come before reversals; -1 repeats forever. A loop replays the same ends, while a
    // reversal swaps from_ and to_ and flips reversed_.
    if (loop_ != 0) {
      if (loop_ != -1) --loop_;
    } else {
      if (yoyo_ != -1) --yoyo_;
      std::swap(from_, to_);
      reversed_ = !reversed_;
    }
    // During the loop delay the new cycle's start value is held.
    if (now <= startTime_) {
      Apply(from_);
      return false;
    }
  }
  double t = static_cast<double>(now - startTime_);
  double d = static_cast<double>(duration_);
  Apply(Ease(ease_, t, from_, to_ - from_, d, overshoot_, period_));
  return false;
}

template <typename T>
void TTween<T>::Finish() {
  // A second Finish does nothing, so the completion runs at most once. Example: yoyo_ 1 applies
  // from_ and yoyo_ 2 applies to_; loop_ is not taken into account.
  if (finished_) return;
  // The value the remaining reversals would end on.
  Apply((yoyo_ > 0 && yoyo_ % 2 == 1) ? from_ : to_);
  finished_ = true;
  RunCompletion();
}

// The template bodies live here and the header declares them extern, so only float and int tweens
// can be used.
template class TTween<float>;
template class TTween<int>;

// ---------------------------------------------------------------- queue

bool CTweenQueue::Step(std::uint32_t now) {
  // A tween that ends is popped and the next one is stepped with the same now, so several short
  // tweens can finish within one frame. finished_ is checked after each Step because a completion
  // action may Stop or Finish this queue.
  while (!finished_ && !tweens_.empty()) {
    if (!tweens_.front()->Step(now)) {
      if (!finished_) return false;
      break;
    }
    if (finished_) break;  // ended from inside the step: cleared below
    tweens_.pop_front();
  }
  // The queue's completion runs here only when the tweens ran out on their own: Stop has cleared
  // it and Finish has already run it.
  if (!finished_) {
    // Ran out by itself.
    finished_ = true;
    RunCompletion();
  }
  // The tweens are destroyed only here, after no tween of this queue is executing.
  tweens_.clear();
  return true;
}

void CTweenQueue::Stop() {
  if (finished_) return;
  finished_ = true;
  completion_ = nullptr;
  for (std::size_t i = 0; i < tweens_.size(); ++i) tweens_[i]->Stop();
}

void CTweenQueue::Finish() {
  if (finished_) return;
  finished_ = true;
  // The index loop rereads the size, so it stays valid if an action adds to this deque, which
  // would invalidate deque iterators.
  for (std::size_t i = 0; i < tweens_.size(); ++i) tweens_[i]->Finish();
  RunCompletion();
}

void CTweenQueue::RunCompletion() {
  std::function<void()> action = std::move(completion_);
  completion_ = nullptr;
  if (action) action();
}

// ---------------------------------------------------------------- registry

TweenKey CTweenRegistry::AddTween(std::unique_ptr<ITween> tween) {
  // On wrap, UINT32_MAX + 1 gives 0, which is skipped to 1.
  if (++lastKey_ == 0) ++lastKey_;  // 0 is never a key
  (stepping_ ? pending_ : tweens_)[lastKey_] = std::move(tween);
  return lastKey_;
}

ITween* CTweenRegistry::FindTween(TweenKey key) {
  if (auto it = tweens_.find(key); it != tweens_.end()) return it->second.get();
  if (auto it = pending_.find(key); it != pending_.end()) return it->second.get();
  return nullptr;
}

void CTweenRegistry::StepTweens(std::uint32_t now) {
  // A completion action calling StepTweens returns at once, so the map is never iterated twice.
  if (stepping_) return;  // an action cannot step the registry it runs in
  stepping_ = true;
  for (auto it = tweens_.begin(); it != tweens_.end();) {
    // Stopped and finished TTweens and queues return true here and are erased in the same pass.
    if (it->second->Step(now)) {
      it = tweens_.erase(it);
    } else {
      ++it;
    }
  }
  stepping_ = false;
  // Tweens added during the pass join only now, so their first Step comes with the next frame.
  for (auto& [key, tween] : pending_) tweens_[key] = std::move(tween);
  pending_.clear();
}

void CTweenRegistry::StepTweens() { StepTweens(TimeGetTime()); }

void CTweenRegistry::DropAll() {
  pending_.clear();  // never stepped yet, so none of them is running now
  // Stopped tweens the loop has yet to reach are erased in this pass; those already passed are
  // erased on the next StepTweens.
  if (stepping_) {
    // The stepping loop holds an iterator into the map.
    for (auto& [key, tween] : tweens_) tween->Stop();
  } else {
    tweens_.clear();
  }
}

}  // namespace velmora
