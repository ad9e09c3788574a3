// CWave, the RIFF WAVE reader (integer PCM, 8 or 16 bits, one or two
// channels), its loader, and the writer of the same format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/sound.h"

namespace velmora {

class CWave final : public ISound {
 public:
  explicit CWave(SoundLog log = nullptr) : log_(std::move(log)) {}

  bool OpenSound(std::shared_ptr<CFile> file) override;
  void LoadIntoMemory() override {}
  std::int32_t Read(void* buffer, std::int32_t bytes) override;
  void Rewind() override;
  std::int32_t GetSampleRate() const override { return sampleRate_; }
  std::int32_t GetBitsPerSample() const override { return bitsPerSample_; }
  std::int32_t GetChannels() const override { return channels_; }
  std::int64_t GetByteSize() const override { return dataSize_; }
  std::int64_t GetLoopByteSize() const override { return partner_ ? partner_->GetByteSize() : 0; }

 private:
  bool ParseHeader();

  SoundLog log_;
  std::shared_ptr<CFile> file_;
  bool open_ = false;
  std::int32_t sampleRate_ = 0;
  std::int16_t bitsPerSample_ = 0;
  std::int16_t channels_ = 0;
  std::int64_t dataSize_ = 0;
  std::int64_t dataStart_ = 0;
  std::int64_t position_ = 0;
  std::shared_ptr<ISound> partner_;
  bool partnerActive_ = false;
};

class CWaveLoader final : public ISoundLoader {
 public:
  explicit CWaveLoader(SoundLog log = nullptr) : log_(std::move(log)) {}
  void GetExtensions(std::vector<std::string>& out) const override;
  bool Load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) override;

 private:
  SoundLog log_;
};

// A whole WAVE file holding `bytes` of integer PCM.
std::string EncodeWaveFile(const void* pcm, std::size_t bytes, int channels, int sampleRate,
                           int bitsPerSample);

}  // namespace velmora
