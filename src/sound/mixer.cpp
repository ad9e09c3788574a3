// Mixing: linear interpolation from each voice's rate to 44,100 Hz with a
// 32.32 fixed-point cursor (the same on every run), gains per channel, and
// saturation to 16 bits.
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// CentibelsToGain treats this value and anything below it as silence.
constexpr std::int32_t kSilentCentibels = -10000;
// 2^-32 turns the low 32 bits of the cursor into a fraction in [0, 1).
constexpr float kFraction = 1.0f / 4294967296.0f;

template <int kBits>
float SampleAt(const std::uint8_t* p) {
  if constexpr (kBits == 16) {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);  // little-endian PCM on a little-endian host
    return static_cast<float>(v);
  } else {
    // 8-bit PCM is unsigned around 128. Centring it and scaling by 256 puts it on the 16-bit
    // range: 255 gives 32512.
    return static_cast<float>((static_cast<int>(*p) - 128) * 256);
  }
}

}  // namespace

std::int32_t VolumeToCentibels(std::int32_t volume) {
  if (volume <= 0) return kSilentCentibels;
  if (volume >= 1000) return 0;
  // Volume is in thousandths of full scale, converted to 20·log10(v/1000) dB times 100 and
  // rounded. For example, 500 gives -602.
  return static_cast<std::int32_t>(std::floor(std::log10(volume / 1000.0) * 20 * 100 + 0.5));
}

std::int32_t PanToCentibels(std::int32_t pan) {
  if (pan >= 1000) return -kSilentCentibels;
  if (pan <= -1000) return kSilentCentibels;
  if (pan == 0) return 0;
  // Pan -500 gives log10(0.5)·2000, about -602. Pan +500 gives +602, the opposite sign.
  if (pan < 0)
    return static_cast<std::int32_t>(std::floor(std::log10((pan + 1000) / 1000.0) * 2000 + 0.5));
  return static_cast<std::int32_t>(std::floor(-std::log10((1000 - pan) / 1000.0) * 2000 + 0.5));
}

float CentibelsToGain(std::int32_t centibels) {
  if (centibels <= kSilentCentibels) return 0.0f;
  // A gain of 10^(cB/2000), so 0 gives 1.0, -602 gives about 0.5, and positive values give more
  // than 1.
  return static_cast<float>(std::pow(10.0, centibels / 2000.0));
}

// ---------------------------------------------------------------- mixer

void CMixer::Mix(std::int16_t* out, std::size_t frames) {
  // Interleaved stereo takes two floats per frame. The buffer only ever grows.
  if (accumulator_.size() < frames * 2) accumulator_.resize(frames * 2);
  float* sum = accumulator_.data();
  std::fill(sum, sum + frames * 2, 0.0f);
  for (CVoice* voice : voices_) {
    if (!voice->playing_) continue;
    // A voice with both gains at zero still advances its cursor, so it keeps time and can reach
    // its end.
    if (voice->gainLeft_ == 0.0f && voice->gainRight_ == 0.0f) {
      voice->Skip(frames);
    } else {
      voice->MixInto(sum, frames);
    }
  }
  for (std::size_t i = 0; i < frames * 2; ++i) {
    // Clamped before rounding, so loud sums saturate instead of wrapping.
    float v = std::clamp(sum[i], -32768.0f, 32767.0f);
    out[i] = static_cast<std::int16_t>(std::lrint(v));
  }
}

// ---------------------------------------------------------------- voice

CMixer::CVoice::CVoice(CMixer& mixer, Format format, std::size_t bytes)
    : mixer_(mixer), format_(format) {
  std::size_t block = static_cast<std::size_t>(format.BlockAlign());
  // Trailing bytes short of a whole frame are dropped. Data starts as silence: 128 for 8-bit, 0
  // otherwise.
  data_.assign(bytes - bytes % block, format.bitsPerSample == 8 ? 128 : 0);
  frameCount_ = data_.size() / block;
  // Source frames per output frame in 32.32 form: at 22050 Hz this is 0x80000000, half a frame.
  step_ = (static_cast<std::uint64_t>(format.sampleRate) << 32) / kOutputRate;
  CGuard guard(mixer_.lock_);
  mixer_.voices_.push_back(this);
}

CMixer::CVoice::~CVoice() {
  CGuard guard(mixer_.lock_);
  std::erase(mixer_.voices_, this);
}

void CMixer::CVoice::Write(std::size_t offset, const std::uint8_t* bytes, std::size_t n) {
  // An offset at or past the end does nothing, and a longer write is cut to fit.
  if (offset >= data_.size()) return;
  n = std::min(n, data_.size() - offset);
  CGuard guard(mixer_.lock_);
  std::memcpy(data_.data() + offset, bytes, n);
}

void CMixer::CVoice::Play(bool loop) {
  CGuard guard(mixer_.lock_);
  loop_ = loop;
  // A voice without one whole frame never starts.
  playing_ = frameCount_ > 0;
}

void CMixer::CVoice::Stop() {
  CGuard guard(mixer_.lock_);
  playing_ = false;
  position_ = 0;
}

bool CMixer::CVoice::IsPlaying() const {
  CGuard guard(mixer_.lock_);
  return playing_;
}

std::size_t CMixer::CVoice::PlayCursor() const {
  CGuard guard(mixer_.lock_);
  // Reports the byte offset of the current frame, clamped to the last frame, so a finished
  // one-shot reports its last frame rather than one past it.
  std::uint64_t frame = std::min(position_ >> 32, frameCount_ > 0 ? frameCount_ - 1 : 0);
  return static_cast<std::size_t>(frame) * static_cast<std::size_t>(format_.BlockAlign());
}

void CMixer::CVoice::SetGains(float left, float right) {
  CGuard guard(mixer_.lock_);
  gainLeft_ = left;
  gainRight_ = right;
}

void CMixer::CVoice::Skip(std::size_t frames) {
  // Advances the way MixFormat does but reads no samples. A looping voice wraps by modulo, and a
  // one-shot stops at the end.
  position_ += step_ * frames;
  std::uint64_t end = frameCount_ << 32;
  if (position_ < end) return;
  if (loop_) {
    position_ %= end;
  } else {
    position_ = end;
    playing_ = false;
  }
}

void CMixer::CVoice::MixInto(float* sum, std::size_t frames) {
  // The key is bits·10 plus channels: 16-bit stereo is 162 and 8-bit mono is 81. Any other format
  // only advances and produces no sound.
  const int key = format_.bitsPerSample * 10 + format_.channels;
  switch (key) {
    case 161:
      MixFormat<16, 1>(sum, frames);
      break;
    case 162:
      MixFormat<16, 2>(sum, frames);
      break;
    case 81:
      MixFormat<8, 1>(sum, frames);
      break;
    case 82:
      MixFormat<8, 2>(sum, frames);
      break;
    default:
      Skip(frames);
      break;
  }
}

template <int kBits, int kChannels>
void CMixer::CVoice::MixFormat(float* sum, std::size_t frames) {
  constexpr std::size_t kBlock = kBits / 8 * kChannels;
  // With an offset of 0, mono feeds the same sample to both sides.
  constexpr std::size_t kRightOffset = kChannels == 2 ? kBits / 8 : 0;
  const std::uint8_t* data = data_.data();
  const std::uint64_t end = frameCount_ << 32;
  const float gainLeft = gainLeft_;
  const float gainRight = gainRight_;
  std::uint64_t position = position_;
  for (std::size_t i = 0; i < frames; ++i) {
    if (position >= end) {
      if (!loop_) {
        playing_ = false;
        break;
      }
      position %= end;
    }
    std::uint64_t frame = position >> 32;
    std::uint64_t next = frame + 1;
    // At the last frame, a looping voice interpolates toward frame 0, and a one-shot holds its
    // last sample.
    if (next == frameCount_) next = loop_ ? 0 : frame;
    const std::uint8_t* a = data + frame * kBlock;
    const std::uint8_t* b = data + next * kBlock;
    // Position 0x180000000 is frame 1 with t 0.5, halfway between frames 1 and 2.
    float t = static_cast<float>(static_cast<std::uint32_t>(position)) * kFraction;
    float left0 = SampleAt<kBits>(a), left1 = SampleAt<kBits>(b);
    float right0 = SampleAt<kBits>(a + kRightOffset), right1 = SampleAt<kBits>(b + kRightOffset);
    sum[2 * i] += (left0 + (left1 - left0) * t) * gainLeft;
    sum[2 * i + 1] += (right0 + (right1 - right0) * t) * gainRight;
    position += step_;
  }
  // Catches a voice whose last step lands exactly on the end, so it stops now rather than on the
  // next call.
  if (position >= end) {
    if (loop_) {
      position %= end;
    } else {
      position = end;
      playing_ = false;
    }
  }
  position_ = position;
}

}  // namespace velmora
