// The sound manager: fades as integer tweens stepped on a manual clock,
// volume factors under the master volume, mute, pan moves, and the life of
// sound objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/tween.h"
#include "host/data_paths.h"
#include "host/file.h"
#include "platform/charset.h"
#include "platform/filesystem.h"
#include "sound/sound_manager.h"
#include "sound/wave.h"
#include "sound_test_support.h"
#include "support/test_support.h"

namespace velmora::test {
namespace {

// The engine's tweens: TTween<int> in a registry.
class CRegistryTweens final : public ISoundTweens {
 public:
  // The float endpoints become a TTween<int> that calls set with each value; the key returned by
  // the registry is what the manager later hands to StopTween.
  std::uint32_t StartIntTween(int from, int to, std::uint32_t ms, std::function<void(int)> set,
                              std::function<void()> done) override {
    auto tween = std::make_unique<TTween<int>>(std::move(set), static_cast<float>(from),
                                               static_cast<float>(to), ms, 0);
    tween->SetCompletion(std::move(done));
    return registry.AddTween(std::move(tween));
  }
  void StopTween(std::uint32_t key) override {
    // A key that is no longer in the registry, such as one whose tween has finished, is passed
    // over.
    if (ITween* tween = registry.FindTween(key)) tween->Stop();
  }
  CTweenRegistry registry;
};

class ManagerFixture : public ::testing::Test {
 protected:
  // loop.wav is one second of stereo 16-bit sound at 44,100 Hz with every sample 1000; loop.size()
  // * 2 is its size in bytes.
  ManagerFixture() : folders_(dir_.Path()) {
    SetCharsetMode(kCharsetUtf8);
    std::vector<std::int16_t> loop(44100 * 2, 1000);
    dir_.Write("loop.wav", EncodeWaveFile(loop.data(), loop.size() * 2, 2, 44100, 16));
    ForgetDirectoryListings();
  }
  // Every sound the managers load gets its own CSoundPlayer on the fixture's mixer, with no
  // problem log.
  CSoundManager::PlayerFactory Factory() {
    return [this](const std::string& file) {
      return std::make_shared<CSoundPlayer>(mixer_, nullptr, file);
    };
  }
  // Steps the tweens at `t` ms after the first step.
  void StepAt(std::uint32_t t) { tweens_.registry.StepTweens(kStart + t); }

  // A tween counts its time from the first step that sees it, so the tests call StepAt(0) before
  // measuring, and the times they give are offsets from that step.
  static constexpr std::uint32_t kStart = 5000;
  // Members are built in declaration order: dir_ before folders_, which takes its path in the
  // constructor, and the two managers last, since they hold set_, loaders_, tweens_ and, through
  // Factory(), mixer_.
  TempDir dir_;
  ScopedDataFolders folders_;
  CFileFactory files_;
  std::unique_ptr<CSoundLoaders> loaders_ = CSoundLoaders::MakeDefault(files_, nullptr);
  CMixer mixer_;
  CRegistryTweens tweens_;
  // Shared by both managers, which is how a load in one collects stopped objects of the other.
  CSoundManagerSet set_;
  CSoundManager music_{set_, *loaders_, Factory(), tweens_};
  CSoundManager effects_{set_, *loaders_, Factory(), tweens_};
};

// At master volume 1000 the volume equals the fade factor, so both follow the same line from 0 to
// 1000 over 1000 ms and hold at 1000 past the end.
TEST_F(ManagerFixture, AFadeInRisesLinearlyToFullVolume) {
  std::int32_t id = music_.LoadSound("loop.wav");
  ASSERT_NE(id, 0);
  // PlaySound returns false on success; 1000 is the fade-in in ms and true asks for a loop.
  ASSERT_FALSE(music_.PlaySound(id, 1000, true));
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kFadeKey), 0);
  EXPECT_EQ(music_.GetVolumeOf(id), 0);
  const std::pair<std::uint32_t, int> steps[] = {{0, 0},     {250, 250},   {500, 500},
                                                 {999, 999}, {1000, 1000}, {2000, 1000}};
  for (const auto& [t, value] : steps) {
    StepAt(t);
    EXPECT_EQ(music_.GetFactor(id, CSoundManager::kFadeKey), value) << t;
    EXPECT_EQ(music_.GetVolumeOf(id), value) << t;
  }
  // The finished fade tween has left the registry.
  EXPECT_EQ(tweens_.registry.Count(), 0u);
  // State 2 is what a looping sound reports once its fade-in is done.
  EXPECT_EQ(music_.GetStateOf(id), 2);
}

TEST_F(ManagerFixture, AFadeOutReachesSilenceAndThenRemovesTheObject) {
  std::int32_t id = music_.LoadSound("loop.wav");
  // A fade of 0 ms puts the factor at 1000 at once.
  ASSERT_FALSE(music_.PlaySound(id, 0, true));
  EXPECT_EQ(music_.GetVolumeOf(id), 1000);
  // The fade-out runs from 1000 to 0 over 1000 ms, so 600 ms in it is at 400; at its end the
  // object is removed and its voice leaves the mixer.
  music_.StopSound(id, 1000);
  StepAt(0);
  StepAt(600);
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kFadeKey), 400);
  EXPECT_EQ(music_.GetVolumeOf(id), 400);
  StepAt(1000);
  EXPECT_FALSE(music_.Has(id));
  EXPECT_EQ(mixer_.VoiceCount(), 0u);
}

TEST_F(ManagerFixture, AFadeOutDuringAFadeInStartsWhereTheFadeInIs) {
  std::int32_t id = music_.LoadSound("loop.wav");
  ASSERT_FALSE(music_.PlaySound(id, 1000, true));
  StepAt(0);
  StepAt(300);
  // The fade-in is at 300 here, so the fade-out runs 300 to 0 over 300 ms: 200 at 100 ms in, and
  // the object is removed at 400 + 300 = 700.
  music_.StopSound(id, 300);
  StepAt(400);  // the fade-out's first step
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kFadeKey), 300);
  StepAt(500);
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kFadeKey), 200);
  StepAt(700);
  EXPECT_FALSE(music_.Has(id));
  EXPECT_EQ(tweens_.registry.Count(), 0u);
}

TEST_F(ManagerFixture, FactorsMultiplyUnderTheMasterVolume) {
  std::int32_t id = music_.LoadSound("loop.wav");
  // A factor set before playing, with no duration, applies at once.
  music_.SetVolumeFactor(id, CSoundManager::kGainKey, 500, 0);
  ASSERT_FALSE(music_.PlaySound(id, 0, true));
  EXPECT_EQ(music_.GetVolumeOf(id), 500);
  music_.SetMasterVolume(500);
  // The volume is the master volume scaled by each factor in thousandths: 1000 x 0.5 x 0.5 = 250.
  EXPECT_EQ(music_.GetVolumeOf(id), 250);
  music_.SetVolumeFactor(id, CSoundManager::kEffectGainKey, 333, 0);
  EXPECT_EQ(music_.GetVolumeOf(id), 83);  // 500 x 0.5 x 0.333 = 83.25
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kGainKey), 500);
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kFadeKey), 1000);
}

// The gain factor starts at 1000, so a 400 ms tween to 200 is at 600 halfway through.
TEST_F(ManagerFixture, AFactorTweensFromItsValueToTheTarget) {
  std::int32_t id = music_.LoadSound("loop.wav");
  ASSERT_FALSE(music_.PlaySound(id, 0, true));
  music_.SetVolumeFactor(id, CSoundManager::kGainKey, 200, 400);
  StepAt(0);
  StepAt(200);
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kGainKey), 600);
  // A new target stops the running tween and starts from where it was.
  music_.SetVolumeFactor(id, CSoundManager::kGainKey, 1000, 100);
  // The new tween starts from 600 at this step and reaches 1000 over 100 ms: 800 at 50 ms in.
  StepAt(300);
  StepAt(350);
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kGainKey), 800);
  StepAt(400);
  EXPECT_EQ(music_.GetFactor(id, CSoundManager::kGainKey), 1000);
  EXPECT_EQ(tweens_.registry.Count(), 0u);
}

// Pan moves without the sound playing: from -400 to 600 over 1000 ms it passes 100 halfway.
TEST_F(ManagerFixture, PanMovesAtOnceOrOverTime) {
  std::int32_t id = effects_.LoadSound("loop.wav");
  effects_.SetPanOf(id, -400, 0);
  EXPECT_EQ(effects_.GetPanOf(id), -400);
  effects_.SetPanOf(id, 600, 1000);
  StepAt(0);
  StepAt(500);
  EXPECT_EQ(effects_.GetPanOf(id), 100);
  StepAt(1000);
  EXPECT_EQ(effects_.GetPanOf(id), 600);
}

TEST_F(ManagerFixture, MuteSilencesAndUnmuteRestores) {
  std::int32_t id = effects_.LoadSound("loop.wav");
  effects_.SetVolumeFactor(id, CSoundManager::kGainKey, 700, 0);
  ASSERT_FALSE(effects_.PlaySound(id, 0, true));
  effects_.SetMuted(true);
  // While muted the volume stays 0 whatever changes below.
  EXPECT_EQ(effects_.GetVolumeOf(id), 0);
  effects_.SetMasterVolume(500);
  effects_.SetVolumeFactor(id, CSoundManager::kGainKey, 800, 0);
  EXPECT_EQ(effects_.GetVolumeOf(id), 0);
  effects_.SetMuted(false);
  // Unmuting recomputes from the values set meanwhile: 500 x 0.8 = 400.
  EXPECT_EQ(effects_.GetVolumeOf(id), 400);
}

TEST_F(ManagerFixture, RemovingAnObjectStopsItsFadeAndPanTweens) {
  std::int32_t id = music_.LoadSound("loop.wav");
  ASSERT_FALSE(music_.PlaySound(id, 1000, true));
  music_.SetPanOf(id, 1000, 1000);
  StepAt(0);
  // One tween for the fade-in and one for the pan.
  EXPECT_EQ(tweens_.registry.Count(), 2u);
  music_.StopSound(id, 0);
  EXPECT_FALSE(music_.Has(id));
  StepAt(100);
  // The stopped tweens are gone from the registry by the next step.
  EXPECT_EQ(tweens_.registry.Count(), 0u);
}

TEST_F(ManagerFixture, LoadingCollectsStoppedObjectsOfEveryManager) {
  std::int32_t stoppedMusic = music_.LoadSound("loop.wav");
  std::int32_t stoppedEffect = effects_.LoadSound("loop.wav");
  std::int32_t playing = effects_.LoadSound("loop.wav");  // collects both above: never played
  EXPECT_FALSE(music_.Has(stoppedMusic));
  EXPECT_FALSE(effects_.Has(stoppedEffect));
  // Played once without a loop; the next load leaves it, since it is playing.
  ASSERT_FALSE(effects_.PlaySound(playing, 0, false));
  std::int32_t next = music_.LoadSound("loop.wav");
  EXPECT_TRUE(effects_.Has(playing));
  EXPECT_TRUE(music_.Has(next));
  // Ids go on counting in each manager.
  EXPECT_EQ(stoppedMusic, 1);
  EXPECT_EQ(next, 2);
  EXPECT_EQ(playing, 2);
}

// A file that cannot be loaded gives id 0; PlaySound on an unknown id reports failure with true,
// GetFactor gives -1, and the setters start no tween.
TEST_F(ManagerFixture, UnknownIdsAndFilesAnswerNeutrally) {
  EXPECT_EQ(music_.LoadSound("missing.ogg"), 0);
  EXPECT_TRUE(music_.PlaySound(7, 0, true));
  EXPECT_EQ(music_.GetFactor(7, CSoundManager::kGainKey), -1);
  EXPECT_EQ(music_.GetStateOf(7), 0);
  EXPECT_EQ(music_.GetStartTimeOf(7), 0u);
  music_.StopSound(7, 100);
  music_.SetVolumeFactor(7, 0, 10, 100);
  music_.SetPanOf(7, 10, 100);
  EXPECT_EQ(tweens_.registry.Count(), 0u);
}

}  // namespace
}  // namespace velmora::test
