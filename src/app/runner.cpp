#include "app/runner.h"

#include <time.h>

#include "input/headless_input.h"
#include "platform/clock.h"
#include "platform/filesystem.h"
#include "engine/engine.h"

namespace velmora {

bool ParseRunnerOptions(const StringMap& arguments, bool headless, RunnerOptions& out, std::string& error) {
  out.headless = headless;
  auto frames = arguments.find("frames");
  if (frames != arguments.end()) {
    const std::string& text = frames->second;
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
      error = "-frames needs a number of frames, not \"" + text + "\"";
      return false;
    }
    out.maxFrames = std::stoll(text);
  }
  auto input = arguments.find("input");
  if (input != arguments.end()) {
    std::string text;
    if (input->second.empty() || !ReadOsFile(input->second, text)) {
      error = "cannot read the input file \"" + input->second + "\"";
      return false;
    }
    std::string lineError;
    if (!ParseInputScript(text, out.input, lineError)) {
      error = input->second + ":" + lineError;
      return false;
    }
  }
  auto wav = arguments.find("wav");
  if (wav != arguments.end()) {
    if (wav->second.empty()) {
      error = "-wav needs a file name";
      return false;
    }
    out.wavFile = wav->second;
  }
  return true;
}

std::uint32_t VirtualFrameTime(std::int64_t frame) {
  return static_cast<std::uint32_t>(1 + frame * 1000 / 60);
}

RunResult RunFrames(IEngine& engine, const RunnerOptions& options, CManualClock* clock, CHeadlessInput* driver,
                    const CInputBase* keys) {
  CInputScript input(options.input);
  RunResult result;
  std::uint32_t start = TimeGetTime();
  std::int64_t frame = 0;
  if (options.headless) engine.SetBlockBudget(kHeadlessBlockBudget);
  while (engine.GetStatus() != kStatusHalted && (options.maxFrames < 0 || frame < options.maxFrames)) {
    ++frame;
    if (clock) {
      clock->Set(VirtualFrameTime(frame));
    } else {
      // Real time: wait for the frame's slot.
      std::uint32_t due = start + static_cast<std::uint32_t>(frame * 1000 / 60);
      std::int32_t ahead = static_cast<std::int32_t>(due - TimeGetTime());
      if (ahead > 0) {
        timespec ts{0, static_cast<long>(ahead) * 1000000L};
        ::nanosleep(&ts, nullptr);
      }
    }
    if (driver) {
      input.Deliver(frame, *driver);
      driver->Pump();
    }
    engine.Frame(TimeGetTime());
    if (options.afterFrame) options.afterFrame();
    if (engine.BlockBudgetExceeded()) {
      // Cut short inside a block run: nothing is saved from that state.
      result.ranAway = true;
      break;
    }
    // Without a frame limit a headless run ends where only input could go on
    // and the input file has nothing more to give.
    if (options.maxFrames < 0 && clock && engine.WaitsForInputOnly() && input.Exhausted(frame + 1) &&
        (!driver || driver->PendingNotches() == 0) && (!keys || !keys->HasAnyInjection())) {
      result.waitedInVain = true;
      break;
    }
  }
  result.frames = frame;
  if (!result.ranAway && engine.GetStatus() != kStatusHalted) engine.ExitSave();
  return result;
}

}  // namespace velmora
