/*
 * Millisecond time read from CLOCK_MONOTONIC relative to the moment the monotonic clock is built,
 * plus a process-wide pointer that replaces it in EngineClock while set.
 */
#include "platform/clock.h"

#include <time.h>

namespace velmora {

namespace {

std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

IClock* g_clock = nullptr;

}  // namespace

CMonotonicClock::CMonotonicClock() : originMs_(MonotonicMs()) {}

std::uint32_t CMonotonicClock::NowMs() {
  // The +1 makes the first read 1; the cast wraps at 2^32, and a wrap onto 0 reads as 1.
  auto ms = static_cast<std::uint32_t>(MonotonicMs() - originMs_ + 1);
  return ms ? ms : 1;
}

IClock& EngineClock() {
  static CMonotonicClock monotonic;
  return g_clock ? *g_clock : monotonic;
}

void SetEngineClock(IClock* clock) { g_clock = clock; }

}  // namespace velmora
