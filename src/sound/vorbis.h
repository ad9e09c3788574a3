// CVorbis, the Ogg Vorbis decoder (libvorbisfile reading through the file
// layer or an in-memory copy), and its loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/sound.h"

namespace velmora {

class CVorbis final : public ISound {
 public:
  explicit CVorbis(SoundLog log = nullptr);
  ~CVorbis() override;
  CVorbis(const CVorbis&) = delete;
  CVorbis& operator=(const CVorbis&) = delete;

  bool OpenSound(std::shared_ptr<CFile> file) override;
  void LoadIntoMemory() override;
  std::int32_t Read(void* buffer, std::int32_t bytes) override;
  void Rewind() override;
  std::int32_t GetSampleRate() const override { return sampleRate_; }
  std::int32_t GetBitsPerSample() const override { return 16; }
  std::int32_t GetChannels() const override { return channels_; }
  std::int64_t GetByteSize() const override { return byteSize_; }
  std::int64_t GetLoopByteSize() const override { return partner_ ? partner_->GetByteSize() : 0; }

 private:
  struct Stream;  // the library's decoder record and its callbacks

  // Opens the stream from the start of the file or the memory copy. True on
  // FAILURE.
  bool OpenStream();
  void CloseStream();

  SoundLog log_;
  std::shared_ptr<CFile> file_;
  std::shared_ptr<const std::string> memory_;
  std::size_t memoryPosition_ = 0;
  std::int32_t sampleRate_ = 0;
  std::int32_t channels_ = 0;
  std::int64_t byteSize_ = 0;
  std::unique_ptr<Stream> stream_;  // null while closed
  bool failed_ = false;             // a decoding error ended the stream
  std::shared_ptr<ISound> partner_;
  bool partnerActive_ = false;
};

class CVorbisLoader final : public ISoundLoader {
 public:
  explicit CVorbisLoader(SoundLog log = nullptr) : log_(std::move(log)) {}
  void GetExtensions(std::vector<std::string>& out) const override;
  bool Load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) override;

 private:
  SoundLog log_;
};

}  // namespace velmora
