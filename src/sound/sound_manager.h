// CSoundManager: the sound objects of one kind (music, or effects and
// voices), each a player with its volume factors and running fades, the
// master volume and the mute switch. Fades are integer tweens run by the
// caller's tween registry through ISoundTweens.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "sound/sound_loaders.h"
#include "sound/sound_player.h"

namespace velmora {

// Linear integer tweens, stepped once per frame with the other tweens.
class ISoundTweens {
 public:
  virtual ~ISoundTweens() = default;
  // Calls `set` with values from `from` to `to` over `ms`, then `done` once.
  // Returns the tween's key (never 0).
  virtual std::uint32_t StartIntTween(int from, int to, std::uint32_t ms,
                                      std::function<void(int)> set, std::function<void()> done) = 0;
  // Ends a tween where it is (no final value, no `done`); nothing when gone.
  virtual void StopTween(std::uint32_t key) = 0;
};

class CSoundManager;

// The managers that collect each other's stopped objects (music and effects
// of one engine).
class CSoundManagerSet {
 public:
  void Add(CSoundManager* manager) { managers_.insert(manager); }
  void Remove(CSoundManager* manager) { managers_.erase(manager); }
  // Removes every stopped object of every manager.
  void CollectStopped();

 private:
  std::set<CSoundManager*> managers_;
};

class CSoundManager {
 public:
  // Keys of the volume factors and tweens.
  static constexpr std::int32_t kFadeKey = -1;
  static constexpr std::int32_t kGainKey = 0;
  static constexpr std::int32_t kEffectGainKey = 1;  // s.segain.NAME
  static constexpr std::int32_t kPanTweenKey = -2;

  using PlayerFactory = std::function<std::shared_ptr<ISoundPlayer>(const std::string& file)>;

  CSoundManager(CSoundManagerSet& set, CSoundLoaders& loaders, PlayerFactory factory,
                ISoundTweens& tweens);
  ~CSoundManager();
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // Collects stopped objects of every manager, then decodes `file` and
  // opens a streaming player for it. The new id, 0 on failure.
  std::int32_t LoadSound(const std::string& file);
  // True on FAILURE (also for an unknown id).
  bool PlaySound(std::int32_t id, std::int32_t fadeInMs, bool loop);
  // Removes the object at once, or after fading it out over `fadeOutMs`.
  void StopSound(std::int32_t id, std::int32_t fadeOutMs);
  void SetVolumeFactor(std::int32_t id, std::int32_t key, std::int32_t value, std::int32_t ms);
  void SetPanOf(std::int32_t id, std::int32_t pan, std::int32_t ms);

  bool Has(std::int32_t id) const { return objects_.count(id) != 0; }
  // 0 for an unknown id.
  int GetStateOf(std::int32_t id) const;
  std::uint32_t GetStartTimeOf(std::int32_t id) const;
  // 1000 when the key is unset, -1 for an unknown id.
  std::int32_t GetFactor(std::int32_t id, std::int32_t key) const;
  std::int32_t GetPanOf(std::int32_t id) const;
  std::int32_t GetVolumeOf(std::int32_t id) const;
  void SetFinishActionOf(std::int32_t id, ISoundPlayer::FinishAction action);
  void ClearFinishActionOf(std::int32_t id);

  void SetMuted(bool muted);
  bool IsMuted() const { return muted_; }
  void SetMasterVolume(std::int32_t volume);
  std::int32_t MasterVolume() const { return masterVolume_; }

  // Refills every player's stream and detects ends.
  void UpdateStreams();
  // Removes the stopped objects.
  void CollectStopped();
  // Removes every object.
  void RemoveAll();
  std::size_t Count() const { return objects_.size(); }

 private:
  struct CSoundObject {
    std::shared_ptr<ISoundPlayer> player;
    std::map<std::int32_t, std::int32_t> factors;
    std::map<std::int32_t, std::uint32_t> tweens;
  };

  CSoundObject* Find(std::int32_t id);
  const CSoundObject* Find(std::int32_t id) const;
  void ApplyVolume(CSoundObject& object);
  void StopTweenOf(CSoundObject& object, std::int32_t key);
  // Stops the object's tweens and closes its player.
  void Remove(std::int32_t id);

  CSoundManagerSet& set_;
  CSoundLoaders& loaders_;
  PlayerFactory factory_;
  ISoundTweens& tweens_;
  std::map<std::int32_t, CSoundObject> objects_;
  std::int32_t nextId_ = 1;
  std::int32_t masterVolume_ = 1000;
  bool muted_ = false;
};

}  // namespace velmora
