// Tweens: ITween, the value tween TTween with its thirty easing curves, delay,
// loops and back-and-forth play, the sequential CTweenQueue, and the registry
// that the frame loop steps once per frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace velmora {

using TweenKey = std::uint32_t;

class ITween {
 public:
  virtual ~ITween() = default;
  // Advances to the absolute time `now` (ms) and applies the value; true
  // once the tween is done (its owner then destroys it).
  virtual bool Step(std::uint32_t now) = 0;
  // Ends where it is: no value, no completion action.
  virtual void Stop() = 0;
  // Applies the final value and runs the completion action (once).
  virtual void Finish() = 0;
};

// Easing number of an `ease` name; 0 (linear) for a missing or unknown name.
int EaseFromName(std::string_view name);
// The eased value at time t of d for start b and change c.
double Ease(int ease, double t, double b, double c, double d, double overshoot, double period);

template <typename T>
class TTween final : public ITween {
 public:
  using Setter = std::function<void(T)>;

  TTween(Setter setter, float from, float to, std::uint32_t duration, std::uint32_t delay)
      : from_(from), to_(to), duration_(duration), delay_(delay), setter_(std::move(setter)) {}

  bool Step(std::uint32_t now) override;
  void Stop() override { finished_ = true; }
  void Finish() override;

  void SetEase(int ease) { ease_ = (ease >= 1 && ease <= 30) ? ease : 0; }
  void SetOvershoot(double overshoot) { overshoot_ = overshoot; }
  void SetPeriod(double period) { period_ = period; }
  void SetLoop(std::int32_t count) { loop_ = count; }
  void SetYoyo(std::int32_t count) { yoyo_ = count; }
  void SetLoopDelay(std::int32_t ms) { loopDelay_ = ms; }
  void SetCompletion(std::function<void()> action) { completion_ = std::move(action); }

  bool IsFinished() const { return finished_; }
  bool IsReversed() const { return reversed_; }
  double GetFrom() const { return from_; }
  double GetTo() const { return to_; }
  std::int32_t GetLoop() const { return loop_; }
  std::int32_t GetYoyo() const { return yoyo_; }

 private:
  void Apply(double value);
  void RunCompletion();

  std::int32_t ease_ = 0;
  double overshoot_ = 0;
  double period_ = 0;
  double from_;
  double to_;
  std::uint32_t duration_;
  std::uint32_t delay_;
  std::uint32_t startTime_ = 0;
  std::uint32_t endTime_ = 0;
  std::int32_t loop_ = 0;
  std::int32_t yoyo_ = 0;
  std::int32_t loopDelay_ = 0;
  bool reversed_ = false;
  Setter setter_;
  std::function<void()> completion_;
  bool finished_ = false;
  bool started_ = false;  // the start time is set (it may itself wrap to 0)
};

extern template class TTween<float>;
extern template class TTween<int>;

// Runs its tweens one after another; done when empty. Stop and Finish only
// mark: the tweens are destroyed by the next Step, so an action that ends the
// queue from inside a running tween never destroys that tween under it.
class CTweenQueue final : public ITween {
 public:
  void Add(std::unique_ptr<ITween> tween) { tweens_.push_back(std::move(tween)); }
  std::size_t Size() const { return tweens_.size(); }
  // Runs once when the whole queue has run out or is finished (after the
  // completions of its tweens); never after Stop.
  void SetCompletion(std::function<void()> action) { completion_ = std::move(action); }
  bool Step(std::uint32_t now) override;
  void Stop() override;
  void Finish() override;

 private:
  void RunCompletion();

  std::deque<std::unique_ptr<ITween>> tweens_;
  std::function<void()> completion_;
  bool finished_ = false;
};

// Every running tween, by key. While it is being stepped new tweens wait in
// the pending map and start with the next frame.
class CTweenRegistry {
 public:
  TweenKey AddTween(std::unique_ptr<ITween> tween);
  // Main map first, then the pending map; null when gone.
  ITween* FindTween(TweenKey key);
  void StepTweens(std::uint32_t now);
  // The per-frame entry point on the engine clock.
  void StepTweens();
  // Ends every tween where it is, without final values or completion
  // actions (a reset or a load). Called while stepping, the tweens are
  // stopped at once and removed by the stepping loop.
  void DropAll();
  std::size_t Count() const { return tweens_.size() + pending_.size(); }

 private:
  std::unordered_map<TweenKey, std::unique_ptr<ITween>> tweens_;
  std::unordered_map<TweenKey, std::unique_ptr<ITween>> pending_;
  TweenKey lastKey_ = 0;
  bool stepping_ = false;
};

}  // namespace velmora
