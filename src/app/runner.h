// The frame loop: events, the wait for the frame's time, the engine frame,
// drawing, -shot pictures; on a virtual clock (headless, deterministic, with
// timed input) or in a window on the real clock at 60 frames a second.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "host/dynamic_variables.h"

namespace velmora {

class IEngine;
class CHeadlessInput;
class CInputBase;
class CManualClock;

// A headless frame that runs this many run-loop steps (about as many blocks)
// without reaching a wait is taken for an endless loop and ends the run; a
// windowed game has no limit.
inline constexpr std::int64_t kHeadlessBlockBudget = 1'000'000;

// -shot N:FILE: the stage picture after frame N has been drawn.
struct StageShot {
  std::int64_t frame = 0;
  std::string file;  // an operating-system path
};

struct RunnerOptions {
  bool headless = true;
  std::int64_t maxFrames = -1;     // -frames N; -1 = until the script halts or waits in vain
  std::vector<InputEvent> input;  // -input FILE
  std::string wavFile;            // -wav FILE
  std::vector<StageShot> shots;   // -shot N:FILE, in frame order
  std::function<void()> afterFrame;  // runs after every engine frame
};

// Reads -frames, -input, -wav and every -shot from the command line (the
// parsed map and the elements as given, since -shot may repeat). False (with
// `error`) on a bad value or a bad input file.
bool ParseRunnerOptions(const StringMap& arguments, const std::vector<std::string>& elements, bool headless,
                        RunnerOptions& out, std::string& error);

// Time of frame `frame` (1-based) on the virtual clock: 60 frames a second.
std::uint32_t VirtualFrameTime(std::int64_t frame);

// What differs between a headless run and a window.
class IFrameSource {
 public:
  virtual ~IFrameSource() = default;
  // Before frame `frame` (from 1): window events and the wait for the
  // frame's time. False ends the run (the window was closed).
  virtual bool BeginFrame(IEngine& engine, std::int64_t frame) = 0;
  // The frame's time in ms.
  virtual std::uint32_t FrameTime() const = 0;
  // After the engine frame: false when this frame is late and not drawn.
  virtual bool EndFrame(IEngine& engine) = 0;
};

// Frames on the virtual clock: one interval each, every frame drawn.
class CVirtualFrames final : public IFrameSource {
 public:
  explicit CVirtualFrames(CManualClock& clock) : clock_(clock) {}
  bool BeginFrame(IEngine& engine, std::int64_t frame) override;
  std::uint32_t FrameTime() const override;
  bool EndFrame(IEngine&) override { return true; }

 private:
  CManualClock& clock_;
};

struct RunResult {
  std::int64_t frames = 0;
  int shotsFailed = 0;        // -shot files that could not be written
  bool waitedInVain = false;  // stopped at a wait only input could end
  bool ranAway = false;       // a headless frame ran out of its block budget
};

// Steps the engine until it halts, the frame limit is reached, (without a
// limit) it waits for input that the input file no longer holds, or (headless)
// a frame runs kHeadlessBlockBudget steps without a wait; then runs the exit
// save when the script neither halted nor ran away. `frames` paces the run;
// `driver` feeds the -input events.
RunResult RunFrames(IEngine& engine, const RunnerOptions& options, IFrameSource& frames, CHeadlessInput* driver,
                    const CInputBase* input);

}  // namespace velmora
