// The frame loop without a window: the engine steps once per frame on a
// virtual clock (headless, deterministic, with timed input) or on the real
// clock at 60 frames a second.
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

struct RunResult {
  std::int64_t frames = 0;
  int shotsFailed = 0;        // -shot files that could not be written
  bool waitedInVain = false;  // stopped at a wait only input could end
  bool ranAway = false;       // a headless frame ran out of its block budget
};

// Steps the engine until it halts, the frame limit is reached, (without a
// limit) it waits for input that the input file no longer holds, or (headless)
// a frame runs kHeadlessBlockBudget steps without a wait; then runs the exit
// save when the script neither halted nor ran away. `clock` is the virtual
// clock of a headless run (null for real time); `driver` feeds the input
// events.
RunResult RunFrames(IEngine& engine, const RunnerOptions& options, CManualClock* clock, CHeadlessInput* driver,
                    const CInputBase* input);

}  // namespace velmora
