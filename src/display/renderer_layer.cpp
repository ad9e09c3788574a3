// CLayer: content extent, the layer's input state and drag start.
#include "display/renderer_layer.h"

#include <algorithm>

namespace velmora {

namespace {
bool ValidType(int type) { return type >= 0 && type < kEventTypeCount; }
}  // namespace

std::shared_ptr<IDisplayObject> CLayer::Clone(bool copyProperties) const {
  if (copyProperties) return std::make_shared<CLayer>(*this);
  return std::make_shared<CLayer>(owner_);
}

float CLayer::GetWidth() const {
  if (!surface_) return 0;
  float w = static_cast<float>(surface_->GetWidth());
  if (clip_.width > 0 && clip_.height > 0) w = std::min(w, clip_.width);
  return w;
}

float CLayer::GetHeight() const {
  if (!surface_) return 0;
  float h = static_cast<float>(surface_->GetHeight());
  if (clip_.width > 0 && clip_.height > 0) h = std::min(h, clip_.height);
  return h;
}

float CLayer::GetRight() const {
  float w = GetWidth();
  return w > 0 ? left_ + w - 1 : 0;
}

float CLayer::GetBottom() const {
  float h = GetHeight();
  return h > 0 ? top_ + h - 1 : 0;
}

LayerEventHandler CLayer::GetEventHandler(int type) const {
  return ValidType(type) ? handlers_[type] : LayerEventHandler{};
}

bool CLayer::IsEventEnabled(int type) const { return ValidType(type) && enabled_[type]; }

void CLayer::SetSurface(std::shared_ptr<ISurface> surface) {
  if (surface_ == surface) return;
  surface_ = std::move(surface);
  MarkDirty(kDirtyAppearance | (layerMode_ == kLayerModeColorKey ? kDirtyColorKey : 0));
}

void CLayer::SetMask(std::shared_ptr<ISurface> mask) {
  if (mask_ == mask) return;
  mask_ = std::move(mask);
  MarkDirty(kDirtyAppearance);
}

void CLayer::SetColorKey(std::uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (colorKey_ == rgb) return;
  colorKey_ = rgb;
  if (layerMode_ == kLayerModeColorKey) MarkDirty(kDirtyAppearance | kDirtyColorKey);
}

void CLayer::SetMaskWindow(int vague, int step) {
  MaskWindow w{vague, step};
  if (maskWindow_ == w) return;
  maskWindow_ = w;
  MarkDirty(kDirtyAppearance);
}

void CLayer::SetEventHandler(int type, LayerEventHandler handler) {
  if (ValidType(type)) handlers_[type] = std::move(handler);
}

void CLayer::EnableEvent(int type, bool enabled) {
  if (ValidType(type)) enabled_[type] = enabled;
}

void CLayer::BeginDrag() {
  if (!draggable_) return;
  // Copy first: the handler may replace itself.
  if (LayerEventHandler h = handlers_[kEventDragIn]; h && enabled_[kEventDragIn]) h();
  dragAnchor_ = input_ ? input_->GetPointerPosition() : TPoint<float>{0, 0};
  dragStart_ = {left_, top_};
}

void CLayer::UpdateWorldMatrix() {
  CDisplayObject::UpdateWorldMatrix();
  inverseWorld_ = worldMatrix_;
  inverseWorld_.Invert();
}

}  // namespace velmora
