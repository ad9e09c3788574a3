// The player: a ring of two halves refilled when the play cursor leaves
// the half to be written next, or the whole sound at once; the end
// countdown that stops a sound played once after its last data and one
// more half of silence have been queued.
#include "sound/sound_player.h"

#include <algorithm>

#include "platform/clock.h"

namespace velmora {

namespace {

// The largest static buffer: a whole sound held in memory.
constexpr std::int64_t kMaxStaticBytes = std::int64_t{1} << 28;

}  // namespace

CSoundPlayer::CSoundPlayer(CMixer& mixer, SoundLog log, std::string name)
    : mixer_(mixer), log_(std::move(log)), name_(std::move(name)) {}

CSoundPlayer::~CSoundPlayer() = default;

bool CSoundPlayer::OpenBuffered(std::shared_ptr<ISound> sound, bool isStatic,
                                std::uint32_t halfBufferMs) {
  // Close comes first, so a failed open leaves the player closed with volume 1000 and pan 0.
  Close();
  if (!sound) return true;
  CMixer::Format format{sound->GetSampleRate(), sound->GetBitsPerSample(), sound->GetChannels()};
  if (format.channels < 1 || format.channels > 2 ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
      format.sampleRate < CMixer::kMinRate || format.sampleRate > CMixer::kMaxRate) {
    return true;
  }
  const std::size_t block = static_cast<std::size_t>(format.BlockAlign());
  const std::size_t bytesPerSecond = block * static_cast<std::size_t>(format.sampleRate);
  // One half holds halfBufferMs of sound cut down to whole frames: 22,050 Hz 16-bit stereo is
  // 88,200 bytes a second, so 250 ms gives 22,050 bytes and then 22,048.
  std::size_t half = bytesPerSecond * halfBufferMs / 1000;
  half -= half % block;
  std::size_t size = 0;
  if (isStatic) {
    // A static buffer holds the file and its loop partner end to end, at most 2^28 bytes.
    std::int64_t whole = sound->GetByteSize() + sound->GetLoopByteSize();
    if (whole <= 0 || whole > kMaxStaticBytes) return true;
    size = static_cast<std::size_t>(whole);
    size -= size % block;
  } else {
    size = 2 * half;
  }
  // A half that rounds down to 0 bytes, from a very short halfBufferMs, fails here.
  if (size == 0) return true;
  format_ = format;
  halfSize_ = half;
  voice_ = std::make_unique<CMixer::CVoice>(mixer_, format, size);
  scratch_.assign(isStatic ? size : half, 0);
  sound_ = std::move(sound);
  static_ = isStatic;
  ApplyGains();
  return false;
}

void CSoundPlayer::Close() {
  voice_.reset();
  sound_.reset();
  scratch_.clear();
  scratch_.shrink_to_fit();
  halfSize_ = 0;
  state_ = 0;
  startTime_ = 0;
  volume_ = 1000;
  pan_ = 0;
  finishAction_ = nullptr;
  static_ = false;
  writeSecondHalf_ = false;
  endCountdown_ = 0;
}

std::int64_t CSoundPlayer::FillFromSound(std::size_t from, std::size_t to, bool loop) {
  std::int64_t total = 0;
  std::size_t position = from;
  bool rewound = false;
  // A read that leaves the range unfilled counts as the end of the data: without loop the fill
  // stops there, with loop the sound is rewound to its loop start and reading goes on.
  while (position < to) {
    std::int32_t got =
        sound_->Read(scratch_.data() + position, static_cast<std::int32_t>(to - position));
    if (got < 0) return got == ISound::kReadNothingYet ? got : ISound::kReadFailed;
    got = std::min<std::int32_t>(got, static_cast<std::int32_t>(to - position));
    position += static_cast<std::size_t>(got);
    total += got;
    if (position >= to || !loop) break;
    // Nothing after a rewind: there is nothing to loop.
    if (rewound && got == 0) break;
    sound_->Rewind();
    rewound = true;
  }
  return total;
}

void CSoundPlayer::FillSilence(std::size_t from, std::size_t to) {
  if (from >= to) return;
  // Silence is 128 for unsigned 8-bit samples and 0 for signed 16-bit ones.
  std::fill(scratch_.begin() + static_cast<std::ptrdiff_t>(from),
            scratch_.begin() + static_cast<std::ptrdiff_t>(to),
            format_.bitsPerSample == 8 ? 128 : 0);
}

bool CSoundPlayer::Play(bool loop) {
  if (!voice_) return true;
  if (state_ != 0) return false;
  const std::size_t region = static_ ? voice_->Size() : halfSize_;
  endCountdown_ = 0;
  // Rewinding first makes every Play start from the beginning of the sound.
  sound_->Rewind();
  std::int64_t got = FillFromSound(0, region, loop);
  if (got == ISound::kReadFailed) {
    if (log_) log_(SoundProblem::kStreamFailed, name_);
    return true;
  }
  if (got == ISound::kReadNothingYet) {
    // A live source starts with silence; its data comes with the refills.
    FillSilence(0, region);
    got = static_cast<std::int64_t>(region);
  }
  if (static_cast<std::size_t>(got) < region) {
    if (loop) return true;  // nothing to loop
    FillSilence(static_cast<std::size_t>(got), region);
    // A countdown of 2 here stops the stream on the second refill after this one.
    endCountdown_ = 2;
  }
  voice_->Write(0, scratch_.data(), region);
  // A streaming voice always loops because its ring is refilled; a static one loops only when the
  // sound does.
  voice_->Play(!(static_ && !loop));
  state_ = loop ? 2 : 1;
  startTime_ = TimeGetTime();
  writeSecondHalf_ = true;
  return false;
}

void CSoundPlayer::UpdateStream() {
  if (state_ == 0 || !voice_) return;
  if (static_) {
    // A static loop never ends on its own; a static one-shot ends when the voice stops after its
    // last frame.
    if (state_ == 2) return;
    if (!voice_->IsPlaying()) {
      Stop();
      RunFinishAction();
    }
    return;
  }
  const std::size_t cursor = voice_->PlayCursor();
  const std::size_t start = writeSecondHalf_ ? halfSize_ : 0;
  // The half to be written is still playing while the cursor is inside it: with halves of 22,048
  // bytes and the second half due, a cursor at 10,000 lets it be written, one at 30,000 does not.
  if (cursor >= start && cursor < start + halfSize_) return;

  const bool loop = state_ == 2;
  std::int64_t got = FillFromSound(0, halfSize_, loop);
  if (got == ISound::kReadFailed) {
    StopAfterError();
    return;
  }
  // Flipping the target without writing makes the next check wait until the cursor leaves the
  // other half before reading again.
  if (got == ISound::kReadNothingYet) {
    // The half keeps what it held.
    writeSecondHalf_ = !writeSecondHalf_;
    return;
  }
  if (static_cast<std::size_t>(got) < halfSize_) {
    FillSilence(static_cast<std::size_t>(got), halfSize_);
    if (!loop) {
      // The short half is written with 2, the next all-silent half with 1, and the third refill,
      // due once the cursor has left the last data for the silence after it, stops the player
      // without writing.
      if (endCountdown_ == 0) {
        endCountdown_ = 2;
      } else if (endCountdown_ == 2) {
        endCountdown_ = 1;
      } else {
        endCountdown_ = 0;
        Stop();
        RunFinishAction();
        return;
      }
    }
  }
  voice_->Write(start, scratch_.data(), halfSize_);
  writeSecondHalf_ = !writeSecondHalf_;
}

void CSoundPlayer::Stop() {
  // Stop never runs the finish action; UpdateStream and StopAfterError do that themselves.
  if (state_ == 0) return;
  state_ = 0;
  startTime_ = 0;
  if (voice_) voice_->Stop();
}

void CSoundPlayer::StopAfterError() {
  // Only a sound played once gets its finish action after a failure; a looping one just stops.
  const bool once = state_ == 1;
  Stop();
  if (log_) log_(SoundProblem::kStreamFailed, name_);
  if (once) RunFinishAction();
}

void CSoundPlayer::RunFinishAction() {
  // A copy: the action may replace or clear the player's own.
  FinishAction action = finishAction_;
  if (action) action();
}

void CSoundPlayer::SetVolume(std::int32_t volume) {
  volume_ = volume;
  ApplyGains();
}

void CSoundPlayer::SetPan(std::int32_t pan) {
  pan_ = pan;
  ApplyGains();
}

void CSoundPlayer::ApplyGains() {
  if (!voice_) return;
  // Example: volume at -600 cB and pan at +1000 cB give the left channel -1600 cB and the right
  // -600 cB; a negative pan lowers the right channel the same way.
  std::int32_t volume = VolumeToCentibels(volume_);
  std::int32_t pan = PanToCentibels(pan_);
  // A pan to one side attenuates the other channel.
  voice_->SetGains(CentibelsToGain(volume - std::max(pan, 0)),
                   CentibelsToGain(volume + std::min(pan, 0)));
}

}  // namespace velmora
