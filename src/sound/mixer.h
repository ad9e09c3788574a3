// The engine's mixer: every player owns a voice, a ring of PCM bytes in the
// sound's own format that stands in for a streaming secondary buffer. The
// mixer plays the voices into 44,100 Hz stereo 16-bit output, advancing
// each voice's play cursor, and the volume and pan conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// The lock shared with the thread that calls Mix (the audio device's
// callback runs with it held). Without one, everything runs on one thread.
class IAudioLock {
 public:
  virtual ~IAudioLock() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// Volume 0..1000 as hundredths of a decibel, -10000 (silent) to 0.
std::int32_t VolumeToCentibels(std::int32_t volume);
// Pan -1000..1000 as hundredths of a decibel, -10000 (left only) to 10000
// (right only); a positive value attenuates the left channel.
std::int32_t PanToCentibels(std::int32_t pan);
// Amplitude factor of an attenuation: 10^(cB/2000); 0 at -10000 and below.
float CentibelsToGain(std::int32_t centibels);

class CMixer {
 public:
  static constexpr int kOutputRate = 44100;
  // Source rates a voice accepts.
  static constexpr int kMinRate = 100;
  static constexpr int kMaxRate = 200000;

  struct Format {
    int sampleRate = 0;
    int bitsPerSample = 0;  // 8 (unsigned) or 16 (signed)
    int channels = 0;       // 1 or 2
    int BlockAlign() const { return channels * bitsPerSample / 8; }
  };

  class CVoice;

  CMixer() = default;
  CMixer(const CMixer&) = delete;
  CMixer& operator=(const CMixer&) = delete;

  // Set before any voice exists and while no Mix call can run.
  void SetLock(IAudioLock* lock) { lock_ = lock; }

  // Mixes every playing voice into `frames` interleaved stereo frames and
  // moves their cursors. The caller holds the lock or is the only thread.
  void Mix(std::int16_t* out, std::size_t frames);

  std::size_t VoiceCount() const { return voices_.size(); }

 private:
  friend class CVoice;
  class CGuard {
   public:
    explicit CGuard(IAudioLock* lock) : lock_(lock) {
      if (lock_) lock_->Lock();
    }
    ~CGuard() {
      if (lock_) lock_->Unlock();
    }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

   private:
    IAudioLock* lock_;
  };

  IAudioLock* lock_ = nullptr;
  std::vector<CVoice*> voices_;
  std::vector<float> accumulator_;
};

// A voice's methods take the mixer's lock themselves.
class CMixer::CVoice {
 public:
  // A silent ring of `bytes` (whole frames) attached to `mixer`.
  CVoice(CMixer& mixer, Format format, std::size_t bytes);
  ~CVoice();
  CVoice(const CVoice&) = delete;
  CVoice& operator=(const CVoice&) = delete;

  std::size_t Size() const { return data_.size(); }
  const Format& GetFormat() const { return format_; }
  void Write(std::size_t offset, const std::uint8_t* bytes, std::size_t n);
  // Starts at the cursor; without `loop` it stops after the last frame.
  void Play(bool loop);
  // Stops and puts the cursor back to the start.
  void Stop();
  bool IsPlaying() const;
  // Byte offset of the frame being played.
  std::size_t PlayCursor() const;
  void SetGains(float left, float right);

 private:
  friend class CMixer;
  // With the lock held: adds `frames` output frames into `sum`.
  void MixInto(float* sum, std::size_t frames);
  template <int kBits, int kChannels>
  void MixFormat(float* sum, std::size_t frames);
  // Moves the cursor without producing sound (a silent voice).
  void Skip(std::size_t frames);

  CMixer& mixer_;
  Format format_;
  std::vector<std::uint8_t> data_;
  std::uint64_t frameCount_;
  std::uint64_t position_ = 0;  // frames, 32.32 fixed point
  std::uint64_t step_;          // source frames per output frame, 32.32
  bool playing_ = false;
  bool loop_ = false;
  float gainLeft_ = 1.0f;
  float gainRight_ = 1.0f;
};

}  // namespace velmora
