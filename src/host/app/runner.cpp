/*
 * Parses the -frames option and steps the engine once per frame. In headless mode a virtual clock
 * is installed as the engine clock and set to each frame's time, so runs repeat exactly. Otherwise
 * frames are paced against the real clock at 60 a second. ParseRunnerOptions fills the
 * RunnerOptions that RunFrames reads.
 */
#include "host/app/runner.h"

#include <time.h>

#include "host/ini.h"
#include "platform/clock.h"
#include "script/velmora.h"

namespace velmora {

bool ParseRunnerOptions(const StringMap& arguments, bool headless, RunnerOptions& out, std::string& error) {
  out.headless = headless;
  auto frames = arguments.find("frames");
  if (frames != arguments.end()) {
    const std::string& text = frames->second;
    // Only digits pass, so signs and negative counts are refused; the 12-digit cut keeps stoll
    // from overflowing.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
      error = "-frames needs a number of frames, not \"" + text + "\"";
      return false;
    }
    out.maxFrames = std::stoll(text.substr(0, 12));
  }
  return true;
}

std::uint32_t VirtualFrameTime(std::int64_t frame) {
  // Frame 0 falls at 1 ms and frame 1 at 1 + 1000/60 = 17 ms; frame 60 lands at exactly 1001 ms.
  return static_cast<std::uint32_t>(1 + frame * 1000 / 60);
}

std::int64_t RunFrames(CVelmora& engine, const RunnerOptions& options) {
  CManualClock virtualClock(VirtualFrameTime(0));
  if (options.headless) SetEngineClock(&virtualClock);
  std::uint32_t start = TimeGetTime();

  std::int64_t frame = 0;
  while (engine.GetStatus() != kStatusHalted && (options.maxFrames < 0 || frame < options.maxFrames)) {
    if (options.headless) {
      virtualClock.Set(VirtualFrameTime(frame));
    } else {
      // Real time: wait for the frame's slot.
      std::uint32_t due = start + static_cast<std::uint32_t>(frame * 1000 / 60);
      // The unsigned difference read as signed goes negative when the frame is late, and then
      // there is no sleep.
      std::int32_t ahead = static_cast<std::int32_t>(due - TimeGetTime());
      if (ahead > 0) {
        timespec ts{0, static_cast<long>(ahead) * 1000000L};
        ::nanosleep(&ts, nullptr);
      }
    }
    engine.Frame(TimeGetTime());
    ++frame;
  }
  // Only a loop stopped by the frame limit reaches ExitSave.
  if (engine.GetStatus() != kStatusHalted) engine.ExitSave();
  if (options.headless) SetEngineClock(nullptr);
  return frame;
}

}  // namespace velmora
