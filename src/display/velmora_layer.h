// CVelmoraLayer: the script-visible layer. A layer set that also keeps the
// layer alpha, an attached video, its tween keys and paused state, applies a
// tag's basic properties to its back page, and lists itself and its
// descendants by dotted name (DeleteLayer).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "display/basic_properties.h"
#include "display/layer_set.h"
#include "display/tween.h"
#include "display/video_layer.h"

namespace velmora {

class CSurfaceManager;

class CVelmoraLayer : public CLayerSet {
 public:
  using LayerMap = std::map<std::string, std::shared_ptr<ILayer>>;

  CVelmoraLayer(std::shared_ptr<IGraphicsRenderer> renderer,
                std::shared_ptr<CSurfaceManager> imageCache, int kind,
                std::shared_ptr<IDisplayObject> content = nullptr);

  static std::shared_ptr<CVelmoraLayer> MakeContainer(std::shared_ptr<IGraphicsRenderer> renderer,
                                                      std::shared_ptr<CSurfaceManager> imageCache);
  // Wraps a display object (text, backlog) as the layer's property holder.
  static std::shared_ptr<CVelmoraLayer> MakeWrapped(std::shared_ptr<IGraphicsRenderer> renderer,
                                                    std::shared_ptr<CSurfaceManager> imageCache,
                                                    std::shared_ptr<IDisplayObject> object);
  // Wraps a renderer layer that draws an image, animation or video.
  static std::shared_ptr<CVelmoraLayer> MakeImage(std::shared_ptr<IGraphicsRenderer> renderer,
                                                  std::shared_ptr<CSurfaceManager> imageCache,
                                                  std::shared_ptr<ILayer> rendererLayer);

  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
  void Render(const CMatrix2D& parentMatrix, float parentAlpha) override;
  void RenderBack(const CMatrix2D& matrix, float alpha) override;
  bool IsBusy(bool back) const override;

  // Adds the layer at `path` (every child for an empty path) and all its
  // descendants to `map` under prefix + full dotted name.
  void CollectLayers(const std::string& path, LayerMap& map, const std::string& prefix) const;
  void CollectLayers(const std::string& path, LayerMap& map) const {
    CollectLayers(path, map, "");
  }

  const std::shared_ptr<IVideoLayer>& GetAttachment() const { return attachment_; }
  void SetAttachment(std::shared_ptr<IVideoLayer> video) { attachment_ = std::move(video); }
  bool IsAttachmentPlaying() const { return attachment_ && attachment_->IsVideoPlaying(); }

  // The basic properties of a tag, on the page BeginBack returns: visible
  // from the next Flip.
  void ApplyProperties(const TagParams& params);

  // The lyedit edit of this layer's pixels (every frame of an animation);
  // pixels shared through the image cache are copied first. Returns the
  // error text, empty on success (nothing is edited then).
  std::string PixelOperation(const TagParams& params);

  void RegisterTween(TweenKey key) { tweenKeys_.insert(key); }
  const std::set<TweenKey>& GetTweenKeys() const { return tweenKeys_; }
  // Stop / Finish every remembered tween the registry still holds, then
  // forget the keys.
  void StopTweens(CTweenRegistry& registry);
  void FinishTweens(CTweenRegistry& registry);

  // Pauses or resumes animated content (frame animations, videos) of both
  // pages; with `recursive` the children's too.
  void SetPaused(bool pause, bool recursive = true);
  bool IsPaused() const { return paused_[foreIndex_]; }

  float GetLayerAlpha() const { return layerAlpha_; }
  void SetLayerAlpha(float alpha) { layerAlpha_ = alpha; }
  // Edits go straight to the fore page (the backlog layer).
  void SetNoBackPage(bool on) { noBackPage_ = on; }
  bool GetNoBackPage() const { return noBackPage_; }
  const std::shared_ptr<CSurfaceManager>& GetImageCache() const { return imageCache_; }

 protected:
  std::shared_ptr<CLayerSet> MakeEmpty() const override;
  bool UsesBackPage() const override { return !noBackPage_; }

 private:
  void AdvanceAttachment();

  float layerAlpha_ = 1.0f;
  std::shared_ptr<CSurfaceManager> imageCache_;
  std::shared_ptr<IVideoLayer> attachment_;
  bool noBackPage_ = false;
  std::set<TweenKey> tweenKeys_;
  bool paused_[2] = {false, false};
};

// Removes the layer `id` from under `root` and returns the full dotted names
// of it and all its descendants (empty when there is no such layer).
std::set<std::string> DeleteLayer(CVelmoraLayer& root, const std::string& id);

}  // namespace velmora
