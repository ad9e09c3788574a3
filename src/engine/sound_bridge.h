// The interpreter's side of sound: the music and effect managers over one
// mixer, the current music and its cross-fade partner, the effect registry
// by name, the master volumes, and the records of sound tags that a load
// replays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_services.h"
#include "script/script_block.h"
#include "sound/mixer.h"
#include "sound/sound_loaders.h"
#include "sound/sound_manager.h"

namespace velmora {

class CVelmora;
class CFileFactory;

// What the sound tags record for a load to replay.
struct SoundTagRecords {
  bool musicLooping = false;
  CScriptBlock music;                           // the tag that started looping music
  std::map<std::string, CScriptBlock> effects;  // seplay of a looping effect, or empty
  // voice and /voice tags by message layer name, for the text and backlog.
  std::map<std::string, std::vector<CScriptBlock>> voices;
};

class CSoundBridge final : public ISoundHost, public ISoundTweens {
 public:
  // The kind of engine event a sound's end raises.
  static constexpr int kFinishEventKind = 4;
  // Prefix of the variables that hold an effect's own gain, by effect name.
  static constexpr char kEffectGainPrefix[] = "s.segain.";

  // `mixer` plays the sounds; null gives the bridge a mixer of its own
  // that nothing drains.
  CSoundBridge(CVelmora& engine, CFileFactory& files, CMixer* mixer);
  ~CSoundBridge() override;

  CSoundManager& Music() { return *music_; }
  CSoundManager& Effects() { return *effects_; }
  CMixer& Mixer() { return *mixer_; }
  // Current music id and the one fading out after a cross-fade (0: none).
  std::int32_t& MusicId() { return musicId_; }
  std::int32_t& PartnerId() { return partnerId_; }
  // Effect name -> id in the effect manager.
  std::map<std::string, std::int32_t>& EffectRegistry() { return effectRegistry_; }
  // Effect id of `name`, 0 when not registered.
  std::int32_t EffectId(const std::string& name) const;
  SoundTagRecords& Records() { return records_; }
  bool IsReplaying() const { return replaying_; }
  void SetReplaying(bool replaying) { replaying_ = replaying; }

  // ISoundHost
  void UpdateStreams() override;
  void ApplyVolumes(std::int32_t music, std::int32_t effects, std::int32_t video) override;
  int EffectState(const std::string& name) override;
  std::uint32_t EffectStartTime(const std::string& name) override;
  void SetMuted(bool muted) override;

  // ISoundTweens: integer tweens in the display's tween registry.
  std::uint32_t StartIntTween(int from, int to, std::uint32_t ms, std::function<void(int)> set,
                              std::function<void()> done) override;
  void StopTween(std::uint32_t key) override;

 private:
  void Report(SoundProblem problem, const std::string& file);

  CVelmora& engine_;
  std::unique_ptr<CMixer> ownMixer_;
  CMixer* mixer_;
  std::unique_ptr<CSoundLoaders> loaders_;
  CSoundManagerSet managerSet_;
  std::unique_ptr<CSoundManager> music_;
  std::unique_ptr<CSoundManager> effects_;
  std::int32_t musicId_ = 0;
  std::int32_t partnerId_ = 0;
  std::map<std::string, std::int32_t> effectRegistry_;
  SoundTagRecords records_;
  bool replaying_ = false;
};

}  // namespace velmora
