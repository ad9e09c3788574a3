// The tween tags lytween, lytweendel, tweenset and /tweenset. The interpreter
// hands each tag's parameter map to CTweenTags; everything else they need
// (layers, message layers, logging, save records) comes through ITweenTagHost.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/basic_properties.h"
#include "display/display_events.h"
#include "display/tween.h"
#include "display/velmora_layer.h"

namespace velmora {

inline constexpr char kLayerNotFoundMessage[] = "指定されたレイヤーが見つかりません。";

// Ordered tag arguments of a save record.
using TagArgs = std::vector<std::pair<std::string, std::string>>;

class ITweenTagHost {
 public:
  virtual ~ITweenTagHost() = default;
  virtual std::shared_ptr<CVelmoraLayer> GetRootLayer() = 0;
  // The message layer of that name (id "~name"), or null.
  virtual std::shared_ptr<IDisplayObject> FindMessageLayer(const std::string& name) = 0;
  // The tween keys kept for that message layer, or null when it has none.
  virtual std::set<TweenKey>* GetMessageLayerTweenKeys(const std::string& name) = 0;
  // A level-1 tag error; the host adds file(line) and the tag form.
  virtual void LogTagError(const std::string& message) = 0;
  // True while save data is being replayed: nothing is recorded then.
  virtual bool IsReplaying() const = 0;
  // The script file a handler `label` without `file` refers to.
  virtual std::string CurrentScriptFile() const = 0;
  // Save records of layer `id`: append the tag being run, append another
  // tag, remove every record of the tag `name`.
  virtual void RecordCurrentTag(const std::string& id) = 0;
  virtual void RecordTag(const std::string& id, const std::string& name, const TagArgs& args) = 0;
  virtual void RemoveRecordedTags(const std::string& id, const std::string& name) = 0;
};

class CTweenTags {
 public:
  CTweenTags(CTweenRegistry& registry, ITweenTagHost& host, IDisplayEvents& events)
      : registry_(registry), host_(host), events_(events) {}

  // Not 0 when the interpreter must now wait for the tween (`sync`): the
  // token its completion will carry. Inside a tween set the wait begins at
  // the set's end instead, for the whole set.
  SyncToken LyTween(const TagParams& params);
  void LyTweenDel(const TagParams& params);
  void TweenSet(const TagParams& params);
  // Not 0 when a tween of the set had `sync`: the token of the set's wait.
  SyncToken EndTweenSet(const TagParams& params);
  bool IsTweenSetOpen() const { return openQueue_ != nullptr; }
  // Forgets a tween set left open (a reset or a load).
  void DropOpenSet();

 private:
  struct Target {
    std::shared_ptr<IDisplayObject> object;
    std::shared_ptr<CVelmoraLayer> layer;  // null for a message layer
    std::string messageLayer;              // name after "~"
  };
  Target Resolve(const std::string& id);
  void GiveKey(const Target& target, TweenKey key);
  SyncToken NewSyncToken();

  CTweenRegistry& registry_;
  ITweenTagHost& host_;
  IDisplayEvents& events_;
  std::unique_ptr<CTweenQueue> openQueue_;
  std::vector<std::string> openIds_;
  bool openSync_ = false;  // a tween of the open set had `sync`
  SyncToken lastSyncToken_ = 0;
};

}  // namespace velmora
