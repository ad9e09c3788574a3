// The SDL audio device (SDL's dummy driver in tests): its callback plays the
// mixer, and a voice written under the device's lock is heard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sdl_audio.h"
#include "sound/mixer.h"

namespace velmora {
namespace {

TEST(SdlAudio, TheCallbackMovesTheVoicesOfTheMixer) {
  // Never a real device, whatever the environment says.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  CMixer mixer;
  CSdlAudioDevice device(mixer);
  if (device.Open()) GTEST_SKIP() << "no audio driver: " << SDL_GetError();
  CMixer::CVoice voice(mixer, {44100, 16, 2}, 4 * 44100);
  voice.Play(true);
  // The dummy driver asks for a block about every 23 ms.
  std::size_t cursor = 0;
  for (int i = 0; i < 100 && cursor == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cursor = voice.PlayCursor();
  }
  EXPECT_GT(cursor, 0u);
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  // Closed, nothing moves the cursor any more.
  cursor = voice.PlayCursor();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(voice.PlayCursor(), cursor);
}

}  // namespace
}  // namespace velmora
