// Sound objects: loading, playing with a fade-in, stopping with a
// fade-out, volume factors multiplied in key order under the master
// volume, pan moves, and the collection of stopped objects.
#include "sound/sound_manager.h"

#include <cmath>
#include <limits>
#include <vector>

namespace velmora {

// Asks each registered manager in turn; a manager joins the set in its constructor and leaves it
// in its destructor.
void CSoundManagerSet::CollectStopped() {
  for (CSoundManager* manager : managers_) manager->CollectStopped();
}

CSoundManager::CSoundManager(CSoundManagerSet& set, CSoundLoaders& loaders, PlayerFactory factory,
                             ISoundTweens& tweens)
    : set_(set), loaders_(loaders), factory_(std::move(factory)), tweens_(tweens) {
  set_.Add(this);
}

CSoundManager::~CSoundManager() {
  // Objects are removed while this manager is still in the set; leaving it afterwards keeps the
  // set from holding a pointer to a destroyed manager.
  RemoveAll();
  set_.Remove(this);
}

CSoundManager::CSoundObject* CSoundManager::Find(std::int32_t id) {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : &it->second;
}

const CSoundManager::CSoundObject* CSoundManager::Find(std::int32_t id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : &it->second;
}

std::int32_t CSoundManager::LoadSound(const std::string& file) {
  // Stopped objects of every manager are collected before loading, so their players are closed
  // before a new one opens.
  set_.CollectStopped();
  std::shared_ptr<ISound> sound;
  if (loaders_.LoadFile(sound, file)) return 0;
  std::shared_ptr<ISoundPlayer> player = factory_(file);
  if (!player || player->Open(std::move(sound), false)) return 0;
  std::int32_t id = nextId_;
  // Ids run from 1 up to the largest int32 and then start again at 1, so 0 stays free as the
  // failure value.
  nextId_ = nextId_ == std::numeric_limits<std::int32_t>::max() ? 1 : nextId_ + 1;
  objects_[id] = CSoundObject{std::move(player), {}, {}};
  return id;
}

void CSoundManager::StopTweenOf(CSoundObject& object, std::int32_t key) {
  auto it = object.tweens.find(key);
  if (it == object.tweens.end()) return;
  tweens_.StopTween(it->second);
  object.tweens.erase(it);
}

bool CSoundManager::PlaySound(std::int32_t id, std::int32_t fadeInMs, bool loop) {
  CSoundObject* object = Find(id);
  if (!object) return true;
  // Any running fade, in or out, ends here, so playing an object that is fading out keeps it
  // instead of removing it.
  StopTweenOf(*object, kFadeKey);
  if (fadeInMs > 0) {
    // The fade factor is set to 0 and applied before the tween starts, so the player begins
    // silent; the tween then raises it to 1000.
    object->factors[kFadeKey] = 0;
    ApplyVolume(*object);
    SetVolumeFactor(id, kFadeKey, 1000, fadeInMs);
  } else {
    // Without a fade the factors stay as they are, so a fade factor left by an interrupted fade
    // still counts.
    ApplyVolume(*object);
  }
  return object->player->Play(loop);
}

void CSoundManager::StopSound(std::int32_t id, std::int32_t fadeOutMs) {
  CSoundObject* object = Find(id);
  if (!object) return;
  StopTweenOf(*object, kFadeKey);
  if (fadeOutMs <= 0) {
    Remove(id);
    return;
  }
  auto factor = object->factors.find(kFadeKey);
  // The fade-out starts from the current fade factor, for example 600 from an unfinished fade-in,
  // and goes to 0.
  int from = factor == object->factors.end() ? 1000 : factor->second;
  object->tweens[kFadeKey] = tweens_.StartIntTween(
      from, 0, static_cast<std::uint32_t>(fadeOutMs),
      [this, id](int value) {
        // The callbacks keep the id rather than the object pointer and look it up at each step, so
        // a removed object is skipped.
        if (CSoundObject* o = Find(id)) {
          o->factors[kFadeKey] = value;
          ApplyVolume(*o);
        }
      },
      [this, id] { Remove(id); });
}

void CSoundManager::SetVolumeFactor(std::int32_t id, std::int32_t key, std::int32_t value,
                                    std::int32_t ms) {
  CSoundObject* object = Find(id);
  if (!object) return;
  StopTweenOf(*object, key);
  if (ms <= 0) {
    object->factors[key] = value;
    ApplyVolume(*object);
    return;
  }
  auto factor = object->factors.find(key);
  // An unset key starts from 1000, the same value GetFactor reports for it.
  int from = factor == object->factors.end() ? 1000 : factor->second;
  // The key is known only once the tween exists; the completion forgets it
  // only if no newer tween took the slot meanwhile.
  auto tweenKey = std::make_shared<std::uint32_t>(0);
  *tweenKey = tweens_.StartIntTween(
      from, value, static_cast<std::uint32_t>(ms),
      [this, id, key](int v) {
        if (CSoundObject* o = Find(id)) {
          o->factors[key] = v;
          ApplyVolume(*o);
        }
      },
      [this, id, key, tweenKey] {
        CSoundObject* o = Find(id);
        if (!o) return;
        auto it = o->tweens.find(key);
        if (it != o->tweens.end() && it->second == *tweenKey) o->tweens.erase(it);
      });
  object->tweens[key] = *tweenKey;
}

void CSoundManager::SetPanOf(std::int32_t id, std::int32_t pan, std::int32_t ms) {
  CSoundObject* object = Find(id);
  if (!object) return;
  StopTweenOf(*object, kPanTweenKey);
  if (ms <= 0) {
    object->player->SetPan(pan);
    return;
  }
  // Pan is not a factor: the tween starts from the player's own pan and each step writes straight
  // to the player, so mute and master volume leave it alone.
  auto tweenKey = std::make_shared<std::uint32_t>(0);
  *tweenKey = tweens_.StartIntTween(
      object->player->GetPan(), pan, static_cast<std::uint32_t>(ms),
      [this, id](int v) {
        if (CSoundObject* o = Find(id)) o->player->SetPan(v);
      },
      [this, id, tweenKey] {
        CSoundObject* o = Find(id);
        if (!o) return;
        auto it = o->tweens.find(kPanTweenKey);
        if (it != o->tweens.end() && it->second == *tweenKey) o->tweens.erase(it);
      });
  object->tweens[kPanTweenKey] = *tweenKey;
}

int CSoundManager::GetStateOf(std::int32_t id) const {
  const CSoundObject* object = Find(id);
  // 0 is also the stopped state that CollectStopped looks for, so an unknown id reads as stopped.
  return object ? object->player->GetState() : 0;
}

std::uint32_t CSoundManager::GetStartTimeOf(std::int32_t id) const {
  const CSoundObject* object = Find(id);
  return object ? object->player->GetStartTime() : 0;
}

std::int32_t CSoundManager::GetFactor(std::int32_t id, std::int32_t key) const {
  const CSoundObject* object = Find(id);
  if (!object) return -1;
  auto it = object->factors.find(key);
  return it == object->factors.end() ? 1000 : it->second;
}

std::int32_t CSoundManager::GetPanOf(std::int32_t id) const {
  const CSoundObject* object = Find(id);
  return object ? object->player->GetPan() : 0;
}

std::int32_t CSoundManager::GetVolumeOf(std::int32_t id) const {
  const CSoundObject* object = Find(id);
  return object ? object->player->GetVolume() : 0;
}

void CSoundManager::SetFinishActionOf(std::int32_t id, ISoundPlayer::FinishAction action) {
  if (CSoundObject* object = Find(id)) object->player->SetFinishAction(std::move(action));
}

void CSoundManager::ClearFinishActionOf(std::int32_t id) {
  if (CSoundObject* object = Find(id)) object->player->ClearFinishAction();
}

void CSoundManager::ApplyVolume(CSoundObject& object) {
  // While muted nothing is written, so the player keeps the 0 from SetMuted; factors still change
  // and are applied on unmute.
  if (muted_) return;
  float volume = static_cast<float>(masterVolume_);
  // Factors multiply in ascending key order, fade (-1), gain (0), effect gain (1), each as
  // thousandths: master 1000, fade 500 and gain 800 give 1000 × 0.5 × 0.8 = 400, rounded half up.
  for (const auto& [key, factor] : object.factors)
    volume = volume * static_cast<float>(factor) / 1000.0f;
  object.player->SetVolume(static_cast<std::int32_t>(std::floor(volume + 0.5f)));
}

void CSoundManager::SetMuted(bool muted) {
  muted_ = muted;
  for (auto& [id, object] : objects_) {
    if (muted) {
      object.player->SetVolume(0);
    } else {
      ApplyVolume(object);
    }
  }
}

void CSoundManager::SetMasterVolume(std::int32_t volume) {
  // While muted the new master volume is only stored; SetMuted(false) applies it.
  if (volume == masterVolume_) return;
  masterVolume_ = volume;
  if (muted_) return;
  for (auto& [id, object] : objects_) ApplyVolume(object);
}

void CSoundManager::UpdateStreams() {
  // A finish action may add or remove objects: walk a snapshot.
  std::vector<std::shared_ptr<ISoundPlayer>> players;
  players.reserve(objects_.size());
  // The shared pointers in the snapshot keep each player alive through its call, even if a finish
  // action removes its object.
  for (auto& [id, object] : objects_) players.push_back(object.player);
  for (const auto& player : players) player->UpdateStream();
}

void CSoundManager::Remove(std::int32_t id) {
  auto it = objects_.find(id);
  if (it == objects_.end()) return;
  // Its tweens are stopped first, so no step or completion runs for an id that is gone.
  for (const auto& [key, tween] : it->second.tweens) tweens_.StopTween(tween);
  std::shared_ptr<ISoundPlayer> player = std::move(it->second.player);
  // The entry is erased before Close, and the moved shared pointer keeps the player alive for that
  // call.
  objects_.erase(it);
  player->Close();
}

void CSoundManager::CollectStopped() {
  // Ids are gathered first because Remove erases from the map being walked.
  std::vector<std::int32_t> stopped;
  for (const auto& [id, object] : objects_) {
    if (object.player->GetState() == 0) stopped.push_back(id);
  }
  for (std::int32_t id : stopped) Remove(id);
}

void CSoundManager::RemoveAll() {
  std::vector<std::int32_t> ids;
  for (const auto& [id, object] : objects_) ids.push_back(id);
  for (std::int32_t id : ids) Remove(id);
}

}  // namespace velmora
