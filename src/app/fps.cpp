/*
 * Implements CFps::Wait. Each call reads the engine clock into now_ and compares the time since
 * base_ with interval_ plus slack_, the fraction of a millisecond carried between frames. A zero
 * base_ means there is no schedule yet, so that call only records one. Sleeping goes through the
 * injected function, or nanosleep by default.
 */
#include "app/fps.h"

#include <time.h>

#include <cmath>

#include "platform/clock.h"

namespace velmora {

namespace {

void SleepMs(std::uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the unslept time back into ts, so a sleep cut short by a signal resumes with
  // only what is left.
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

CFps::CFps(std::uint32_t target, std::function<void(std::uint32_t)> sleep)
    : target_(target == 0 ? 60 : target),
      interval_(1000.0f / static_cast<float>(target_)),
      sleep_(sleep ? std::move(sleep) : SleepMs) {}

void CFps::Wait() {
  now_ = TimeGetTime();
  if (noWait_) {
    base_ = 0;
    late_ = false;
    return;
  }
  if (base_ == 0) {
    base_ = now_;
    late_ = false;
    return;
  }
  const std::uint32_t elapsed = now_ - base_;
  if (elapsed >= 1000) {
    // A stall restarts the schedule instead of bursting to catch up.
    slack_ = 0;
    late_ = false;
    base_ = now_;
    return;
  }
  // At 60 per second interval_ is about 16.67 ms. With slack_ at 0 and 10 ms elapsed, remaining is
  // 6.67, so it sleeps 6 ms and carries what the sleep left over as the next slack_.
  const float remaining = interval_ + slack_ - static_cast<float>(elapsed);
  if (remaining < 0) {
    // Late: the base stays, so the deadline moves one interval per frame.
    slack_ = interval_ + slack_;
    late_ = true;
    return;
  }
  if (remaining < 1) {
    base_ = now_;
    slack_ = remaining;
    late_ = false;
    return;
  }
  sleep_(static_cast<std::uint32_t>(std::floor(remaining)));
  const std::uint32_t after = TimeGetTime();
  slack_ = remaining - static_cast<float>(after - now_);
  base_ = after;
  now_ = after;
  late_ = false;
}

}  // namespace velmora
