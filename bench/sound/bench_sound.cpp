// Sound costs: sixteen playing streams mixed for one second of output, as
// the frame loop does it (a refill check and 735 frames per 1/60 s), once
// with PCM sources of mixed formats and once decoding Ogg Vorbis. The
// "core%" counter is the share of one core (CPU time per second of sound,
// in percent).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "display/memory_file.h"
#include "sound/mixer.h"
#include "sound/sound_player.h"
#include "sound/vorbis.h"
#include "sound/wave.h"
#include "tone.h"

namespace velmora {
namespace {

constexpr int kStreams = 16;
constexpr int kTicksPerSecond = 60;
constexpr std::size_t kFramesPerTick = CMixer::kOutputRate / kTicksPerSecond;

struct Format {
  int rate, channels, bits;
};
// What games ship: CD-rate stereo, voices at lower rates, old 8-bit effects.
constexpr Format kFormats[] = {{44100, 2, 16}, {22050, 1, 16}, {48000, 2, 16}, {11025, 1, 8}};

std::string Source(int index, bool vorbis) {
  const Format& f = kFormats[index % 4];
  soundgen::ToneShape shape;
  shape.notes = {220.0 + 55 * index, 330.0 + 20 * index};
  shape.seconds = 2.5;
  shape.sampleRate = f.rate;
  shape.channels = f.channels;
  shape.amplitude = 0.05;
  std::vector<std::int16_t> samples = soundgen::MakeTone(shape);
  if (vorbis) return soundgen::VorbisFile(samples, f.channels, f.rate, 0.4f);
  return soundgen::WaveFile(samples, f.channels, f.rate, f.bits);
}

class CSixteenStreams {
 public:
  explicit CSixteenStreams(bool vorbis) {
    for (int i = 0; i < kStreams; ++i) {
      auto file = std::make_shared<CMemoryFile>(Source(i, vorbis), "bench");
      std::shared_ptr<ISound> sound;
      if (vorbis) {
        sound = std::make_shared<CVorbis>();
      } else {
        sound = std::make_shared<CWave>();
      }
      if (sound->OpenSound(file)) std::abort();
      auto player = std::make_unique<CSoundPlayer>(mixer_, nullptr, "bench");
      if (player->Open(sound, false) || player->Play(true)) std::abort();
      player->SetVolume(700);
      player->SetPan(i * 120 - 900);
      players_.push_back(std::move(player));
    }
    out_.resize(kFramesPerTick * 2);
  }
  // One second of sound.
  void Second() {
    for (int tick = 0; tick < kTicksPerSecond; ++tick) {
      for (auto& player : players_) player->UpdateStream();
      mixer_.Mix(out_.data(), kFramesPerTick);
    }
    benchmark::DoNotOptimize(out_.data());
  }

 private:
  CMixer mixer_;
  std::vector<std::unique_ptr<CSoundPlayer>> players_;
  std::vector<std::int16_t> out_;
};

void Run(benchmark::State& state, bool vorbis) {
  CSixteenStreams streams(vorbis);
  std::clock_t start = std::clock();
  for (auto _ : state) streams.Second();
  // CPU time of the process per second of sound (one iteration), in percent.
  double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["core%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}

void BM_MixSixteenPcmStreamsOneSecond(benchmark::State& state) {
  Run(state, false);
}
void BM_DecodeAndMixSixteenVorbisStreamsOneSecond(benchmark::State& state) {
  Run(state, true);
}

BENCHMARK(BM_MixSixteenPcmStreamsOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndMixSixteenVorbisStreamsOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
