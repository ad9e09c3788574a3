// CFps: the 60-per-second frame limiter. It sleeps away the rest of a frame
// (the fraction carried as slack), marks frames that are behind schedule as
// late (stepped but not drawn), restarts after a stall of a second or more,
// and does not throttle at all while the scenario is skipped.
#pragma once

#include <cstdint>
#include <functional>

namespace velmora {

class CFps {
 public:
  // `sleep` waits the given milliseconds (tests pass one that moves a manual
  // clock); the clock is the engine clock.
  explicit CFps(std::uint32_t target = 60, std::function<void(std::uint32_t)> sleep = {});

  void Wait();
  std::uint32_t Now() const { return now_; }
  bool IsLate() const { return late_; }
  void SetNoWait(bool noWait) { noWait_ = noWait; }
  bool GetNoWait() const { return noWait_; }
  float Interval() const { return interval_; }
  float Slack() const { return slack_; }
  std::uint32_t BaseTime() const { return base_; }

 private:
  std::uint32_t target_;
  float interval_;
  std::uint32_t now_ = 0;
  std::uint32_t base_ = 0;
  float slack_ = 0;
  bool late_ = false;
  bool noWait_ = false;
  std::function<void(std::uint32_t)> sleep_;
};

}  // namespace velmora
