// CVelmoraLayer and DeleteLayer.
#include "display/velmora_layer.h"

#include <algorithm>
#include <map>
#include <vector>

#include "display/animation_layer.h"
#include "display/image_loader.h"
#include "display/pixel_edit.h"
#include "display/surface_manager.h"

namespace velmora {

// The renderer, kind and content go to CLayerSet; only the image cache is kept here.
CVelmoraLayer::CVelmoraLayer(std::shared_ptr<IGraphicsRenderer> renderer,
                             std::shared_ptr<CSurfaceManager> imageCache, int kind,
                             std::shared_ptr<IDisplayObject> content)
    : CLayerSet(std::move(renderer), kind, std::move(content)),
      imageCache_(std::move(imageCache)) {}

// Only layers of kind kContainer are descended into by CollectLayers and DeleteLayer.
std::shared_ptr<CVelmoraLayer> CVelmoraLayer::MakeContainer(
    std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> imageCache) {
  return std::make_shared<CVelmoraLayer>(std::move(renderer), std::move(imageCache), kContainer);
}

std::shared_ptr<CVelmoraLayer> CVelmoraLayer::MakeWrapped(
    std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> imageCache,
    std::shared_ptr<IDisplayObject> object) {
  return std::make_shared<CVelmoraLayer>(std::move(renderer), std::move(imageCache), kWrapped,
                                         std::move(object));
}

std::shared_ptr<CVelmoraLayer> CVelmoraLayer::MakeImage(
    std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<CSurfaceManager> imageCache,
    std::shared_ptr<ILayer> rendererLayer) {
  return std::make_shared<CVelmoraLayer>(std::move(renderer), std::move(imageCache), kImage,
                                         std::move(rendererLayer));
}

// Empty layers that CLayerSet asks for are containers that share this layer's renderer and image
// cache.
std::shared_ptr<CLayerSet> CVelmoraLayer::MakeEmpty() const {
  return MakeContainer(renderer_, imageCache_);
}

// The clone is always a container, whatever this layer's kind. With copyProperties it copies the
// pages, the layer alpha, the same attachment pointer, noBackPage and both paused flags; tween
// keys are never copied.
std::shared_ptr<IDisplayObject> CVelmoraLayer::Clone(bool copyProperties) const {
  auto copy = std::make_shared<CVelmoraLayer>(renderer_, imageCache_, kContainer);
  if (copyProperties) {
    copy->CopyPagesFrom(*this);
    copy->layerAlpha_ = layerAlpha_;
    copy->attachment_ = attachment_;
    copy->noBackPage_ = noBackPage_;
    copy->paused_[0] = paused_[0];
    copy->paused_[1] = paused_[1];
  }
  return copy;
}

// A layer without a video does nothing here. With one, the video is brought to the current frame
// and the appearance is marked dirty on every draw.
void CVelmoraLayer::AdvanceAttachment() {
  if (!attachment_) return;
  attachment_->AdvanceVideo();
  MarkDirty(kDirtyAppearance);
}

// The video advances before the set draws, so this frame shows its current picture.
void CVelmoraLayer::Render(const CMatrix2D& parentMatrix, float parentAlpha) {
  AdvanceAttachment();
  CLayerSet::Render(parentMatrix, parentAlpha);
}

void CVelmoraLayer::RenderBack(const CMatrix2D& matrix, float alpha) {
  AdvanceAttachment();
  CLayerSet::RenderBack(matrix, alpha);
}

// Any attachment makes the layer busy, whatever state the video is in.
bool CVelmoraLayer::IsBusy(bool back) const {
  if (attachment_) return true;
  return CLayerSet::IsBusy(back);
}

// Recursion passes `name + "."` as the prefix, so names come out dotted: child "b" of container
// "a" is stored as "a.b". Image and wrapped layers are leaves, and a path that is not found adds
// nothing.
void CVelmoraLayer::CollectLayers(const std::string& path, LayerMap& map,
                                  const std::string& prefix) const {
  auto addWithChildren = [&map](const std::string& name, const std::shared_ptr<ILayer>& layer) {
    map[name] = layer;
    auto* set = dynamic_cast<CVelmoraLayer*>(layer.get());
    if (set && set->GetKind() == kContainer) set->CollectLayers("", map, name + ".");
  };
  if (!path.empty()) {
    if (std::shared_ptr<ILayer> layer = Find(path)) addWithChildren(prefix + path, layer);
    return;
  }
  // Only the back page's children are listed.
  for (const auto& [name, child] : GetBackChildren()) addWithChildren(prefix + name, child);
}

void CVelmoraLayer::ApplyProperties(const TagParams& params) {
  ApplyBasicProperties(*BeginBack(), params);
}

// Every target is checked before any is edited, so an error return leaves all the pictures
// untouched.
std::string CVelmoraLayer::PixelOperation(const TagParams& params) {
  // What is edited: the layer itself (both pages share their surface), or
  // every frame of its animation on either page.
  std::vector<ILayer*> targets;
  bool animated = false;
  // Only image-kind layers can have their pixels edited. Containers and wrapped layers fall
  // through to the no-surface error.
  if (kind_ == kImage) {
    for (int i = 0; i < 2; ++i) {
      // The two pages may hold the same animation or share frames; the find keeps each frame only
      // once.
      auto* animation = dynamic_cast<CAnimationLayer*>(contents_[i].get());
      if (!animation) continue;
      animated = true;
      for (const auto& [time, frame] : animation->GetFrames()) {
        if (frame && std::find(targets.begin(), targets.end(), frame.get()) == targets.end()) {
          targets.push_back(frame.get());
        }
      }
    }
    // A still image edits this layer's own surface, once.
    if (!animated) targets.push_back(this);
  }
  if (targets.empty()) return kNoSurfaceMessage;
  for (ILayer* target : targets) {
    std::shared_ptr<ISurface> surface = target->GetSurface();
    if (!surface) return animated ? kFrameWithoutSurfaceMessage : kNoSurfaceMessage;
    if (!HasPixelsInMemory(*surface))
      return animated ? kFrameWithoutPixelsMessage : kNoPixelsMessage;
  }

  std::shared_ptr<ISurface> image;
  auto mode = params.find("mode");
  // Only mode=blend needs a source picture. It is leased from the image cache and must have its
  // pixels in memory.
  if (mode != params.end() && mode->second == "blend") {
    auto file = params.find("file");
    image =
        CSurfaceManager::Lease(imageCache_, file == params.end() ? std::string() : file->second);
    if (!image) return kImageNotFoundMessage;
    if (!HasPixelsInMemory(*image)) return kEconomizedImageMessage;
  }

  // The frames of two pages share their pictures: each picture is edited once.
  std::map<std::shared_ptr<ISurface>, std::shared_ptr<ISurface>> edited;
  for (ILayer* target : targets) {
    std::shared_ptr<ISurface> surface = target->GetSurface();
    // A surface that was already edited through another frame is not edited again. That frame is
    // pointed at the edited copy when a copy was made.
    if (auto done = edited.find(surface); done != edited.end()) {
      if (done->second != surface) target->SetSurface(done->second);
      continue;
    }
    const std::shared_ptr<ISurface> original = surface;
    // Cached pixels belong to every layer that loaded the name: edit a copy.
    const bool shared = imageCache_ && imageCache_->IsLeased(surface.get());
    // A copy is made when the cache leases the surface or when it is not 4 bytes per pixel. The
    // copy replaces the target's surface before it is edited.
    if (shared || surface->GetBytesPerPixel() != 4) {
      std::shared_ptr<ISurface> copy = CopyForEditing(renderer_.get(), *surface);
      if (!copy) return animated ? kFrameWithoutPixelsMessage : kNoPixelsMessage;
      surface = copy;
      target->SetSurface(std::move(copy));
    }
    // The map is keyed by the original surface, so later frames that hold it find the copy.
    edited[original] = surface;
    // When the surface's Lock returns true, the picture is skipped. When the blend image's Lock
    // returns true, the target is unlocked again and skipped.
    if (surface->Lock()) continue;
    if (image && image->Lock()) {
      surface->Unlock();
      continue;
    }
    ApplyPixelProperties(*surface, params, image.get());
    if (image) image->Unlock();
    surface->Unlock();
  }
  // The prepared pictures (and an animation's current frame) are redone.
  MarkDirty(kDirtyAppearance);
  return {};
}

// Tweens that actions register during Stop go into the fresh, empty set and are kept. Keys whose
// tweens the registry no longer holds are dropped without effect.
void CVelmoraLayer::StopTweens(CTweenRegistry& registry) {
  std::set<TweenKey> keys;
  keys.swap(tweenKeys_);  // actions may register new tweens meanwhile
  for (TweenKey key : keys) {
    if (ITween* tween = registry.FindTween(key)) tween->Stop();
  }
}

// This works the same way as StopTweens but calls Finish on each tween.
void CVelmoraLayer::FinishTweens(CTweenRegistry& registry) {
  std::set<TweenKey> keys;
  keys.swap(tweenKeys_);
  for (TweenKey key : keys) {
    if (ITween* tween = registry.FindTween(key)) tween->Finish();
  }
}

void CVelmoraLayer::SetPaused(bool pause, bool recursive) {
  // Both page flags get the same value, so IsPaused gives the same answer after a page flip.
  paused_[0] = paused_[1] = pause;
  for (int i = 0; i < 2; ++i) {
    // A holder shared by both pages is paused only once.
    if (!holders_[i] || (i == 1 && holders_[1] == holders_[0])) continue;
    if (auto* content = dynamic_cast<IPausable*>(holders_[i].get())) content->SetPaused(pause);
  }
  if (auto* video = dynamic_cast<IPausable*>(attachment_.get())) video->SetPaused(pause);
  if (!recursive) return;
  // A child that is present on both pages is visited only once.
  std::set<CVelmoraLayer*> seen;
  for (int i = 0; i < 2; ++i) {
    for (const auto& [name, child] : children_[i]) {
      auto* layer = dynamic_cast<CVelmoraLayer*>(child.get());
      if (layer && seen.insert(layer).second) layer->SetPaused(pause, true);
    }
  }
}

// The returned names let callers drop the save records of the layer and all its descendants. The
// layer is detached only when something was collected.
std::set<std::string> DeleteLayer(CVelmoraLayer& root, const std::string& id) {
  CVelmoraLayer::LayerMap layers;
  if (id.empty()) {
    // CollectLayers reads an empty path as "every child": look the name up.
    std::shared_ptr<ILayer> layer = root.Find(id);
    if (!layer) return {};
    layers[id] = layer;
    auto* set = dynamic_cast<CVelmoraLayer*>(layer.get());
    // With the "." prefix, the children of the layer with the empty name are stored as ".child".
    if (set && set->GetKind() == CLayerSet::kContainer) set->CollectLayers("", layers, ".");
  } else {
    root.CollectLayers(id, layers);
  }
  std::set<std::string> names;
  if (layers.empty()) return names;
  for (const auto& [name, layer] : layers) names.insert(name);
  root.SetChild(id, nullptr);
  return names;
}

}  // namespace velmora
