// The wait tag: timed waits, waits on a sound channel, a video layer or the
// message layer's animations, and click waits. The frame operation decides
// when each one ends.
#include "host/ini.h"
#include "engine/tags.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

// 0 is "no deadline"; a wait due at time 0 waits one millisecond longer.
void SetDeadline(CCaret& caret, std::uint32_t time) {
  caret.deadline = static_cast<std::int32_t>(time == 0 ? 1 : time);
  caret.waitTime = true;
}

void TagWait(CVelmora& engine, CScriptBlock& block, bool) {
  const std::int32_t input = Atoi32(block.Param("input"));
  if (input == 2 && engine.IsSkipping()) return;
  CVelmora::Services& services = engine.GetServices();
  CCaret& caret = engine.Caret();
  const bool hasTime = block.HasParam("time");
  const auto time = static_cast<std::uint32_t>(Atoi32(block.Param("time")));

  if (block.HasParam("se")) {
    const std::string& channel = block.Param("se");
    if (services.sound->EffectState(channel) < 0) return;
    if (hasTime) {
      // The wait ends `time` after the sound started, not after this tag.
      std::uint32_t started = services.sound->EffectStartTime(channel);
      if (started == 0) return;
      SetDeadline(caret, started + time);
    } else {
      caret.waitSound = true;
      caret.channel = channel;
    }
  } else if (block.HasParam("video")) {
    caret.waitVideo = true;
    caret.videoLayer = block.Param("video");
  } else if (block.HasParam("scenario") && Atoi32(block.Param("scenario")) == 1) {
    // The appearance runs with its animations even while skipping.
    services.messages->AnimateNewText(false);
    caret.waitIn = true;
  } else if (block.HasParam("scenario") && Atoi32(block.Param("scenario")) == 2) {
    caret.waitOut = true;
  } else {
    // A click wait without a time has no deadline: only the proceed role
    // ends it.
    if (hasTime || input != 1) SetDeadline(caret, engine.Now() + time);
    services.messages->AnimateNewText(engine.IsSkipping());
  }
  engine.SetStatus(input == 1 ? kStatusClickWait : kStatusWaiting);
}

}  // namespace

void RegisterWaitTags(TagTable& tags) { tags["wait"] = TagWait; }

}  // namespace velmora
