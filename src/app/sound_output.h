// Where the mixed sound goes: the SDL audio device in a windowed run, or,
// in headless runs, with -wav or without a device, the mixer driven once
// per frame (1/60 s of sound) and kept for the -wav file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/mixer.h"

namespace velmora {

class CSdlAudioDevice;

class CSoundOutput {
 public:
  // Stereo frames mixed per frame of the 60-per-second schedule.
  static constexpr std::size_t kFramesPerTick = CMixer::kOutputRate / 60;

  // With `useDevice` the SDL device plays the mixer when it opens;
  // `capture` keeps every mixed frame for WriteWave.
  CSoundOutput(CMixer& mixer, bool useDevice, bool capture);
  ~CSoundOutput();
  CSoundOutput(const CSoundOutput&) = delete;
  CSoundOutput& operator=(const CSoundOutput&) = delete;

  // After each engine frame: mixes one tick unless the device plays.
  void AfterFrame();
  // Writes the captured mix as a 44,100 Hz stereo 16-bit WAVE file (an OS
  // path), atomically. False with `error` on failure.
  bool WriteWave(const std::string& osPath, std::string& error) const;

 private:
  CMixer& mixer_;
  std::unique_ptr<CSdlAudioDevice> device_;
  bool capture_;
  std::vector<std::int16_t> slice_;
  std::vector<std::int16_t> captured_;
};

}  // namespace velmora
