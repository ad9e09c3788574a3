// ISoundPlayer and CSoundPlayer: one sound played through a mixer voice,
// either streamed through two halves refilled once per frame or held whole
// (the static form), with looping, end detection, volume and pan.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/mixer.h"
#include "sound/sound.h"

namespace velmora {

class ISoundPlayer {
 public:
  using FinishAction = std::function<void()>;

  virtual ~ISoundPlayer() = default;
  // OpenBuffered with a one-second half buffer. True on FAILURE.
  virtual bool Open(std::shared_ptr<ISound> sound, bool isStatic) = 0;
  // Releases the voice, forgets the sound and resets all state.
  virtual void Close() = 0;
  // Refills the stream and detects the end; once per frame.
  virtual void UpdateStream() = 0;
  // True on FAILURE.
  virtual bool Play(bool loop) = 0;
  virtual void Stop() = 0;
  // 0 stopped, 1 playing once, 2 looping.
  virtual int GetState() const = 0;
  // Clock value (ms) taken by Play; 0 while stopped.
  virtual std::uint32_t GetStartTime() const = 0;
  virtual std::int32_t GetVolume() const = 0;
  virtual std::int32_t GetPan() const = 0;
  virtual FinishAction GetFinishAction() const = 0;
  virtual void SetVolume(std::int32_t volume) = 0;
  virtual void SetPan(std::int32_t pan) = 0;
  // Runs when a sound played once ends by itself (not after Stop).
  virtual void SetFinishAction(FinishAction action) = 0;
  virtual void ClearFinishAction() = 0;
};

class CSoundPlayer final : public ISoundPlayer {
 public:
  static constexpr std::uint32_t kHalfBufferMs = 1000;

  // `name` is the file name that problems are reported with.
  CSoundPlayer(CMixer& mixer, SoundLog log, std::string name);
  ~CSoundPlayer() override;

  bool Open(std::shared_ptr<ISound> sound, bool isStatic) override {
    return OpenBuffered(std::move(sound), isStatic, kHalfBufferMs);
  }
  void Close() override;
  void UpdateStream() override;
  bool Play(bool loop) override;
  void Stop() override;
  int GetState() const override { return state_; }
  std::uint32_t GetStartTime() const override { return startTime_; }
  std::int32_t GetVolume() const override { return volume_; }
  std::int32_t GetPan() const override { return pan_; }
  FinishAction GetFinishAction() const override { return finishAction_; }
  void SetVolume(std::int32_t volume) override;
  void SetPan(std::int32_t pan) override;
  void SetFinishAction(FinishAction action) override { finishAction_ = std::move(action); }
  void ClearFinishAction() override { finishAction_ = nullptr; }

  // True on FAILURE (a format the mixer does not take, or no data for a
  // static buffer).
  bool OpenBuffered(std::shared_ptr<ISound> sound, bool isStatic, std::uint32_t halfBufferMs);

  // The voice (null while closed), for tests and the mixer's users.
  const CMixer::CVoice* Voice() const { return voice_.get(); }
  std::size_t HalfSize() const { return halfSize_; }

 private:
  // Fills `scratch_[from, to)` from the sound; with `loop` it rewinds at the
  // end. Returns the bytes of data written, or the sound's kReadFailed or
  // kReadNothingYet.
  std::int64_t FillFromSound(std::size_t from, std::size_t to, bool loop);
  void FillSilence(std::size_t from, std::size_t to);
  // Stops after a stream error: logged, and a sound played once runs its
  // finish action so nothing waits for it forever.
  void StopAfterError();
  void RunFinishAction();
  void ApplyGains();

  CMixer& mixer_;
  SoundLog log_;
  std::string name_;
  std::unique_ptr<CMixer::CVoice> voice_;
  CMixer::Format format_;
  std::size_t halfSize_ = 0;
  int state_ = 0;
  std::uint32_t startTime_ = 0;
  std::int32_t volume_ = 1000;
  std::int32_t pan_ = 0;
  FinishAction finishAction_;
  std::shared_ptr<ISound> sound_;
  bool static_ = false;
  bool writeSecondHalf_ = false;  // the half to be written next
  int endCountdown_ = 0;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace velmora
