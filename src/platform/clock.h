// The engine's millisecond clock. Everything that measures time (frames,
// tweens, sounds, input repeat) reads it through EngineClock(), so tests and
// headless runs can substitute a virtual clock.
#pragma once

#include <cstdint>

namespace velmora {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds, 32-bit and wrapping, never 0.
  virtual std::uint32_t NowMs() = 0;
};

// CLOCK_MONOTONIC in milliseconds, offset so that the first read is 1.
class CMonotonicClock final : public IClock {
 public:
  CMonotonicClock();
  std::uint32_t NowMs() override;

 private:
  std::uint64_t originMs_;
};

// A clock moved by hand: tests and the headless runner advance it.
class CManualClock final : public IClock {
 public:
  explicit CManualClock(std::uint32_t start = 1) : now_(start ? start : 1) {}
  std::uint32_t NowMs() override { return now_; }
  void Set(std::uint32_t ms) { now_ = ms ? ms : 1; }
  void Advance(std::uint32_t ms) { Set(now_ + ms); }

 private:
  std::uint32_t now_;
};

// The process's clock; a monotonic clock unless replaced. The replacement
// must outlive its use; passing nullptr restores the monotonic clock.
IClock& EngineClock();
void SetEngineClock(IClock* clock);

inline std::uint32_t TimeGetTime() { return EngineClock().NowMs(); }

}  // namespace velmora
