// The SDL audio device: one 44,100 Hz stereo 16-bit output whose callback
// asks the engine's mixer for every block, with SDL's device lock as the
// mixer's lock.
#pragma once

#include <cstdint>

#include "sound/mixer.h"

namespace velmora {

class CSdlAudioDevice final : public IAudioLock {
 public:
  explicit CSdlAudioDevice(CMixer& mixer) : mixer_(mixer) {}
  ~CSdlAudioDevice() override;
  CSdlAudioDevice(const CSdlAudioDevice&) = delete;
  CSdlAudioDevice& operator=(const CSdlAudioDevice&) = delete;

  // Opens the default device, makes this the mixer's lock and starts
  // playing. True on FAILURE (no audio; the caller drives the mixer).
  bool Open();
  void Close();
  bool IsOpen() const { return device_ != 0; }

  void Lock() override;
  void Unlock() override;

 private:
  static void Callback(void* self, std::uint8_t* stream, int length);

  CMixer& mixer_;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID; 0 while closed
  bool subsystem_ = false;
};

}  // namespace velmora
