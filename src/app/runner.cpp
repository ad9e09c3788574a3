/*
 * Turns command-line values into RunnerOptions and drives the engine frame by frame through an
 * IFrameSource, which paces frames on the virtual clock or in a window. Each pass begins the frame
 * with the source, delivers scripted input to the headless driver, runs the engine at the source's
 * time, draws unless late and writes any due -shot pictures. The loop stops on a halt, the frame
 * limit, a closed window, a runaway block run or a wait that no remaining input can end.
 */
#include "app/runner.h"

#include <algorithm>
#include <cstdio>

#include "input/headless_input.h"
#include "platform/clock.h"
#include "platform/filesystem.h"
#include "engine/engine.h"

namespace velmora {

namespace {

bool ParseShot(const std::string& text, StageShot& shot) {
  std::size_t colon = text.find(':');
  // At most 12 digits keeps stoll from overflowing. "30:a.png" gives frame 30 and file "a.png",
  // while ":a.png", "30" and "30:" are refused.
  if (colon == 0 || colon == std::string::npos || colon > 12 || colon + 1 >= text.size()) return false;
  std::string number = text.substr(0, colon);
  if (number.find_first_not_of("0123456789") != std::string::npos) return false;
  shot.frame = std::stoll(number);
  shot.file = text.substr(colon + 1);
  // Frame 0 passes the digit check but is refused here.
  return shot.frame >= 1;
}

}  // namespace

bool ParseRunnerOptions(const StringMap& arguments, const std::vector<std::string>& elements, bool headless,
                        RunnerOptions& out, std::string& error) {
  out.headless = headless;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i] != "-shot") continue;
    StageShot shot;
    const std::string value = i + 1 < elements.size() ? elements[i + 1] : std::string();
    if (!ParseShot(value, shot)) {
      error = "-shot needs FRAME:FILE with a frame from 1, not \"" + value + "\"";
      return false;
    }
    out.shots.push_back(std::move(shot));
    // Skips the value just consumed, so a file named "-shot" is not read as another option.
    ++i;
  }
  // Stable, so shots for the same frame keep their command-line order.
  std::stable_sort(out.shots.begin(), out.shots.end(),
                   [](const StageShot& a, const StageShot& b) { return a.frame < b.frame; });
  auto frames = arguments.find("frames");
  if (frames != arguments.end()) {
    const std::string& text = frames->second;
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
      error = "-frames needs a number of frames, not \"" + text + "\"";
      return false;
    }
    // A value of 0 is accepted and runs no frame at all.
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
  // The product is formed before dividing, so times do not drift: frame 1 gives 17 ms, frame 3
  // gives 51 and frame 60 gives 1001.
  return static_cast<std::uint32_t>(1 + frame * 1000 / 60);
}

bool CVirtualFrames::BeginFrame(IEngine&, std::int64_t frame) {
  clock_.Set(VirtualFrameTime(frame));
  return true;
}

std::uint32_t CVirtualFrames::FrameTime() const { return clock_.NowMs(); }

RunResult RunFrames(IEngine& engine, const RunnerOptions& options, IFrameSource& frames, CHeadlessInput* driver,
                    const CInputBase* keys) {
  CInputScript input(options.input);
  RunResult result;
  std::int64_t frame = 0;
  std::size_t nextShot = 0;
  if (options.headless) engine.SetBlockBudget(kHeadlessBlockBudget);
  while (engine.GetStatus() != kStatusHalted && (options.maxFrames < 0 || frame < options.maxFrames)) {
    // Counted before BeginFrame, so a run ended by a closed window also counts the frame it never
    // ran.
    ++frame;
    if (!frames.BeginFrame(engine, frame)) break;
    if (driver) {
      input.Deliver(frame, *driver);
      driver->Pump();
    }
    engine.Frame(frames.FrameTime());
    if (options.afterFrame) options.afterFrame();
    if (frames.EndFrame(engine)) engine.Render();
    // Shots are taken whether or not the frame was drawn. Frames rise by one each pass, so each
    // shot is handled at its own frame once the loop reaches it.
    for (; nextShot < options.shots.size() && options.shots[nextShot].frame <= frame; ++nextShot) {
      const StageShot& shot = options.shots[nextShot];
      std::string error;
      if (!engine.WriteStagePicture(shot.file, error)) {
        std::fprintf(stderr, "velmora: -shot %lld:%s: %s\n", static_cast<long long>(shot.frame), shot.file.c_str(),
                     error.c_str());
        ++result.shotsFailed;
      }
    }
    if (engine.BlockBudgetExceeded()) {
      // Cut short inside a block run: nothing is saved from that state.
      result.ranAway = true;
      break;
    }
    // Without a frame limit a headless run ends where only input could go on
    // and the input file has nothing more to give.
    if (options.maxFrames < 0 && options.headless && engine.WaitsForInputOnly() && input.Exhausted(frame + 1) &&
        (!driver || driver->PendingNotches() == 0) && (!keys || !keys->HasAnyInjection())) {
      result.waitedInVain = true;
      break;
    }
  }
  result.frames = frame;
  // A closed window or a vain wait still runs the exit save.
  if (!result.ranAway && engine.GetStatus() != kStatusHalted) engine.ExitSave();
  return result;
}

}  // namespace velmora
