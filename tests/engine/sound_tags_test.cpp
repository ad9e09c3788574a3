// The sound tags through the engine: music and effects played, faded,
// cross-faded and stopped; master volumes and s.segain; waiting for an
// effect; the finish handler; and the records a load replays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/sound_bridge.h"
#include "platform/clock.h"
#include "sound/wave.h"

namespace velmora {
namespace {

using test::EngineFixture;

std::vector<std::string>* g_seen = nullptr;
// Handler registered as the [seen] tag; it appends the tag's n parameter, so tests can read the
// order in which script lines and finish handlers ran.
void TagSeen(CVelmora&, CScriptBlock& block, bool) {
  if (g_seen) g_seen->push_back(block.Param("n"));
}

// Builds a 16-bit stereo 44100 Hz wave with one constant sample value: seconds*44100 frames, two
// samples each, so 0.1 s gives 4410 frames and 8820 samples; the byte count is samples*2 because
// each sample takes two bytes.
std::string Wave(double seconds, std::int16_t level) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100) * 2, level);
  return EncodeWaveFile(samples.data(), samples.size() * 2, 2, 44100, 16);
}

// A game whose frames are followed by one frame's worth of mixing, as in a
// headless run, on a clock that follows the frames.
class SoundGame {
 public:
  // Everything here must happen before Start: the script gets line tags disabled in front, the
  // four waves differ in length and level, and the mixer, [seen] tag, clock and global list are
  // wired in.
  explicit SoundGame(const std::string& script) {
    f.Write("main.iet", "[&linetag allow=0]\n" + script);
    f.Write("click.wav", Wave(0.1, 3000));
    f.Write("bgm.wav", Wave(2.0, 1000));
    f.Write("bgm2.wav", Wave(2.0, 2000));
    f.Write("bgm3.wav", Wave(2.0, 4000));
    f.Services().mixer = &mixer;
    f.AddTag("seen", TagSeen);
    SetEngineClock(&clock);
    g_seen = &seen;
  }
  // Clears the global hooks so a later test never reaches this game's list or clock after it is
  // gone.
  ~SoundGame() {
    g_seen = nullptr;
    SetEngineClock(nullptr);
  }
  CVelmora& Start() {
    engine = &f.Start();
    return *engine;
  }
  // Before each frame the clock is set to the fixture's time; after it, 735 stereo frames are
  // mixed, which is 44100/60, one frame's worth at 60 frames a second.
  void Frames(int n) {
    std::vector<std::int16_t> out(735 * 2);
    for (int i = 0; i < n; ++i) {
      clock.Set(f.Now());
      f.Frames(1);
      mixer.Mix(out.data(), 735);
    }
  }
  CSoundBridge& Sound() { return engine->Sound(); }
  // Reports the music's volume as the music manager sees it, after gain, master volume and mute.
  std::int32_t MusicVolume() { return Sound().Music().GetVolumeOf(Sound().MusicId()); }

  // The mixer outlives the engine's players.
  CMixer mixer;
  // Frames keeps this equal to the fixture's time, so engine timing and mixing advance together.
  CManualClock clock;
  EngineFixture f;
  std::vector<std::string> seen;
  // Null until Start; Sound and MusicVolume dereference it, so call them only after Start.
  CVelmora* engine = nullptr;
};

TEST(SoundTags, WaitSeGoesOnWhenTheEffectEndsAndTheFinishHandlerRunsOnce) {
  SoundGame g(
      "[seplay id=a file=click.wav]\n"
      "[setonsoundfinish id=a handler=seen n=finished]\n"
      "[wait se=a]\n"
      "[seen n=after]\n"
      "[wait time=5000]\n");
  g.Start();
  // Two frames in, the effect is registered with state 1 and no handler has run.
  g.Frames(2);
  EXPECT_EQ(g.engine->GetServices().sound->EffectState("a"), 1);
  EXPECT_TRUE(g.seen.empty());
  // 0.1 s of sound with one-second halves ends when the second refill
  // after it comes, a second after the start.
  g.Frames(55);
  // After 57 frames, about 0.95 s, the second refill has not come, so the wait still holds.
  EXPECT_TRUE(g.seen.empty());
  g.Frames(10);
  // By frame 67, about 1.12 s, the finish handler runs before the released wait reaches [seen
  // n=after].
  EXPECT_EQ(g.seen, (std::vector<std::string>{"finished", "after"}));
  g.Frames(200);
  // Two hundred more frames add nothing: the handler runs once.
  EXPECT_EQ(g.seen.size(), 2u);
}

TEST(SoundTags, FinishHandlerOfTheMusicAndItsRemoval) {
  SoundGame g(
      "[splay file=click.wav loop=0]\n"
      "[setonsoundfinish handler=seen n=music]\n"
      "[seplay id=b file=click.wav]\n"
      "[setonsoundfinish id=b handler=seen n=effect]\n"
      "[delonsoundfinish id=b]\n"
      "[setonsoundfinish id=unknown handler=seen n=never]\n"
      "[wait time=3000]\n");
  g.Start();
  // Two seconds in, only the music's handler has fired: b's handler was removed before b ended,
  // and the handler for an unknown id never fires.
  g.Frames(120);
  EXPECT_EQ(g.seen, std::vector<std::string>{"music"});
}

TEST(SoundTags, FadeInRisesAndFadeOutEndsTheMusic) {
  SoundGame g(
      "[sfadein file=bgm.wav time=1000]\n"
      "[wait time=1500]\n"
      "[sfadeout time=1000]\n"
      "[wait time=5000]\n");
  g.Start();
  g.Frames(1);
  // The fade-in starts from silence.
  EXPECT_EQ(g.MusicVolume(), 0);
  g.Frames(31);
  // At 32 frames, about 0.53 s of a 1000 ms fade, the volume is near half.
  EXPECT_NEAR(g.MusicVolume(), 510, 40);
  g.Frames(31);
  EXPECT_EQ(g.MusicVolume(), 1000);
  const std::int32_t id = g.Sound().MusicId();
  // The 1500 ms wait ends near frame 90, so at 123 frames the 1000 ms fade-out is under way.
  g.Frames(60);  // the fade-out has begun
  EXPECT_LT(g.MusicVolume(), 1000);
  EXPECT_TRUE(g.Sound().Music().Has(id));
  g.Frames(60);
  // At 183 frames the fade-out is over: the music is removed and the mixer holds no voices.
  EXPECT_FALSE(g.Sound().Music().Has(id));
  EXPECT_EQ(g.mixer.VoiceCount(), 0u);
}

TEST(SoundTags, ACrossFadeDuringACrossFadeCutsTheOlderPartner) {
  SoundGame g(
      "[splay file=bgm.wav]\n"
      "[sxfade file=bgm2.wav time=2000]\n"
      "[wait time=500]\n"
      "[sxfade file=bgm3.wav time=2000]\n"
      "[wait time=5000]\n");
  g.Start();
  g.Frames(2);
  CSoundManager& music = g.Sound().Music();
  // After the first sxfade the old music is the partner and the new one, fading in, is the music
  // with state 2.
  const std::int32_t first = g.Sound().PartnerId(), second = g.Sound().MusicId();
  EXPECT_TRUE(music.Has(first));
  EXPECT_EQ(music.GetStateOf(second), 2);
  g.Frames(30);
  ASSERT_NE(g.Sound().MusicId(), second);  // the second sxfade ran
  // The second sxfade, after 500 ms, drops the oldest sound outright instead of letting it finish
  // its fade.
  EXPECT_FALSE(music.Has(first));
  EXPECT_EQ(g.Sound().PartnerId(), second);
  EXPECT_TRUE(music.Has(second));
  const std::int32_t third = g.Sound().MusicId();
  EXPECT_EQ(music.GetStateOf(third), 2);
  // By about 2.7 s the third's 2000 ms fade, begun near 0.5 s, is done and the second is gone.
  g.Frames(130);
  EXPECT_FALSE(music.Has(second));
  EXPECT_EQ(music.GetVolumeOf(third), 1000);
}

TEST(SoundTags, GainTimesMasterVolumeAndMute) {
  SoundGame g("[splay file=bgm.wav gain=500 pan=-300]\n[wait time=5000]\n");
  CVelmora& engine = g.Start();
  g.Frames(1);
  // With master volume at its default the music keeps its own gain and pan.
  EXPECT_EQ(g.MusicVolume(), 500);
  EXPECT_EQ(g.Sound().Music().GetPanOf(g.Sound().MusicId()), -300);
  engine.Variables().SetInt("s.bgmvol", 500);
  g.Frames(1);
  // A master volume of 500 halves the gain of 500 to 250.
  EXPECT_EQ(g.MusicVolume(), 250);
  engine.GetServices().sound->SetMuted(true);
  // Mute and unmute change the reported volume at once, with no frame between.
  EXPECT_EQ(g.MusicVolume(), 0);
  engine.GetServices().sound->SetMuted(false);
  EXPECT_EQ(g.MusicVolume(), 250);
}

TEST(SoundTags, EffectGainVariablesFollowTheRegisteredEffects) {
  // The gain variable is set before a is played, so it is in place when a starts.
  SoundGame g(
      "[var name=s.segain.a data=300]\n"
      "[seplay id=a file=bgm.wav loop=1]\n"
      "[seplay id=b file=bgm.wav loop=1 gain=800]\n"
      "[wait time=5000]\n");
  CVelmora& engine = g.Start();
  g.Frames(1);
  CSoundManager& effects = g.Sound().Effects();
  std::int32_t a = g.Sound().EffectId("a"), b = g.Sound().EffectId("b");
  EXPECT_EQ(effects.GetVolumeOf(a), 300);
  EXPECT_EQ(effects.GetVolumeOf(b), 800);
  engine.Variables().SetInt("s.segain.a", 600);
  engine.Variables().SetInt("s.segain.b", 500);
  engine.Variables().SetInt("s.sevol", 500);
  g.Frames(1);
  EXPECT_EQ(effects.GetVolumeOf(a), 300);
  EXPECT_EQ(effects.GetVolumeOf(b), 200);
}

TEST(SoundTags, EffectFadeAndPanReachTheirTargets) {
  SoundGame g(
      "[seplay id=a file=bgm.wav loop=1]\n"
      "[sefade id=a gain=200 time=500]\n"
      "[sepan id=a pan=700 time=500]\n"
      "[sefade id=nobody gain=0]\n"
      "[wait time=5000]\n");
  g.Start();
  // Forty frames, about 0.67 s, outlast both 500 ms ramps; the fade on an unknown id does not stop
  // the script.
  g.Frames(40);
  std::int32_t a = g.Sound().EffectId("a");
  EXPECT_EQ(g.Sound().Effects().GetVolumeOf(a), 200);
  EXPECT_EQ(g.Sound().Effects().GetPanOf(a), 700);
}

TEST(SoundTags, AnEffectNamedAgainReplacesTheOldOne) {
  SoundGame g(
      "[seplay id=a file=bgm.wav loop=1]\n"
      "[wait time=100]\n"
      "[seplay id=a file=bgm2.wav loop=1]\n"
      "[wait time=100]\n"
      "[sestop id=a]\n"
      "[wait time=5000]\n");
  g.Start();
  g.Frames(2);
  std::int32_t first = g.Sound().EffectId("a");
  // By frame 10 the 100 ms wait has passed and the second seplay has replaced the first under the
  // same id.
  g.Frames(8);
  std::int32_t second = g.Sound().EffectId("a");
  EXPECT_NE(first, second);
  EXPECT_FALSE(g.Sound().Effects().Has(first));
  EXPECT_EQ(g.Sound().Effects().GetStateOf(second), 2);
  // The second wait ends near 200 ms, so by frame 20 the sestop has removed the effect and the id
  // reports -1.
  g.Frames(10);
  EXPECT_FALSE(g.Sound().Effects().Has(second));
  EXPECT_EQ(g.engine->GetServices().sound->EffectState("a"), -1);
}

TEST(SoundTags, MissingFilesAreReported) {
  SoundGame g("[splay file=nothing.ogg]\n[seplay id=a file=nothing]\n[sfade gain=10]\n");
  g.Start();
  g.Frames(1);
  EXPECT_EQ(g.Sound().MusicId(), 0);
  EXPECT_EQ(g.Sound().EffectId("a"), 0);
  int reported = 0;
  // Only splay and seplay report the missing-file message; sfade with no music adds no line.
  for (const std::string& line : g.f.Lines()) {
    if (line.find("指定されたファイルは見つからないか、非対応形式です。") != std::string::npos)
      ++reported;
  }
  EXPECT_EQ(reported, 2);
}

TEST(SoundTags, SkippableEffectsAreLeftOutWhileSkipping) {
  SoundGame g(
      "[seplay id=a file=click.wav skippable=1]\n[seplay id=b file=click.wav]\n[wait time=5000]\n");
  CVelmora& engine = g.Start();
  // Skipping is switched on before the first frame, so both seplay tags run while skipping.
  engine.Modes().commandSkip = true;
  engine.ReadTracking() = false;
  g.Frames(1);
  EXPECT_EQ(g.Sound().EffectId("a"), 0);
  EXPECT_NE(g.Sound().EffectId("b"), 0);
  EXPECT_EQ(g.Sound().Records().effects.count("a"), 0u);
  EXPECT_EQ(g.Sound().Records().effects.count("b"), 1u);
}

TEST(SoundTags, RecordsForALoadToReplay) {
  struct Case {
    const char* script;
    bool musicLooping;
    // The music check is made only when this is non-null; "" means a record exists with no gain
    // parameter.
    const char* musicGain;  // of the recorded tag; null: no record
    std::vector<std::pair<std::string, std::string>> effects;  // id -> tag name ("" empty record)
  } cases[] = {
      {"[splay file=bgm.wav]", true, "", {}},
      {"[splay file=bgm.wav][sfade gain=300 time=100]", true, "300", {}},
      {"[splay file=bgm.wav][splay file=bgm2.wav loop=0]", false, "", {}},
      {"[sxfade file=bgm.wav time=10][sfadeout time=10]", false, "", {}},
      {"[sfadein file=bgm.wav time=10 loop=1][span pan=100]", true, "", {}},
      {"[seplay id=x file=bgm.wav loop=1][seplay id=y file=click.wav]",
       false,
       nullptr,
       {{"x", "seplay"}, {"y", ""}}},
      {"[sefadein id=x file=bgm.wav loop=1 time=10][sefade id=x gain=200]",
       false,
       nullptr,
       {{"x", "sefadein"}}},
      {"[seplay id=x file=bgm.wav loop=1][sestop id=x]", false, nullptr, {{"x", ""}}},
  };
  // Each case runs in its own game; SCOPED_TRACE names the failing script.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SoundGame g(std::string(c.script) + "\n[wait time=5000]\n");
    g.Start();
    g.Frames(1);
    const SoundTagRecords& records = g.Sound().Records();
    EXPECT_EQ(records.musicLooping, c.musicLooping);
    if (c.musicGain) {
      EXPECT_FALSE(records.music.Name().empty());
      EXPECT_EQ(records.music.Param("gain"), c.musicGain);
    }
    ASSERT_EQ(records.effects.size(), c.effects.size());
    for (const auto& [id, name] : c.effects) EXPECT_EQ(records.effects.at(id).Name(), name) << id;
  }
  // A separate game checks that later sefade and sepan write their gain and pan into the effect's
  // stored seplay record.
  SoundGame g(
      "[seplay id=x file=bgm.wav loop=1][sefade id=x gain=200][sepan id=x pan=-50]\n[wait "
      "time=5000]\n");
  g.Start();
  g.Frames(1);
  EXPECT_EQ(g.Sound().Records().effects.at("x").Param("gain"), "200");
  EXPECT_EQ(g.Sound().Records().effects.at("x").Param("pan"), "-50");
}

TEST(SoundTags, VoicesAreRecordedAndNotPlayedWhenReplayed) {
  SoundGame g("[voice id=v file=click.wav]\n[/voice]\n[wait time=5000]\n");
  g.Start();
  g.Frames(1);
  EXPECT_NE(g.Sound().EffectId("v"), 0);
  const auto& voices = g.Sound().Records().voices;
  // Both voice tags are kept in order under the empty key.
  ASSERT_EQ(voices.count(""), 1u);
  ASSERT_EQ(voices.at("").size(), 2u);
  EXPECT_EQ(voices.at("")[1].Name(), "/voice");

  SoundGame replay("[voice id=v file=click.wav]\n[wait time=5000]\n");
  // Replaying is set before the first frame, so the voice tag neither plays nor adds a record.
  replay.Start().Sound().SetReplaying(true);
  replay.Frames(1);
  EXPECT_EQ(replay.Sound().EffectId("v"), 0);
  EXPECT_TRUE(replay.Sound().Records().voices.empty());
}

TEST(SoundTags, AutoModeWaitsForASyncedEffectPlayedOnce) {
  SoundGame g(
      "[automode syncse=a]\n"
      "[seplay id=a file=click.wav]\n"
      "[wait input=1]\n"
      "[seen n=after]\n"
      "[wait time=5000]\n");
  CVelmora& engine = g.Start();
  // A 100 ms auto-mode wait would end well before the effect does.
  engine.Variables().SetInt("s.automodewait", 100);
  engine.SetAutoMode(true, true);
  g.Frames(20);
  // At 20 frames, about 0.33 s, the deadline has passed but the synced effect still plays.
  EXPECT_TRUE(g.seen.empty());  // the deadline passed, the effect still plays
  g.Frames(60);
  // By 80 frames the 0.1 s effect has ended at its second refill, so auto mode goes on.
  EXPECT_EQ(g.seen, std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace velmora
