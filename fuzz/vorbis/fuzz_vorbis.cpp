// Feeds arbitrary bytes to the Ogg Vorbis decoder, from the file and from
// its in-memory copy, and plays what it accepts.
#include <cstdint>
#include <memory>
#include <string>

#include "common/sound_fuzz.h"
#include "display/memory_file.h"
#include "sound/vorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<velmora::CMemoryFile>(
      std::string(reinterpret_cast<const char*>(data), size), "fuzz.ogg");
  auto vorbis = std::make_shared<velmora::CVorbis>();
  if (vorbis->OpenSound(file)) return 0;
  velmora::fuzz::ExerciseSound(vorbis);
  vorbis->LoadIntoMemory();
  char buffer[512];
  vorbis->Read(buffer, sizeof buffer);
  return 0;
}
