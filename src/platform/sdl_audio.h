// The SDL audio device: one 44,100 Hz stereo 16-bit output whose callback
// asks the engine's mixer for every block, with SDL's device lock as the
// mixer's lock.
#pragma once

#include <SDL.h>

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

  void Lock() override { SDL_LockAudioDevice(device_); }
  void Unlock() override { SDL_UnlockAudioDevice(device_); }

 private:
  static void Callback(void* self, Uint8* stream, int length);

  CMixer& mixer_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
};

}  // namespace velmora
