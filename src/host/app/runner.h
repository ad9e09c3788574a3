// The frame loop without a window: the engine steps once per frame on a
// virtual clock (headless, deterministic) or on the real clock at 60 frames
// a second.
#pragma once

#include <cstdint>
#include <string>

#include "host/dynamic_variables.h"

namespace velmora {

class CVelmora;

struct RunnerOptions {
  bool headless = true;
  std::int64_t maxFrames = -1;  // -frames N; -1 = until the script halts
};

// Reads -frames from the command line. False (with `error`) on a bad value.
bool ParseRunnerOptions(const StringMap& arguments, bool headless, RunnerOptions& out, std::string& error);

// Time of frame `frame` (0-based) on the virtual clock: 60 frames a second,
// starting at 1 ms.
std::uint32_t VirtualFrameTime(std::int64_t frame);

// Steps the engine until it halts or the frame limit is reached, then runs
// the exit save when the script did not halt. Returns the frames stepped.
std::int64_t RunFrames(CVelmora& engine, const RunnerOptions& options);

}  // namespace velmora
