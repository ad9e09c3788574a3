// CLayer: content extent, the layer's input state, hit testing and the
// per-frame pointer work (clicks, rollovers, drags). Renderer-independent:
// the GPU layer inherits all of it.
#include "display/renderer_layer.h"

#include <algorithm>

namespace velmora {

namespace {

// Guards the public accessors against out-of-range event types; Fire and Armed index the arrays
// without this check.
bool ValidType(int type) { return type >= 0 && type < kEventTypeCount; }

// The alpha a hit test compares: opaque surfaces are opaque whatever their
// fourth byte holds, and a gray image is drawn with its value as alpha.
int AlphaAt(ISurface& surface, int x, int y) {
  // Example: 0x80FF0000 gives 128 on a surface with alpha, 255 on an opaque one, and 0 (its low
  // byte) on a gray one.
  const std::uint32_t pixel = surface.GetPixel({x, y});
  switch (surface.GetFormat()) {
    case kFormatGray8:
      return static_cast<int>(pixel & 0xFF);
    case kFormatOpaque:
      return 255;
    default:
      return static_cast<int>(pixel >> 24);
  }
}

}  // namespace

// With copyProperties every member is copied, including handlers, drag state and the prepared
// copy; otherwise the layer is fresh apart from owner and input source.
std::shared_ptr<IDisplayObject> CLayer::Clone(bool copyProperties) const {
  if (copyProperties) return std::make_shared<CLayer>(*this);
  auto copy = std::make_shared<CLayer>(owner_);
  copy->input_ = input_;  // where the pointer comes from is no property
  return copy;
}

// A clip only limits the extent when both its sides are positive. Example: a 200-wide surface with
// a 50 by 0 clip stays 200 wide.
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

// Inclusive edge: left 10 and width 100 give 109. An empty layer reports 0 rather than left - 1.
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

// The colour-key bit is raised only in colour-key mode; the appearance bit always is.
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

// Masked to 24 bits so 0xFF123456 and 0x123456 count as the same key. Outside colour-key mode the
// key is stored without marking anything dirty.
void CLayer::SetColorKey(std::uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (colorKey_ == rgb) return;
  colorKey_ = rgb;
  if (layerMode_ == kLayerModeColorKey) MarkDirty(kDirtyAppearance | kDirtyColorKey);
}

// The appearance bit makes BuildRuleMask rebuild its cached mask.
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

void CLayer::Fire(int type) const {
  if (LayerEventHandler h = handlers_[type]; h && enabled_[type]) h();
}

// Records the pointer and the layer position that OnUpdate measures drags from. Without an input
// source the anchor becomes (0, 0), which IsDragging counts as dragging.
void CLayer::BeginDrag() {
  if (!draggable_) return;
  Fire(kEventDragIn);
  dragAnchor_ = input_ ? input_->GetPointerPosition() : TPoint<float>{0, 0};
  dragStart_ = {left_, top_};
}

bool CLayer::HitTest() const {
  if (!input_) return false;
  const TPoint<float> pointer = input_->GetPointerViewPosition();
  // The pointer's pixel centre goes through inverseWorld_, which only UpdateWorldMatrix refreshes.
  const TPoint<float> local = inverseWorld_.Apply(pointer.x + 0.5f, pointer.y + 0.5f);
  // Negated tests so that NaN misses too.
  if (!(local.x >= 0 && local.y >= 0 && local.x < GetWidth() && local.y < GetHeight()))
    return false;
  std::shared_ptr<ISurface> surface = GetSurface();
  if (!surface) return false;
  // Local coordinates are shifted by the clip origin into surface pixels: clip left 20 and local x
  // 5 read column 25.
  const float fx = local.x + clip_.left, fy = local.y + clip_.top;
  if (!(fx >= 0 && fy >= 0)) return false;
  const float limitX = static_cast<float>(surface->GetWidth());
  const float limitY = static_cast<float>(surface->GetHeight());
  if (!(fx < limitX && fy < limitY)) return false;
  // A threshold of 0 or less makes the whole rectangle hit.
  if (clickableThreshold_ <= 0) return true;
  return AlphaAt(*surface, static_cast<int>(fx), static_cast<int>(fy)) >= clickableThreshold_;
}

void CLayer::OnUpdate(const CMatrix2D&, float, std::uint32_t) {
  // Armed needs both a handler and its enable flag, so a layer with nothing to react to skips the
  // hit test.
  if (!draggable_ && !Armed(kEventClick) && !Armed(kEventRollover) && !Armed(kEventRollout)) {
    return;
  }
  if (!input_) return;
  const bool hit = HitTest();
  // A draggable layer never fires click; a press starts a drag instead.
  if (hit && !draggable_ && Armed(kEventClick) && input_->PrimaryClicked()) Fire(kEventClick);
  // Rollover and rollout fire only on a change from last frame's hovered_, which is updated at the
  // end.
  if (hit && !hovered_) Fire(kEventRollover);
  if (!hit && hovered_) Fire(kEventRollout);
  if (draggable_) {
    if (IsDragging()) {
      const TPoint<float> pointer = input_->GetPointerPosition();
      // Pointer movement since the anchor is added to the start position. Example: anchor (100,
      // 50), start (10, 10), pointer (130, 45) give (40, 5).
      float left = pointer.x - dragAnchor_.x + dragStart_.x;
      float top = pointer.y - dragAnchor_.y + dragStart_.y;
      const TRect<float>& area = dragArea_;
      // An all-zero drag area leaves the layer unconstrained.
      if (area.left != 0 || area.top != 0 || area.right != 0 || area.bottom != 0) {
        // max before min: an inverted area pins the layer to its right/bottom.
        left = std::min(std::max(left, area.left), area.right);
        top = std::min(std::max(top, area.top), area.bottom);
      }
      SetLeft(left);
      SetTop(top);
      // The world matrix (and the inverse the hit test reads) follow now.
      if (dirtyFlags_ & kDirtyMatrix) UpdateWorldMatrix();
      // Releasing the button ends the drag: drag-out fires, and the (-1, -1) anchor makes
      // IsDragging false.
      if (!input_->PrimaryHeld()) {
        Fire(kEventDragOut);
        dragAnchor_ = {-1, -1};
      } else {
        Fire(kEventDrag);
      }
    } else if (hit && input_->PrimaryPressed()) {
      BeginDrag();
    }
  }
  hovered_ = hit;
}

void CLayer::UpdateWorldMatrix() {
  CDisplayObject::UpdateWorldMatrix();
  inverseWorld_ = worldMatrix_;
  inverseWorld_.Invert();
}

}  // namespace velmora
