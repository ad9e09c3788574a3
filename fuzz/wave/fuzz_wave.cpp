// Feeds arbitrary bytes to the WAVE reader and plays what it accepts.
#include <cstdint>
#include <memory>
#include <string>

#include "common/sound_fuzz.h"
#include "display/memory_file.h"
#include "sound/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<velmora::CMemoryFile>(
      std::string(reinterpret_cast<const char*>(data), size), "fuzz.wav");
  auto wave = std::make_shared<velmora::CWave>();
  if (!wave->OpenSound(file)) velmora::fuzz::ExerciseSound(wave);
  return 0;
}
