// The interpreter's side of the display: the stage with its renderer, image
// cache and layer tree, the tween registry and the tween tags, transitions,
// the fades of listed layers, and the records of layer tags that a load
// replays.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/display_events.h"
#include "display/stage.h"
#include "display/tween.h"
#include "display/tween_tags.h"
#include "display/velmora_layer.h"
#include "engine/engine_services.h"
#include "engine/tags.h"
#include "script/script_block.h"

namespace velmora {

class CVelmora;
class CImageLoaders;
class CSurfaceManager;
class CSurface;

// Where "~name" ids find message layers (the message bridge answers).
class IMessageLayerDirectory {
 public:
  virtual ~IMessageLayerDirectory() = default;
  virtual std::shared_ptr<IDisplayObject> FindMessageLayer(const std::string& name) = 0;
  virtual std::set<TweenKey>* GetMessageLayerTweenKeys(const std::string& name) = 0;
};

class CDisplayBridge final : public IStageHost, public ITweenTagHost, public IDisplayEvents {
 public:
  using TagLog = std::map<std::string, std::vector<CScriptBlock>>;

  // Builds the stage on the engine's renderer (or a software one of the
  // stage size); the engine's files and input must be in place.
  explicit CDisplayBridge(CVelmora& engine);
  ~CDisplayBridge() override;

  // The root of the layer tree (rebuilt at every start).
  const std::shared_ptr<CVelmoraLayer>& Root() const { return stage_->Root(); }
  CStage& Stage() { return *stage_; }
  CSurfaceManager& ImageCache() { return *imageCache_; }
  CImageLoaders& Loaders() { return *loaders_; }
  // The completion of every transition: nothing when none runs, else the
  // pages flip and the interrupted status resumes.
  void EndTransition();
  // The stage as last drawn, at its own size.
  std::unique_ptr<CSurface> StagePicture();
  CTweenRegistry& Tweens() { return tweens_; }
  CTweenTags& TweenTags() { return tweenTags_; }
  // Layer tags recorded per layer name, for save data.
  TagLog& LayerTagLog() { return layerTagLog_; }
  void SetReplaying(bool replaying) { replaying_ = replaying; }
  // The record edits of the layer tags; none of them records while replaying.
  // The records of `id` become `block` alone.
  void SetRecords(const std::string& id, const CScriptBlock& block);
  void AppendRecord(const std::string& id, const CScriptBlock& block);
  // Drops the records of `id` that `match` accepts.
  void RemoveRecords(const std::string& id, const std::function<bool(const CScriptBlock&)>& match);
  // lydel: the layer and its descendants go, and with them their records.
  void DeleteLayerWithRecords(const std::string& id);
  // lyrename: `id` moves to `to` (a layer already there is deleted first, as
  // by lydel), its descendants and their records with it.
  enum class RenameResult { kDone, kNotFound, kNoPlace };
  RenameResult RenameLayer(const std::string& id, const std::string& to);

  // A renderer layer of the stage's renderer that reads the engine's pointer.
  std::shared_ptr<ILayer> CreateRendererLayer() { return stage_->CreateLayer(); }
  const IPointerSource* Pointer() const;
  // An image of the cache held for as long as a layer keeps the pointer.
  std::shared_ptr<ISurface> LeaseImage(const std::string& name);
  // A fresh, empty tree and no tweens (engine start and reset).
  void Rebuild();
  // Every tween of every layer ends where it is, without completion actions
  // (reset, and a load before it replays the layer tags).
  void DropTweens();
  // The message layers that "~name" ids reach (FindMessageLayer below).
  void SetMessageLayers(IMessageLayerDirectory* directory) { messageLayers_ = directory; }

  // IStageHost
  void StepTweens(std::uint32_t now) override { tweens_.StepTweens(now); }
  void Update() override;
  void SetPaused(bool paused) override;
  bool SetLayerVisible(const std::string& path, bool visible) override;
  void FadeLayer(const std::string& path, bool in) override;
  bool ShowCover(const std::string& picture) override;
  void RemoveCover() override;
  bool TransitionRunning() override { return stage_->TransitionRunning(); }
  void FinishTransition() override;
  void AbortTransition() override { stage_->AbortTransition(); }
  void Render() override { stage_->Render(); }

  // ITweenTagHost
  std::shared_ptr<CVelmoraLayer> GetRootLayer() override { return stage_->Root(); }
  std::shared_ptr<IDisplayObject> FindMessageLayer(const std::string& name) override;
  std::set<TweenKey>* GetMessageLayerTweenKeys(const std::string& name) override;
  void LogTagError(const std::string& message) override;
  bool IsReplaying() const override { return replaying_; }
  std::string CurrentScriptFile() const override;
  void RecordCurrentTag(const std::string& id) override;
  void RecordTag(const std::string& id, const std::string& name, const TagArgs& args) override;
  void RemoveRecordedTags(const std::string& id, const std::string& name) override;

  // IDisplayEvents
  void OnTweenSyncFinished(SyncToken token) override;
  void OnTweenDeleteLayer(const std::string& id) override;
  void RunTagHandler(const std::map<std::string, std::string>& handler) override;

 private:
  std::shared_ptr<CVelmoraLayer> FindLayer(const std::string& path) const;

  class CInputMapping;
  class CPointer;

  CVelmora& engine_;
  CTweenRegistry tweens_;
  std::unique_ptr<CInputMapping> inputMapping_;
  std::unique_ptr<CPointer> pointer_;
  std::shared_ptr<CImageLoaders> loaders_;
  std::shared_ptr<CSurfaceManager> imageCache_;
  std::unique_ptr<CStage> stage_;
  CTweenTags tweenTags_;
  TagLog layerTagLog_;
  bool replaying_ = false;
  std::shared_ptr<ISurface> coverSurface_;
  IMessageLayerDirectory* messageLayers_ = nullptr;
};

// Registers lytween, lytweendel, tweenset and /tweenset.
void RegisterTweenTags(TagTable& tags);

}  // namespace velmora
