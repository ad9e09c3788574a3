/*
 * Builds music and effect sound managers over one mixer, sharing one loader set, one player
 * factory and one manager set, with load problems written to the engine log. Engine calls fan out
 * to both managers for stream updates, master volumes and mute. Effects are found by name through
 * a registry that volume updates prune. Fades run as integer tweens in the display's tween
 * registry.
 */
#include "engine/sound_bridge.h"

#include "display/tween.h"
#include "engine/display_bridge.h"
#include "engine/velmora.h"
#include "host/file.h"

namespace velmora {

CSoundBridge::CSoundBridge(CVelmora& engine, CFileFactory& files, CMixer* mixer)
    : engine_(engine), mixer_(mixer) {
  // With no mixer given, the bridge owns one; the factory reads mixer_ through this, so players
  // use the final pointer.
  if (!mixer_) {
    ownMixer_ = std::make_unique<CMixer>();
    mixer_ = ownMixer_.get();
  }
  SoundLog log = [this](SoundProblem problem, const std::string& file) { Report(problem, file); };
  loaders_ = CSoundLoaders::MakeDefault(files, log);
  auto factory = [this, log](const std::string& file) -> std::shared_ptr<ISoundPlayer> {
    return std::make_shared<CSoundPlayer>(*mixer_, log, file);
  };
  music_ = std::make_unique<CSoundManager>(managerSet_, *loaders_, factory, *this);
  effects_ = std::make_unique<CSoundManager>(managerSet_, *loaders_, factory, *this);
}

// Members are destroyed in reverse order, so both managers go before the loaders, the manager set
// and any owned mixer.
CSoundBridge::~CSoundBridge() = default;

void CSoundBridge::Report(SoundProblem problem, const std::string& file) {
  switch (problem) {
    case SoundProblem::kLoopPartnerFormat:
      engine_.Log(1, "ループ用のファイルの形式が前半のファイルと異なるため、使用しません。(%s)",
                  file.c_str());
      break;
    case SoundProblem::kStreamFailed:
      engine_.Log(1, "サウンドデータを読み込めないため、再生を停止しました。(%s)", file.c_str());
      break;
  }
}

std::int32_t CSoundBridge::EffectId(const std::string& name) const {
  auto it = effectRegistry_.find(name);
  return it == effectRegistry_.end() ? 0 : it->second;
}

void CSoundBridge::UpdateStreams() {
  music_->UpdateStreams();
  effects_->UpdateStreams();
}

void CSoundBridge::ApplyVolumes(std::int32_t music, std::int32_t effects, std::int32_t) {
  music_->SetMasterVolume(music);
  effects_->SetMasterVolume(effects);
  // Entries whose effect reports state 0 are erased here, so EffectId then gives 0 for their
  // names.
  for (auto it = effectRegistry_.begin(); it != effectRegistry_.end();) {
    std::int32_t id = it->second;
    if (effects_->GetStateOf(id) == 0) {
      it = effectRegistry_.erase(it);
      continue;
    }
    // For example, an effect registered as "door" takes its gain from the variable "s.segain.door"
    // when that variable exists.
    if (const CVariant* gain = engine_.Variables().Find(kEffectGainPrefix + it->first)) {
      std::int32_t value = gain->ToInt();
      // The factor is reset only when it differs, and with a time of 0.
      if (value != effects_->GetFactor(id, CSoundManager::kEffectGainKey)) {
        effects_->SetVolumeFactor(id, CSoundManager::kEffectGainKey, value, 0);
      }
    }
    ++it;
  }
}

int CSoundBridge::EffectState(const std::string& name) {
  std::int32_t id = EffectId(name);
  // -1 covers both an unregistered name and an id the manager no longer holds.
  if (id == 0 || !effects_->Has(id)) return -1;
  return effects_->GetStateOf(id);
}

std::uint32_t CSoundBridge::EffectStartTime(const std::string& name) {
  return effects_->GetStartTimeOf(EffectId(name));
}

void CSoundBridge::SetMuted(bool muted) {
  music_->SetMuted(muted);
  effects_->SetMuted(muted);
}

std::uint32_t CSoundBridge::StartIntTween(int from, int to, std::uint32_t ms,
                                          std::function<void(int)> set,
                                          std::function<void()> done) {
  auto tween = std::make_unique<TTween<int>>(std::move(set), static_cast<float>(from),
                                             static_cast<float>(to), ms, 0);
  tween->SetCompletion(std::move(done));
  return engine_.Display().Tweens().AddTween(std::move(tween));
}

void CSoundBridge::StopTween(std::uint32_t key) {
  // A key with no live tween is ignored.
  if (ITween* tween = engine_.Display().Tweens().FindTween(key)) tween->Stop();
}

}  // namespace velmora
