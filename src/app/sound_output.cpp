/*
 * Chooses at construction between the SDL device pulling from the mixer and manual mixing driven
 * by AfterFrame. The interleaved stereo ticks from manual mixing can be accumulated and encoded as
 * a WAVE file.
 */
#include "app/sound_output.h"

#include "platform/filesystem.h"
#include "platform/sdl_audio.h"
#include "sound/wave.h"

namespace velmora {

CSoundOutput::CSoundOutput(CMixer& mixer, bool useDevice, bool capture)
    : mixer_(mixer), capture_(capture), slice_(kFramesPerTick * 2) {
  if (!useDevice) return;
  device_ = std::make_unique<CSdlAudioDevice>(mixer_);
  // Without a device the run goes on silently, with sounds still timed.
  if (device_->Open()) device_.reset();
}

CSoundOutput::~CSoundOutput() = default;

void CSoundOutput::AfterFrame() {
  if (device_) return;
  // One tick at 44,100 Hz is 735 stereo frames, which is 1470 samples in slice_.
  mixer_.Mix(slice_.data(), kFramesPerTick);
  if (capture_) captured_.insert(captured_.end(), slice_.begin(), slice_.end());
}

bool CSoundOutput::WriteWave(const std::string& osPath, std::string& error) const {
  std::string file = EncodeWaveFile(captured_.data(), captured_.size() * sizeof(std::int16_t), 2,
                                    CMixer::kOutputRate, 16);
  return WriteFileAtomic(osPath, file, &error);
}

}  // namespace velmora
