#include "platform/sdl_audio.h"

#include <SDL.h>

#include <cstdint>

namespace velmora {

namespace {

// About 23 ms per callback: short enough for clicks to feel immediate.
constexpr Uint16 kCallbackFrames = 1024;
constexpr int kFrameBytes = 2 * static_cast<int>(sizeof(std::int16_t));

}  // namespace

CSdlAudioDevice::~CSdlAudioDevice() {
  Close();
}

void CSdlAudioDevice::Lock() {
  SDL_LockAudioDevice(device_);
}
void CSdlAudioDevice::Unlock() {
  SDL_UnlockAudioDevice(device_);
}

bool CSdlAudioDevice::Open() {
  if (device_ != 0) return false;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return true;
    subsystem_ = true;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = CMixer::kOutputRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kCallbackFrames;
  wanted.callback = Callback;
  wanted.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware wants.
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) {
    Close();
    return true;
  }
  mixer_.SetLock(this);
  SDL_PauseAudioDevice(device_, 0);
  return false;
}

void CSdlAudioDevice::Close() {
  if (device_ != 0) {
    // Closing waits for a running callback; only then may the lock go.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    mixer_.SetLock(nullptr);
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void CSdlAudioDevice::Callback(void* self, std::uint8_t* stream, int length) {
  // SDL holds the device lock while the callback runs.
  auto* device = static_cast<CSdlAudioDevice*>(self);
  device->mixer_.Mix(reinterpret_cast<std::int16_t*>(stream),
                     static_cast<std::size_t>(length / kFrameBytes));
}

}  // namespace velmora
