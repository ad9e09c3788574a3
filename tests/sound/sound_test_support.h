// Sounds for the sound tests: PCM patterns, WAVE files with chosen chunks,
// Ogg files, a game folder to put them in, and a sound that fails on cue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/mixer.h"
#include "sound/sound.h"

namespace velmora::test {

// Interleaved 16-bit frames whose every sample is distinct from its
// neighbours: frame i of channel c holds base + i * channels + c.
std::vector<std::int16_t> Ramp(std::size_t frames, int channels, std::int16_t base);

std::string Bytes(const std::vector<std::int16_t>& samples);

// A RIFF chunk with its pad byte after an odd size.
std::string Chunk(const char (&id)[5], const std::string& body);
// The 16 bytes of a "fmt " body.
std::string FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                    std::uint32_t bytesPerSecond, std::uint16_t blockAlign, std::uint16_t bits);
std::string FmtBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
// "RIFF" size "WAVE" and the chunks.
std::string Riff(const std::string& chunks);

// Reads a sound to its end (at most `limit` bytes) in odd-sized pieces.
std::string ReadAll(ISound& sound, std::size_t limit = 1 << 24);

// Mixes `frames` stereo frames.
std::vector<std::int16_t> MixFrames(CMixer& mixer, std::size_t frames);

// Gives `good` bytes of silence in all (rewinding gives no more), then
// fails.
class CFailingSound final : public ISound {
 public:
  explicit CFailingSound(std::int64_t good) : good_(good) {}
  bool OpenSound(std::shared_ptr<CFile>) override { return false; }
  void LoadIntoMemory() override {}
  std::int32_t Read(void* buffer, std::int32_t bytes) override;
  void Rewind() override {}
  std::int32_t GetSampleRate() const override { return 44100; }
  std::int32_t GetBitsPerSample() const override { return 16; }
  std::int32_t GetChannels() const override { return 2; }
  std::int64_t GetByteSize() const override { return good_; }
  std::int64_t GetLoopByteSize() const override { return 0; }
  int reads = 0;

 private:
  std::int64_t good_;
  std::int64_t position_ = 0;
};

}  // namespace velmora::test
