// Players and the mixer: volume and pan in hundredths of a decibel and the
// gains they give, streaming through two halves, looping an intro and its
// loop part without a gap, the end countdown, the static form, and a stream
// that fails while playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/memory_file.h"
#include "platform/clock.h"
#include "sound/sound_player.h"
#include "sound/wave.h"
#include "sound_test_support.h"
#include "support/test_support.h"

namespace velmora::test {
namespace {

// Volume is in thousandths and maps to 2000 x log10(volume / 1000) centibels, clamped: 500 gives
// -602, 10 gives -4000, 0 or less gives -10000. Pan mirrors this by its sign, using 1000 - |pan|:
// pan 500 gives +602 and pan -999 gives -6000.
TEST(Volume, CentibelsOfVolumeAndPan) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> volumes = {
      {-5, -10000}, {0, -10000}, {1, -6000}, {10, -4000},
      {500, -602},  {999, -1},   {1000, 0},  {1500, 0}};
  for (const auto& [volume, centibels] : volumes)
    EXPECT_EQ(VolumeToCentibels(volume), centibels) << volume;
  const std::vector<std::pair<std::int32_t, std::int32_t>> pans = {
      {-2000, -10000}, {-1000, -10000}, {-999, -6000}, {-500, -602},  {-1, -1},     {0, 0},
      {1, 1},          {500, 602},      {999, 6000},   {1000, 10000}, {3000, 10000}};
  for (const auto& [pan, centibels] : pans) EXPECT_EQ(PanToCentibels(pan), centibels) << pan;
}

// The gain is 10 to the power centibels / 2000, so -2000 gives 0.1 and -602 about 0.5; -10000 and
// below give exactly 0.
TEST(Volume, GainOfCentibels) {
  EXPECT_EQ(CentibelsToGain(0), 1.0f);
  EXPECT_EQ(CentibelsToGain(-10000), 0.0f);
  EXPECT_EQ(CentibelsToGain(-20000), 0.0f);
  EXPECT_NEAR(CentibelsToGain(-2000), 0.1f, 1e-6);
  EXPECT_NEAR(CentibelsToGain(-602), 0.5f, 1e-3);
}

// A player over a WAVE file in memory, mixed by hand one 1/60 s tick at a
// time (the frame order of the engine: refill, then mix).
class PlayerFixture : public ::testing::Test {
 protected:
  // One tick's frames at 44,100 Hz and 60 ticks a second: 44100 / 60 = 735.
  static constexpr std::size_t kTick = 735;

  // Players read their start times from this clock; the destructor uninstalls it so no later test
  // sees a clock that no longer exists.
  PlayerFixture() { SetEngineClock(&clock_); }
  ~PlayerFixture() override { SetEngineClock(nullptr); }

  std::shared_ptr<ISound> Sound(const std::vector<std::int16_t>& samples, int channels, int rate) {
    auto wave = std::make_shared<CWave>();
    // Sixteen-bit samples, so the byte size is twice the sample count.
    EXPECT_FALSE(wave->OpenSound(std::make_shared<CMemoryFile>(
        EncodeWaveFile(samples.data(), samples.size() * 2, channels, rate, 16))));
    return wave;
  }
  std::vector<std::int16_t> Tick(CSoundPlayer& player) {
    player.UpdateStream();
    // 17 ms of clock per tick, between the refill and the mix.
    clock_.Advance(17);
    return MixFrames(mixer_, kTick);
  }

  // Starts at 1000 ms, which is the start time a player reports when it plays at once.
  CManualClock clock_{1000};
  CMixer mixer_;
  std::vector<std::pair<SoundProblem, std::string>> reports_;
  // Each problem is recorded with the name of its file, for the tests to check.
  SoundLog log_ = [this](SoundProblem problem, const std::string& file) {
    reports_.emplace_back(problem, file);
  };
};

// The source is a constant 16000: volume 500 halves both sides to 8000, pan 500 halves the left of
// that to 4000, and pan -1000 silences the right; the tolerance of 8 allows for rounding in the
// gains.
TEST_F(PlayerFixture, AtFullVolumeTheMixIsTheSourceAndVolumeAndPanScaleIt) {
  std::vector<std::int16_t> dc(44100 * 2, 16000);
  struct Case {
    std::int32_t volume, pan;
    float left, right;
  } cases[] = {
      {1000, 0, 16000, 16000},   {500, 0, 8000, 8000},    {500, 500, 4000, 8000},
      {1000, -500, 16000, 8000}, {1000, -1000, 16000, 0}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.volume << " " << c.pan);
    CSoundPlayer player(mixer_, log_, "dc.wav");
    ASSERT_FALSE(player.Open(Sound(dc, 2, 44100), false));
    player.SetVolume(c.volume);
    player.SetPan(c.pan);
    ASSERT_FALSE(player.Play(true));
    std::vector<std::int16_t> out = Tick(player);
    // Samples 100 and 101 are the left and right of frame 50.
    EXPECT_NEAR(out[100], c.left, 8);
    EXPECT_NEAR(out[101], c.right, 8);
    EXPECT_EQ(player.GetVolume(), c.volume);
    EXPECT_EQ(player.GetPan(), c.pan);
  }
}

TEST_F(PlayerFixture, StreamsAnIntroThenItsLoopWithNoGap) {
  // The pair as the loaders build it: a CWave whose partner is another.
  const std::vector<std::int16_t> a = Ramp(3001, 2, 10), b = Ramp(2203, 2, -12000);
  TempDir dir;
  ScopedDataFolders folders(dir.Path());
  dir.Write("m_a.wav", EncodeWaveFile(a.data(), a.size() * 2, 2, 44100, 16));
  dir.Write("m_b.wav", EncodeWaveFile(b.data(), b.size() * 2, 2, 44100, 16));
  auto file = std::make_shared<CFile>();
  ASSERT_FALSE(file->OpenFile("m_a.wav"));
  auto sound = std::make_shared<CWave>();
  ASSERT_FALSE(sound->OpenSound(file));
  // The loop part's size shows m_b.wav became the partner of m_a.wav: 2203 stereo 16-bit frames of
  // 4 bytes each.
  ASSERT_EQ(sound->GetLoopByteSize(), 2203 * 4);

  CSoundPlayer player(mixer_, log_, "m_a.wav");
  // Halves of 50 ms, so the ring turns over many times.
  ASSERT_FALSE(player.OpenBuffered(sound, false, 50));
  ASSERT_FALSE(player.Play(true));
  std::vector<std::int16_t> played;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::int16_t> out = Tick(player);
    played.insert(played.end(), out.begin(), out.end());
  }
  std::vector<std::int16_t> expected = a;
  while (expected.size() < played.size()) expected.insert(expected.end(), b.begin(), b.end());
  expected.resize(played.size());
  ASSERT_EQ(played.size(), expected.size());
  EXPECT_TRUE(played == expected);
  // State 2 is what a looping play reports here.
  EXPECT_EQ(player.GetState(), 2);
}

TEST_F(PlayerFixture, APlayedOnceSoundEndsAfterTheSecondRefillPastItsEnd) {
  // 0.3 s with one-second halves: the data and a half of silence are
  // queued, so the end comes one second after the start.
  CSoundPlayer player(mixer_, log_, "short.wav");
  ASSERT_FALSE(player.Open(Sound(std::vector<std::int16_t>(13230 * 2, 9000), 2, 44100), false));
  int finished = 0;
  player.SetFinishAction([&finished] { ++finished; });
  ASSERT_FALSE(player.Play(false));
  // State 1 is what a play without a loop reports.
  EXPECT_EQ(player.GetState(), 1);
  // The start time is the clock's value when Play was called.
  EXPECT_EQ(player.GetStartTime(), 1000u);
  int endTick = -1;
  std::vector<std::int16_t> all;
  // The loop stops at the first tick after which the state is 0, with 180 ticks as a cap.
  for (int tick = 0; tick < 180 && endTick < 0; ++tick) {
    std::vector<std::int16_t> out = Tick(player);
    all.insert(all.end(), out.begin(), out.end());
    if (player.GetState() == 0) endTick = tick;
  }
  EXPECT_EQ(finished, 1);
  // The start time returns to 0 once the sound has ended.
  EXPECT_EQ(player.GetStartTime(), 0u);
  // The cursor enters the second half 44,100 frames in: tick 60 refills.
  EXPECT_EQ(endTick, 60);
  // 13,230 frames of data: the last data frame holds 9000 and the next frame is silence.
  EXPECT_EQ(all[2 * 13229], 9000);
  EXPECT_EQ(all[2 * 13230], 0);
  // Two more seconds of ticks run the finish action no second time.
  for (int tick = 0; tick < 120; ++tick) Tick(player);
  EXPECT_EQ(finished, 1);
}

TEST_F(PlayerFixture, StopDoesNotRunTheFinishAction) {
  CSoundPlayer player(mixer_, log_, "s.wav");
  ASSERT_FALSE(player.Open(Sound(std::vector<std::int16_t>(2000, 1), 2, 44100), false));
  int finished = 0;
  player.SetFinishAction([&finished] { ++finished; });
  ASSERT_FALSE(player.Play(false));
  player.Stop();
  for (int tick = 0; tick < 150; ++tick) Tick(player);
  EXPECT_EQ(finished, 0);
  // Stop sets the state to 0 at once, and the finish action never runs afterwards.
  EXPECT_EQ(player.GetState(), 0);
}

TEST_F(PlayerFixture, AStreamThatFailsStopsThePlayerAndIsReported) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    reports_.clear();
    // 176,400 bytes are one second of stereo 16-bit sound at 44,100 Hz, enough to fill the first
    // one-second half, with 1000 bytes left for the next read.
    auto sound = std::make_shared<test::CFailingSound>(176400 + 1000);
    CSoundPlayer player(mixer_, log_, "broken.ogg");
    ASSERT_FALSE(player.Open(sound, false));
    int finished = 0;
    player.SetFinishAction([&finished] { ++finished; });
    ASSERT_FALSE(player.Play(loop));
    // Tick 0 refills the second half (with 1000 good bytes: that read
    // gives them), the refill after fails.
    int ticks = 0;
    while (player.GetState() != 0 && ticks < 200) {
      Tick(player);
      ++ticks;
    }
    EXPECT_EQ(player.GetState(), 0);
    // The failure must come well before 130 ticks, and the whole loop is capped at 200.
    EXPECT_LT(ticks, 130);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].first, SoundProblem::kStreamFailed);
    EXPECT_EQ(reports_[0].second, "broken.ogg");
    // A sound played once runs its action so no one waits forever.
    EXPECT_EQ(finished, loop ? 0 : 1);
  }
}

// A live source (the sound of a video): nothing until it is ready.
class CLiveSound final : public ISound {
 public:
  bool OpenSound(std::shared_ptr<CFile>) override { return false; }
  void LoadIntoMemory() override {}
  std::int32_t Read(void* buffer, std::int32_t bytes) override {
    if (!ready) return kReadNothingYet;
    std::fill_n(static_cast<std::int16_t*>(buffer), bytes / 2, std::int16_t{1000});
    return bytes;
  }
  void Rewind() override {}
  std::int32_t GetSampleRate() const override { return 44100; }
  std::int32_t GetBitsPerSample() const override { return 16; }
  std::int32_t GetChannels() const override { return 2; }
  std::int64_t GetByteSize() const override { return 0; }
  std::int64_t GetLoopByteSize() const override { return 0; }
  bool ready = false;
};

// While the source has nothing yet the player outputs silence, stays in state 1 and reports no
// problem; once the source is ready the samples of 1000 come through.
TEST_F(PlayerFixture, ALiveSourceWithNothingYetPlaysSilenceUntilItHasData) {
  auto live = std::make_shared<CLiveSound>();
  CSoundPlayer player(mixer_, log_, "live");
  ASSERT_FALSE(player.OpenBuffered(live, false, 100));
  ASSERT_FALSE(player.Play(false));
  for (int tick = 0; tick < 30; ++tick) EXPECT_EQ(Tick(player)[10], 0);
  EXPECT_EQ(player.GetState(), 1);
  live->ready = true;
  std::int16_t last = 0;
  for (int tick = 0; tick < 30; ++tick) last = Tick(player)[10];
  EXPECT_EQ(last, 1000);
  EXPECT_EQ(player.GetState(), 1);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PlayerFixture, AStreamThatFailsAtOnceDoesNotPlay) {
  CSoundPlayer player(mixer_, log_, "dead.ogg");
  ASSERT_FALSE(player.Open(std::make_shared<test::CFailingSound>(0), false));
  // A read that fails at once makes Play fail, leaving the state at 0 with one report.
  EXPECT_TRUE(player.Play(false));
  EXPECT_EQ(player.GetState(), 0);
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(PlayerFixture, AnEmptySoundCannotLoop) {
  CSoundPlayer player(mixer_, log_, "empty.wav");
  ASSERT_FALSE(player.Open(Sound({}, 2, 44100), false));
  // Looping an empty sound is refused, while a single play of it is accepted.
  EXPECT_TRUE(player.Play(true));
  EXPECT_FALSE(player.Play(false));
}

TEST_F(PlayerFixture, TheStaticFormHoldsTheWholeSoundAndStopsAtItsEnd) {
  // 22,050 Hz mono: each source frame lasts two output frames.
  std::vector<std::int16_t> samples(2205, 5000);
  CSoundPlayer player(mixer_, log_, "static.wav");
  ASSERT_FALSE(player.Open(Sound(samples, 1, 22050), true));
  ASSERT_NE(player.Voice(), nullptr);
  // The voice holds every sample: 2205 of two bytes each.
  EXPECT_EQ(player.Voice()->Size(), 2205u * 2);
  int finished = 0;
  player.SetFinishAction([&finished] { ++finished; });
  ASSERT_FALSE(player.Play(false));
  // 2205 source frames at half the output rate make 4410 output frames, plus 100 frames past the
  // end.
  std::vector<std::int16_t> out = MixFrames(mixer_, 4410 + 100);
  EXPECT_EQ(out[2 * 4408], 5000);
  EXPECT_EQ(out[2 * 4408 + 1], 5000);
  // Frame 4411 is after the end, so it is silent.
  EXPECT_EQ(out[2 * 4410 + 2], 0);
  // The voice stops itself at its end; the player's state and finish action change only at the
  // next UpdateStream.
  EXPECT_FALSE(player.Voice()->IsPlaying());
  player.UpdateStream();
  EXPECT_EQ(player.GetState(), 0);
  EXPECT_EQ(finished, 1);
}

TEST_F(PlayerFixture, RefusesFormatsTheMixerCannotPlay) {
  CSoundPlayer player(mixer_, log_, "x");
  // A null sound is refused, and so is a sample rate of 50 Hz; no voice is attached for either.
  EXPECT_TRUE(player.Open(nullptr, false));
  EXPECT_TRUE(player.Open(Sound(std::vector<std::int16_t>(100), 1, 50), false));
  EXPECT_TRUE(player.Play(false));
  EXPECT_EQ(mixer_.VoiceCount(), 0u);
}

TEST_F(PlayerFixture, ClosingDetachesTheVoice) {
  CSoundPlayer player(mixer_, log_, "x");
  ASSERT_FALSE(player.Open(Sound(std::vector<std::int16_t>(100), 1, 44100), false));
  // Open attaches one voice to the mixer, and Close takes it off.
  EXPECT_EQ(mixer_.VoiceCount(), 1u);
  player.Close();
  EXPECT_EQ(mixer_.VoiceCount(), 0u);
  EXPECT_EQ(player.GetVolume(), 1000);
}

// A mono voice is mixed to both sides; the voice's buffer of 8 bytes holds the four samples.
TEST(Mixer, ResamplesByLinearInterpolationAndSaturates) {
  CMixer mixer;
  // 22,050 Hz: every other output frame lies halfway between two inputs.
  CMixer::CVoice voice(mixer, {22050, 16, 1}, 8);
  const std::int16_t source[] = {0, 1000, 3000, -32768};
  voice.Write(0, reinterpret_cast<const std::uint8_t*>(source), sizeof source);
  voice.Play(false);
  std::vector<std::int16_t> out = MixFrames(mixer, 10);
  // Halfway frames are the mean of their neighbours, so between 3000 and -32768 comes (3000 -
  // 32768) / 2 = -14884; after the end the output is 0 and the voice, not looping, stops.
  const std::int16_t expected[] = {0, 500, 1000, 2000, 3000, -14884, -32768, -32768, 0, 0};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(out[2 * i + 1], expected[i]) << i;
  }
  EXPECT_FALSE(voice.IsPlaying());

  // Two loud voices together clip instead of wrapping.
  CMixer::CVoice loud1(mixer, {44100, 16, 1}, 4), loud2(mixer, {44100, 16, 1}, 4);
  const std::int16_t high[] = {30000, -30000};
  for (CMixer::CVoice* v : {&loud1, &loud2}) {
    v->Write(0, reinterpret_cast<const std::uint8_t*>(high), sizeof high);
    v->Play(true);
  }
  out = MixFrames(mixer, 2);
  // 30000 + 30000 clips to 32767 and -30000 + -30000 to -32768.
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[2], -32768);
}

// An 8-bit sample s becomes (s - 128) x 256: 128 gives 0, 255 gives 32512, 0 gives -32768, 129
// gives 256.
TEST(Mixer, EightBitSamplesAreCentredOn128) {
  CMixer mixer;
  CMixer::CVoice voice(mixer, {44100, 8, 2}, 4);
  const std::uint8_t source[] = {128, 255, 0, 129};
  voice.Write(0, source, sizeof source);
  voice.Play(false);
  std::vector<std::int16_t> out = MixFrames(mixer, 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 127 * 256);
  EXPECT_EQ(out[2], -128 * 256);
  EXPECT_EQ(out[3], 256);
}

TEST(Mixer, ASilentVoiceStillMovesItsCursor) {
  CMixer mixer;
  // 4000 bytes are 1000 stereo 16-bit frames, and the voice loops over them.
  CMixer::CVoice voice(mixer, {44100, 16, 2}, 4 * 1000);
  voice.SetGains(0, 0);
  voice.Play(true);
  MixFrames(mixer, 700);
  EXPECT_EQ(voice.PlayCursor(), 700u * 4);
  MixFrames(mixer, 700);
  // Even at gain 0 the cursor moves: 1400 frames into a 1000-frame loop lands on frame 400, byte
  // 1600.
  EXPECT_EQ(voice.PlayCursor(), 400u * 4);
}

}  // namespace
}  // namespace velmora::test
