// CAnimationLayer: frame selection by the engine clock, and drawing the
// current frame with the animation's own matrix and appearance.
#include "display/animation_layer.h"

#include <algorithm>

#include "platform/clock.h"

namespace velmora {

CAnimationLayer::CAnimationLayer(IGraphicsRenderer* owner) : CLayer(owner) {}

CAnimationLayer::CAnimationLayer(const CAnimationLayer& other)
    : CLayer(other),
      start_(other.start_),
      currentKey_(other.currentKey_),
      loop_(other.loop_),
      paused_(other.paused_),
      pausedAt_(other.pausedAt_) {
  for (const auto& [time, frame] : other.frames_) {
    frames_[time] = frame ? std::dynamic_pointer_cast<CLayer>(frame->Clone(true)) : nullptr;
  }
}

std::shared_ptr<IDisplayObject> CAnimationLayer::Clone(bool copyProperties) const {
  if (copyProperties) return std::make_shared<CAnimationLayer>(*this);
  auto copy = std::make_shared<CAnimationLayer>(owner_);
  copy->SetInputSource(input_);
  return copy;
}

void CAnimationLayer::ResetFrames(std::shared_ptr<CLayer> first) {
  frames_.clear();
  frames_[0] = std::move(first);
  start_ = 0;
  currentKey_ = 0;
  loop_ = -1;
  drawnFrame_ = nullptr;
  MarkDirty(kDirtyAppearance);
}

void CAnimationLayer::AddFrame(std::uint32_t timeMs, std::shared_ptr<CLayer> frame) {
  // A cycle of no length ends nothing; it must not take the first frame's
  // place either.
  if (!frame && timeMs == 0 && frames_.count(0) != 0) return;
  frames_[timeMs] = std::move(frame);
  if (timeMs == currentKey_) MarkDirty(kDirtyAppearance);
}

bool CAnimationLayer::HasNextFrame() const {
  return frames_.upper_bound(currentKey_) != frames_.end();
}

void CAnimationLayer::Advance() {
  if (paused_ || frames_.empty()) return;
  const std::uint32_t now = TimeGetTime();
  if (start_ == 0) start_ = now;
  // At most two passes: a restart skips every whole cycle it may.
  for (int pass = 0; pass < 2; ++pass) {
    const std::uint32_t elapsed = now - start_;
    auto it = frames_.upper_bound(currentKey_);
    for (; it != frames_.end() && it->first <= elapsed; ++it) {
      if (it->second) {
        currentKey_ = it->first;
        MarkDirty(kDirtyAppearance);
        continue;
      }
      const std::uint32_t cycle = it->first;
      // No loops left, or a cycle of no length (which would restart for
      // ever): the last frame stays.
      if (loop_ == 0 || cycle == 0) return;
      std::uint32_t restarts = elapsed / cycle;
      if (loop_ > 0) {
        restarts = std::min(restarts, static_cast<std::uint32_t>(loop_));
        loop_ -= static_cast<std::int32_t>(restarts);
      }
      start_ += restarts * cycle;
      currentKey_ = 0;
      MarkDirty(kDirtyAppearance);
      break;
    }
    if (it == frames_.end() || it->first > elapsed) return;
  }
}

void CAnimationLayer::SetPaused(bool paused) {
  if (paused == paused_) return;
  const std::uint32_t now = TimeGetTime();
  if (paused) {
    pausedAt_ = now;
  } else if (start_ != 0) {
    // The time spent paused does not count.
    start_ += now - pausedAt_;
  }
  paused_ = paused;
}

CLayer* CAnimationLayer::CurrentFrame() const {
  auto it = frames_.find(currentKey_);
  return it == frames_.end() ? nullptr : it->second.get();
}

std::shared_ptr<ISurface> CAnimationLayer::GetSurface() const {
  CLayer* frame = CurrentFrame();
  return frame ? frame->GetSurface() : surface_;
}

float CAnimationLayer::GetWidth() const {
  std::shared_ptr<ISurface> surface = GetSurface();
  if (!surface) return 0;
  float w = static_cast<float>(surface->GetWidth());
  if (clip_.width > 0 && clip_.height > 0) w = std::min(w, clip_.width);
  return w;
}

float CAnimationLayer::GetHeight() const {
  std::shared_ptr<ISurface> surface = GetSurface();
  if (!surface) return 0;
  float h = static_cast<float>(surface->GetHeight());
  if (clip_.width > 0 && clip_.height > 0) h = std::min(h, clip_.height);
  return h;
}

float CAnimationLayer::GetRight() const {
  const float w = GetWidth();
  return w > 0 ? left_ + w - 1 : 0;
}

float CAnimationLayer::GetBottom() const {
  const float h = GetHeight();
  return h > 0 ? top_ + h - 1 : 0;
}

std::uint32_t CAnimationLayer::GetDirtyFlags() const {
  // The frame due now is part of the answer (power saving asks this).
  const_cast<CAnimationLayer*>(this)->Advance();
  return CLayer::GetDirtyFlags();
}

void CAnimationLayer::OnUpdate(const CMatrix2D& worldMatrix, float alpha,
                               std::uint32_t dirtyFlags) {
  Advance();
  CLayer::OnUpdate(worldMatrix, alpha, dirtyFlags);
}

void CAnimationLayer::OnRender(const CMatrix2D& worldMatrix, float alpha,
                               std::uint32_t dirtyFlags) {
  Advance();
  CLayer* frame = CurrentFrame();
  if (!frame) return;
  frame->SetClip(clip_);
  frame->SetLayerMode(layerMode_);
  frame->SetNegative(negative_);
  frame->SetGrayscale(grayscale_);
  frame->SetColorMultiply(colorMultiply_);
  frame->SetColorKey(colorKey_);
  std::uint32_t flags = dirtyFlags;
  if (frame != drawnFrame_) {
    // The frame's prepared copy may stem from another place or look.
    flags |=
        kDirtyMatrix | kDirtyAppearance | (layerMode_ == kLayerModeColorKey ? kDirtyColorKey : 0);
    drawnFrame_ = frame;
  }
  frame->OnRender(worldMatrix, alpha, flags);
}

}  // namespace velmora
