// lytween, lytweendel, tweenset and /tweenset.
#include "display/tween_tags.h"

#include "host/ini.h"

namespace velmora {

namespace {

// Returns a pointer into the map so that callers can tell an absent key (null) from one given with
// an empty value. The pointer is valid only while `params` is not changed.
const std::string* Get(const TagParams& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? nullptr : &it->second;
}

// An absent key reads as 0; a present one goes through Atoi32.
std::int32_t IntParam(const TagParams& params, const char* key) {
  const std::string* v = Get(params, key);
  return v ? Atoi32(*v) : 0;
}

// An absent key is false; a present one is decided by ParseFlag.
bool FlagParam(const TagParams& params, const char* key) {
  const std::string* v = Get(params, key);
  return v && ParseFlag(*v);
}

using Setter = void (IDisplayObject::*)(float);

// The animated property: its setter and the divisor of its script unit.
bool PropertyOf(const std::string& param, Setter& setter, float& unit) {
  // One row per property that can be animated. The name is matched against the tag's `param`
  // value.
  struct Entry {
    const char* name;
    Setter setter;
    float unit;
  };
  // `unit` divides the script value: for alpha a script 255 becomes 1.0 and 51 becomes 0.2, for
  // xscale a script 100 becomes 1.0, and left, top and rotate pass through unchanged.
  static const Entry kEntries[] = {
      {"left", &IDisplayObject::SetLeft, 1},       {"top", &IDisplayObject::SetTop, 1},
      {"alpha", &IDisplayObject::SetAlpha, 255},   {"xscale", &IDisplayObject::SetXScale, 100},
      {"yscale", &IDisplayObject::SetYScale, 100}, {"rotate", &IDisplayObject::SetRotate, 1},
  };
  // The match is exact and case-sensitive. An unknown name leaves `setter` and `unit` as the
  // caller set them and returns false.
  for (const Entry& e : kEntries) {
    if (param == e.name) {
      setter = e.setter;
      unit = e.unit;
      return true;
    }
  }
  return false;
}

}  // namespace

// The lookup order matters. A layer that the root finds under `id` wins first, then "!" names the
// root itself, and only after both fail does an id starting with "~" name a message layer by the
// rest of the id. When nothing matches, `object` stays null, and callers treat that as not found.
CTweenTags::Target CTweenTags::Resolve(const std::string& id) {
  Target target;
  std::shared_ptr<CVelmoraLayer> root = host_.GetRootLayer();
  if (root) {
    if (std::shared_ptr<ILayer> layer = root->Find(id)) {
      target.object = layer;
      // `object` keeps any ILayer that is found. `layer` is set only when that ILayer is a
      // CVelmoraLayer, and GiveKey and LyTweenDel use `layer` to reach its tween keys.
      target.layer = std::dynamic_pointer_cast<CVelmoraLayer>(layer);
      return target;
    }
    if (id == "!") {
      target.object = root;
      target.layer = root;
      return target;
    }
  }
  // This is reached only when the root lookup failed or there is no root. If FindMessageLayer
  // returns null, the target stays unresolved even though `messageLayer` is filled in.
  if (!id.empty() && id[0] == '~') {
    target.messageLayer = id.substr(1);
    target.object = host_.FindMessageLayer(target.messageLayer);
  }
  return target;
}

// The key is stored with its owner so that lytweendel and the layer's StopTweens and FinishTweens
// can reach the tween later. When the host has no key set for that message layer, the key is not
// remembered anywhere.
void CTweenTags::GiveKey(const Target& target, TweenKey key) {
  if (target.layer) {
    target.layer->RegisterTween(key);
  } else if (std::set<TweenKey>* keys = host_.GetMessageLayerTweenKeys(target.messageLayer)) {
    keys->insert(key);
  }
}

// Tokens count up from 1. When the counter wraps to 0 it is incremented once more, so a returned 0
// can keep meaning "no wait".
SyncToken CTweenTags::NewSyncToken() {
  if (++lastSyncToken_ == 0) ++lastSyncToken_;  // 0 is never a token
  return lastSyncToken_;
}

// The order of steps is: resolve the target, build a float tween around the property's setter,
// attach at most one completion action, then either queue the tween into the open set or register
// it, and finally write a save record unless replaying. Every failure returns 0.
SyncToken CTweenTags::LyTween(const TagParams& params) {
  const std::string* idParam = Get(params, "id");
  // A missing id becomes an empty string, and Resolve passes it on to the root's Find.
  std::string id = idParam ? *idParam : std::string();
  Target target = Resolve(id);
  if (!target.object) {
    // Only a missing target is logged. An absent or unknown `param` returns 0 silently below.
    host_.LogTagError(kLayerNotFoundMessage);
    return 0;
  }
  const std::string* param = Get(params, "param");
  Setter setter = nullptr;
  float unit = 1;
  if (!param || !PropertyOf(*param, setter, unit)) return 0;

  const std::string* fromText = Get(params, "from");
  const std::string* toText = Get(params, "to");
  // The script values are divided by the unit, so from=128 on alpha gives 128/255 ≈ 0.502. An
  // absent from or to is 0.
  float from = fromText ? static_cast<float>(ParseFloatLenient(*fromText)) / unit : 0.0f;
  float to = toText ? static_cast<float>(ParseFloatLenient(*toText)) / unit : 0.0f;
  // `time` takes precedence over `msec` whenever it is present, even when its value parses to 0.
  std::int32_t duration = Get(params, "time") ? IntParam(params, "time") : IntParam(params, "msec");
  std::int32_t delay = IntParam(params, "delay");

  // The lambda holds a shared_ptr copy, so the object lives at least as long as the tween does.
  std::shared_ptr<IDisplayObject> object = target.object;  // the tween keeps it alive
  auto tween = std::make_unique<TTween<float>>(
      [object, setter](float v) { ((*object).*setter)(v); }, from, to,
      static_cast<std::uint32_t>(duration), static_cast<std::uint32_t>(delay));
  // Outside a set, the start value is shown at once. Inside a set, nothing is applied here.
  if (!openQueue_) ((*object).*setter)(from);

  if (const std::string* ease = Get(params, "ease")) tween->SetEase(EaseFromName(*ease));
  bool loopGiven = false;
  // Only one of loop, repeat or yoyo is honoured, in that order. `loopGiven` records whether loop
  // or repeat was used, which the save record needs below.
  if (Get(params, "loop")) {
    tween->SetLoop(IntParam(params, "loop"));
    loopGiven = true;
  } else if (Get(params, "repeat")) {
    tween->SetLoop(IntParam(params, "repeat"));
    loopGiven = true;
  } else if (Get(params, "yoyo")) {
    tween->SetYoyo(IntParam(params, "yoyo"));
  }
  // The loop delay is always set; it is 0 when `loopdelay` is absent.
  tween->SetLoopDelay(IntParam(params, "loopdelay"));

  bool sync = FlagParam(params, "sync");
  bool deleteLayer = FlagParam(params, "delete");
  IDisplayEvents* events = &events_;
  SyncToken token = 0;
  if (sync) {
    // In a set the whole set is waited for, from its end; the tween itself
    // then has no completion action (sync outranks the others).
    if (openQueue_) {
      openSync_ = true;
    } else {
      token = NewSyncToken();
      tween->SetCompletion([events, token] { events->OnTweenSyncFinished(token); });
    }
  } else if (deleteLayer) {
    // The action captures `id` by value, so on completion it deletes whatever layer has that name
    // at that time.
    tween->SetCompletion([events, id] { events->OnTweenDeleteLayer(id); });
  } else if (Get(params, "file") || Get(params, "label") || Get(params, "handler")) {
    // Only file, label, call and handler are copied into the handler map. A `call` given alone
    // does not select this branch.
    TagParams handler;
    for (const char* key : {"file", "label", "call", "handler"}) {
      if (const std::string* v = Get(params, key)) handler[key] = *v;
    }
    // A label without a file is bound to the script file that is current now, at tag time, not
    // when the tween completes.
    if (handler.count("label") && !handler.count("file")) {
      handler["file"] = host_.CurrentScriptFile();
    }
    tween->SetCompletion([events, handler] { events->RunTagHandler(handler); });
  }

  // These are read before the move below, because `tween` is empty afterwards.
  std::int32_t loop = tween->GetLoop();
  std::int32_t yoyo = tween->GetYoyo();
  if (openQueue_) {
    openQueue_->Add(std::move(tween));
    // openIds_ follows the queue's tweens one for one. EndTweenSet resolves each id again to give
    // the set's single key to every target.
    openIds_.push_back(id);
  } else {
    GiveKey(target, registry_.AddTween(std::move(tween)));
  }

  if (!host_.IsReplaying()) {
    // A loop or yoyo of -1 is treated as endless.
    if (loop == -1 || yoyo == -1 || deleteLayer) {
      // Endless motion and deletions must run again after a load.
      host_.RecordCurrentTag(id);
    } else {
      // Otherwise a load shows the end state.
      bool endsOnFrom = !loopGiven && yoyo % 2 != 0;
      const std::string* text = endsOnFrom ? fromText : toText;
      host_.RecordTag(id, "lyprop", {{"id", id}, {*param, text ? *text : std::string("0")}});
    }
  }
  // The token is nonzero only for a sync tween outside a set.
  return token;
}

// Swapping out the key set first matters because Finish may run completion actions that add keys.
// Keys added that way stay in the host's set.
void CTweenTags::LyTweenDel(const TagParams& params) {
  const std::string* idParam = Get(params, "id");
  std::string id = idParam ? *idParam : std::string();
  Target target = Resolve(id);
  if (target.layer) {
    target.layer->FinishTweens(registry_);
  } else if (target.object) {
    if (std::set<TweenKey>* keys = host_.GetMessageLayerTweenKeys(target.messageLayer)) {
      std::set<TweenKey> taken;
      taken.swap(*keys);  // completion actions may add keys meanwhile
      for (TweenKey key : taken) {
        if (ITween* tween = registry_.FindTween(key)) tween->Finish();
      }
    }
  }
  // lytween records for the id are removed whether or not a target was found. The lyprop end-state
  // records written by LyTween remain.
  if (!host_.IsReplaying()) host_.RemoveRecordedTags(id, "lytween");
}

// A second tweenset while a set is open keeps the existing queue and the tweens already in it.
void CTweenTags::TweenSet(const TagParams&) {
  if (!openQueue_) openQueue_ = std::make_unique<CTweenQueue>();
}

// Without an open set this does nothing and returns 0.
SyncToken CTweenTags::EndTweenSet(const TagParams&) {
  if (!openQueue_) return 0;
  SyncToken token = 0;
  if (openSync_) {
    token = NewSyncToken();
    IDisplayEvents* events = &events_;
    openQueue_->SetCompletion([events, token] { events->OnTweenSyncFinished(token); });
    openSync_ = false;
  }
  // The whole queue becomes a single registry entry with one key. After the move openQueue_ is
  // null, so IsTweenSetOpen reports false.
  TweenKey key = registry_.AddTween(std::move(openQueue_));
  std::vector<std::string> ids;
  ids.swap(openIds_);
  // Ids are resolved now, at the set's end, so a layer deleted between the tags gets no key. A
  // layer named twice keeps the key only once, because its key store is a std::set.
  for (const std::string& id : ids) {
    Target target = Resolve(id);
    if (target.object) GiveKey(target, key);
  }
  return token;
}

// The queued tweens are discarded without being registered, and no layer receives a key for them.
void CTweenTags::DropOpenSet() {
  openQueue_.reset();
  openIds_.clear();
  openSync_ = false;
}

}  // namespace velmora
