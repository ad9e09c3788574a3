// Sound tags: music (splay, sfadein, sxfade, sstop, sfadeout, sfade, span),
// effects and voices (seplay, sefadein, sestop, sefadeout, sefade, sepan,
// voice, /voice), the sound-finish handlers, and the records a load replays.
#include "engine/sound_bridge.h"
#include "engine/tags.h"
#include "engine/velmora.h"
#include "host/ini.h"

namespace velmora {

namespace {

constexpr char kSoundNotFound[] = "指定されたファイルは見つからないか、非対応形式です。";

CSoundBridge& Bridge(CVelmora& engine) {
  return engine.Sound();
}

std::int32_t IntParam(const CScriptBlock& block, const std::string& key) {
  return Atoi32(block.Param(key));
}

// gain and pan go on before the sound plays.
void ApplyGainAndPan(CSoundManager& manager, std::int32_t id, const CScriptBlock& block) {
  if (block.HasParam("gain"))
    manager.SetVolumeFactor(id, CSoundManager::kGainKey, IntParam(block, "gain"), 0);
  if (block.HasParam("pan")) manager.SetPanOf(id, IntParam(block, "pan"), 0);
}

void RecordMusic(CSoundBridge& sound, const CScriptBlock& block, bool loop) {
  if (sound.IsReplaying()) return;
  SoundTagRecords& records = sound.Records();
  records.musicLooping = loop;
  if (loop) records.music = block;
}

// A later sfade, span, sefade or sepan is what a replayed tag must start with.
void RewriteRecord(CScriptBlock& record, const CScriptBlock& block, const std::string& key) {
  if (!record.Name().empty()) record.SetParam(key, block.Param(key));
}

// splay, sfadein: the new music replaces the current one and its partner.
void TagMusicPlay(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  CSoundManager& music = sound.Music();
  music.StopSound(sound.MusicId(), 0);
  music.StopSound(sound.PartnerId(), 0);
  sound.PartnerId() = 0;
  const bool loop = NotZero(block, "loop");
  RecordMusic(sound, block, loop);
  std::int32_t id = music.LoadSound(block.Param("file"));
  sound.MusicId() = id;
  if (id == 0) {
    engine.LogTagError(1, block, kSoundNotFound);
    return;
  }
  ApplyGainAndPan(music, id, block);
  music.PlaySound(id, IntParam(block, "time"), loop);
}

// sxfade: the current music fades out while the new one fades in; a partner
// still fading from an earlier cross-fade is cut.
void TagMusicCrossFade(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  CSoundManager& music = sound.Music();
  const std::int32_t time = IntParam(block, "time");
  const bool loop = NotZero(block, "loop");
  music.StopSound(sound.PartnerId(), 0);
  sound.PartnerId() = sound.MusicId();
  RecordMusic(sound, block, loop);
  std::int32_t id = music.LoadSound(block.Param("file"));
  sound.MusicId() = id;
  music.StopSound(sound.PartnerId(), time);
  if (id == 0) {
    engine.LogTagError(1, block, kSoundNotFound);
    return;
  }
  ApplyGainAndPan(music, id, block);
  music.PlaySound(id, time, loop);
}

// sstop, sfadeout.
void TagMusicStop(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  sound.Music().StopSound(sound.MusicId(), IntParam(block, "time"));
  if (!sound.IsReplaying()) sound.Records().musicLooping = false;
}

void TagMusicFade(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  sound.Music().SetVolumeFactor(sound.MusicId(), CSoundManager::kGainKey, IntParam(block, "gain"),
                                IntParam(block, "time"));
  if (!sound.IsReplaying()) RewriteRecord(sound.Records().music, block, "gain");
}

void TagMusicPan(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  sound.Music().SetPanOf(sound.MusicId(), IntParam(block, "pan"), IntParam(block, "time"));
  if (!sound.IsReplaying()) RewriteRecord(sound.Records().music, block, "pan");
}

// seplay, sefadein (and voice): a named effect; the same name stops the
// one playing under it.
void PlayEffect(CVelmora& engine, CScriptBlock& block) {
  if (engine.Modes().debugSkipTarget != 0) return;
  CSoundBridge& sound = Bridge(engine);
  CSoundManager& effects = sound.Effects();
  const std::string& name = block.Param("id");
  auto& registry = sound.EffectRegistry();
  if (auto it = registry.find(name); it != registry.end()) effects.StopSound(it->second, 0);
  if (IntParam(block, "skippable") != 0 && engine.IsSkipping()) return;

  const bool loop = block.HasParam("loop") && block.Param("loop") != "0";
  if (!sound.IsReplaying()) sound.Records().effects[name] = loop ? block : CScriptBlock();
  std::int32_t id = effects.LoadSound(block.Param("file"));
  if (id == 0) {
    engine.LogTagError(1, block, kSoundNotFound);
    return;
  }
  registry[name] = id;
  ApplyGainAndPan(effects, id, block);
  if (const CVariant* gain = engine.Variables().Find(CSoundBridge::kEffectGainPrefix + name)) {
    effects.SetVolumeFactor(id, CSoundManager::kEffectGainKey, gain->ToInt(), 0);
  }
  effects.PlaySound(id, IntParam(block, "time"), loop);
}

void TagEffectPlay(CVelmora& engine, CScriptBlock& block, bool) {
  PlayEffect(engine, block);
}

// sestop, sefadeout. A stopped looping effect no longer comes back with a
// load.
void TagEffectStop(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  const std::string& name = block.Param("id");
  std::int32_t id = sound.EffectId(name);
  if (id == 0) return;
  sound.Effects().StopSound(id, IntParam(block, "time"));
  auto& records = sound.Records().effects;
  if (!sound.IsReplaying() && records.count(name) != 0) records[name] = CScriptBlock();
}

void TagEffectFade(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  const std::string& name = block.Param("id");
  std::int32_t id = sound.EffectId(name);
  if (id == 0) return;
  sound.Effects().SetVolumeFactor(id, CSoundManager::kGainKey, IntParam(block, "gain"),
                                  IntParam(block, "time"));
  auto& records = sound.Records().effects;
  if (auto it = records.find(name); !sound.IsReplaying() && it != records.end())
    RewriteRecord(it->second, block, "gain");
}

void TagEffectPan(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundBridge& sound = Bridge(engine);
  const std::string& name = block.Param("id");
  std::int32_t id = sound.EffectId(name);
  if (id == 0) return;
  sound.Effects().SetPanOf(id, IntParam(block, "pan"), IntParam(block, "time"));
  auto& records = sound.Records().effects;
  if (auto it = records.find(name); !sound.IsReplaying() && it != records.end())
    RewriteRecord(it->second, block, "pan");
}

void RecordVoice(CVelmora& engine, const CScriptBlock& block) {
  std::string layer = engine.GetServices().messages->CurrentLayerName();
  Bridge(engine).Records().voices[layer].push_back(block);
}

// voice: an effect that the current message layer remembers; a replayed
// page plays nothing.
void TagVoice(CVelmora& engine, CScriptBlock& block, bool) {
  if (Bridge(engine).IsReplaying()) return;
  PlayEffect(engine, block);
  RecordVoice(engine, block);
}

void TagVoiceEnd(CVelmora& engine, CScriptBlock& block, bool) {
  if (!Bridge(engine).IsReplaying()) RecordVoice(engine, block);
}

// The effect named by `id`, or the current music without it; false when an
// effect name is not registered.
bool SoundTarget(CVelmora& engine, const CScriptBlock& block, CSoundManager*& manager,
                 std::int32_t& id) {
  CSoundBridge& sound = Bridge(engine);
  if (block.HasParam("id")) {
    manager = &sound.Effects();
    id = sound.EffectId(block.Param("id"));
    return id != 0;
  }
  manager = &sound.Music();
  id = sound.MusicId();
  return true;
}

void TagSetOnSoundFinish(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundManager* manager = nullptr;
  std::int32_t id = 0;
  if (!SoundTarget(engine, block, manager, id)) return;
  CScriptBlock record = block;
  // A label alone means a label of the script that set the handler.
  if (record.HasParam("label") && !record.HasParam("file"))
    record.SetParam("file", engine.Caret().file);
  manager->SetFinishActionOf(
      id, [&engine, record] { engine.RaiseEvent(CSoundBridge::kFinishEventKind, true, record); });
}

void TagDelOnSoundFinish(CVelmora& engine, CScriptBlock& block, bool) {
  CSoundManager* manager = nullptr;
  std::int32_t id = 0;
  if (SoundTarget(engine, block, manager, id)) manager->ClearFinishActionOf(id);
}

}  // namespace

void RegisterSoundTags(TagTable& tags) {
  tags["splay"] = TagMusicPlay;
  tags["sfadein"] = TagMusicPlay;
  tags["sxfade"] = TagMusicCrossFade;
  tags["sstop"] = TagMusicStop;
  tags["sfadeout"] = TagMusicStop;
  tags["sfade"] = TagMusicFade;
  tags["span"] = TagMusicPan;
  tags["seplay"] = TagEffectPlay;
  tags["sefadein"] = TagEffectPlay;
  tags["sestop"] = TagEffectStop;
  tags["sefadeout"] = TagEffectStop;
  tags["sefade"] = TagEffectFade;
  tags["sepan"] = TagEffectPan;
  tags["voice"] = TagVoice;
  tags["/voice"] = TagVoiceEnd;
  tags["setonsoundfinish"] = TagSetOnSoundFinish;
  tags["delonsoundfinish"] = TagDelOnSoundFinish;
}

}  // namespace velmora
