// What the sound fuzz targets do with a decoder that accepted the input:
// read it to the end (capped), rewind, and play it a little through a
// player and the mixer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/mixer.h"
#include "sound/sound_player.h"

namespace velmora::fuzz {

inline void ExerciseSound(const std::shared_ptr<ISound>& sound) {
  // A damaged stream may claim or decode a lot; a few megabytes are enough.
  constexpr std::size_t kCap = 4 << 20;
  std::vector<char> buffer(4096);
  std::size_t total = 0;
  while (total < kCap) {
    std::int32_t n = sound->Read(buffer.data(), 4093);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  sound->Rewind();
  sound->Read(buffer.data(), 100);

  CMixer mixer;
  CSoundPlayer player(mixer, nullptr, "fuzz");
  if (player.OpenBuffered(sound, false, 50)) return;
  if (player.Play(true)) return;
  std::vector<std::int16_t> out(735 * 2);
  for (int tick = 0; tick < 4; ++tick) {
    player.UpdateStream();
    mixer.Mix(out.data(), 735);
  }
}

}  // namespace velmora::fuzz
